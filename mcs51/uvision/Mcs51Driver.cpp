#include "mcs51/uvision/Mcs51Driver.h"

namespace mcs51 {

namespace {

tslink::AgdiParams HostParams(const Mcs51DriverParams& p) {
    tslink::AgdiParams h;
    h.messages = p.messages;
    h.readCodePage = tslink::Messages::ReadCodePage::EachLookup;
    h.msgLinkError = p.msgLinkError;
    h.markEnabled = kAttrBreakEnabled;
    h.markDisabled = kAttrBreakDisabled;
    h.markInfoMask = kAttrBreakEnabled | kAttrBreakDisabled | kAttrBreakOther;
    h.breakpointKeyMask = 0xFFFF;
    // One space of 64 KB per space byte and bank.
    h.memorySpace = tslink::AddressSpace{0xFFFF, 0xFFFF0000};
    h.memReadCodes = 1u << kMemRead | 1u << kMemCodeRead;
    h.memWriteCodes = 1u << kMemWrite | 1u << kMemDownload;
    h.linkBoxFromRunsOnly = true;
    h.postOnDisconnect = false;
    return h;
}

// The record's status word of an access: kAccessError when a routine failed; the first address
// left unserved when the request ran into memory the target does not have; else 0.
uint32_t Status(const MemoryAccess& access, uint32_t address, uint32_t length) {
    if (!access.done) return kAccessError;
    return access.served < length ? tslink::AddressSpace::FirstUnserved(address, access.served) : 0;
}

}  // namespace

uint32_t Mcs51RunControl::CurrentPc() { return driver_.ReadPcForHost(); }

void Mcs51RunControl::ChangeBreakpoint(bool insert, uint32_t address) { driver_.ChangeBreakpoint(insert, address); }

Mcs51Driver::Mcs51Driver(Mcs51Engine& engine, tslink::AgdiSeams seams, const Mcs51DriverParams& params)
    : AgdiDriver(*this, run_, seams, HostParams(params)), engine_(engine), run_(engine, *this) {}

Mcs51Driver::~Mcs51Driver() = default;

uint32_t Mcs51Driver::Connect() {
    engine_.SetLinkLost(false);
    MapDefaultMemory(engine_.Cache());
    // The target is connected and reset anew: nothing cached before is known to hold.
    engine_.InvalidateMemoryCache();
    if (!engine_.ConnectAndReset()) return 1;
    if (extensions_.registerViews) extensions_.registerViews();
    return 0;
}

void Mcs51Driver::Disconnect() {
    engine_.SetLinkLost(true);
    engine_.Cache().ClearMemoryCache();
}

void Mcs51Driver::Reset() {
    engine_.ResetTarget();
    // The reset changed the SFRs and the registers: the cache and the register block follow.
    engine_.InvalidateMemoryCache();
}

void Mcs51Driver::EndRun() {
    engine_.Run().EndRun();
    engine_.InvalidateMemoryCache();
}

uint32_t Mcs51Driver::ReadPcForHost() {
    engine_.EnsureCoreState();
    return engine_.Registers().pc;
}

uint32_t Mcs51Driver::HandOver(uint32_t code, void* argument) {
    const uint32_t result = extensions_.HandOverDownload(code, argument);
    // A flash download, done or failed, may have changed code, and a reset and run everything: no
    // cached byte is known to hold after it.
    const bool download = code == tslink::kAgCheckDownload || code == tslink::kAgDownload;
    if (download && (extensions_.checkDownload || extensions_.runDownload)) engine_.InvalidateMemoryCache();
    return result;
}

uint32_t Mcs51Driver::MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) {
    Mcs51Memory& memory = engine_.Memory();
    bool read = true;
    MemoryAccess access;
    switch (code) {
        case kMemRead: access = memory.ReadTargetMemory(record.address, buffer, length); break;
        case kMemCodeRead: access = memory.ReadTargetMemory(record.address | kCodeSpaceBits, buffer, length); break;
        case kMemWrite:
            read = false;
            access = memory.WriteTargetMemory(record.address, buffer, length);
            break;
        case kMemDownload:
            read = false;
            access = memory.WriteTargetMemory(record.address | kCodeSpaceBits, buffer, length);
            break;
        default: return tslink::kAgNotHandled;
    }
    record.error = Status(access, record.address, length);
    // A link lost on the way leaves the bytes as the images held them: not a success.
    const bool lost = engine_.CheckLinkLost();
    if (record.error == 0 && lost) record.error = record.address;
    if (record.error || lost) return read ? tslink::kAgReadError : tslink::kAgWriteError;
    return tslink::kAgOk;
}

void Mcs51Driver::MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord& record) {
    tslink::MemoryCache16& cache = engine_.Cache();
    if (code == tslink::kMemAttSet) {
        record.result = cache.SetMemoryAttributes(bits, record.address, record.length);
    } else if (code == tslink::kMemAttWord) {
        // The host keeps the pointer and reads and writes the 16-bit word itself.
        record.attributeWord = reinterpret_cast<uint32_t*>(cache.AttributeWordOf(record.address));
    }
}

tslink::AttributeRef Mcs51Driver::AttributeAt(uint32_t address) {
    uint16_t* word = engine_.Cache().AttributeWordOf(address);
    return word ? tslink::AttributeRef(word, &engine_.Cache().WordLock()) : tslink::AttributeRef();
}

uint32_t Mcs51Driver::RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    if (code != tslink::kRegRead && code != tslink::kRegWrite) return tslink::kAgNotHandled;
    engine_.RegAcc(code == tslink::kRegWrite, number, value);
    return tslink::kAgOk;
}

void Mcs51Driver::ChangeBreakpoint(bool insert, uint32_t address) {
    if (insert)
        engine_.Breakpoints().Add(address);
    else
        engine_.Breakpoints().Remove(address);
}

}  // namespace mcs51
