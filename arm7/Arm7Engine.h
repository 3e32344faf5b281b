// The ARM7 engine: connect and reset, the driver's copy of the core registers, run and single
// step through the debug port, a stop request from another thread, and a host-neutral list of
// armed breakpoints turned into the two EmbeddedICE watchpoint units. The uVision driver, the RDI
// drivers and the Y6 emulator driver drive this one engine with their own port and host; a host's
// breakpoint policy (uVision's go-until) sits in that host's layer and arms addresses here.
//
// A lost link is latched: once the port reports a failed exchange (or the host disconnects) every
// operation below does at most what its comment says for that case, until the next connect.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "arm7/ArmCoreState.h"
#include "arm7/DebugPort.h"
#include "arm7/MemoryCache.h"
#include "link/common/TargetRun.h"
#include "platform/Clock.h"
#include "platform/Lock.h"

namespace arm7 {

// What the engine needs of its host: messages, the reset state and the IDCODE check.
class EngineHost {
public:
    virtual ~EngineHost() = default;
    // An error dialog (warning: the warning type, for message 4) with a single Yes button.
    virtual void ShowMessage(uint16_t number, bool warning) = 0;
    // The core has left a reset with these registers (its pc is the host's pc now).
    virtual void CoreReset(const TArmRegisters& regs) = 0;
    // Checks a connected target's IDCODE against the device list; 0 or the message number.
    virtual uint16_t CheckIdcode(int32_t idcode) = 0;
    // Called under ProbeLock before each status poll of a run: a host that must keep its own
    // work going while the target runs (the RDI host's yield routine) gets it here. A stop may
    // come from inside it.
    virtual void BeforeStatusPoll() {}
};

struct EngineParams {
    uint32_t stepPolls = 10;      // halt polls of a step before watchpoint 0 is widened
    uint32_t stopPolls = 10;      // halt polls after a halt request
    uint32_t stopSettleMs = 200;  // wait after a stop so that the run loop finishes first
    uint32_t maxBreakAddresses = 1000;
    uint8_t resetMode = 3;
    uint16_t msgNoProbe = 5;
    uint16_t msgNoIdcode = 2;
    uint16_t msgTooManyBreakpoints = 4;
    // A status poll of a run that reads 0 or 255 means the target is gone: the link counts as
    // lost and the run ends (the RDI drivers).
    bool deadStatusLosesLink = false;
};

using RunOutcome = tslink::TargetRun::RunOutcome;

// The register numbers of a register slot query (RegisterSlot): r0..r14, then these.
constexpr uint8_t kRegNumberPc = 16;
constexpr uint8_t kRegNumberCpsr = 17;
constexpr uint8_t kRegNumberSpsr = 18;
// The mode of a register slot query that means the core's current mode.
constexpr uint8_t kCurrentMode = 255;

// Values of the watchpoint words the engine programs.
constexpr int32_t kWpFetchControlMask = 0xF6;
constexpr int32_t kWpRangeControlMask = 0x76;
constexpr int32_t kWpEnable = 0x100;
constexpr int32_t kDebugControlStep = 4;
constexpr uint8_t kIceWp0ControlMask = 13;

// Watchpoint address masks of an armed breakpoint: the low bits a fetch address may differ in.
constexpr int32_t kBreakMaskHalfword = 1;  // the halfword at the address
constexpr int32_t kBreakMaskWord = 3;      // the whole word
struct ArmedBreakpoint {
    uint32_t address;
    int32_t mask;
    bool goUntil = false;  // a go-until's own address
};

class Arm7Engine : private tslink::RunHooks {
public:
    Arm7Engine(DebugPort& port, EngineHost& host, platform::Clock& clock, EngineParams params = {});

    // ---- Connect and reset
    // Opens the link and checks the IDCODE; a failure shows its message. Lost link: false.
    [[nodiscard]] bool ConnectTarget();
    // A new connection: clears the lost state and the armed breakpoints, connects and resets the
    // core. True when connected; false after the failure's message (a lost link included).
    [[nodiscard]] bool ConnectAndReset();
    // Resets the core and reads its state. Lost link: the port sends nothing; the state stays
    // invalid.
    void ResetTarget(uint8_t mode);
    // ResetTarget with the driver's reset mode.
    void ResetTargetDefault() { ResetTarget(params_.resetMode); }
    // Reads the core state unless the copy is current or a host run is executing. Lost link: the
    // copy keeps its values and stays invalid.
    void EnsureCoreState();
    // Reads the core state unless the copy holds the state read at the last stop or reset (with
    // the host's edits since): a run starts from it. Lost link: as EnsureCoreState.
    void EnsureStoppedState();
    // The pc the last run or stop left. Lost link: the last one known.
    uint32_t ReadPC();
    // Latches a failure the port reported; true when the link is lost. Exchanges nothing.
    bool CheckLinkLost() override;
    // True when the link is lost (latched or disconnected). Exchanges nothing.
    bool LostConnection() const { return lostConnection_; }
    // The host's disconnect: the link counts as lost and the memory cache is freed.
    void Disconnect();
    // A new connection without a reset: connects and checks the IDCODE (a failure shows its
    // message). On success the lost state is cleared and the memory cache made stale (it may be
    // another board now).
    [[nodiscard]] bool ConnectLink();

    // ---- A host's run (a step or go export, from its first run to its end)
    // The run begins: the engine is executing. Exchanges nothing.
    void BeginRun() { run_.BeginRun(); }
    // The run ends: its stop request is forgotten, the cache made stale, executing cleared.
    // Lost link: the same (nothing is exchanged).
    void EndRun();
    bool Executing() const { return run_.Executing(); }
    // The host asked its run to stop: the run's loop starts no further step or go.
    bool StopPending() const { return run_.StopPending(); }
    // Marks the host's run as stopping without halting the core (Stop() does both).
    void RequestStopBetweenRuns() { run_.RequestStopBetweenRuns(); }
    // A go begins: true when a stop request came first (the request is used up and the go ends
    // at once). Exchanges nothing.
    bool TakeStopBeforeGo() { return run_.TakeStopBeforeGo(); }
    // The host's stop, from any thread: the host's run ends before its next step or go, and a
    // core running under it is halted and read. True when a running core was halted (no traffic
    // otherwise; a go that starts afterwards halts at its first poll). Lost link: false, no traffic.
    [[nodiscard]] bool Stop();

    // ---- Run control (the run's thread)
    // One run: the core state and the watchpoints to the core, the core started, then polled
    // until it halts (or a stop halted it) and read back. Message 4 first when more than two
    // addresses are armed for a go. Lost link: returns at once or at the failed exchange; the
    // state read after it is not taken. Answers how the run ended.
    [[nodiscard]] RunOutcome RunTarget(bool step);
    // The start of a step: the core started, then polled until it leaves its address (watchpoint 0
    // widened when it does not). The caller holds ProbeLock. Lost link: nothing is sent.
    void StartStep();
    // The start of a go: the core started. The caller holds ProbeLock. Lost link: nothing is sent.
    void StartGo();
    // One instruction (RunTarget(true)); the armed breakpoints stay armed. Lost link: nothing runs.
    void StepOnce();
    // A go with the armed breakpoints. Lost link: nothing runs.
    void GoOnce() { (void)RunTarget(false); }  // as StepOnce: the engine shows how it ended
    // Halts a running core for Stop(). True when it halted one. Lost link: false, no traffic.
    [[nodiscard]] bool StopTarget();
    // Reset and run (the last step of a flash download): the core leaves reset in supervisor
    // mode and runs from 0 with no breakpoint. Running stays set and the saved pc is 0 until the
    // next run or stop; nothing polls this run. Lost link: the core is not started.
    void RunFromReset();
    // Fills the watchpoint set with the first ArmedCount() break addresses (with more than two,
    // the run shows message 4 before it starts). Exchanges nothing.
    void ProgramWatchpoints(uint32_t stepAddress, bool step);
    // A run of this engine is under way on the core. Exchanges nothing.
    bool Running() const { return run_.Running(); }
    // The core runs with nothing polling it (left running by RunFromReset). Exchanges nothing.
    bool RunningFree() const { return run_.Running() && !run_.Executing(); }
    // A core left running free is halted and read back (its real pc saved), the run indicator put
    // out and the memory cache made stale, so that what the host is shown next is what the core
    // holds. True when there was one to halt. Lost link: false, no traffic.
    [[nodiscard]] bool HaltFreeRun();

    // ---- Armed breakpoints (exchange nothing; the next go programs them)
    // Arms an address with a watchpoint address mask; an address armed already stays as it is,
    // and beyond maxBreakAddresses nothing is added. False when it was not added. goUntil: the
    // address is a go-until's own (given first, so that it heads the list).
    [[nodiscard]] bool AddBreakAddress(uint32_t address, int32_t mask, bool goUntil = false);
    void RemoveBreakAddress(uint32_t address);
    void ClearBreakAddresses() { armed_.clear(); }
    const std::vector<ArmedBreakpoint>& ArmedBreakpoints() const { return armed_; }
    // How many of the break addresses a go arms, from the first: all of up to two; of more, the
    // first only, or the first two when the first is a go-until's own address (the other
    // watchpoint unit then takes the next).
    size_t ArmedCount() const;
    // True when a go arms a watchpoint that matches a fetch at the address (one of the first
    // ArmedCount() break addresses).
    bool ArmedForGo(uint32_t address) const;
    std::vector<uint32_t> BreakAddresses() const;

    // ---- The driver's register block (the core receives it at the next run; exchange nothing)
    const TArmRegisters& Registers() const { return regs_; }
    // Replaces the block whole (a core state the caller read or made): its mode's registers are
    // the User bank's as far as it shows them.
    void SetRegisters(const TArmRegisters& regs);
    int32_t RegisterWord(size_t slot) const { return regs_[slot]; }
    void SetRegisterWord(size_t slot, int32_t value) { regs_[slot] = value; }
    // The slot of an RDI register number (0..14, kRegNumberPc, kRegNumberCpsr, kRegNumberSpsr) in
    // a processor mode (kCurrentMode: the mode of the cpsr); kNoSlot for other numbers. The spsr
    // of a mode without one (User, System, a value that names no mode) is the cpsr.
    uint8_t RegisterSlot(uint8_t mode, uint8_t number) const;
    // One word of the register copy by slot, the core state read first when the copy is stale.
    // Lost link: the copy as it stands.
    int32_t GetRegisterWord(size_t slot);
    // The host writes one word of the copy (the core gets it at the next run), the core state
    // read first when the copy is stale. The current mode's view is kept whole: a banked slot of
    // the current mode also sets the shared slot it stands for, and a shared slot 8..14 the
    // current mode's banked copy. A cpsr that changes the mode keeps every mode's registers as
    // they were set (HostWriteSlot). The cpsr in place of a missing spsr is never written
    // through the spsr's number: callers check with IsSpsrAlias.
    void SetRegisterWordInMode(size_t slot, int32_t value);
    // True when the spsr of mode (as RegisterSlot takes it) falls back to the cpsr.
    bool IsSpsrAlias(uint8_t mode) const;
    const TWatchpointSet& Watchpoints() const { return watchpoints_; }
    bool CoreStateValid() const { return coreStateValid_; }
    void SetCoreStateValid(bool valid) { coreStateValid_ = valid; }

    // The memory cache over the port (its reads and writes end at a lost link).
    MemoryCache& Cache() { return cache_; }
    DebugPort& Port() { return port_; }
    // Serialises the exchanges of the run's thread and the stop's thread.
    platform::RecursiveLock& ProbeLock() { return probeLock_; }
    const EngineParams& Params() const { return params_; }

private:
    // The run's exchanges, for the shared run skeleton (all but BeforeStart and CheckLinkLost
    // with ProbeLock held).
    void BeforeStart(bool step) override;
    void StartCore(bool step) override;
    bool PollHalted() override;
    // Halt request and up to stopPolls status polls.
    void HaltCore() override;
    // Reads the core after a halt (debug entry first).
    void ReadBack(bool) override { ReadHaltedCore(); }
    void FinishRun() override { Latched(port_.SetRunIndicator(false)); }
    bool LinkError() override { return port_.LinkError(); }
    bool LinkLost() override { return lostConnection_; }
    void ReadHaltedCore();
    // The block was read from the core (ok) or the read failed.
    void TookCoreState(bool ok);
    bool Halted();

    DebugPort& port_;
    EngineHost& host_;
    EngineParams params_;
    platform::RecursiveLock probeLock_;
    MemoryCache cache_;
    TArmRegisters regs_;
    TWatchpointSet watchpoints_;
    std::atomic<bool> coreStateValid_{false};
    // The block holds the state read at the last stop or reset (a cache invalidation leaves it).
    std::atomic<bool> stoppedState_{false};
    TUserBank userBank_;
    std::atomic<bool> lostConnection_{false};
    uint32_t savedPc_ = 0;
    // The run and stop flags and the run's skeleton.
    tslink::TargetRun run_;
    std::vector<ArmedBreakpoint> armed_;
};

}  // namespace arm7
