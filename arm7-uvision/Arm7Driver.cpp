#include "arm7-uvision/Arm7Driver.h"

#include <algorithm>
#include <vector>

#include "arm7/Arm7Messages.h"
#include "link/probe/ArmMessageTable.h"
#include "link/probe/AG_DLL_DEF.h"
#include "ui/Dialogs.h"

namespace arm7 {

namespace {

using Slot = TArmRegisters::Slot;

// The history record AG_HistFunc code 3 writes into words 40 to 50 of the register view image.
using tslink::kHistoryRecord;
constexpr size_t kHistoryWord = 40;
static_assert(kHistoryWord + 11 <= Arm7Driver::kRegViewWords, "the register view image holds the history record");
static_assert(TArmRegisters::kSlots <= Arm7Driver::kRegViewWords, "the register view image holds the registers");

EngineParams ArmEngineParams() {
    EngineParams p;
    p.msgNoProbe = kMsgNoProbe;
    p.msgNoIdcode = kMsgNoChip;
    p.msgTooManyBreakpoints = kMsgTooManyBreakpoints;
    return p;
}

tslink::AgdiParams ArmHostParams() {
    tslink::AgdiParams p;
    p.messages = &tslink::kArmMessageTable;
    p.msgLinkError = kMsgLinkError;
    p.markEnabled = kAttrBreakEnabled;
    p.markDisabled = kAttrBreakDisabled;
    p.markInfoMask = kAttrBreakInfo;
    p.breakpointKeyMask = 0xFFFFFFFF;
    p.memAccCodeWithoutBuffer = kMemCheck;
    p.memorySpace = tslink::AddressSpace{kTopAddress, 0};
    p.memReadCodes = 1u << kMemRead | 1u << kMemReadUncached;
    p.memWriteCodes = 1u << kMemWrite | 1u << kMemDownload;
    return p;
}

}  // namespace

uint32_t Arm7RunControl::CurrentPc() {
    engine_.EnsureCoreState();
    return uint32_t(engine_.RegisterWord(Slot::PC));
}

void Arm7RunControl::Change(bool insert, uint32_t address, bool goUntil) {
    if (!insert) {
        engine_.RemoveBreakAddress(address);
        return;
    }
    // The host's thread may set a mark in the same word meanwhile: the word is read under the
    // cache's word lock, as the marks are written.
    const tslink::AttributeRef word(engine_.Cache().AttributeWordOf(address), &engine_.Cache().WordLock());
    // A repeated address is armed once; past the engine's limit the go shows its message for too
    // many breakpoints.
    (void)engine_.AddBreakAddress(
        address, (word && (word.Get() & kAttrWideBreak)) ? kBreakMaskWord : kBreakMaskHalfword, goUntil);
}

Arm7Driver::Arm7Driver(DriverSeams seams)
    : AgdiDriver(*this, run_, tslink::AgdiSeams{seams.window, seams.ui, seams.codePage}, ArmHostParams()),
      seams_(seams),
      usb_(seams.usbPort, seams.clock, [this](const std::string& text) { ui::PlainBox(seams_.ui, text); }),
      probe_(usb_, seams.clock, settings_.settings.probe),
      port_(probe_),
      engine_(port_, *this, seams.clock, ArmEngineParams()),
      run_(engine_) {
    InitDriverState(settings_);
}

Arm7Driver::~Arm7Driver() = default;

// ---------------------------------------------------------------------------------------------
// What the engine asks of the host.

void Arm7Driver::CoreReset(const TArmRegisters& regs) {
    std::copy(regs.slot, regs.slot + TArmRegisters::kSlots, regView_.begin());
    StorePc(uint32_t(regs[Slot::PC]));
}

uint16_t Arm7Driver::CheckIdcode(int32_t idcode) { return CheckArmIdcode(settings_.settings, seams_.files, idcode); }

// ---------------------------------------------------------------------------------------------
// Link and host hand-over

uint32_t Arm7Driver::Connect() {
    if (!engine_.ConnectAndReset()) return 1;
    if (extensions_.registerViews) extensions_.registerViews();
    return 0;
}

uint32_t Arm7Driver::HandOver(uint32_t code, void* argument) {
    switch (code) {
        case tslink::kAgPcVariable:
            if (extensions_.pcVariable) extensions_.pcVariable(static_cast<uint32_t*>(argument));
            return 0;
        default: return extensions_.HandOverDownload(code, argument);
    }
}

void Arm7Driver::HaltFreeRun() {
    if (engine_.HaltFreeRun() && engine_.CoreStateValid()) StorePc(engine_.ReadPC());
}

uint32_t Arm7Driver::Stop() {
    // A stop also halts a core left running by a download.
    if (engine_.RunningFree()) {
        HaltFreeRun();
        return 1;
    }
    return engine_.Stop() ? 1 : 0;
}

int Arm7Driver::InFlashRanges(uint32_t address, uint32_t length) {
    uint64_t first = address, last = uint64_t(address) + length;
    for (const TFlashRange& row : settings_.settings.ranges) {
        if (!row.Used()) continue;
        uint64_t from = uint32_t(row.start + row.offset);
        uint64_t to = from + uint32_t(row.size);
        if (first >= from && last <= to) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Memory

uint32_t Arm7Driver::VerifyWritten(uint32_t address, const uint8_t* data, uint32_t length,
                                   tslink::TAgMemAccRecord& record, bool download) {
    std::vector<uint8_t> back(size_t(length) + 256);
    // The read also puts the target's own bytes into the image. The compare below is the verify's
    // answer; a lost link shows at the export's tail.
    (void)engine_.Cache().ReadTargetMemoryUncached(address, back.data(), length);
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = address + i;
        if (download && InReservedVector(a)) continue;
        if (back[i] != data[i]) {
            record.error = a;
            return kAgWriteError;
        }
    }
    return kAgOk;
}

uint32_t Arm7Driver::MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) {
    HaltFreeRun();
    MemoryCache& cache = engine_.Cache();
    uint32_t result = kAgOk;
    switch (code) {
        case kMemRead:
            record.error = cache.ReadTargetMemory(record.address, buffer, length);
            result = record.error ? kAgReadError : kAgOk;
            break;
        case kMemWrite:
            // The link's answer. The flash of a configured row keeps no debugger writes: there the
            // write is read back and answers an error at the first byte the flash does not hold
            // (the image shows the flash's bytes).
            record.error = cache.WriteTargetMemory(record.address, buffer, length);
            result = record.error ? kAgWriteError : kAgOk;
            for (const AddressSpan& span : FlashRowSpans(settings_.settings, record.address, length)) {
                if (result != kAgOk) break;
                result =
                    VerifyWritten(span.address, buffer + (span.address - record.address), span.length, record, false);
            }
            break;
        case kMemDownload:
            if (InFlashRanges(record.address, length) == 0) {
                // The flash download writes these bytes later (and verifies them itself): reading
                // them back now would compare the old flash contents.
                record.error = 0;
            } else {
                record.error = cache.WriteTargetMemory(record.address, buffer, length);
                // A download may write where the target keeps nothing (flash outside the rows, an
                // empty address): the image takes only what the target is read to hold.
                cache.InvalidateMemoryCache();
                result = record.error ? kAgWriteError : kAgOk;
                if (result == kAgOk && (settings_.settings.flashFlags & kFlashVerifyDownload))
                    result = VerifyWritten(record.address, buffer, length, record, true);
            }
            break;
        case kMemReadUncached:
            record.error = cache.ReadTargetMemoryUncached(record.address, buffer, length);
            result = record.error ? kAgReadError : kAgOk;
            break;
        case kMemCheck: result = record.error ? kAgWriteError : kAgOk; break;
        default: result = kAgNotHandled; break;
    }
    // Bytes a lost link did not move are neither read nor written.
    if (result == kAgOk && length && code != kMemCheck && engine_.CheckLinkLost()) {
        record.error = record.address;
        result = code == kMemRead || code == kMemReadUncached ? kAgReadError : kAgWriteError;
    }
    return result;
}

void Arm7Driver::MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord& record) {
    MemoryCache& cache = engine_.Cache();
    switch (code) {
        case tslink::kMemAttSet: record.result = cache.SetMemoryAttributes(bits, record.address, record.length); break;
        case tslink::kMemAttWord: record.attributeWord = cache.AttributeWordOf(record.address); break;
        case tslink::kMemAttAdd: cache.AddMemoryAttribute(record.address, bits); break;
        default: break;
    }
}

tslink::AttributeRef Arm7Driver::AttributeAt(uint32_t address) {
    return tslink::AttributeRef(engine_.Cache().AttributeWordOf(address), &engine_.Cache().WordLock());
}

// ---------------------------------------------------------------------------------------------
// Registers

uint8_t Arm7Driver::CurrentSpsrSlot() const { return SpsrSlot(uint32_t(engine_.RegisterWord(Slot::CPSR))); }

uint32_t Arm7Driver::ReadRegister(uint32_t number, uint32_t* value) {
    engine_.EnsureCoreState();
    // A core that could not be read has no values to show.
    if (!engine_.CoreStateValid()) return kAgReadError;
    if (number <= 15) {
        *value = uint32_t(engine_.RegisterWord(number));
    } else if (number == kRegCpsr) {
        *value = uint32_t(engine_.RegisterWord(Slot::CPSR));
    } else if (number == kRegSpsr) {
        // User and System mode have no spsr: the caller's value stays as it is.
        uint8_t spsr = CurrentSpsrSlot();
        if (spsr != kNoSlot) *value = uint32_t(engine_.RegisterWord(spsr));
    } else if (number == kRegPcAlias) {
        *value = uint32_t(engine_.RegisterWord(Slot::PC));
    } else {
        return kAgNotHandled;
    }
    return kAgOk;
}

uint32_t Arm7Driver::WriteRegister(uint32_t number, uint32_t value) {
    // The copy is made current first: a later read of the core would otherwise drop the word.
    engine_.EnsureCoreState();
    if (!engine_.CoreStateValid()) return kAgWriteError;
    int32_t v = int32_t(value);
    if (number <= 14) {
        // r8 to r14 also go to the banked copy of the current mode.
        engine_.SetRegisterWordInMode(number, v);
    } else if (number == 15 || number == kRegPcAlias) {
        engine_.SetRegisterWordInMode(Slot::PC, v);
    } else if (number == kRegCpsr) {
        // A new mode shows its own registers; the old mode's keep what they held.
        engine_.SetRegisterWordInMode(Slot::CPSR, v);
    } else if (number == kRegSpsr) {
        // User and System mode have no spsr: nothing changes.
        uint8_t spsr = CurrentSpsrSlot();
        if (spsr != kNoSlot) engine_.SetRegisterWordInMode(spsr, v);
    } else {
        return kAgNotHandled;
    }
    return kAgOk;
}

uint32_t Arm7Driver::RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    HaltFreeRun();
    uint32_t result = kAgNotHandled;
    if (value && code == tslink::kRegRead) result = ReadRegister(number, value);
    if (value && code == tslink::kRegWrite) result = WriteRegister(number, *value);
    return result;
}

uint32_t Arm7Driver::AllReg(uint32_t code, void*) {
    HaltFreeRun();
    if (code == tslink::kRegRead)
        engine_.EnsureCoreState();
    else if (code == tslink::kRegWrite)
        engine_.SetCoreStateValid(true);
    else
        return kAgNotHandled;
    return kAgOk;
}

uint32_t Arm7Driver::ReadPcForHost() {
    engine_.EnsureCoreState();
    return uint32_t(engine_.RegisterWord(Slot::PC));
}

// ---------------------------------------------------------------------------------------------
// History record

void Arm7Driver::HistoryRecord() {
    std::copy(std::begin(kHistoryRecord), std::end(kHistoryRecord), regView_.begin() + kHistoryWord);
}

// ---------------------------------------------------------------------------------------------
// Setup entry points

int32_t Arm7Driver::DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block) {
    // Without a setup form the probe still stores the IDCODE into the record itself.
    tslink::PlainSetup<TDriverSettings> plain([this](TDriverSettings&) { (void)probe_.ConnectAndReadIdcode(); });
    return DllUv3CapImpl(code, block, settings_,
                         tslink::DialogOrPlain(extensions_.setupDialog ? extensions_.setupDialog() : nullptr, plain),
                         tslink::SetupBoxesOf(Messages()),
                         [this](const std::string& text) { ui::ErrorBox(Ui(), text); });
}

int32_t Arm7Driver::EnumUvARM7(tslink::TUvOptionsBlock* block, uint32_t code) {
    return EnumUvARM7Impl(block, code, settings_);
}

}  // namespace arm7
