#include "mcs51-probe-uvision/Lpc950Engine.h"

#include <mutex>
#include <vector>

#include "mcs51/Latched.h"

namespace lpc950 {

using mcs51::kPollMs;
using mcs51::Latched;
using mcs51::ReadFromCache;

namespace {
// The LPC950 has one code and one XDATA bank and no SFR pages; its code is flash.
mcs51::SpaceLayout Lpc950Layout() {
    mcs51::SpaceLayout layout;
    layout.codeWrites = false;
    return layout;
}
}  // namespace

Lpc950Engine::Lpc950Engine(EngineSeams seams, mcs51::TDriverSettings& settings)
    : Mcs51ProbeEngine(seams.clock, seams.files, seams.showMessage, settings, Lpc950Layout()),
      usb_(seams.usbPort, seams.clock),
      probe_(usb_, seams.clock, settings.probe, Lpc950ProbeProfile()),
      link_(probe_, TLpcMirrors{images_.Data(), images_.Idata()}, linkLock_) {}

// ---------------------------------------------------------------------------------------------
// Reset

void Lpc950Engine::ResetTarget() {
    run_.Clear();
    link_.SetTargetRunning(false);
    link_.ReadTargetIdcode();
    link_.LpcResetTarget();
    TakePc(link_.ContextPc());
}

// ---------------------------------------------------------------------------------------------
// Registers

Lpc950Engine::AllRegOutcome Lpc950Engine::AllReg(bool write) {
    using namespace mcs51;
    if (AllRegRefused()) return AllRegOutcome::kRefused;
    if (!write) {
        EnsureCoreState();
        return AllRegOutcome::kDone;
    }
    // The block is brought up to date first, so nothing stale is stored back.
    EnsureCoreState();
    images_.DataAt(kSfrSp) = regs_.sp;
    images_.DataAt(kSfrPsw) = regs_.psw;
    images_.DataAt(kSfrB) = regs_.b;
    images_.DataAt(kSfrAcc) = regs_.acc;
    images_.DataAt(kSfrDpl) = regs_.dpl;
    images_.DataAt(kSfrDph) = regs_.dph;
    // The edits wait for the next context write.
    for (uint8_t sfr : {kSfrSp, kSfrPsw, kSfrB, kSfrAcc, kSfrDpl, kSfrDph}) link_.HostEdited(sfr);
    // R0-R7 into the bank the block's PSW selects: the images, the cached RAM bytes, the edits.
    const uint8_t bank = BankBase(regs_.psw);
    for (uint8_t i = 0; i < 8; ++i) {
        images_.DataAt(bank + i) = regs_.r[i];
        link_.HostEdited(uint8_t(bank + i));
    }
    StoreWritten(cache_, regs_.r, Agdi8051Address(spData, 0, bank), 8);
    currentPc_ = uint16_t(regs_.pc);
    coreStateValid_ = true;
    return AllRegOutcome::kDone;
}

// ---------------------------------------------------------------------------------------------
// Runs

// The sequences' answers are not looked at here: what they found is in the link error (a status
// that does not show a halted core latches it) and the context they read back.
void Lpc950Engine::StartCore(bool step) {
    // A core left running by a reset and run is halted first.
    HaltResetRun();
    link_.SetTargetRunning(true);
    haltRequested_ = false;
    leftRunning_ = false;
    const uint16_t pc = currentPc_;
    if (step) {
        Latched(link_.StepSequence(pc));
        TakePc(link_.ContextPc());
        MarkExecuted();
        return;
    }
    // The core may stop before an armed breakpoint's instruction also as the go's first: every
    // go that starts on one (the host's run's start, or a pass of a counted breakpoint the host
    // goes on from) steps off it first; when that step lands on another breakpoint, the go ends
    // there. So a go stops at every breakpoint it reaches, never at its own start, and executes
    // no instruction twice.
    uint16_t from = pc;
    if (ArmedAt(pc)) {
        Latched(link_.StepSequence(pc));
        TakePc(link_.ContextPc());
        MarkExecuted();
        from = currentPc_;
        // A stop that came meanwhile ends the go before it starts the core.
        if (ArmedAt(from) || probe_.ProbeLinkError() || run_.StopDone()) {
            endedAtStart_ = true;
            return;
        }
    }
    link_.GoSequence(from, breakpoints_.Addresses().data(), bpUsed_);
    MarkExecuted();
}

bool Lpc950Engine::PollHalted() {
    if (endedAtStart_ || stepping_) return true;
    leftRunning_ = true;
    clock_.SleepMs(kPollMs);
    return link_.PollHalted();
}

// The halt's answer is not looked at: a core that did not halt latches the link error. A core left
// running for a poll's wait may have stopped by itself (at a breakpoint) meanwhile: one found
// halted is not halted again, and its context reports the breakpoint + 1 as every such stop does.
// (A stop that came before the go started the core halts it at once.)
void Lpc950Engine::HaltCore() {
    if (leftRunning_ && link_.PollHalted()) return;
    haltRequested_ = true;
    Latched(link_.HaltSequence());
}

void Lpc950Engine::ReadBack(bool /*byStop*/) {
    // A step and a go that ended at its start have read the context already.
    if (!stepping_ && !endedAtStart_) {
        link_.ReadBack();
        uint16_t pc = link_.ContextPc();
        // A run that stopped by itself stopped before a breakpoint's instruction and reports the
        // breakpoint + 1, also when a stop came after it (the halt found the core halted); a halt
        // (a stop's, or the one a go makes for a stop that came before it started the core)
        // reports the next pc exactly.
        if (!haltRequested_) pc = uint16_t(pc - 1);
        TakePc(pc);
    }
    endedAtStart_ = false;
    link_.SetTargetRunning(false);
}

void Lpc950Engine::FinishRun() {
    link_.SetTargetRunning(false);
    // The step has put the run indicator out itself.
    if (!stepping_) probe_.SetRunIndicator(false);
}

uint32_t Lpc950Engine::StopTarget() {
    if (LinkLost()) return 1;
    if (!run_.Executing()) {
        // A core left running by a reset and run is halted; nothing else runs.
        HaltFreeRun();
        return 1;
    }
    tslink::SeenInState(run_.Stop(*this));
    return 1;
}

void Lpc950Engine::HaltFreeRun() {
    // A host run's core is the run's to halt.
    if (run_.Executing()) return;
    HaltResetRun();
}

void Lpc950Engine::HaltResetRun() {
    std::lock_guard<platform::RecursiveLock> hold(linkLock_);
    // Outside the engine's runs the target runs only since a reset and run.
    if (!link_.TargetRunning()) return;
    // As HaltCore: a core that did not halt latches the link error.
    Latched(link_.HaltSequence());
    link_.ReadBack();
    TakePc(link_.ContextPc());
    link_.SetTargetRunning(false);
    probe_.SetRunIndicator(false);
    InvalidateMemoryCache();
}

void Lpc950Engine::ResetAndRun() {
    std::lock_guard<platform::RecursiveLock> hold(linkLock_);
    run_.Clear();
    bpUsed_ = 0;
    link_.SetTargetRunning(false);
    link_.ReadTargetIdcode();
    link_.LpcResetTarget();
    TakePc(link_.ContextPc());
    link_.GoSequence(currentPc_, nullptr, 0);
    link_.SetTargetRunning(true);
}

// ---------------------------------------------------------------------------------------------
// Memory

bool Lpc950Engine::ReadData(uint8_t* buffer, uint32_t address, uint32_t count) {
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    std::vector<uint8_t> bytes(count);
    if (!link_.ReadDirectRange(uint8_t(address), count, bytes.data())) return false;
    StoreAndCopy(buffer, address, count, bytes.data());
    return true;
}

bool Lpc950Engine::ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) {
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    // Internal RAM below 0x80 is direct data; the command set cannot read the upper half, whose
    // bytes the target never gives: that part answers a read error.
    const uint32_t offset = address & 0xFF;
    const uint32_t low = offset < 0x80 ? std::min(count, 0x80 - offset) : 0;
    if (low) {
        std::vector<uint8_t> bytes(low);
        if (!link_.ReadDirectRange(uint8_t(offset), low, bytes.data())) return false;
        StoreAndCopy(buffer, address, low, bytes.data());
    }
    return low == count;
}

// XDATA and code are served from the cache when it is consulted and holds every byte.
bool Lpc950Engine::ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) {
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    return CacheFetched(link_.ReadExternalRange(uint16_t(address), count, buffer), buffer, address, count);
}

bool Lpc950Engine::ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) {
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    return CacheFetched(link_.ReadProgramRange(uint16_t(address), count, buffer), buffer, address, count);
}

bool Lpc950Engine::WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t offset = uint8_t(address + i);
        if (!link_.WriteDirectByte(offset, buffer[i])) return false;
    }
    return true;
}

bool Lpc950Engine::WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t offset = uint8_t(address + i);
        if (!link_.WriteIndirectByte(offset, buffer[i])) return false;
    }
    return true;
}

bool Lpc950Engine::WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) {
    return link_.WriteExternalRange(uint16_t(address), count, buffer);
}

}  // namespace lpc950
