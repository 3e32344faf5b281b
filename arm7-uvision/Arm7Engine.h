// The ARM7 engine: connect and reset, the driver's copy of the core registers, run and single
// step through the debug port, a stop request from another thread, and the host's execution
// breakpoints turned into the two EmbeddedICE watchpoint units. The uVision driver, the RDI
// drivers and the Y6 emulator driver drive this one engine with their own port and host.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "arm7-uvision/DebugPort.h"
#include "arm7-uvision/MemoryCache.h"
#include "link/AgdiHost.h"
#include "platform/Clock.h"
#include "platform/Lock.h"

namespace arm7 {

// What the engine needs of the host: messages, commands, the pc variable and the breakpoints.
class EngineHost {
public:
    virtual ~EngineHost() = default;
    // An error dialog (warning: the warning type, for message 4) with a single Yes button.
    virtual void ShowMessage(uint16_t number, bool warning) = 0;
    // A command line for the host to execute (uVision: HostCallback code 4), in the host's code
    // page: a breakpoint's own command text, or plain ASCII.
    virtual void HostCommand(const std::string& text) = 0;
    virtual void StorePc(uint32_t pc) = 0;
    // The host's breakpoint list, in order, as plain values.
    virtual std::vector<tslink::UvBreakpoint> Breakpoints() = 0;
    // Changes the count of the index-th node of the list Breakpoints() returned last.
    virtual void SetBreakpointCount(size_t index, int32_t count) = 0;
    // Checks a connected target's IDCODE against the device list; 0 or the message number.
    virtual uint16_t CheckIdcode(int32_t idcode) = 0;
};

struct EngineParams {
    uint32_t blockSize = 224;       // bytes per memory exchange
    uint32_t stepPolls = 10;        // halt polls of a step before watchpoint 0 is widened
    uint32_t stopPolls = 10;        // halt polls after a halt request
    uint32_t stopSettleMs = 200;    // wait after a stop so that the run loop finishes first
    uint32_t maxBreakAddresses = 1000;
    uint8_t resetMode = 3;
    uint16_t msgNoProbe = 5;
    uint16_t msgNoIdcode = 2;
    uint16_t msgTooManyBreakpoints = 4;
};

// Values of the watchpoint words the engine programs.
constexpr int32_t kWpFetchControlMask = 0xF6;
constexpr int32_t kWpRangeControlMask = 0x76;
constexpr int32_t kWpEnable = 0x100;
constexpr int32_t kDebugControlStep = 4;
constexpr uint8_t kIceWp0ControlMask = 13;

class Arm7Engine {
public:
    Arm7Engine(DebugPort& port, EngineHost& host, platform::Clock& clock, EngineParams params = {});

    // Connect and reset.
    bool ConnectTarget();
    int ConnectAndReset();
    void ResetTarget(uint8_t mode);
    void ResetTargetDefault() { ResetTarget(params_.resetMode); }
    void EnsureCoreState();
    uint32_t ReadPC();
    bool CheckLinkLost();

    // Run control.
    void RunTarget(bool step);
    void StartStep();
    void StartGo();
    int StepOnce();
    void GoOnce() { RunTarget(false); }
    int StopTarget();
    void GoUntil(uint32_t target);
    // Reset and run (the last step of a flash download): the core leaves reset in supervisor
    // mode and runs from 0 with no breakpoint. Running stays set and the saved pc is 0 until the
    // next run or stop; nothing polls this run.
    void RunFromReset();
    // Fills the watchpoint set; with more than two break addresses only the first is armed (the
    // run shows message 4 for that before it starts).
    void ProgramWatchpoints(uint32_t stepAddress, bool step);

    // Breakpoints.
    void AddBreakAddress(uint32_t address);
    void RemoveBreakAddress(uint32_t address);
    bool ChangeBreakpoint(bool insert, uint32_t address);
    int CountBreakpoints(bool insert, uint32_t key);
    bool BreakpointAt(uint32_t address);
    int BreakpointHit(uint32_t address);
    void ClearBreakAddresses() { breakAddresses_.clear(); }
    const std::vector<uint32_t>& BreakAddresses() const { return breakAddresses_; }

    // Primitives for a flash algorithm runner (each under ProbeLock).
    void WriteCoreStateWith(TArmRegisters& regs, const TWatchpointSet& watchpoints);
    void StartCore();
    bool PollHalted();
    void ReadCoreStateInto(TArmRegisters& regs);

    MemoryCache& Cache() { return cache_; }
    DebugPort& Port() { return port_; }
    platform::RecursiveLock& ProbeLock() { return probeLock_; }
    TArmRegisters& Registers() { return regs_; }
    const TWatchpointSet& Watchpoints() const { return watchpoints_; }
    bool CoreStateValid() const { return coreStateValid_; }
    void SetCoreStateValid(bool valid) { coreStateValid_ = valid; }
    // The register view image (a reset copies the 40 register words; the history record of
    // AG_HistFunc fills words 40 to 50).
    static constexpr size_t kRegViewWords = 64;
    std::array<int32_t, kRegViewWords>& RegisterView() { return regView_; }
    const EngineParams& Params() const { return params_; }

    // Shared with the host layer and the stop thread.
    std::atomic<bool> executing{false};
    std::atomic<bool> stopPending{false};
    std::atomic<bool> lostConnection{false};
    bool Running() const { return running_; }

private:
    // Halt request and up to stopPolls status polls; the caller holds ProbeLock.
    void HaltCore();

    DebugPort& port_;
    EngineHost& host_;
    platform::Clock& clock_;
    EngineParams params_;
    platform::RecursiveLock probeLock_;
    MemoryCache cache_;
    TArmRegisters regs_;
    TWatchpointSet watchpoints_;
    std::array<int32_t, kRegViewWords> regView_{};
    std::atomic<bool> coreStateValid_{false};
    uint32_t savedPc_ = 0;
    uint32_t stoppedPc_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    // A stop met an executing host run with nothing running on the probe; the go that follows
    // halts at once. Cleared at the start of each go.
    std::atomic<bool> stopMissed_{false};
    std::vector<uint32_t> breakAddresses_;
    // Census of the last CountBreakpoints: enabled host breakpoints of kinds 0, 1 and 2.
    std::array<uint32_t, 3> census_{};
    int nesting_ = 0;
    bool haveCovering_ = false;
};

}  // namespace arm7
