#include "arm7-uvision/Arm7Driver.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "arm7-uvision/ArmMessages.h"
#include "link/AG_DLL_DEF.h"
#include "ui/Dialogs.h"

namespace arm7 {

namespace {

using Slot = TArmRegisters::Slot;

constexpr const char* kUnassemble = "U $\r";
// "ID CODE": the caption of the connected target's IDCODE in the output window.
constexpr uint16_t kMsgIdCodeCaption = 111;
constexpr int32_t kFirstArmChip = 128;
constexpr int32_t kLastArmChip = 150;
// The history record AG_HistFunc code 3 writes into words 40 to 50 of the register view image.
constexpr int32_t kHistoryRecord[11] = {0, 71, 73, 75, 76, 80, 80, 80, 80, 80, 80};
constexpr size_t kHistoryWord = 40;
static_assert(kHistoryWord + 11 <= Arm7Engine::kRegViewWords, "the register view image holds the history record");

EngineParams ArmEngineParams() {
    EngineParams p;
    p.msgNoProbe = kMsgNoProbe;
    p.msgNoIdcode = kMsgNoChip;
    p.msgTooManyBreakpoints = kMsgTooManyBreakpoints;
    return p;
}

// Without a setup form the record is taken as it stands.
class PlainSetup : public SetupDialogPort {
public:
    PlainSetup(tslink::USBU2& probe, ui::Backend& ui) : probe_(probe), ui_(ui) {}
    void ConnectAndReadIdcode(TDriverSettings&) override { probe_.ConnectAndReadIdcode(); }
    bool ShowModal(TDriverSettings&) override { return true; }
    void ShowError(const std::string& text) override { ui::ErrorBox(ui_, text); }

private:
    tslink::USBU2& probe_;
    ui::Backend& ui_;
};

}  // namespace

Arm7Driver::Arm7Driver(DriverSeams seams)
    : seams_(seams),
      messages_(kArmMessageTable, seams.codePage),
      usb_(seams.usbPort, seams.clock, [this](const std::string& text) { ui::PlainBox(seams_.ui, text); }),
      probe_(usb_, seams.clock, settings_.settings.probe),
      port_(probe_),
      engine_(port_, *this, seams.clock, ArmEngineParams()) {
    InitDriverState(settings_);
}

Arm7Driver::~Arm7Driver() = default;

// ---------------------------------------------------------------------------------------------
// What the engine asks of the host.

void Arm7Driver::ShowMessage(uint16_t number, bool warning) {
    std::string text = messages_.MessageText(number);
    if (warning)
        ui::WarningBox(seams_.ui, text);
    else
        ui::ErrorBox(seams_.ui, text);
}

void* Arm7Driver::CallHost(int32_t code, void* argument) { return tslink::CallHost(callback_, code, argument); }

void Arm7Driver::HostCommand(const std::string& text) {
    // The text is the host's own (a breakpoint's command) or plain ASCII: it goes back unchanged.
    std::string command = text;
    CallHost(tslink::kHostCommand, command.data());
}

void Arm7Driver::StorePc(uint32_t pc) {
    if (pcVariable_) *pcVariable_ = pc;
}

std::vector<tslink::UvBreakpoint> Arm7Driver::Breakpoints() {
    std::vector<tslink::UvBreakpoint> list;
    if (!breakpointHead_) return list;
    tslink::WalkBreakpoints(*breakpointHead_, [&](tslink::TUvBreakpoint&, const tslink::UvBreakpoint& plain) {
        list.push_back(plain);
    });
    return list;
}

void Arm7Driver::SetBreakpointCount(size_t index, int32_t count) {
    if (!breakpointHead_) return;
    size_t i = 0;
    tslink::WalkBreakpoints(*breakpointHead_, [&](tslink::TUvBreakpoint& node, const tslink::UvBreakpoint&) {
        if (i++ == index) node.count = count;
    });
}

uint16_t Arm7Driver::CheckIdcode(int32_t idcode) {
    const TDriverSettings& s = settings_.settings;
    if (s.optionFlags & kOptAutoDetect) {
        tslink::JtagDeviceList list;
        list.LoadJtagIni(seams_.files, s.driverDir);
        uint16_t entry = list.FindJtagDevice(uint32_t(idcode));
        if (entry == 0) return kMsgUnknownChip;
        int32_t chip = list.Entry(entry).chipId;
        if (chip < kFirstArmChip || chip > kLastArmChip) return kMsgNoArmChip;
        return 0;
    }
    return idcode == s.devices[0].idcode ? 0 : kMsgIdcodeMismatch;
}

// ---------------------------------------------------------------------------------------------
// Common rules.

bool Arm7Driver::Refused() const {
    return (engine_.executing && !features_[1]) || engine_.lostConnection;
}

bool Arm7Driver::CheckLinkLostTail(bool showBox, bool mayFreeCache) {
    if (!engine_.CheckLinkLost()) return false;
    if (mayFreeCache) engine_.Cache().ClearMemoryCache();
    // One box and one post per loss, however many exports meet it afterwards.
    if (!lossReported_.exchange(true)) {
        if (showBox) ShowMessage(kMsgLinkError, false);
        seams_.window.Post(window_, messageNumber_, tslink::kHostLinkLost, 0);
    }
    return true;
}

void Arm7Driver::OutputLine(const std::string& utf8) {
    std::string ansi = messages_.ToAnsi(utf8);
    seams_.window.Send(window_, messageNumber_, tslink::kHostOutputLine, reinterpret_cast<intptr_t>(ansi.c_str()));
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
// AG_Init

uint32_t Arm7Driver::Connect() {
    engine_.lostConnection = false;
    lossReported_ = false;
    std::fill(std::begin(features_), std::end(features_), false);
    if (engine_.ConnectAndReset() != 0) return 1;
    if (extensions_.registerViews) extensions_.registerViews();
    OutputLine(messages_.MessageText(kMsgIdCodeCaption) + ": " +
               tslink::FormatHex0x(uint32_t(settings_.settings.probe.targetIdcode)));
    HostCommand(kUnassemble);
    traceState_ = 0;
    return 0;
}

uint32_t Arm7Driver::HandOver(uint32_t code, void* argument) {
    switch (code) {
    case tslink::kAgStoreNil1:
    case tslink::kAgStoreNil2:
        if (argument) *static_cast<void**>(argument) = nullptr;
        return 0;
    case tslink::kAgHandle1: handles_[0] = reinterpret_cast<uintptr_t>(argument); return 0;
    case tslink::kAgHostWindow:
        handles_[1] = window_ = reinterpret_cast<uintptr_t>(argument);
        return 0;
    case tslink::kAgHandle3: handles_[2] = reinterpret_cast<uintptr_t>(argument); return 0;
    case tslink::kAgBreakpointList: breakpointHead_ = static_cast<tslink::TUvBreakpoint**>(argument); return 0;
    case tslink::kAgPcVariable:
        pcVariable_ = static_cast<uint32_t*>(argument);
        if (extensions_.pcVariable) extensions_.pcVariable(pcVariable_);
        return 0;
    case tslink::kAgMessageNumber: messageNumber_ = uint32_t(reinterpret_cast<uintptr_t>(argument)); return 0;
    case tslink::kAgHostCallback: callback_ = reinterpret_cast<tslink::THostCallback>(argument); return 0;
    case tslink::kAgCheckDownload:
        return extensions_.checkDownload ? extensions_.checkDownload(argument) : 0;
    case tslink::kAgDownload:
        return extensions_.runDownload ? extensions_.runDownload(argument) : 0;
    default:
        return 0;
    }
}

uint32_t Arm7Driver::Notice(uint32_t code) {
    switch (code) {
    case tslink::kAgDisconnect:
        engine_.lostConnection = true;
        engine_.Cache().ClearMemoryCache();
        return 0;
    case tslink::kAgReset:
        if (!engine_.lostConnection && window_) {
            engine_.ResetTargetDefault();
            HostCommand(kUnassemble);
            traceState_ = 0;
        }
        return 0;
    case tslink::kAgBreakpointsChanged1:
    case tslink::kAgBreakpointsChanged2:
        engine_.ClearBreakAddresses();
        return 0;
    default:
        return 0;
    }
}

uint32_t Arm7Driver::AG_Init(uint32_t code, void* argument) {
    uint32_t result = 0;
    switch (code & 0xFF00) {
    case tslink::kAgConnectGroup: result = Connect(); break;
    case tslink::kAgFeatureGroup: {
        uint32_t feature = code & 0xFF;
        if (feature >= 1 && feature <= 7) result = features_[feature] ? 1 : 0;
        if (feature == 12) result = features_[0] ? 1 : 0;
        break;
    }
    case tslink::kAgHandOverGroup: result = HandOver(code, argument); break;
    case tslink::kAgNoticeGroup: result = Notice(code); break;
    default: break;
    }
    CheckLinkLostTail(false);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Memory

uint32_t Arm7Driver::VerifyDownload(uint32_t address, const uint8_t* data, uint32_t length,
                                    tslink::TAgMemAccRecord* record) {
    std::vector<uint8_t> back(size_t(length) + 256);
    engine_.Cache().ReadTargetMemoryUncached(address, back.data(), length);
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = address + i;
        if (a >= 0x14 && a <= 0x17) continue;
        if (back[i] != data[i]) {
            record->error = a;
            return kAgWriteError;
        }
    }
    return kAgOk;
}

uint32_t Arm7Driver::AG_MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord* record, uint32_t length) {
    if (Refused()) return kAgRefused;
    if (!window_) return kAgOk;
    if (!record || (!buffer && length && code != kMemCheck)) return kAgNotHandled;
    MemoryCache& cache = engine_.Cache();
    uint32_t result = kAgOk;
    switch (code) {
    case kMemRead:
        record->error = cache.ReadTargetMemory(record->address, buffer, length);
        result = record->error ? kAgReadError : kAgOk;
        break;
    case kMemWrite:
        record->error = cache.WriteTargetMemory(record->address, buffer, length);
        result = record->error ? kAgWriteError : kAgOk;
        break;
    case kMemDownload:
        if (InFlashRanges(record->address, length) == 0) {
            // The flash download writes these bytes later (and verifies them itself): reading
            // them back now would compare the old flash contents.
            record->error = 0;
        } else {
            record->error = cache.WriteTargetMemory(record->address, buffer, length);
            result = record->error ? kAgWriteError : kAgOk;
            if (result == kAgOk && (settings_.settings.flashFlags & kFlashVerifyDownload))
                result = VerifyDownload(record->address, buffer, length, record);
        }
        break;
    case kMemReadUncached:
        record->error = cache.ReadTargetMemoryUncached(record->address, buffer, length);
        result = record->error ? kAgReadError : kAgOk;
        break;
    case kMemCheck:
        result = record->error ? kAgWriteError : kAgOk;
        break;
    default:
        result = kAgNotHandled;
        break;
    }
    CheckLinkLostTail(true);
    return result;
}

uint32_t Arm7Driver::AG_MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord* record) {
    if (Refused()) return kAgRefused;
    if (record) {
        MemoryCache& cache = engine_.Cache();
        switch (code) {
        case 1: record->result = cache.SetMemoryAttributes(bits, record->address, record->length); break;
        case 2: record->attributeWord = cache.AttributeWordOf(record->address); break;
        case 3: cache.AddMemoryAttribute(record->address, bits); break;
        default: break;
        }
    }
    CheckLinkLostTail(true);
    return kAgOk;
}

// ---------------------------------------------------------------------------------------------
// Registers

int32_t* Arm7Driver::CurrentSpsr() {
    TArmRegisters& r = engine_.Registers();
    switch (r[Slot::CPSR] & 0x1F) {
    case 0x11: return &r[Slot::SPSR_FIQ];
    case 0x12: return &r[Slot::SPSR_IRQ];
    case 0x13: return &r[Slot::SPSR_SVC];
    case 0x17: return &r[Slot::SPSR_ABT];
    case 0x1B: return &r[Slot::SPSR_UND];
    default: return nullptr;
    }
}

uint32_t Arm7Driver::ReadRegister(uint32_t number, uint32_t* value) {
    if (!engine_.CoreStateValid()) engine_.EnsureCoreState();
    TArmRegisters& r = engine_.Registers();
    if (number <= 15) {
        *value = uint32_t(r[number]);
    } else if (number == kRegCpsr) {
        *value = uint32_t(r[Slot::CPSR]);
    } else if (number == kRegSpsr) {
        if (int32_t* spsr = CurrentSpsr()) *value = uint32_t(*spsr);
    } else if (number == kRegPcAlias) {
        *value = uint32_t(r[Slot::PC]);
    } else {
        return kAgNotHandled;
    }
    return kAgOk;
}

uint32_t Arm7Driver::WriteRegister(uint32_t number, uint32_t value) {
    TArmRegisters& r = engine_.Registers();
    int32_t v = int32_t(value);
    uint32_t mode = uint32_t(r[Slot::CPSR]) & 0x1F;
    if (number <= 7) {
        r[number] = v;
    } else if (number <= 12) {
        r[number] = v;
        if (mode == 0x11) r[Slot::R8_FIQ + (number - 8)] = v;
    } else if (number <= 14) {
        r[number] = v;
        size_t banked = 0;
        switch (mode) {
        case 0x11: banked = Slot::R13_FIQ; break;
        case 0x12: banked = Slot::R13_IRQ; break;
        case 0x13: banked = Slot::R13_SVC; break;
        case 0x17: banked = Slot::R13_ABT; break;
        case 0x1B: banked = Slot::R13_UND; break;
        default: break;
        }
        if (banked) r[banked + (number - 13)] = v;
    } else if (number == 15 || number == kRegPcAlias) {
        r[Slot::PC] = v;
    } else if (number == kRegCpsr) {
        r[Slot::CPSR] = v;
    } else if (number == kRegSpsr) {
        if (int32_t* spsr = CurrentSpsr()) *spsr = v;
    } else {
        return kAgNotHandled;
    }
    return kAgOk;
}

uint32_t Arm7Driver::AG_RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    if (Refused()) return kAgRefused;
    uint32_t result = kAgNotHandled;
    if (value && code == 1) result = ReadRegister(number, value);
    if (value && code == 2) result = WriteRegister(number, *value);
    CheckLinkLostTail(true);
    return result;
}

uint32_t Arm7Driver::AG_AllReg(uint32_t code, void*) {
    if (Refused()) return kAgRefused;
    uint32_t result = kAgOk;
    if (code == 1)
        engine_.EnsureCoreState();
    else if (code == 2)
        engine_.SetCoreStateValid(true);
    else
        result = kAgNotHandled;
    CheckLinkLostTail(true);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Breakpoints

uint32_t Arm7Driver::AG_BpInfo(uint32_t code, uint32_t* address) {
    if (engine_.lostConnection) return 0;
    uint32_t result = 0;
    MemoryCache& cache = engine_.Cache();
    if (code == 5 || code == 6) {
        for (const tslink::UvBreakpoint& bp : Breakpoints()) {
            if (bp.Kind() != tslink::kBpExecution || (code == 5 && !bp.Enabled())) continue;
            ++result;
            uint32_t* word = cache.AttributeWordOf(bp.address);
            if (!word) continue;
            if (code == 5 && (*word & kAttrBreakEnabled)) *word = (*word & ~kAttrBreakEnabled) | kAttrBreakDisabled;
            if (code == 6) *word &= ~kAttrBreakMarks;
        }
    } else {
        uint32_t* word = address ? cache.AttributeWordOf(*address) : nullptr;
        if (!word) {
            result = kAgNoPage;
        } else {
            switch (code) {
            case 1:
            case 7: result = *word & 0xD00; break;
            case 8:
                if (*word & kAttrBreakDisabled) *word = (*word & ~kAttrBreakDisabled) | kAttrBreakEnabled;
                break;
            case 9:
                if (*word & kAttrBreakEnabled) *word = (*word & ~kAttrBreakEnabled) | kAttrBreakDisabled;
                break;
            case 10: *word &= ~kAttrBreakMarks; break;
            case 11: *word = (*word & ~kAttrBreakDisabled) | kAttrBreakEnabled; break;
            default: break;
            }
        }
    }
    CheckLinkLostTail(true);
    return result;
}

tslink::TUvBreakpoint* Arm7Driver::AG_BreakFunc(uint32_t code, uint32_t, uint32_t* address, tslink::TUvBreakpoint* bp) {
    if (engine_.lostConnection) return nullptr;
    tslink::TUvBreakpoint* result = bp;
    if (code == 5) {
        if (bp && (bp->flags & tslink::kBpKindMask) == tslink::kBpAccessWrite) result = nullptr;
    } else {
        uint32_t* word = address ? engine_.Cache().AttributeWordOf(*address) : nullptr;
        if (!word) {
            result = nullptr;
        } else if (code == 1 || code == 4) {
            if (!bp)
                result = nullptr;
            else if (bp->flags & tslink::kBpEnabled)
                *word = (*word & ~kAttrBreakDisabled) | kAttrBreakEnabled;
            else
                *word = (*word & ~kAttrBreakEnabled) | kAttrBreakDisabled;
        } else if (code == 2) {
            *word &= ~kAttrBreakMarks;
        }
    }
    CheckLinkLostTail(true);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Run control

void Arm7Driver::AfterRun() {
    engine_.stopPending = false;
    engine_.Cache().InvalidateMemoryCache();
    engine_.executing = false;
    traceState_ = 0;
}

uint32_t Arm7Driver::AG_GoStep(uint32_t code, uint32_t count, uint32_t* address) {
    if (code == kGoStop) {
        // The stop arrives on its own thread. The run's thread ends the run (executing, the
        // cache, the registers, the lost-link report); this thread only halts the core.
        bool run = runExport_;
        if (CheckLinkLostTail(true, !run)) return 0;
        if (engine_.executing) engine_.stopPending = true;
        uint32_t result = uint32_t(engine_.StopTarget());
        traceState_ = 0;
        if (!CheckLinkLostTail(true, !run) && !run && !runExport_) {
            engine_.EnsureCoreState();
            StorePc(uint32_t(engine_.Registers()[Slot::PC]));
        }
        return result;
    }
    if (CheckLinkLostTail(true)) return 0;
    struct Busy {
        std::atomic<bool>& flag;
        explicit Busy(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(runExport_);
    if (code == kGoStep) {
        engine_.executing = true;
        for (uint32_t done = 0; done < count && !engine_.stopPending; ++done) engine_.StepOnce();
        AfterRun();
    } else if (code == kGoUntil || code == kGoRun) {
        engine_.executing = true;
        uint32_t target = (code == kGoUntil && address) ? *address : 0xFFFFFFFFu;
        engine_.GoUntil(target);
        AfterRun();
    }
    if (!CheckLinkLostTail(true)) {
        engine_.EnsureCoreState();
        StorePc(uint32_t(engine_.Registers()[Slot::PC]));
    }
    return 0;
}

uint32_t Arm7Driver::AG_Serial(uint32_t, uint32_t, uint32_t, void*) { return 0; }

uint32_t Arm7Driver::AG_HistFunc(uint32_t code, int32_t, int32_t, void*) {
    if (engine_.lostConnection) return 0;
    if (code == 3 && !engine_.executing) {
        std::copy(std::begin(kHistoryRecord), std::end(kHistoryRecord), engine_.RegisterView().begin() + kHistoryWord);
        traceState_ = 0;
    }
    CheckLinkLostTail(true);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Setup entry points

int32_t Arm7Driver::DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block) {
    PlainSetup plain(probe_, seams_.ui);
    SetupDialogPort* dialog = extensions_.setupDialog ? extensions_.setupDialog() : nullptr;
    return DllUv3CapImpl(code, block, settings_, dialog ? *dialog : plain, messages_.MessageText(kMsgOptionsTooLong),
                         messages_.MessageText(kMsgOptionsIgnored), messages_.CodePageInForce());
}

int32_t Arm7Driver::EnumUvARM7(tslink::TUvOptionsBlock* block, uint32_t code) {
    return EnumUvARM7Impl(block, code, settings_);
}

}  // namespace arm7
