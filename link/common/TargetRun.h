// TargetRun: the run and stop flags of a target engine and the skeleton of one run, shared by the
// engines that start a core through the probe and poll it until it halts (ARM7, XC166, XC800).
//
// Two host threads meet here. The run's thread calls BeginRun, then Run once per step or go, then
// EndRun; a stop request arrives on another thread (Stop). The flags are atomic:
//   executing    a host run (a step, go or go-until export) is in progress;
//   stop pending the host asked that run to stop: its loop starts no further step or go;
//   running      a run of the engine is under way on the core;
//   stop done    Stop halted the core and read it back: the run's loop only waits for it to
//                clear running, and the run's end reads nothing again;
//   stop missed  a stop met an executing host run while nothing ran on the core (before the first
//                start, or between two runs): the go that follows halts at its first poll instead
//                of running on unstopped.
// ProbeLock serialises the exchanges of the two threads: the run holds it around its start, around
// each poll and around its end; Stop holds it for its whole halt sequence and re-checks running
// under it (the run may have ended while Stop waited). Anything that may show a box (the too-many-
// breakpoints warning) runs before the lock is taken, so a stop never waits on a modal box. After
// a stop has released the lock it waits settleMs on the clock, so that the run's loop ends first.
//
// The family's engine supplies the exchanges through RunHooks; every hook except BeforeStart and
// CheckLinkLost runs with ProbeLock held.
#pragma once
#include <atomic>
#include <cstdint>

#include "link/common/SeenInState.h"
#include "platform/Clock.h"
#include "platform/Lock.h"

namespace tslink {

class RunHooks {
public:
    virtual ~RunHooks() = default;
    // Before the lock: what the run shows the user (the too-many-breakpoints warning).
    virtual void BeforeStart(bool step) { (void)step; }
    // Under the lock, running already set: programs the breakpoints (or the step), lights the run
    // indicator and starts the core.
    virtual void StartCore(bool step) = 0;
    // Under the lock: one status poll; true when the core has halted.
    virtual bool PollHalted() = 0;
    // Under the lock: the halt request and its bounded polls (the core may still not have halted).
    virtual void HaltCore() = 0;
    // Under the lock, the link good: the state the halted core is read back with (the pc at
    // least). byStop: called by Stop, after HaltCore; otherwise at the end of the run.
    virtual void ReadBack(bool byStop) = 0;
    // Under the lock: the end of a run or a stop (the run indicator put out).
    virtual void FinishRun() = 0;
    // Under the lock: the port's latched link error (no exchange).
    virtual bool LinkError() = 0;
    // Latches a failure the port saw; true when the link is lost. Takes the lock itself.
    virtual bool CheckLinkLost() = 0;
    // The latched lost state, as it stands (no exchange, no lock).
    virtual bool LinkLost() = 0;
};

class TargetRun {
public:
    // What Stop found.
    enum class StopOutcome {
        kIdle,    // no host run was executing: nothing done
        kMissed,  // a host run was executing but nothing ran on the core: its next go halts at once
        kHalted,  // a running core was halted and read back
    };

    TargetRun(platform::RecursiveLock& probeLock, platform::Clock& clock, uint32_t settleMs)
        : probeLock_(probeLock), clock_(clock), settleMs_(settleMs) {}

    // ---- The host's run (the run's thread)
    // A stop missed by an earlier host run is forgotten: it was not meant for this one.
    void BeginRun() {
        stopMissed_ = false;
        executing_ = true;
    }
    // Forgets the run's stop request and clears executing.
    void EndRun() {
        stopPending_ = false;
        executing_ = false;
    }
    bool Executing() const { return executing_; }
    bool StopPending() const { return stopPending_; }
    // Marks the host's run as stopping without halting the core (Stop does both).
    void RequestStopBetweenRuns() { stopPending_ = true; }
    // A go begins: true when a stop request came first (the request is used up).
    bool TakeStopBeforeGo() {
        stopMissed_ = false;
        return stopPending_.exchange(false);
    }

    // How a run ended.
    enum class RunOutcome {
        kHalted,      // the core halted by itself (a breakpoint, the end of a step)
        kStopped,     // a stop halted it (Stop, or a stop that came before the go was under way)
        kLinkFailed,  // the link failed (or was lost already, and nothing ran)
    };

    // ---- One run (the run's thread): the core started, polled until it halts, a stop halted it
    // or the link failed, then read back. Returns at once when the link is lost.
    [[nodiscard]] RunOutcome Run(RunHooks& hooks, bool step);

    // ---- The host's stop (any thread): the host's run ends before its next step or go, and a
    // core running under it (or started outside a run) is halted and read back. Lost link:
    // nothing is exchanged.
    [[nodiscard]] StopOutcome Stop(RunHooks& hooks);
    // The halt alone (Stop without marking the host's run as stopping).
    [[nodiscard]] StopOutcome StopTarget(RunHooks& hooks);

    // A run is under way on the core.
    bool Running() const { return running_; }
    // The core was started outside a run (reset and run): it counts as running until the next
    // run or stop, and nothing polls it. The next run halts and reads it back before it starts
    // the core; a stop halts and reads it back (no host run needed).
    void MarkRunning() { running_ = true; }
    // Halts a core started outside a run and reads it back (the run indicator put out). False,
    // with nothing exchanged, when no such core runs (nothing, or a host run's core) or the link
    // is lost.
    [[nodiscard]] bool HaltFreeRun(RunHooks& hooks);
    // The last run was ended by Stop (which read the core back).
    bool StopDone() const { return stopDone_; }
    // A new connection: nothing runs, nothing is pending.
    void Clear() {
        running_ = false;
        stopDone_ = false;
        stopMissed_ = false;
        stopPending_ = false;
    }

private:
    // HaltFreeRun's exchanges; ProbeLock held.
    void HaltFreeRunLocked(RunHooks& hooks);

    platform::RecursiveLock& probeLock_;
    platform::Clock& clock_;
    uint32_t settleMs_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> stopPending_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopDone_{false};
    std::atomic<bool> stopMissed_{false};
};

}  // namespace tslink
