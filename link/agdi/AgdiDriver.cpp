/*
 * Implements the AGDI exports on top of a family's AgdiTarget. AG_Init stores the host's window,
 * callback, pc variable and breakpoint list, which the other exports then rely on. Memory,
 * register and breakpoint exports first check whether the target is usable, running or has lost
 * its link. They then reach the target and end in the lost-link tail, which reports each loss once
 * across threads. AG_GoStep runs steps or goes on the run's thread, guarded by runExport_, while a
 * stop may arrive on another thread and only halts the core.
 */
#include "link/agdi/AgdiDriver.h"

#include <algorithm>

#include "ui/Dialogs.h"

namespace tslink {

namespace {
// Sent as a host command after a successful connect and after a reset.
constexpr const char* kUnassemble = "U $\r";
// The go-until address of a plain go.
constexpr uint32_t kNoGoAddress = 0xFFFFFFFF;
}  // namespace

// params.messages is dereferenced here, so it must not be nil. The policy gets this driver as its
// breakpoint host.
AgdiDriver::AgdiDriver(AgdiTarget& target, RunControl& run, AgdiSeams seams, const AgdiParams& params)
    : target_(target),
      run_(run),
      seams_(seams),
      params_(params),
      messages_(*params.messages, seams.codePage, params.readCodePage),
      policy_(run, *this, params.breakpointKeyMask) {}

AgdiDriver::~AgdiDriver() = default;

// ---------------------------------------------------------------------------------------------
// The host's side

void AgdiDriver::ShowMessage(uint16_t number, bool warning) {
    std::string text = messages_.MessageText(number);
    if (warning)
        ui::WarningBox(seams_.ui, text);
    else
        ui::ErrorBox(seams_.ui, text);
}

void* AgdiDriver::CallHost(int32_t code, void* argument) { return tslink::CallHost(callback_, code, argument); }

void AgdiDriver::HostCommand(const std::string& text) {
    // The text is the host's own (a breakpoint's command) or plain ASCII: it goes back unchanged.
    std::string command = text;
    CallHost(kHostCommand, command.data());
}

void AgdiDriver::StorePc(uint32_t pc) {
    // Does nothing until AG_Init has handed over the pc variable.
    if (pcVariable_) *pcVariable_ = pc;
}

void AgdiDriver::OutputLine(const std::string& utf8) {
    std::string ansi = messages_.ToAnsi(utf8);
    // The converted text goes out as the window message's parameter, under the message number the
    // host handed over.
    seams_.window.Send(window_, messageNumber_, kHostOutputLine, reinterpret_cast<intptr_t>(ansi.c_str()));
}

void AgdiDriver::ProgressStart(const std::string& utf8) {
    progressText_ = messages_.ToAnsi(utf8);
    // progress_ and progressText_ are members so the record and its text pointer stay valid from
    // ProgressStart through ProgressEnd.
    progress_ = {kProgressOpen, 0, 0, 100, progressText_.c_str()};
    CallHost(kHostProgress, &progress_);
}

void AgdiDriver::ProgressSet(uint32_t percent) {
    progress_.job = kProgressSet;
    // Values above 100 are clamped, so 150 shows as 100.
    progress_.percent = int32_t(std::min<uint32_t>(percent, 100));
    CallHost(kHostProgress, &progress_);
}

void AgdiDriver::ProgressEnd() {
    progress_.job = kProgressClose;
    CallHost(kHostProgress, &progress_);
}

std::vector<TUvDownloadRecord> AgdiDriver::DownloadRecords() {
    std::vector<TUvDownloadRecord> records;
    auto next = [&](const TUvDownloadRecord* previous) {
        return static_cast<const TUvDownloadRecord*>(
            CallHost(kHostNextDownloadRecord, const_cast<TUvDownloadRecord*>(previous)));
    };
    // The first call passes nil; each later call passes the previous record. The walk stops at nil
    // or at the end record with count 0, which is not copied.
    for (const TUvDownloadRecord* rec = next(nullptr); rec && rec->count != 0; rec = next(rec)) records.push_back(*rec);
    return records;
}

std::vector<UvBreakpoint> AgdiDriver::Breakpoints() {
    std::vector<UvBreakpoint> list;
    if (!breakpointHead_) return list;
    WalkBreakpoints(*breakpointHead_, [&](TUvBreakpoint&, const UvBreakpoint& plain) { list.push_back(plain); });
    return list;
}

void AgdiDriver::SetBreakpointCount(size_t index, int32_t count) {
    if (!breakpointHead_) return;
    size_t i = 0;
    WalkBreakpoints(*breakpointHead_, [&](TUvBreakpoint& node, const UvBreakpoint&) {
        // The index counts every node WalkBreakpoints visits. An index past the end changes
        // nothing.
        if (i++ == index) node.count = count;
    });
}

// ---------------------------------------------------------------------------------------------
// Common rules

bool AgdiDriver::Refused() { return !target_.Usable() || target_.Executing() || target_.LinkLost(); }

bool AgdiDriver::CheckLinkLostTail(bool showBox, bool mayFreeCache) {
    // A driver that cannot be used has no link to lose.
    if (!target_.Usable() || !target_.CheckLinkLost()) return false;
    if (mayFreeCache) target_.ClearMemoryCache();
    // One box and one post per loss, however many exports meet it afterwards.
    if (!lossReported_.exchange(true)) {
        if (showBox && params_.msgLinkError) ShowMessage(params_.msgLinkError, false);
        seams_.window.Post(window_, messageNumber_, kHostLinkLost, 0);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// AG_Init

uint32_t AgdiDriver::Connect() {
    // Cleared so a loss after this connect is reported again.
    lossReported_ = false;
    policy_.Reset();
    // An unusable target or a failed connect answers 1 and skips the command and the trace reset.
    if (!target_.Usable() || target_.Connect() != 0) return 1;
    HostCommand(kUnassemble);
    traceState_ = 0;
    return 0;
}

uint32_t AgdiDriver::HandOver(uint32_t code, void* argument) {
    switch (code) {
        case kAgStoreNil1:
        case kAgStoreNil2:
            // Writes nil into the host's slot and answers 0; the target never sees these codes.
            if (argument) *static_cast<void**>(argument) = nullptr;
            return 0;
        case kAgHandle1: handles_[0] = reinterpret_cast<uintptr_t>(argument); break;
        // The window handle is kept twice. AG_MemAcc and the reset notice test window_.
        case kAgHostWindow: handles_[1] = window_ = reinterpret_cast<uintptr_t>(argument); break;
        case kAgHandle3: handles_[2] = reinterpret_cast<uintptr_t>(argument); break;
        case kAgBreakpointList: breakpointHead_ = static_cast<TUvBreakpoint**>(argument); break;
        case kAgPcVariable: pcVariable_ = static_cast<uint32_t*>(argument); break;
        // The message number arrives as a value in the pointer argument.
        case kAgMessageNumber: messageNumber_ = uint32_t(reinterpret_cast<uintptr_t>(argument)); break;
        case kAgHostCallback: callback_ = reinterpret_cast<THostCallback>(argument); break;
        // Codes the layer keeps nothing of answer with the target's own result.
        default: return target_.HandOver(code, argument);
    }
    // The host's own handles and pointers: the target may take them too, the host is answered 0.
    (void)target_.HandOver(code, argument);
    return 0;
}

uint32_t AgdiDriver::Notice(uint32_t code) {
    switch (code) {
        case kAgDisconnect:
            // The end of a session: the link counts as lost, but the host needs no word of it.
            if (!params_.postOnDisconnect) lossReported_ = true;
            target_.Disconnect();
            return 0;
        case kAgReset:
            // The reset happens only with the link standing and a host window given; otherwise the
            // notice is answered 0 silently.
            if (target_.Usable() && !target_.LinkLost() && window_) {
                target_.Reset();
                HostCommand(kUnassemble);
                traceState_ = 0;
            }
            return 0;
        case kAgBreakpointsChanged1:
        case kAgBreakpointsChanged2: target_.BreakpointsChanged(); return 0;
        default: return 0;
    }
}

uint32_t AgdiDriver::AG_Init(uint32_t code, void* argument) {
    uint32_t result = 0;
    // Only the group selects the branch; HandOver and Notice still get the full code.
    switch (code & kAgGroupMask) {
        case kAgConnectGroup: result = Connect(); break;
        // The host's feature queries (0x201 to 0x207, 0x20C): the drivers offer none of those
        // features, so every query answers 0 (and a running target refuses the exports, Refused()).
        case kAgFeatureGroup: break;
        case kAgHandOverGroup: result = HandOver(code, argument); break;
        case kAgNoticeGroup: result = Notice(code); break;
        default: break;
    }
    // Every AG_Init ends in the tail without a box but may free the cache.
    CheckLinkLostTail(false);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Memory and registers

uint32_t AgdiDriver::AG_MemAcc(uint32_t code, uint8_t* buffer, TAgMemAccRecord* record, uint32_t length) {
    if (Refused()) return kAgRefused;
    // Before the host window arrives, the call answers OK without touching the target or the
    // buffer.
    if (!window_) return kAgOk;
    // With memAccCodeWithoutBuffer 0, every code needs a buffer whenever length is non-zero.
    const bool needsBuffer = params_.memAccCodeWithoutBuffer == 0 || code != params_.memAccCodeWithoutBuffer;
    if (!record || (!buffer && length && needsBuffer)) return kAgNotHandled;
    // Shifting by 32 or more is undefined, so codes from 32 up get no bit and are never ranged.
    const uint32_t codeBit = code < 32 ? 1u << code : 0;
    const bool reads = (params_.memReadCodes & codeBit) != 0;
    const bool ranged = reads || (params_.memWriteCodes & codeBit) != 0;
    // For example, a 16-byte read of which Inside counts 10 sends 10 bytes to the target. If that
    // succeeds, record->error gets FirstUnserved(address, 10) and the read error is answered. When
    // Inside counts 0, the target is not called and the result is still the read error.
    const uint32_t inside = ranged ? params_.memorySpace.Inside(record->address, length) : length;
    uint32_t result = kAgOk;
    // A request wholly past the top reaches the target not at all.
    if (inside > 0 || length == 0) result = target_.MemAcc(code, buffer, *record, inside);
    if (result == kAgOk && inside < length) {
        record->error = AddressSpace::FirstUnserved(record->address, inside);
        result = reads ? kAgReadError : kAgWriteError;
    }
    ExportTail();
    return result;
}

uint32_t AgdiDriver::AG_MemAtt(uint32_t code, uint32_t bits, TAgMemAttRecord* record) {
    if (Refused()) return kAgRefused;
    // A nil record is skipped and still answered OK.
    if (record) target_.MemAtt(code, bits, *record);
    ExportTail();
    return kAgOk;
}

uint32_t AgdiDriver::AG_RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    if (Refused()) return kAgRefused;
    uint32_t result = target_.RegAcc(code, number, value);
    ExportTail();
    return result;
}

uint32_t AgdiDriver::AG_AllReg(uint32_t code, void* registers) {
    if (Refused()) return kAgRefused;
    uint32_t result = target_.AllReg(code, registers);
    ExportTail();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Breakpoint marks

uint32_t AgdiDriver::AG_BpInfo(uint32_t code, uint32_t* address) {
    // These exports answer 0 rather than kAgRefused, and a running target is not refused here.
    if (!target_.Usable() || target_.LinkLost()) return 0;
    const uint32_t enabled = params_.markEnabled, disabled = params_.markDisabled, both = enabled | disabled;
    uint32_t result = 0;
    // result counts the execution breakpoints handled, only the enabled ones when disabling. A
    // breakpoint still counts when its address has no attribute word.
    if (code == kBpInfoDisableAll || code == kBpInfoClearAll) {
        const bool disable = code == kBpInfoDisableAll;
        for (const UvBreakpoint& bp : Breakpoints()) {
            if (bp.Kind() != kBpExecution || (disable && !bp.Enabled())) continue;
            ++result;
            AttributeRef word = target_.AttributeAt(bp.address);
            if (!word) continue;
            if (disable)
                word.Modify([&](uint32_t w) { return w & enabled ? (w & ~enabled) | disabled : w; });
            else
                word.Modify([&](uint32_t w) { return w & ~both; });
        }
    } else {
        AttributeRef word = address ? target_.AttributeAt(*address) : AttributeRef();
        if (!word) {
            // A nil address or an address without a cache page answers kAgNoPage; the modifying
            // codes otherwise answer 0.
            result = kAgNoPage;
        } else {
            switch (code) {
                case kBpInfoMarks:
                case kBpInfoMarksAgain: result = word.Get() & params_.markInfoMask; break;
                case kBpInfoEnable:
                    word.Modify([&](uint32_t w) { return w & disabled ? (w & ~disabled) | enabled : w; });
                    break;
                case kBpInfoDisable:
                    word.Modify([&](uint32_t w) { return w & enabled ? (w & ~enabled) | disabled : w; });
                    break;
                case kBpInfoClear: word.Modify([&](uint32_t w) { return w & ~both; }); break;
                // Unlike kBpInfoEnable, this sets the enabled mark whether or not a disabled mark
                // was there.
                case kBpInfoSetEnabled: word.Modify([&](uint32_t w) { return (w & ~disabled) | enabled; }); break;
                default: break;
            }
        }
    }
    ExportTail();
    return result;
}

TUvBreakpoint* AgdiDriver::AG_BreakFunc(uint32_t code, uint32_t, uint32_t* address, TUvBreakpoint* bp) {
    if (!target_.Usable() || target_.LinkLost()) return nullptr;
    const uint32_t enabled = params_.markEnabled, disabled = params_.markDisabled;
    TUvBreakpoint* result = bp;
    if (code == kBreakAccept) {
        // Write-access breakpoints are declined by answering nil; any other breakpoint is accepted
        // as given, and no attribute word is touched.
        if (bp && (bp->flags & kBpKindMask) == kBpAccessWrite) result = nullptr;
    } else {
        AttributeRef word = address ? target_.AttributeAt(*address) : AttributeRef();
        if (!word) {
            result = nullptr;
        } else if (code == kBreakSet || code == kBreakChange) {
            // The mark follows the breakpoint's enabled flag; a nil breakpoint answers nil. Clear
            // answers bp unchanged.
            if (!bp)
                result = nullptr;
            else if (bp->flags & kBpEnabled)
                word.Modify([&](uint32_t w) { return (w & ~disabled) | enabled; });
            else
                word.Modify([&](uint32_t w) { return (w & ~enabled) | disabled; });
        } else if (code == kBreakClear) {
            word.Modify([&](uint32_t w) { return w & ~(enabled | disabled); });
        }
    }
    ExportTail();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Run control

void AgdiDriver::AfterRun() {
    // EndRun forgets the stop request and clears executing before the trace state is reset.
    target_.EndRun();
    traceState_ = 0;
}

uint32_t AgdiDriver::AG_GoStep(uint32_t code, uint32_t count, uint32_t* address) {
    // Even a stop is refused when the target is unusable.
    if (!target_.Usable()) return kAgRefused;
    if (code == kGoStop) {
        // The stop arrives on its own thread. The run's thread ends the run (executing, the
        // cache, the registers, the lost-link report); this thread only halts the core.
        bool run = runExport_;
        if (CheckLinkLostTail(true, !run)) return 0;
        uint32_t result = target_.Stop();
        traceState_ = 0;
        if (!CheckLinkLostTail(true, !run) && !run && !runExport_) StorePc(target_.ReadPcForHost());
        return result;
    }
    // Once the link is lost, the step or go answers 0 without running.
    if (CheckLinkLostTail(true)) return 0;
    struct Busy {
        std::atomic<bool>& flag;
        explicit Busy(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(runExport_);
    if (code == kGoStep) {
        target_.BeginRun();
        // Stops early once a stop is pending. A count of 0 steps nothing but still begins and ends
        // a run.
        for (uint32_t done = 0; done < count && !target_.StopPending(); ++done) run_.StepOnce();
        AfterRun();
    } else if (code == kGoUntil || code == kGoRun) {
        target_.BeginRun();
        std::optional<uint32_t> until;
        // A nil address, or kNoGoAddress, makes kGoUntil a plain go; kGoRun never has an address.
        if (code == kGoUntil && address && *address != kNoGoAddress) until = *address;
        policy_.GoUntil(until);
        AfterRun();
    }
    // Codes other than step and go also reach here and store the pc while the link stands.
    if (!CheckLinkLostTail(true)) StorePc(target_.ReadPcForHost());
    return 0;
}

// Every serial call answers 0.
uint32_t AgdiDriver::AG_Serial(uint32_t, uint32_t, uint32_t, void*) { return 0; }

uint32_t AgdiDriver::AG_HistFunc(uint32_t code, int32_t, int32_t, void*) {
    if (!target_.Usable() || target_.LinkLost()) return 0;
    // The history record is written only while the target is not executing.
    if (code == kHistRecord && !target_.Executing()) {
        target_.HistoryRecord();
        traceState_ = 0;
    }
    // Like AG_GoStep, this run export shows the link error box.
    CheckLinkLostTail(true);
    return 0;
}

}  // namespace tslink
