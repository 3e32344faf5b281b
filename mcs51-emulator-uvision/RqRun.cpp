#include "mcs51-emulator-uvision/RqRun.h"

#include <algorithm>

#include "mcs51/Latched.h"

namespace rq {

RqRunControl::RqRunControl(UUSB& uusb, tslink::TargetRun& run, const TDskSettings& settings, const PodTable& pods)
    : uusb_(uusb), settings_(settings), pods_(pods), run_(run) {}

bool RqRunControl::Stopped() const {
    const uint16_t status = uusb_.StatusWord1();
    return (status & kStatusStopped) != 0 && (status & kStatusRunning) == 0;
}

bool RqRunControl::CheckLinkLost() {
    if (uusb_.EmulatorLinkError()) linkLost_ = true;
    return linkLost_;
}

void RqRunControl::RunTarget(bool step, uint16_t startPc, const std::vector<uint16_t>& breakAddresses) {
    SetPc(startPc);
    uusb_.Snapshot().pc = startPc;
    armed_ = breakAddresses;
    // The engine reads the pc and the link state afterwards.
    tslink::SeenInState(run_.Run(*this, step));
}

uint32_t RqRunControl::StopTarget() {
    // The run's thread ends the run and reads what the stop left.
    tslink::SeenInState(run_.Stop(*this));
    return 1;
}

void RqRunControl::StartCore(bool step) {
    stepping_ = step;
    forced_ = false;
    for (uint16_t a : armed_) mcs51::Latched(uusb_.SetMapByte(a, kMapArmed));
    uusb_.SetEmulatorRunning(true);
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

bool RqRunControl::PollHalted() {
    uusb_.SetRunFlag();
    return Stopped();
}

void RqRunControl::HaltCore() {
    uusb_.ReadControlWords();
    // A CPU already stopped (at a breakpoint, before the poll saw it) was not forced: its stop is
    // reported as a breakpoint stop.
    forced_ = !Stopped();
    uusb_.ForceBreak();
    uusb_.ReadControlWords();
    // A CPU that does not report its stop after the break request: the link is declared lost and
    // the run ends anyway.
    if (!Stopped()) uusb_.Link().SetEmulatorLinkError();
}

void RqRunControl::ReadBack(bool) {
    mcs51::Latched(uusb_.ReadEmulatorRegisters());
    uint16_t pc = uusb_.Snapshot().pc;
    currentPc_ = pc;
    // The LPC-small POD reports a stop by a break request one byte late; both LPC PODs report a
    // go's stop at a breakpoint one byte late. A step reports exactly where it ended, and a forced
    // stop is no breakpoint stop (an armed address just before it proves nothing).
    if (forced_) {
        if (uusb_.Group() == PodGroup::LpcSmall) currentPc_ = static_cast<uint16_t>(pc - 1);
    } else if (!stepping_) {
        AdjustPcAfterBreak();
    }
}

void RqRunControl::FinishRun() {
    uusb_.SetEmulatorRunning(false);
    for (uint16_t a : armed_) mcs51::Latched(uusb_.SetMapByte(a, 0));
    savedPc_ = currentPc_.load();
    uusb_.SetRunFlag();
}

void RqRunControl::AdjustPcAfterBreak() {
    const int32_t row = settings_.PodIndex + 1;
    if (settings_.EmulatorIndex > 7 || row < 1 || row > kPodRows || pods_[static_cast<size_t>(row)].Family != 0) return;
    const PodGroup group = uusb_.Group();
    if (armed_.empty() || (group != PodGroup::LpcSmall && group != PodGroup::LpcFlash)) return;
    const uint16_t before = static_cast<uint16_t>(currentPc_ - 1);
    if (std::find(armed_.begin(), armed_.end(), before) != armed_.end()) currentPc_ = before;
}

}  // namespace rq
