#include "xc166-uvision/Xc166Driver.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "link/agdi/SetupExports.h"
#include "link/common/AddressSpace.h"
#include "link/probe/AG_DLL_DEF.h"
#include "ui/Dialogs.h"
#include "xc166-uvision/Xc166Messages.h"

namespace xc166 {

namespace {

tslink::AgdiParams XcHostParams() {
    tslink::AgdiParams p;
    p.messages = &kXcMessageTable;
    p.msgLinkError = kMsgLinkError;
    p.markEnabled = kAttrBreakEnabled;
    p.markDisabled = kAttrBreakDisabled;
    p.markInfoMask = kAttrBreakInfo;
    p.breakpointKeyMask = kTopAddress;
    p.memorySpace = tslink::AddressSpace{kTopAddress, 0};
    p.memReadCodes = 1u << kMemRead | 1u << kMemReadUncached;
    p.memWriteCodes = 1u << kMemWrite | 1u << kMemDownload;
    return p;
}

}  // namespace

Xc166Driver::Xc166Driver(DriverSeams seams)
    : AgdiDriver(*this, run_, tslink::AgdiSeams{seams.window, seams.ui, seams.codePage}, XcHostParams()),
      seams_(seams),
      usb_(seams.usbPort, seams.clock, [this](const std::string& text) { ui::PlainBox(seams_.ui, text); }),
      probe_(usb_, seams.clock, settings_.probe, tslink::Xc166ProbeProfile()),
      xc_(probe_),
      engine_(xc_, *this, seams.clock),
      run_(engine_) {
    InitSettings(settings_);
}

Xc166Driver::~Xc166Driver() = default;

// ---------------------------------------------------------------------------------------------
// What the engine asks of the host.

uint16_t Xc166Driver::CheckIdcode(int32_t idcode) {
    settings_.probe.targetIdcode = idcode;
    if (settings_.optionFlags & kOptAutoDetect) {
        tslink::JtagDeviceList list;
        list.LoadJtagIni(seams_.files, settings_.driverDir, &tslink::ParseXcJtagIniLine);
        uint16_t entry = list.FindJtagDevice(uint32_t(idcode));
        if (entry == 0) return kMsgUnknownChip;
        if (list.Entry(entry).family != tslink::kXcFamilyXC166) return kMsgNoXc16x;
        return 0;
    }
    return idcode == settings_.devices[0].idcode ? 0 : kMsgIdcodeMismatch;
}

void Xc166Driver::CoreInitialised(const XcRegisterBlock& block) {
    if (extensions_.coreInitialised) extensions_.coreInitialised(block);
    StorePc(block.pc);
}

// ---------------------------------------------------------------------------------------------
// Link and host hand-over

uint32_t Xc166Driver::Connect() {
    if (!engine_.ConnectAndInit()) return 1;
    // The probe's model goes into the record (-U and its mask), as the setup dialog shows it.
    tslink::SetProbeModel(probe_.ProbeIdWord1() >> 24, settings_.probeModel, settings_.modelMask);
    if (extensions_.registerViews) extensions_.registerViews();
    return 0;
}

uint32_t Xc166Driver::HandOver(uint32_t code, void* argument) { return extensions_.HandOverDownload(code, argument); }

// ---------------------------------------------------------------------------------------------
// Memory

uint32_t Xc166Driver::MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) {
    XcMemory& memory = engine_.Memory();
    const bool read = code == kMemRead || code == kMemReadUncached;
    if (!read && code != kMemWrite && code != kMemDownload) return tslink::kAgNotHandled;
    // A core left running by a download is halted first; one that does not halt is not read.
    if (!engine_.HaltFreeRunning()) {
        record.error = record.address;
        return read ? tslink::kAgReadError : tslink::kAgWriteError;
    }
    if (read) {
        // The first address the target did not give (a failed exchange or a refused word) is the
        // error: its bytes and the rest stay as the host's buffer had them.
        uint32_t failed = 0;
        if (memory.ReadMemoryPieces(record.address, buffer, length, failed)) {
            record.error = failed;
            return tslink::kAgReadError;
        }
        record.error = 0;
        return tslink::kAgOk;
    }
    record.error = memory.WriteMemoryPieces(record.address, buffer, length);
    // A register that lives in the written memory is read again from the target.
    engine_.MemoryWritten(record.address, length);
    // A download's bytes stay out of the cache: the flash takes them only through the flash
    // download, which may not happen or may fail.
    if (code == kMemDownload) engine_.Cache().InvalidateCacheRange(record.address, length);
    if (record.error) return tslink::kAgWriteError;
    return code == kMemWrite ? VerifyInFlashRows(record.address, buffer, length, record) : tslink::kAgOk;
}

bool Xc166Driver::InFlashRow(uint32_t address) const {
    const tslink::AddressSpace space{kTopAddress, 0};
    for (const TXcFlashRow& row : settings_.rows) {
        if (!row.Used()) continue;
        const uint32_t first = uint32_t(row.start) + uint32_t(row.offset);
        if (address >= first && address - first < space.Inside(first, uint32_t(row.size))) return true;
    }
    return false;
}

uint32_t Xc166Driver::VerifyInFlashRows(uint32_t address, const uint8_t* data, uint32_t length,
                                        tslink::TAgMemAccRecord& record) {
    // Each run of the bytes that lie in a row, in address order.
    for (uint32_t i = 0; i < length;) {
        if (!InFlashRow(address + i)) {
            ++i;
            continue;
        }
        uint32_t n = 1;
        while (i + n < length && InFlashRow(address + i + n)) ++n;
        if (const uint32_t result = VerifyWritten(address + i, data + i, n, record)) return result;
        i += n;
    }
    return tslink::kAgOk;
}

uint32_t Xc166Driver::VerifyWritten(uint32_t address, const uint8_t* data, uint32_t length,
                                    tslink::TAgMemAccRecord& record) {
    // The range is read again from the target (the write left it invalid in the cache), and its
    // cache takes the target's bytes.
    std::vector<uint8_t> back(length);
    uint32_t failed = 0;
    if (engine_.Memory().ReadMemoryPieces(address, back.data(), length, failed)) {
        record.error = failed;
        return tslink::kAgWriteError;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (back[i] == data[i]) continue;
        record.error = address + i;
        return tslink::kAgWriteError;
    }
    return tslink::kAgOk;
}

void Xc166Driver::MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord& record) {
    tslink::MemoryCache16& cache = engine_.Cache();
    switch (code) {
        case tslink::kMemAttSet: record.result = cache.SetMemoryAttributes(bits, record.address, record.length); break;
        case tslink::kMemAttWord: record.attributeWord16 = cache.AttributeWordOf(record.address); break;
        default: break;
    }
}

tslink::AttributeRef Xc166Driver::AttributeAt(uint32_t address) {
    return tslink::AttributeRef(engine_.Cache().AttributeWordOf(address), &engine_.Cache().WordLock());
}

// ---------------------------------------------------------------------------------------------
// Registers

uint32_t Xc166Driver::RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    if (code != tslink::kRegRead && code != tslink::kRegWrite) return tslink::kAgNotHandled;
    if (!value) return tslink::kAgOk;
    if (!engine_.HaltFreeRunning()) return code == tslink::kRegRead ? tslink::kAgReadError : tslink::kAgWriteError;
    XcRegisterBlock& b = engine_.Block();
    // A write changes the target's registers where they are (Rn at the target's CP): the block
    // is read first where it is stale.
    engine_.ReadRegisterBlock();
    if (code == tslink::kRegRead) {
        if (number >= kRegR0 && number < kRegR0 + 16)
            *value = b.r[number - kRegR0];
        else if (number >= kRegDpp0 && number < kRegDpp0 + 4)
            *value = b.dpp[number - kRegDpp0];
        else if (number == kRegPc)
            *value = b.pc;
        return tslink::kAgOk;
    }
    if (number >= kRegR0 && number < kRegR0 + 16) {
        engine_.WriteGpr(number - kRegR0, uint16_t(*value));
    } else if (number >= kRegDpp0 && number < kRegDpp0 + 4) {
        engine_.WriteDpp(number - kRegDpp0, uint16_t(*value));
    } else if (number == kRegPc) {
        b.pc = *value;
    } else {
        return tslink::kAgOk;
    }
    // The block was read above; a write that moved the bank or reached a second register left
    // it stale, for the next read to take from the target.
    engine_.WriteRegisterBlock(b);
    return tslink::kAgOk;
}

uint32_t Xc166Driver::AllReg(uint32_t code, void*) {
    if (code != tslink::kRegRead && code != tslink::kRegWrite) return tslink::kAgNotHandled;
    if (!engine_.HaltFreeRunning()) return code == tslink::kRegRead ? tslink::kAgReadError : tslink::kAgWriteError;
    if (code == tslink::kRegRead) {
        engine_.ReadRegisterBlock();
    } else {
        engine_.ReadRegisterBlock();  // a stale block is not written back as the target's
        engine_.WriteRegisterBlock(engine_.Block());
        engine_.SetCoreStateValid(!engine_.LostConnection());
    }
    return tslink::kAgOk;
}

uint32_t Xc166Driver::ReadPcForHost() {
    // From the stop's thread too: the read under ProbeLock, so a run that is starting meets it
    // only before or after.
    std::lock_guard<platform::RecursiveLock> hold(engine_.ProbeLock());
    engine_.ReadRegisterBlock();  // a core left running halted first (if it does not: the pc as last known)
    return engine_.Block().pc;
}

void Xc166Driver::HistoryRecord() {
    std::copy(std::begin(tslink::kHistoryRecord), std::end(tslink::kHistoryRecord), traceArea_.begin());
}

// ---------------------------------------------------------------------------------------------
// Setup entry points

tslink::ReadUvOptions Xc166Driver::ReadOptions() {
    return [this](const tslink::TUvOptionsBlock&, const tslink::UvOptions& o) {
        return ParseOptionString(settings_, o.pathText, o.optionText);
    };
}

int32_t Xc166Driver::DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block) {
    tslink::SetupParts<TDriverSettings> parts;
    parts.family = kDriverId;
    parts.settings = &settings_;
    parts.readOptions = ReadOptions();
    // Without a setup form the probe still reads the IDCODE into the record's probe part.
    tslink::PlainSetup<TDriverSettings> plain([this](TDriverSettings&) { (void)probe_.ConnectAndReadIdcode(); });
    parts.dialog = &tslink::DialogOrPlain(extensions_.setupDialog ? extensions_.setupDialog() : nullptr, plain);
    parts.storeOptions = [](const TDriverSettings& s, char* buffer) { return StoreOptionString(s, buffer); };
    parts.showError = [this](const std::string& text) { ui::ErrorBox(seams_.ui, text); };
    parts.boxes = tslink::SetupBoxesOf(Messages());
    return tslink::RunDllUv3Cap(code, block, parts);
}

int32_t Xc166Driver::EnumUv3167(tslink::TUvOptionsBlock* block, uint32_t code) {
    return tslink::RunEnumUv(block, code, kDriverId, ReadOptions());
}

}  // namespace xc166
