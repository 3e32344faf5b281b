#include "mcs51-probe-uvision/Xc800Engine.h"

#include <mutex>
#include <vector>

#include "mcs51/Latched.h"

namespace xc800 {

using mcs51::kPollMs;
using mcs51::Latched;
using mcs51::ReadFromCache;

namespace {
// The XC800 has one code and one XDATA bank and pages of SFRs; its code is flash.
mcs51::SpaceLayout Xc800Layout() {
    mcs51::SpaceLayout layout;
    layout.sfrPages = true;
    layout.codeWrites = false;
    return layout;
}
}  // namespace

Xc800Engine::Xc800Engine(EngineSeams seams, mcs51::TDriverSettings& settings)
    : Mcs51ProbeEngine(seams.clock, seams.files, seams.showMessage, settings, Xc800Layout()),
      usb_(seams.usbPort, seams.clock, seams.plainBox),
      probe_(usb_, seams.clock, settings.probe, Xc800ProbeProfile()),
      link_(probe_, linkLock_) {}

// ---------------------------------------------------------------------------------------------
// Reset

void Xc800Engine::ResetTarget() {
    run_.Clear();
    freeRunning_ = false;
    // A wrong probe firmware stays in OcdsResult.
    Latched(link_.ResetOcdsSession());
    ReadBackOrLose(link_.StartAtResetVector());
    TakePc(0);
}

// ---------------------------------------------------------------------------------------------
// Registers

bool Xc800Engine::RefreshRegisterSfrs() {
    using namespace mcs51;
    bool read = true;
    for (uint8_t sfr : {kSfrSp, kSfrPsw, kSfrB, kSfrAcc, kSfrDpl, kSfrDph})
        read = link_.ReadSfrBlock(sfr, 1, &images_.DataAt(sfr)) && read;
    return read;
}

// ---------------------------------------------------------------------------------------------
// Runs
//
// The OCDS register writes of a run answer nothing that is looked at here: their results stay in
// OcdsResult, which a step turns into a lost link, and a failed exchange latches the link error.
// A halt that does not come within the polls is recorded in OcdsResult by WaitHalted.

bool Xc800Engine::WaitHalted() {
    for (uint32_t i = 0; i <= kHaltPolls && !link_.LinkError(); ++i)
        if (link_.ReadOcdsStatus() & kStatusHalted) return true;
    link_.SetOcdsResult(link_.OcdsResult() | kResultHaltTimeout);
    return false;
}

bool Xc800Engine::StepHalted() {
    if (WaitHalted()) return true;
    // The core did not halt after one instruction: it is not under the debugger's control (a
    // core running that nothing polls), and every further step would poll as long. The link
    // counts as lost, as after a halt that never comes.
    link_.LatchLinkError();
    return false;
}

bool Xc800Engine::ReadStopState(bool banks) {
    bool taken = link_.SaveReservedXdata();
    uint16_t pc = currentPc_;
    taken = link_.ReadStopPC(pc) && taken;
    TakePc(pc);
    if (banks) taken = link_.ReadRegisterBanks(images_.Data(), UpperRam()) && taken;
    return taken;
}

void Xc800Engine::RunFromReset() {
    std::lock_guard<platform::RecursiveLock> hold(linkLock_);
    ResetTarget();
    bpUsed_ = 0;
    link_.SetRunIndicator(true);
    Latched(link_.WriteByte(kOcdsBreakEnable, 0));
    Latched(link_.WriteByte(kOcdsBreakEnable, kBreakEnable[0]));
    Latched(link_.OcdsGo(0));
    link_.SetTargetRunning(true);
    freeRunning_ = true;
}

void Xc800Engine::HaltFreeRun() {
    std::lock_guard<platform::RecursiveLock> hold(linkLock_);
    if (!freeRunning_) return;
    freeRunning_ = false;
    link_.SetTargetRunning(false);
    link_.OcdsHalt();
    ReadBackOrLose(ReadStopState(true));
    link_.SetRunIndicator(false);
    InvalidateMemoryCache();
}

void Xc800Engine::StartCore(bool step) {
    // The core runs since a reset and run: halted and read first, the run goes on from there.
    HaltFreeRun();
    Latched(link_.WriteRegisterBanks(images_.Data(), UpperRam()));
    link_.SetTargetRunning(true);
    link_.SetRunIndicator(true);
    const uint16_t pc = currentPc_;
    if (step) {
        // A write of the sequence that failed is a lost link.
        if (link_.OcdsResult() != 0) link_.LatchLinkError();
        Latched(link_.OcdsStep(pc));
        if (link_.OcdsResult() != 0) link_.LatchLinkError();
        MarkExecuted();
        return;
    }
    // Every go that starts on one of its breakpoints (the host's run's start, or a pass of a
    // counted breakpoint the host goes on from) first steps off it with the breakpoints off, so
    // that the program moves whether or not the chip matches at the resume address; when that
    // step lands on another breakpoint, the go ends there.
    if (ArmedAt(pc)) {
        Latched(link_.WriteByte(kOcdsBreakEnable, 0));
        Latched(link_.OcdsStep(pc));
        const bool halted = StepHalted();
        MarkExecuted();
        // A stop that came during the step has halted the core and read it back: the go ends
        // there and starts nothing (a core started now would run on with nothing to poll it).
        if (run_.StopDone()) return;
        if (halted) ReadBackOrLose(ReadStopState(false));
        if (!halted || ArmedAt(currentPc_)) {
            endedAtStart_ = true;
            return;
        }
    }
    const auto& list = breakpoints_.Addresses();
    Latched(link_.WriteByte(kOcdsBreakEnable, 0));
    Latched(link_.WriteByte(kOcdsBreakEnable, kBreakEnable[bpUsed_]));
    for (size_t k = 0; k < bpUsed_; ++k) {
        Latched(link_.WriteByte(kOcdsIndex, uint8_t(0x18 + 2 * k)));
        Latched(link_.WriteByte(kOcdsData, uint8_t(list[k])));
        Latched(link_.WriteByte(kOcdsIndex, uint8_t(0x19 + 2 * k)));
        Latched(link_.WriteByte(kOcdsData, uint8_t(list[k] >> 8)));
    }
    Latched(link_.OcdsGo(currentPc_));
    MarkExecuted();
}

bool Xc800Engine::PollHalted() {
    if (endedAtStart_) return true;
    if (stepping_) {
        Latched(StepHalted());
        return true;
    }
    clock_.SleepMs(kPollMs);
    return (link_.ReadOcdsStatus() & kStatusHalted) != 0;
}

void Xc800Engine::HaltCore() {
    link_.OcdsHalt();
    if (!WaitHalted()) {
        link_.SetOcdsResult(kResultHaltTimeout);
        link_.LatchLinkError();
    }
}

void Xc800Engine::ReadBack(bool) {
    const bool fromStart = endedAtStart_;
    endedAtStart_ = false;
    link_.SetTargetRunning(false);
    if (fromStart)
        ReadBackOrLose(link_.ReadRegisterBanks(images_.Data(), UpperRam()));
    else
        ReadBackOrLose(ReadStopState(true));
    coreStateValid_ = false;
}

void Xc800Engine::ReadBackOrLose(bool taken) {
    if (!taken) link_.LatchLinkError();
}

void Xc800Engine::FinishRun() {
    link_.SetTargetRunning(false);
    link_.SetRunIndicator(false);
}

uint32_t Xc800Engine::StopTarget() {
    // Nothing runs: nothing to halt, and nothing goes on the wire.
    if (!run_.Executing() || LinkLost()) return 1;
    tslink::SeenInState(run_.Stop(*this));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Memory

bool Xc800Engine::ReadDirect(uint8_t* buffer, uint32_t address, uint32_t count, bool sfrs) {
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = (address + i) & 0xFF;
        if (offset < 0x80) {
            bytes[i] = images_.DataAt(offset);
        } else if (sfrs) {
            // SFRs are read from the target, page bits kept; a form without a mapping names
            // nothing the target has.
            const uint32_t sfr = (address & 0xFFF00) | offset;
            if (!link_.ReadSfrBlock(sfr, 1, &bytes[i])) return false;
            images_.DataAt(offset) = bytes[i];
        } else {
            bytes[i] = images_.IdataAt(offset);
        }
    }
    StoreAndCopy(buffer, address, count, bytes.data());
    return true;
}

bool Xc800Engine::WriteDirect(const uint8_t* buffer, uint32_t address, uint32_t count, bool sfrs) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = (address + i) & 0xFF;
        const uint32_t a = (address & 0xFFFFFF00) | offset;
        if (sfrs && offset >= 0x80 && MapSfrAddress(a & 0xFFFFF) == kUnmapped) return false;
        if (!cache_.StoreByte(a, buffer[i])) break;
        const uint8_t data = images_.DataAt(offset), idata = images_.IdataAt(offset);
        bool taken;
        if (sfrs) {
            images_.DataAt(offset) = buffer[i];
            // Internal RAM goes to the RAM, SFRs to their mapped address (page bits kept).
            taken = offset < 0x80 ? link_.WriteRamBlock(offset, 1, &images_.DataAt(offset))
                                  : link_.WriteSfrBlock(a & 0xFFFFF, 1, &images_.DataAt(offset));
        } else {
            // Internal RAM through its indirect address: both images, and the RAM at once.
            images_.IdataAt(offset) = buffer[i];
            if (offset < 0x80) {
                images_.DataAt(offset) = buffer[i];
                taken = link_.WriteRamBlock(offset, 1, &images_.DataAt(offset));
            } else {
                taken = link_.WriteUpperRamBlock(offset, 1, &images_.IdataAt(offset));
            }
        }
        // A byte the target refused is not in it: the images keep what it holds (the caller
        // forgets what the cache was told).
        if (!taken) {
            images_.DataAt(offset) = data;
            images_.IdataAt(offset) = idata;
            return false;
        }
    }
    return true;
}

}  // namespace xc800
