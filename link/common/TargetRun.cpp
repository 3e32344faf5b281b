#include "link/common/TargetRun.h"

#include <mutex>
#include <thread>

namespace tslink {

TargetRun::RunOutcome TargetRun::Run(RunHooks& hooks, bool step) {
    stopDone_ = false;
    if (hooks.CheckLinkLost()) return RunOutcome::kLinkFailed;
    bool haltedByStop = false;
    hooks.BeforeStart(step);
    {
        std::lock_guard<platform::RecursiveLock> hold(probeLock_);
        // A core started outside a run (reset and run) is halted and read back first: the run
        // starts from where it is, not from the copy the driver kept.
        if (running_) HaltFreeRunLocked(hooks);
        running_ = true;
        hooks.StartCore(step);
    }
    while (running_ && !hooks.LinkLost()) {
        // A stop is halting the core: wait for it to clear running, without the lock it needs.
        if (stopDone_) {
            std::this_thread::yield();
            continue;
        }
        std::lock_guard<platform::RecursiveLock> hold(probeLock_);
        if (hooks.LinkError()) break;
        if (stopDone_ || !running_) continue;
        if (!step && stopMissed_) {
            // The host's stop came while nothing ran on the core: this go must not run on
            // unstopped.
            hooks.HaltCore();
            haltedByStop = true;
            running_ = false;
        } else if (hooks.PollHalted()) {
            running_ = false;
        }
    }
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    // A run that Stop halted was finished by Stop.
    if (!stopDone_) {
        if (!hooks.LinkError()) hooks.ReadBack(false);
        running_ = false;
        hooks.FinishRun();
    }
    if (stopDone_ || haltedByStop) return RunOutcome::kStopped;
    if (hooks.LinkError() || hooks.LinkLost()) return RunOutcome::kLinkFailed;
    return RunOutcome::kHalted;
}

TargetRun::StopOutcome TargetRun::Stop(RunHooks& hooks) {
    if (executing_) stopPending_ = true;
    return StopTarget(hooks);
}

void TargetRun::HaltFreeRunLocked(RunHooks& hooks) {
    hooks.HaltCore();
    if (!hooks.LinkError()) hooks.ReadBack(true);
    hooks.FinishRun();
    running_ = false;
}

bool TargetRun::HaltFreeRun(RunHooks& hooks) {
    if (executing_ || !running_ || hooks.LinkLost()) return false;
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    // A host run may have begun (and taken the core over) while this thread waited.
    if (executing_ || !running_) return false;
    HaltFreeRunLocked(hooks);
    return true;
}

TargetRun::StopOutcome TargetRun::StopTarget(RunHooks& hooks) {
    // No host run, but a core started outside one: nothing polls it, so the stop halts it here.
    if (HaltFreeRun(hooks)) {
        hooks.CheckLinkLost();
        return StopOutcome::kHalted;
    }
    if (!(executing_ && running_)) {
        if (!executing_) return StopOutcome::kIdle;
        stopMissed_ = true;
        return StopOutcome::kMissed;
    }
    {
        std::lock_guard<platform::RecursiveLock> hold(probeLock_);
        // The run may have ended while this thread waited for the lock.
        if (!running_) {
            stopMissed_ = true;
            return StopOutcome::kMissed;
        }
        stopDone_ = true;
        hooks.HaltCore();
        hooks.ReadBack(true);
        hooks.FinishRun();
        running_ = false;
    }
    hooks.CheckLinkLost();
    if (settleMs_) clock_.SleepMs(settleMs_);
    return StopOutcome::kHalted;
}

}  // namespace tslink
