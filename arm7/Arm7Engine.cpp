#include "arm7/Arm7Engine.h"

#include <algorithm>
#include <mutex>

namespace arm7 {

using Slot = TArmRegisters::Slot;
using Wp = TWatchpointSet::Index;

Arm7Engine::Arm7Engine(DebugPort& port, EngineHost& host, platform::Clock& clock, EngineParams params)
    : port_(port),
      host_(host),
      params_(params),
      cache_(port, [this] { return CheckLinkLost(); }),
      run_(probeLock_, clock, params.stopSettleMs) {
    cache_.OnInvalidate([this] { coreStateValid_ = false; });
}

bool Arm7Engine::CheckLinkLost() {
    // The port's flag changes with every exchange: read it where no exchange is under way.
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    if (port_.LinkError()) lostConnection_ = true;
    return lostConnection_;
}

void Arm7Engine::TookCoreState(bool ok) {
    coreStateValid_ = ok;
    stoppedState_ = ok;
    if (ok) NoteCoreRead(regs_, userBank_);
}

void Arm7Engine::SetRegisters(const TArmRegisters& regs) {
    regs_ = regs;
    NoteCoreRead(regs_, userBank_);
}

void Arm7Engine::Disconnect() {
    stoppedState_ = false;
    lostConnection_ = true;
    cache_.ClearMemoryCache();
}

bool Arm7Engine::ConnectTarget() {
    int32_t idcode = port_.ConnectAndReadIdcode();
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

bool Arm7Engine::ConnectLink() {
    if (!ConnectTarget()) return false;
    lostConnection_ = false;
    stoppedState_ = false;
    cache_.InvalidateMemoryCache();
    return true;
}

bool Arm7Engine::ConnectAndReset() {
    lostConnection_ = false;
    // A go that the link cut short left its breakpoints armed: a new connection starts with none,
    // so the next go arms the host's list as it is then.
    armed_.clear();
    if (!ConnectTarget()) return false;
    ResetTarget(params_.resetMode);
    return !lostConnection_;
}

void Arm7Engine::ResetTarget(uint8_t mode) {
    Latched(port_.ResetTargetCommand(mode));  // the reset's reply is not examined either
    // Every reset mode leaves the core halted: a core that ran free runs no more.
    if (RunningFree()) run_.Clear();
    Latched(port_.SetRunIndicator(false));
    port_.SetJustReset();
    coreStateValid_ = false;
    EnsureCoreState();
    savedPc_ = uint32_t(regs_[Slot::PC]);
    host_.CoreReset(regs_);
    CheckLinkLost();
}

void Arm7Engine::EnsureCoreState() {
    if (coreStateValid_ || run_.Executing()) return;
    Latched(port_.ReadCoreState(regs_));
    // A failed exchange leaves the block as it was; it is not taken for the core's state.
    TookCoreState(!CheckLinkLost());
    if (coreStateValid_) savedPc_ = uint32_t(regs_[Slot::PC]);
}

void Arm7Engine::EnsureStoppedState() {
    if (!stoppedState_) EnsureCoreState();
}

uint32_t Arm7Engine::ReadPC() {
    regs_[Slot::PC] = int32_t(savedPc_);
    return savedPc_;
}

void Arm7Engine::EndRun() {
    cache_.InvalidateMemoryCache();
    run_.EndRun();
}

bool Arm7Engine::Stop() { return run_.Stop(*this) == tslink::TargetRun::StopOutcome::kHalted; }

bool Arm7Engine::Halted() {
    uint8_t status = 0;
    Latched(port_.ReadHaltStatus(status));
    return (status & 1) != 0;
}

void Arm7Engine::ReadHaltedCore() {
    Latched(port_.EnterDebugCommand());
    TookCoreState(port_.ReadCoreState(regs_) == PortStatus::kOk);
    savedPc_ = uint32_t(regs_[Slot::PC]);
}

RunOutcome Arm7Engine::RunTarget(bool step) { return run_.Run(*this, step); }

bool Arm7Engine::PollHalted() {
    host_.BeforeStatusPoll();
    // A stop from inside the host's hook has halted and read the core already.
    if (run_.StopDone() || !run_.Running()) return false;
    uint8_t status = 0;
    Latched(port_.ReadHaltStatus(status));
    if (params_.deadStatusLosesLink && (status == 0 || status == 0xFF)) lostConnection_ = true;
    return (status & 1) != 0;
}

uint8_t Arm7Engine::RegisterSlot(uint8_t mode, uint8_t number) const {
    const uint32_t m = (mode == kCurrentMode ? uint32_t(regs_[Slot::CPSR]) : mode) | kModeUser;
    if (number <= 14) return BankedSlot(number, m);
    if (number == kRegNumberPc) return Slot::PC;
    if (number == kRegNumberCpsr) return Slot::CPSR;
    if (number == kRegNumberSpsr) {
        const uint8_t spsr = SpsrSlot(m);
        return spsr == kNoSlot ? uint8_t(Slot::CPSR) : spsr;
    }
    return kNoSlot;
}

bool Arm7Engine::IsSpsrAlias(uint8_t mode) const { return RegisterSlot(mode, kRegNumberSpsr) == Slot::CPSR; }

int32_t Arm7Engine::GetRegisterWord(size_t slot) {
    EnsureCoreState();
    return regs_[slot];
}

void Arm7Engine::SetRegisterWordInMode(size_t slot, int32_t value) {
    // The copy is made current first, so the word is not lost to a later read of the core.
    EnsureCoreState();
    HostWriteSlot(regs_, userBank_, slot, value);
}

void Arm7Engine::BeforeStart(bool step) {
    // The warning is shown before ProbeLock is taken: a stop request must not wait on a box.
    if (!step && armed_.size() > ArmedCount()) host_.ShowMessage(params_.msgTooManyBreakpoints, true);
}

void Arm7Engine::StartCore(bool step) {
    savedPc_ = uint32_t(regs_[Slot::PC]);
    stoppedState_ = false;
    ProgramWatchpoints(savedPc_, step);
    // The core-state write carries the current r8..r14 and the other modes' own registers: User
    // r8..r14 the host gave and then left for another mode go first, in a mode that shows them.
    if (UserBankOwed(regs_, userBank_)) {
        TArmRegisters carrier = UserBankCarrier(regs_, userBank_);
        Latched(port_.WriteCoreState(carrier, watchpoints_));
    }
    userBank_.edited = 0;
    Latched(port_.WriteCoreState(regs_, watchpoints_));
    Latched(port_.SetRunIndicator(true));
    if (step)
        StartStep();
    else
        StartGo();
}

void Arm7Engine::StartStep() {
    Latched(port_.StartCoreCommand());
    for (uint32_t i = 0; i < params_.stepPolls; ++i)
        if (Halted()) return;
    // The step did not leave its address (a branch to itself): watchpoint 0 takes any fetch.
    Latched(port_.WriteIceRegister(kWpFetchControlMask, kIceWp0ControlMask));
    Halted();
}

void Arm7Engine::StartGo() { Latched(port_.StartCoreCommand()); }

void Arm7Engine::StepOnce() {
    // How the run ended shows in the engine: the stop address read, a lost link latched.
    (void)RunTarget(true);
    CheckLinkLost();
}

bool Arm7Engine::HaltFreeRun() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    if (!RunningFree() || CheckLinkLost()) return false;
    // The image first: its invalidation marks the register copy stale, the read below makes it
    // current.
    cache_.InvalidateMemoryCache();
    HaltCore();
    ReadHaltedCore();
    FinishRun();
    run_.Clear();
    CheckLinkLost();
    return true;
}

bool Arm7Engine::StopTarget() { return run_.StopTarget(*this) == tslink::TargetRun::StopOutcome::kHalted; }

void Arm7Engine::RunFromReset() {
    ResetTarget(params_.resetMode);
    if (lostConnection_) return;
    stoppedState_ = false;
    regs_[Slot::CPSR] = kResetCpsr;
    regs_[Slot::SPSR_SVC] = kResetCpsr;
    regs_[Slot::PC] = 0;
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    savedPc_ = uint32_t(regs_[Slot::PC]);
    run_.MarkRunning();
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
    Latched(port_.WriteCoreState(regs_, watchpoints_));
    Latched(port_.SetRunIndicator(true));
    Latched(port_.StartCoreCommand());
}

void Arm7Engine::HaltCore() {
    Latched(port_.RequestHalt());
    // A core that does not halt is still taken through the debug entry.
    for (uint32_t i = 0; i < params_.stopPolls; ++i)
        if (Halted()) break;
}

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
    setAll(0);
    if (armed_.empty()) return;
    w[Wp::WP1_ADDRESS_VALUE] = int32_t(armed_[0].address);
    w[Wp::WP1_ADDRESS_MASK] = armed_[0].mask;
    w[Wp::WP1_DATA_MASK] = -1;
    w[Wp::WP1_CONTROL_VALUE] = kWpEnable;
    w[Wp::WP1_CONTROL_MASK] = kWpFetchControlMask;
    w[Wp::WP0_DATA_MASK] = -1;
    if (ArmedCount() == 2) {
        w[Wp::WP0_ADDRESS_VALUE] = int32_t(armed_[1].address);
        w[Wp::WP0_ADDRESS_MASK] = armed_[1].mask;
        w[Wp::WP0_CONTROL_VALUE] = kWpEnable;
        w[Wp::WP0_CONTROL_MASK] = kWpFetchControlMask;
    }
}

bool Arm7Engine::AddBreakAddress(uint32_t address, int32_t mask, bool goUntil) {
    auto same = [&](const ArmedBreakpoint& b) { return b.address == address; };
    if (std::any_of(armed_.begin(), armed_.end(), same)) return false;
    if (armed_.size() >= params_.maxBreakAddresses) return false;
    armed_.push_back({address, mask, goUntil});
    return true;
}

size_t Arm7Engine::ArmedCount() const {
    if (armed_.size() <= 2) return armed_.size();
    return armed_[0].goUntil ? 2 : 1;
}

void Arm7Engine::RemoveBreakAddress(uint32_t address) {
    auto it =
        std::find_if(armed_.begin(), armed_.end(), [&](const ArmedBreakpoint& b) { return b.address == address; });
    if (it != armed_.end()) armed_.erase(it);
}

bool Arm7Engine::ArmedForGo(uint32_t address) const {
    for (size_t i = 0; i < ArmedCount(); ++i)
        if (((armed_[i].address ^ address) & ~uint32_t(armed_[i].mask)) == 0) return true;
    return false;
}

std::vector<uint32_t> Arm7Engine::BreakAddresses() const {
    std::vector<uint32_t> addresses;
    for (const ArmedBreakpoint& b : armed_) addresses.push_back(b.address);
    return addresses;
}

}  // namespace arm7
