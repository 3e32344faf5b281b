#include "mcs51-emulator-uvision/RqRun.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace rq {

namespace {
using Guard = std::lock_guard<platform::RecursiveLock>;
}

RqRunControl::RqRunControl(UUSB& uusb, platform::RecursiveLock& runLock, const TDskSettings& settings,
                           const PodTable& pods)
    : uusb_(uusb), runLock_(runLock), settings_(settings), pods_(pods) {}

void RqRunControl::Running(bool running) {
    running_ = running;
    uusb_.SetEmulatorRunning(running);
}

bool RqRunControl::Stopped() const {
    const uint16_t status = uusb_.StatusWord1();
    return (status & kStatusStopped) != 0 && (status & kStatusRunning) == 0;
}

void RqRunControl::RunTarget(bool step, uint16_t startPc, const std::vector<uint16_t>& breakAddresses) {
    stopInProgress_ = false;
    endedByLoss_ = false;
    {
        Guard run(runLock_);
        Guard link(uusb_.Lock());
        SetPc(startPc);
        uusb_.Snapshot().pc = startPc;
        armed_ = breakAddresses;
        for (uint16_t a : armed_) uusb_.SetMapByte(a, kMapArmed);
        finished_ = false;
        Running(true);
        uusb_.ReadControlWords();
        uusb_.ControlWord(2) = static_cast<uint16_t>(uusb_.ControlWord(2) & kRunControl2Keep);
        uusb_.ControlWord(0) = static_cast<uint16_t>((uusb_.ControlWord(0) & kRunControl0Keep) | kRunControl0Set);
        uusb_.WriteControlWords();
        uusb_.ClearRunFlag();
        uusb_.WriteRegisterSnapshot();
        uusb_.WriteControlWords();
        if (step)
            uusb_.EmulatorStep();
        else
            uusb_.EmulatorGo();
    }
    while (running_) {
        if (stopInProgress_) {
            // The stop reads the registers and ends the run; the poll stands aside meanwhile.
            std::this_thread::yield();
            continue;
        }
        Guard run(runLock_);
        Guard link(uusb_.Lock());
        if (stopInProgress_ || !running_) continue;
        uusb_.SetRunFlag();
        // A lost link keeps the last status for ever: the run ends there, as a loss.
        if (uusb_.EmulatorLinkError()) {
            endedByLoss_ = true;
            break;
        }
        if (Stopped()) break;
    }
    Guard run(runLock_);
    Guard link(uusb_.Lock());
    Finish(false);
    savedPc_ = currentPc_.load();
    uusb_.SetRunFlag();
}

bool RqRunControl::Finish(bool lateByOne) {
    Guard link(uusb_.Lock());
    if (finished_.exchange(true)) return false;
    Running(false);
    uusb_.ReadEmulatorRegisters();
    currentPc_ = uusb_.Snapshot().pc;
    if (lateByOne) currentPc_ = static_cast<uint16_t>(currentPc_ - 1);
    AdjustPcAfterBreak();
    for (uint16_t a : armed_) uusb_.SetMapByte(a, 0);
    return true;
}

uint32_t RqRunControl::StopTarget(bool runActive) {
    if (!runActive || !running_) return 1;
    stopInProgress_ = true;
    uusb_.ReadControlWords();
    uusb_.ForceBreak();
    uusb_.ReadControlWords();
    // A CPU that does not report its stop after the break request: the link is declared lost and
    // the run ends anyway.
    if (!Stopped()) uusb_.Link().SetEmulatorLinkError();
    Guard link(uusb_.Lock());
    if (Finish(uusb_.Group() == PodGroup::LpcSmall)) {
        savedPc_ = currentPc_.load();
        uusb_.SetRunFlag();
    }
    return 1;
}

void RqRunControl::AdjustPcAfterBreak() {
    const int32_t row = settings_.PodIndex + 1;
    if (settings_.EmulatorIndex > 7 || row < 1 || row > kPodRows || pods_[static_cast<size_t>(row)].Family != 0)
        return;
    const PodGroup group = uusb_.Group();
    if (armed_.empty() || (group != PodGroup::LpcSmall && group != PodGroup::LpcFlash)) return;
    const uint16_t before = static_cast<uint16_t>(currentPc_ - 1);
    if (std::find(armed_.begin(), armed_.end(), before) != armed_.end()) currentPc_ = before;
}

}  // namespace rq
