// Running and stopping the emulated CPU on the shared run skeleton (TargetRun): a step or a go with
// the breakpoint addresses armed in the emulator's breakpoint map, the status poll until the CPU
// reports its stop, and the stop request that comes from another thread. The skeleton's lock is
// the run lock (RunLock), taken around the start, each poll and the end of a run and around a
// stop's whole halt; every emulator command takes the link lock (EmulatorLinkLock) by itself, so
// the run lock always comes first. Exactly one of the two threads finishes a run (reads the
// registers, adjusts the PC, clears the map bytes).
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "link/common/TargetRun.h"
#include "mcs51-emulator-uvision/DskSettings.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/UUSB.h"

namespace rq {

// The run words of a start: control word 2 keeps its bits 7, 12 and 13; control word 0 keeps bits
// 0-12 and gets bit 10.
constexpr uint16_t kRunControl2Keep = 0x3080;
constexpr uint16_t kRunControl0Keep = 0x1FFF;
constexpr uint16_t kRunControl0Set = 0x0400;
// The map byte that arms a breakpoint address.
constexpr uint8_t kMapArmed = 4;

class RqRunControl : private tslink::RunHooks {
public:
    // run: the engine's run skeleton, whose lock is the run lock.
    RqRunControl(UUSB& uusb, tslink::TargetRun& run, const TDskSettings& settings, const PodTable& pods);

    // The host's run (RunActive): set by the step and go exports around their runs.
    tslink::TargetRun& Run() { return run_; }

    // One step or go from startPc with these addresses armed; returns when the CPU stopped, a stop
    // request finished the run, or the link was found lost (at once when it is lost already).
    void RunTarget(bool step, uint16_t startPc, const std::vector<uint16_t>& breakAddresses);
    // The stop request (AG_GoStep 1, another thread): the host's run stops, a CPU running under it
    // is halted and read back. Answers 1.
    [[nodiscard]] uint32_t StopTarget();

    // The LPC PODs report a go's breakpoint stop one byte late: when an armed address equals the
    // PC - 1, the PC goes back by one (only for emulator rows 1-8 and PODs of family 0). Not after
    // a step nor a stop forced by a break request.
    void AdjustPcAfterBreak();

    uint16_t CurrentPc() const { return currentPc_; }
    uint16_t SavedPc() const { return savedPc_; }
    // Current and saved PC.
    void SetPc(uint16_t pc) {
        currentPc_ = pc;
        savedPc_ = pc;
    }
    bool EmulatorRunning() const { return run_.Running(); }

    // LinkLost: latched from the link's error (CheckLinkLost), cleared by a connect.
    bool CheckLinkLost() override;
    bool LinkLost() override { return linkLost_; }
    void SetLinkLost(bool lost) { linkLost_ = lost; }

private:
    // RunHooks
    void StartCore(bool step) override;
    bool PollHalted() override;
    void HaltCore() override;
    void ReadBack(bool byStop) override;
    void FinishRun() override;
    bool LinkError() override { return uusb_.EmulatorLinkError(); }

    bool Stopped() const;

    UUSB& uusb_;
    const TDskSettings& settings_;
    const PodTable& pods_;
    tslink::TargetRun& run_;
    std::atomic<uint16_t> currentPc_{0};
    std::atomic<uint16_t> savedPc_{0};
    std::atomic<bool> linkLost_{false};
    // The addresses armed for the run in progress (set before the CPU starts, read by whichever
    // thread finishes the run, under the run lock).
    std::vector<uint16_t> armed_;
    // The run in progress is a step; its CPU was stopped by a break request (HaltCore found it
    // running). Both under the run lock.
    bool stepping_ = false;
    bool forced_ = false;
};

}  // namespace rq
