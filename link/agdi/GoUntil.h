// uVision's go-until policy, one unit for every uVision driver: the census of the host's
// breakpoint list, pass counts and command breakpoints, the step off a breakpoint the core stands
// on, single steps while access breakpoints are set, and the go-until address, armed ahead of the
// host's breakpoints. It drives one family's engine through the small run interface below; the
// engine arms and disarms the addresses it is given and knows nothing of the host's list.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"

namespace tslink {

// The run operations of one family's engine, all called on the run's thread.
class RunControl {
public:
    virtual ~RunControl() = default;
    // A go begins: true when a stop request came before it (the request is used up and the go
    // ends at once).
    virtual bool TakeStopBeforeGo() = 0;
    // The host asked the run to stop: the policy starts no further step or go.
    virtual bool StopRequested() = 0;
    // Executes one instruction; the armed breakpoints stay armed.
    virtual void StepOnce() = 0;
    // Runs with the armed breakpoints until the core halts, a stop halts it or the link fails.
    virtual void GoOnce() = 0;
    // The address at which the last step or go stopped (the pc).
    virtual uint32_t ReadStopAddress() = 0;
    // The pc as the host sees it now: where the next step or go resumes (after a reset or a pc
    // the host wrote as much as after a stop).
    virtual uint32_t CurrentPc() = 0;
    // True when a go would arm this breakpoint address in the hardware (an address the engine
    // was given but cannot arm, past its hardware's count, is false).
    virtual bool ArmedForGo(uint32_t address) = 0;
    // Makes the target memory cache stale.
    virtual void InvalidateCache() = 0;
    // True when the link is lost (a failure the port saw is latched).
    virtual bool CheckLinkLost() = 0;
    // Arms (insert) or disarms one breakpoint address as the host gave it; the engine masks it
    // to its own address width. A go arms the addresses in the order they were given, as many
    // as its hardware takes.
    virtual void ChangeBreakpoint(bool insert, uint32_t address) = 0;
    // The same for the go-until address, which the policy gives ahead of the host's breakpoints
    // (it heads the armed list). An engine whose go arms fewer than its units when given more
    // addresses than it has arms them all while this address heads the list.
    virtual void ChangeGoUntilAddress(bool insert, uint32_t address) { ChangeBreakpoint(insert, address); }
};

// The host's side of the policy: its breakpoint list and its command line.
class BreakpointHost {
public:
    virtual ~BreakpointHost() = default;
    // The host's breakpoint list, in order, as plain values.
    virtual std::vector<UvBreakpoint> Breakpoints() = 0;
    // Changes the count of the index-th node of the list Breakpoints() returned last.
    virtual void SetBreakpointCount(size_t index, int32_t count) = 0;
    // A command line for the host to execute (a breakpoint's own command text).
    virtual void HostCommand(const std::string& text) = 0;
};

class GoUntilPolicy {
public:
    // keyMask: the address bits that name a code address when the policy compares a breakpoint,
    // a stop address and a go-until address (ARM7 0xFFFFFFFF, XC166 0xFFFFFF, 8051 0xFFFF: the
    // host may give 0x0123 or 0xFF000123 for the same 8051 code byte).
    GoUntilPolicy(RunControl& run, BreakpointHost& host, uint32_t keyMask);

    // A go (no target) or a go until target: runs until a breakpoint takes effect, the target is
    // reached, the host stops the run or the link is lost.
    void GoUntil(std::optional<uint32_t> target);
    // The census of the host's list (enabled breakpoints of kinds 0, 1 and 2); the first call of
    // a pair (insert) arms the go-until address (key) and then every enabled execution
    // breakpoint, the second (remove) disarms them; nested calls do nothing. Access breakpoints
    // arm nothing: the go then steps.
    void CountBreakpoints(bool insert, std::optional<uint32_t> key);
    // An enabled execution breakpoint of the host's list at the address.
    bool BreakpointAt(uint32_t address);
    // A stop at the address: a breakpoint there takes effect, one there counts down or hands its
    // command to the host (the go goes on), or there is none.
    enum class Hit { kGoesOn = 0, kTakesEffect = 1, kNone = 2 };
    [[nodiscard]] Hit BreakpointHit(uint32_t address);
    // A new connection: nothing the policy armed is armed any more.
    void Reset();

private:
    // What a step off the breakpoint at the resume address leaves the go to do.
    enum class StepOff { kGo, kStop, kAgain, kLost };
    // The go resumes at a breakpoint: a chip may match it before the instruction runs, so the
    // core first steps off it. The pc the step reaches counts as reached when it holds a
    // breakpoint the go arms (its pass counted once) or the go-until address, as on a chip that
    // matches at the resume address. arm: the go's breakpoints are armed after the step.
    StepOff StepOffResumeAddress(std::optional<uint32_t> target, bool arm);
    bool Same(uint32_t a, uint32_t b) const { return ((a ^ b) & keyMask_) == 0; }
    bool AccessBreakpoints() const { return census_[kBpAccessRead] != 0 || census_[kBpAccessWrite] != 0; }

    RunControl& run_;
    BreakpointHost& host_;
    uint32_t keyMask_;
    // Census of the last CountBreakpoints: enabled host breakpoints of kinds 0, 1 and 2.
    std::array<uint32_t, 3> census_{};
    int nesting_ = 0;
};

}  // namespace tslink
