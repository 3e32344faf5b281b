// Running and stopping the emulated CPU: a step or a go with the breakpoint addresses armed in the
// emulator's breakpoint map, the status poll until the CPU reports its stop, and the stop request
// that comes from another thread. The run's thread takes the run lock around the start, each poll
// and the end, always before the link lock; the stop takes the link lock only. Exactly one of the
// two finishes a run (reads the registers, adjusts the PC, clears the map bytes): whichever claims
// it first under the link lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "mcs51-emulator-uvision/DskSettings.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "platform/Lock.h"

namespace rq {

// The run words of a start: control word 2 keeps its bits 7, 12 and 13; control word 0 keeps bits
// 0-12 and gets bit 10.
constexpr uint16_t kRunControl2Keep = 0x3080;
constexpr uint16_t kRunControl0Keep = 0x1FFF;
constexpr uint16_t kRunControl0Set = 0x0400;
// The map byte that arms a breakpoint address.
constexpr uint8_t kMapArmed = 4;

class RqRunControl {
public:
    RqRunControl(UUSB& uusb, platform::RecursiveLock& runLock, const TDskSettings& settings, const PodTable& pods);

    // One step or go from startPc with these addresses armed; returns when the CPU stopped, a stop
    // request finished the run, or the link was found lost at a poll.
    void RunTarget(bool step, uint16_t startPc, const std::vector<uint16_t>& breakAddresses);
    // The stop request (AG_GoStep 1, another thread). Nothing unless a run is active and the CPU
    // runs; answers 1.
    uint32_t StopTarget(bool runActive);

    // The LPC PODs report a breakpoint stop one byte late: when an armed address equals the PC - 1,
    // the PC goes back by one (only for emulator rows 1-8 and PODs of family 0).
    void AdjustPcAfterBreak();

    uint16_t CurrentPc() const { return currentPc_; }
    uint16_t SavedPc() const { return savedPc_; }
    // Current and saved PC.
    void SetPc(uint16_t pc) {
        currentPc_ = pc;
        savedPc_ = pc;
    }
    bool EmulatorRunning() const { return running_; }
    bool StopInProgress() const { return stopInProgress_; }
    // The last run ended because the link was found lost.
    bool EndedByLoss() const { return endedByLoss_; }

private:
    bool Stopped() const;
    // The run's end: registers, PC, map bytes; false when the other side finished it already.
    bool Finish(bool lateByOne);
    void Running(bool running);

    UUSB& uusb_;
    platform::RecursiveLock& runLock_;
    const TDskSettings& settings_;
    const PodTable& pods_;
    std::atomic<uint16_t> currentPc_{0};
    std::atomic<uint16_t> savedPc_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopInProgress_{false};
    std::atomic<bool> finished_{true};
    std::atomic<bool> endedByLoss_{false};
    // The addresses armed for the run in progress (written by the run's thread before the CPU
    // starts, read by whichever side finishes the run).
    std::vector<uint16_t> armed_;
};

}  // namespace rq
