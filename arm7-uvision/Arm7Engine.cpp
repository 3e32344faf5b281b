/*
 * Drives an ARM7 core through a DebugPort: connecting and resetting, single steps, goes whose
 * breakpoints are the core's two watchpoint units, a stop from the host's other thread, and the
 * go-until loop that honours breakpoint counts and commands. Port exchanges hold probeLock_, so
 * the run loop's halt polls, StopTarget and the small locked wrappers never interleave. regs_ is
 * the register copy, trusted only while coreStateValid_ holds, and savedPc_ is the last known pc.
 * running_, stopRequested_ and stopMissed_ carry the run's state between the running thread and
 * the stopping one. GoUntil brackets its goes between CountBreakpoints(true) and
 * CountBreakpoints(false).
 */
#include "arm7-uvision/Arm7Engine.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace arm7 {

using Slot = TArmRegisters::Slot;
using Wp = TWatchpointSet::Index;

// Supervisor mode, IRQ and FIQ disabled, ARM state: the core as it leaves reset.
constexpr int32_t kResetCpsr = 0xD3;

Arm7Engine::Arm7Engine(DebugPort& port, EngineHost& host, platform::Clock& clock, EngineParams params)
    : port_(port),
      host_(host),
      clock_(clock),
      params_(params),
      cache_(port, [this] { return CheckLinkLost(); }, params.blockSize) {
    // Any invalidation of the memory cache also marks the register copy stale, so the next
    // EnsureCoreState reads the core again.
    cache_.OnInvalidate([this] { coreStateValid_ = false; });
}

bool Arm7Engine::CheckLinkLost() {
    // The port's flag changes with every exchange: read it where no exchange is under way.
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    // This method only sets lostConnection and never clears it, so after one link error it keeps
    // answering true.
    if (port_.LinkError()) lostConnection = true;
    return lostConnection;
}

bool Arm7Engine::ConnectTarget() {
    int32_t idcode = port_.ConnectAndReadIdcode();
    // An idcode of 0 shows the no-probe message and -1 the no-IDCODE message; any other value goes
    // to the host's check, whose nonzero answer is the message number to show.
    if (idcode == 0) {
        host_.ShowMessage(params_.msgNoProbe, false);
        return false;
    }
    if (idcode == -1) {
        host_.ShowMessage(params_.msgNoIdcode, false);
        return false;
    }
    if (uint16_t message = host_.CheckIdcode(idcode)) {
        host_.ShowMessage(message, false);
        return false;
    }
    return true;
}

int Arm7Engine::ConnectAndReset() {
    // A go that the link cut short left its breakpoints inserted: a new connection starts with
    // none, so the next go inserts the host's list as it is then.
    breakAddresses_.clear();
    // A link cut inside GoUntil can leave the insert/remove pairing of CountBreakpoints
    // unbalanced; the new connection starts it at zero. Returns 1 on failure and 0 on success.
    nesting_ = 0;
    if (!ConnectTarget()) return 1;
    ResetTarget(params_.resetMode);
    return lostConnection ? 1 : 0;
}

void Arm7Engine::ResetTarget(uint8_t mode) {
    port_.ResetTargetCommand(mode);
    port_.SetRunIndicator(false);
    port_.SetJustReset();
    // The copy is marked stale so that EnsureCoreState really reads the core as it leaves reset;
    // the registers and pc then go to the register view and the host.
    coreStateValid_ = false;
    EnsureCoreState();
    std::copy(regs_.slot, regs_.slot + TArmRegisters::kSlots, regView_.begin());
    savedPc_ = uint32_t(regs_[Slot::PC]);
    host_.StorePc(savedPc_);
    CheckLinkLost();
}

void Arm7Engine::EnsureCoreState() {
    // A core that is executing has no state to read, so the stale copy stays stale until the run
    // ends.
    if (coreStateValid_ || executing) return;
    port_.ReadCoreState(regs_);
    // A failed exchange leaves the block as it was; it is not taken for the core's state.
    coreStateValid_ = !CheckLinkLost();
    if (coreStateValid_) savedPc_ = uint32_t(regs_[Slot::PC]);
}

uint32_t Arm7Engine::ReadPC() {
    // Puts the last known pc back into the copy, so regs_ and savedPc_ agree before the caller
    // uses either.
    regs_[Slot::PC] = int32_t(savedPc_);
    return savedPc_;
}

void Arm7Engine::RunTarget(bool step) {
    stopRequested_ = false;
    if (CheckLinkLost()) return;
    // The warning is shown before ProbeLock is taken: a stop request must not wait on a box.
    if (!step && breakAddresses_.size() > 2) host_.ShowMessage(params_.msgTooManyBreakpoints, true);
    {
        std::lock_guard<platform::RecursiveLock> hold(probeLock_);
        savedPc_ = uint32_t(regs_[Slot::PC]);
        running_ = true;
        // The watchpoints and registers go out in one exchange, under the lock, before the core is
        // started.
        ProgramWatchpoints(savedPc_, step);
        port_.WriteCoreState(regs_, watchpoints_);
        port_.SetRunIndicator(true);
        if (step)
            StartStep();
        else
            StartGo();
    }
    // Each pass polls the halt status under the lock. While a stop is requested the pass only
    // yields, without the lock, so StopTarget can finish its exchanges.
    while (running_ && !lostConnection) {
        if (stopRequested_) {
            std::this_thread::yield();
            continue;
        }
        std::lock_guard<platform::RecursiveLock> hold(probeLock_);
        if (port_.LinkError()) break;
        // Checked again after taking the lock: StopTarget may have halted the core and read its
        // state while this thread waited.
        if (stopRequested_ || !running_) continue;
        if (!step && stopMissed_) {
            // The host's stop came while no run was under way (StopTarget found nothing to halt):
            // this go must not run on unstopped.
            HaltCore();
            running_ = false;
        } else if (port_.ReadHaltStatus() & 1) {
            running_ = false;
        }
    }
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    // When StopTarget halted the core, it already read the state and cleared running_, so the tail
    // reads nothing a second time.
    if (!stopRequested_) {
        if (!port_.LinkError()) {
            port_.EnterDebugCommand();
            port_.ReadCoreState(regs_);
            coreStateValid_ = !port_.LinkError();
            savedPc_ = uint32_t(regs_[Slot::PC]);
        }
        running_ = false;
    }
    port_.SetRunIndicator(false);
}

void Arm7Engine::StartStep() {
    port_.StartCoreCommand();
    // Waits at most stepPolls status reads for bit 0 (halted) before treating the step as stuck.
    for (uint32_t i = 0; i < params_.stepPolls; ++i)
        if (port_.ReadHaltStatus() & 1) return;
    // The step did not leave its address (a branch to itself): watchpoint 0 takes any fetch.
    port_.WriteIceRegister(kWpFetchControlMask, kIceWp0ControlMask);
    port_.ReadHaltStatus();
}

void Arm7Engine::StartGo() { port_.StartCoreCommand(); }

int Arm7Engine::StepOnce() {
    // Empties the armed list; GoUntil saves the list and restores it around the step. Always
    // returns 1.
    breakAddresses_.clear();
    RunTarget(true);
    CheckLinkLost();
    return 1;
}

int Arm7Engine::StopTarget() {
    // A stop while GoUntil is between runs (executing, but not running_) halts nothing here;
    // stopMissed_ makes the next go halt at once.
    if (!(executing && running_)) {
        if (executing) stopMissed_ = true;
        return 0;
    }
    {
        std::lock_guard<platform::RecursiveLock> hold(probeLock_);
        // The run may have ended while this thread waited for the lock.
        if (!running_) {
            stopMissed_ = true;
            return 0;
        }
        // Set before the halt so the run loop yields and its tail skips reading the state again.
        stopRequested_ = true;
        HaltCore();
        port_.EnterDebugCommand();
        port_.ReadCoreState(regs_);
        coreStateValid_ = !port_.LinkError();
        savedPc_ = uint32_t(regs_[Slot::PC]);
        port_.SetRunIndicator(false);
        running_ = false;
    }
    CheckLinkLost();
    // Sleeps stopSettleMs after the lock is released; answers 1 only when it halted a run.
    clock_.SleepMs(params_.stopSettleMs);
    return 1;
}

void Arm7Engine::RunFromReset() {
    ResetTarget(params_.resetMode);
    // After a lost link the core is left unstarted. Otherwise the core starts from address 0 with
    // the reset cpsr, and the call returns without polling: running_ stays true.
    if (lostConnection) return;
    regs_[Slot::CPSR] = kResetCpsr;
    regs_[Slot::SPSR_SVC] = kResetCpsr;
    regs_[Slot::PC] = 0;
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    savedPc_ = uint32_t(regs_[Slot::PC]);
    running_ = true;
    TWatchpointSet& w = watchpoints_;
    w[Wp::WP1_ADDRESS_VALUE] = 0;
    w[Wp::WP1_ADDRESS_MASK] = 0;
    w[Wp::WP1_DATA_MASK] = 0;
    w[Wp::WP1_CONTROL_VALUE] = 0;
    w[Wp::WP1_CONTROL_MASK] = kWpFetchControlMask;
    w[Wp::WP0_ADDRESS_VALUE] = 0;
    w[Wp::WP0_ADDRESS_MASK] = 0;
    w[Wp::WP0_DATA_MASK] = -1;
    w[Wp::WP0_CONTROL_VALUE] = 0;
    w[Wp::WP0_CONTROL_MASK] = 0;
    w[Wp::DEBUG_CONTROL] = 0;
    port_.WriteCoreState(regs_, watchpoints_);
    port_.SetRunIndicator(true);
    port_.StartCoreCommand();
}

void Arm7Engine::HaltCore() {
    port_.RequestHalt();
    // A core that does not halt is still taken through the debug entry.
    for (uint32_t i = 0; i < params_.stopPolls; ++i)
        if (port_.ReadHaltStatus() & 1) break;
}

// A go arms at most two addresses. With the list {0x100, 0x200}, unit 1 takes 0x100 and unit 0
// takes 0x200; with three entries only the first is programmed, because unit 0 is set only when
// the size is exactly 2.
void Arm7Engine::ProgramWatchpoints(uint32_t stepAddress, bool step) {
    TWatchpointSet& w = watchpoints_;
    auto setAll = [&](int32_t value) {
        for (size_t i = 0; i < TWatchpointSet::kCount; ++i)
            if (i != Wp::WP0_DATA_VALUE && i != Wp::WP1_DATA_VALUE) w[i] = value;
    };
    if (step) {
        w[Wp::WP1_ADDRESS_VALUE] = int32_t(stepAddress);
        w[Wp::WP1_ADDRESS_MASK] = 0;
        w[Wp::WP1_DATA_MASK] = -1;
        w[Wp::WP1_CONTROL_VALUE] = 0;
        w[Wp::WP1_CONTROL_MASK] = kWpFetchControlMask;
        w[Wp::WP0_ADDRESS_MASK] = -1;
        w[Wp::WP0_DATA_MASK] = -1;
        w[Wp::WP0_CONTROL_VALUE] = kWpEnable;
        w[Wp::WP0_CONTROL_MASK] = kWpRangeControlMask;
        w[Wp::DEBUG_CONTROL] = kDebugControlStep;
        return;
    }
    // Every word except the two data values is cleared, so a go with an empty list runs with both
    // units idle.
    setAll(0);
    if (breakAddresses_.empty()) return;
    auto maskOf = [&](uint32_t address) {
        const uint32_t* word = cache_.AttributeWordOf(address);
        // The address mask is 3 for an address whose attribute word carries the wide-break flag,
        // otherwise 1.
        return (word && (*word & kAttrWideBreak)) ? 3 : 1;
    };
    w[Wp::WP1_ADDRESS_VALUE] = int32_t(breakAddresses_[0]);
    w[Wp::WP1_ADDRESS_MASK] = maskOf(breakAddresses_[0]);
    w[Wp::WP1_DATA_MASK] = -1;
    w[Wp::WP1_CONTROL_VALUE] = kWpEnable;
    w[Wp::WP1_CONTROL_MASK] = kWpFetchControlMask;
    w[Wp::WP0_DATA_MASK] = -1;
    if (breakAddresses_.size() == 2) {
        w[Wp::WP0_ADDRESS_VALUE] = int32_t(breakAddresses_[1]);
        w[Wp::WP0_ADDRESS_MASK] = maskOf(breakAddresses_[1]);
        w[Wp::WP0_CONTROL_VALUE] = kWpEnable;
        w[Wp::WP0_CONTROL_MASK] = kWpFetchControlMask;
    }
}

void Arm7Engine::AddBreakAddress(uint32_t address) {
    // A repeated address is ignored, and one past maxBreakAddresses is dropped without notice.
    if (std::find(breakAddresses_.begin(), breakAddresses_.end(), address) != breakAddresses_.end()) return;
    if (breakAddresses_.size() < params_.maxBreakAddresses) breakAddresses_.push_back(address);
}

void Arm7Engine::RemoveBreakAddress(uint32_t address) {
    auto it = std::find(breakAddresses_.begin(), breakAddresses_.end(), address);
    if (it != breakAddresses_.end()) breakAddresses_.erase(it);
}

bool Arm7Engine::ChangeBreakpoint(bool insert, uint32_t address) {
    if (insert)
        AddBreakAddress(address);
    else
        RemoveBreakAddress(address);
    return true;
}

int Arm7Engine::CountBreakpoints(bool insert, uint32_t key) {
    std::vector<tslink::UvBreakpoint> list = host_.Breakpoints();
    census_ = {};
    for (const auto& bp : list)
        if (bp.Enabled() && bp.Kind() < census_.size()) ++census_[bp.Kind()];
    if (insert) {
        // A second insert without a remove, or a remove without an insert, changes nothing:
        // nesting_ keeps the calls paired.
        if (nesting_ != 0) return 1;
        ++nesting_;
    } else {
        if (nesting_ == 0) return 1;
        --nesting_;
    }
    // While any breakpoint of kind 1 or 2 is enabled, nothing is armed and GoUntil advances by
    // single steps.
    if (census_[1] || census_[2]) return 1;
    for (const auto& bp : list) {
        if (!bp.Enabled() || bp.Kind() != tslink::kBpExecution) continue;
        if (bp.address == key) haveCovering_ = true;
        ChangeBreakpoint(insert, bp.address);
    }
    return 1;
}

bool Arm7Engine::BreakpointAt(uint32_t address) {
    for (const auto& bp : host_.Breakpoints())
        if (bp.Enabled() && bp.Kind() == tslink::kBpExecution && bp.address == address) return true;
    return false;
}

// Returns 1 to stop, 0 to go on (the count was lowered or a command ran) and 2 when no execution
// breakpoint sits there. A count of 3 is set to 2 and answers 0; the hit at count 1 answers 1.
int Arm7Engine::BreakpointHit(uint32_t address) {
    std::vector<tslink::UvBreakpoint> list = host_.Breakpoints();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& bp = list[i];
        if (!bp.Enabled() || bp.Kind() != tslink::kBpExecution || bp.address != address) continue;
        // A count of 1 (or a host count below 1, which could never reach 1) takes effect.
        if (bp.count <= 1) {
            if (!bp.command.empty()) {
                host_.HostCommand(bp.command);
                return 0;
            }
            return 1;
        }
        host_.SetBreakpointCount(i, bp.count - 1);
        return 0;
    }
    return 2;
}

void Arm7Engine::GoUntil(uint32_t target) {
    haveCovering_ = false;
    stopMissed_ = false;
    // A stop that came before the go is used up here, and the go does not run.
    if (stopPending) {
        stopPending = false;
        return;
    }
    auto special = [&] { return census_[1] != 0 || census_[2] != 0; };
    if (!special()) {
        // A core resting on a breakpoint steps off it first; otherwise the go would stop again at
        // once.
        if (BreakpointAt(stoppedPc_)) StepOnce();
        CountBreakpoints(true, target);
    }
    bool temporary = false;
    while (!stopPending) {
        if (BreakpointAt(target) || special()) {
            // A step empties the armed list; the go that follows needs it again.
            std::vector<uint32_t> armed = breakAddresses_;
            StepOnce();
            breakAddresses_ = armed;
            cache_.InvalidateMemoryCache();
            stoppedPc_ = ReadPC();
            if (lostConnection) return;
            if (BreakpointHit(stoppedPc_) == 1) break;
            if (BreakpointAt(stoppedPc_)) continue;
        }
        if (special()) continue;
        // An all-ones target means there is no until address. Otherwise the target is armed for
        // this go alone, unless an execution breakpoint already covers it.
        if (!haveCovering_ && target != 0xFFFFFFFFu) {
            haveCovering_ = true;
            temporary = true;
            ChangeBreakpoint(true, target);
        }
        GoOnce();
        if (temporary) {
            ChangeBreakpoint(false, target);
            temporary = false;
            haveCovering_ = false;
        }
        // A go cut short by the link read no core state: its pc is not a stop.
        if (CheckLinkLost()) return;
        stoppedPc_ = ReadPC();
        // Both 1 and 2 end the loop: 2 is a stop at an address without a breakpoint, such as the
        // temporary target. Only 0 goes on.
        if (BreakpointHit(stoppedPc_) != 0) break;
    }
    CountBreakpoints(false, target);
}

// These wrappers each make one port exchange under probeLock_, so it cannot fall between the
// exchanges of a run or a stop.
void Arm7Engine::WriteCoreStateWith(TArmRegisters& regs, const TWatchpointSet& watchpoints) {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    port_.WriteCoreState(regs, watchpoints);
}

void Arm7Engine::StartCore() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    port_.StartCoreCommand();
}

bool Arm7Engine::PollHalted() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    return (port_.ReadHaltStatus() & 1) != 0;
}

void Arm7Engine::ReadCoreStateInto(TArmRegisters& regs) {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    // Enters debug state before reading, in the same order as the tail of RunTarget and
    // StopTarget.
    port_.EnterDebugCommand();
    port_.ReadCoreState(regs);
}

}  // namespace arm7
