#include "xc166-uvision/Xc166Engine.h"

#include <algorithm>
#include <mutex>

#include "xc166-uvision/Xc166Messages.h"

namespace xc166 {

const XcRegisterRun kRegisterRuns[8] = {
    {kSfrPSW, 1, [](XcRegisterBlock& b, unsigned) -> uint16_t* { return &b.psw; }},
    {kSfrMDH, 4,
     [](XcRegisterBlock& b, unsigned i) {
         uint16_t* f[] = {&b.mdh, &b.mdl, &b.cp, &b.sp};
         return f[i];
     }},
    {kRegisterBank, 16, [](XcRegisterBlock& b, unsigned i) { return &b.r[i]; }},
    {kSfrDPP0, 4, [](XcRegisterBlock& b, unsigned i) { return &b.dpp[i]; }},
    {kSfrMRW, 3,
     [](XcRegisterBlock& b, unsigned i) {
         uint16_t* f[] = {&b.mrw, &b.mcw, &b.msw};
         return f[i];
     }},
    // The fifth and sixth words of this run are not the block's.
    {kEsfrQX0, 6,
     [](XcRegisterBlock& b, unsigned i) {
         uint16_t* f[] = {&b.qx0, &b.qx1, &b.qr0, &b.qr1};
         return i < 4 ? f[i] : nullptr;
     }},
    {kSfrIDX0, 3,
     [](XcRegisterBlock& b, unsigned i) {
         uint16_t* f[] = {&b.idx0, &b.idx1, &b.spseg};
         return f[i];
     }},
    {kSfrMAL, 2,
     [](XcRegisterBlock& b, unsigned i) {
         uint16_t* f[] = {&b.mal, &b.mah};
         return f[i];
     }},
};

namespace {
constexpr uint32_t kBankWords = 16;
// The SFR and ESFR areas, which a chip reset and the debug interface reset set.
constexpr uint32_t kSfrArea = 0xFE00, kEsfrArea = 0xF000, kSpecialAreaSize = 0x200;

uint32_t BankWordAddress(uint16_t cp, unsigned i) { return uint16_t(cp + 2 * i); }
}  // namespace

Xc166Engine::Xc166Engine(tslink::USBXC1662& xc, XcEngineHost& host, platform::Clock& clock, XcEngineParams params)
    : xc_(xc), host_(host), params_(params), memory_(xc), run_(probeLock_, clock, 0) {
    memory_.Cache().OnInvalidate([this] {
        coreStateValid_ = false;
        keepHeldEdits_ = false;
    });
}

// ---------------------------------------------------------------------------------------------
// Link

bool Xc166Engine::CheckLinkLost() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    if (xc_.ProbeLinkError() || commandError_ != 0) linkLost_ = true;
    return linkLost_;
}

void Xc166Engine::Disconnect() {
    linkLost_ = true;
    memory_.Cache().ClearMemoryCache();
}

bool Xc166Engine::ConnectTarget() {
    int32_t idcode = xc_.ConnectAndReadIdcode();
    if (idcode == 0) {
        host_.ShowMessage(kMsgNoProbe, false);
        return false;
    }
    if (idcode == -1) {
        host_.ShowMessage(kMsgNoChip, false);
        return false;
    }
    if (uint16_t message = host_.CheckIdcode(idcode)) {
        host_.ShowMessage(message, false);
        return false;
    }
    return true;
}

bool Xc166Engine::ConnectAndInit() {
    linkLost_ = false;
    commandError_ = 0;
    run_.Clear();
    // A go that the link cut short left its breakpoints armed: a new connection starts with none.
    armed_.clear();
    if (!ConnectTarget()) return false;
    InitTarget();
    return !CheckLinkLost();
}

// ---------------------------------------------------------------------------------------------
// OCDS accesses

uint16_t Xc166Engine::ReadOcds(uint32_t address) {
    uint16_t value = 0;
    Collect(xc_.XcReadWord(address, value));
    return value;
}

void Xc166Engine::WriteOcds(uint32_t address, uint16_t value) { Collect(xc_.XcWriteWord(address, value)); }

void Xc166Engine::ReadWords(uint32_t address, uint16_t* words, uint32_t n) {
    uint32_t count = 0;
    Collect(xc_.XcReadBlock(address & kTopAddress, words, n, count));
}

void Xc166Engine::InitTarget() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    // The chip reset below holds the core at the reset vector.
    freeRunning_ = false;
    // 1. The debug interface reset; its status is not the target's.
    commandError_ = 0;
    (void)xc_.XcCommand36();
    commandError_ = 0;
    // 2. and 3. The chip reset, held at the reset vector (statuses not collected: a failed
    // exchange still shows, as the link error).
    xc_.SetRunIndicator(false);
    (void)xc_.XcCommand44();
    (void)xc_.XcPrepareOcds();
    uint16_t version = 0;
    (void)xc_.XcCommand43(version);
    if (version == kOcdsVersion420) {
        (void)xc_.XcCommand42(0xC3);
        (void)xc_.XcCommand42(0x80);
        (void)xc_.XcCommand45();
    } else {
        (void)xc_.XcCommand37();
        (void)xc_.XcCommand38();
        (void)xc_.XcCommand44();
        (void)xc_.XcPrepareOcds();
        (void)xc_.XcCommand45();
    }
    // 4. The debug set-up.
    commandError_ = 0;
    uint16_t setup = 0;
    ReadWords(kDebugSetup, &setup, 1);
    WriteOcds(kDebugSetup, kDebugSetupValue);
    ReadOcds(kDebugStatus);
    // 5. The pc (its status not collected).
    uint32_t pc = currentPc_;
    (void)xc_.XcReadPc(pc);
    currentPc_ = pc & kTopAddress;
    block_.pc = currentPc_;
    // 6. The registers of the reset chip, not the copy of before; nor does the cache keep what it
    // held of the SFRs and the debug registers.
    coreStateValid_ = false;
    keepHeldEdits_ = false;
    memory_.Cache().InvalidateCacheRange(kSfrArea, kSpecialAreaSize);
    memory_.Cache().InvalidateCacheRange(kEsfrArea, kSpecialAreaSize);
    ReadRegisterBlock();
    host_.CoreInitialised(block_);
    // 7.
    ReadOcds(kDebugStatus);
    WriteOcds(kOcdsF0F4, 1);
    WriteOcds(kOcdsF0F2, 0);
    for (int i = 0; i < 3; ++i) ReadOcds(kDebugStatus);
    WriteOcds(kOcdsF0F4, 1);
    WriteOcds(kOcdsF0F2, 0);
    ReadOcds(kOcdsEE00);
    ReadOcds(kDebugStatus);
    // 8.
    CheckLinkLost();
}

// ---------------------------------------------------------------------------------------------
// Registers

uint32_t Xc166Engine::ReadPC() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    block_.pc = currentPc_;
    return currentPc_;
}

void Xc166Engine::WritePC(uint32_t value) {
    value &= kTopAddress;
    currentPc_ = value;
    block_.pc = value;
    host_.PcWritten(value);
    Collect(xc_.XcWritePc(value));
}

void Xc166Engine::ReadRegisterBlock() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    // A core left running is not read: the block stays as it was (and stale).
    if (!HaltFreeRunning() || coreStateValid_ || run_.Executing()) return;
    block_.pc = currentPc_;
    if (CheckLinkLost()) return;
    Collect(xc_.XcPrepareOcds());
    for (const XcRegisterRun& run : kRegisterRuns) {
        uint16_t w[kBankWords] = {};
        if (run.address == kRegisterBank) {
            // The bank at CP (read just before), in two reads when it runs past 0xFFFF.
            const uint16_t cp = block_.cp;
            const uint32_t below = std::min<uint32_t>(kBankWords, (0x10000u - cp) / 2);
            if (below > 0) ReadWords(cp, w, below);
            if (below < kBankWords) ReadWords(BankWordAddress(cp, below), w + below, kBankWords - below);
        } else if (run.words == 1) {
            w[0] = ReadOcds(run.address);
        } else {
            ReadWords(run.address, w, run.words);
        }
        for (unsigned i = 0; i < run.words; ++i)
            if (uint16_t* field = run.field(block_, i)) *field = w[i];
    }
    // mac and mas are not the target's: 0 after a read, unless the block was read again only
    // because bytes were written behind it (then the host's edits of them stay).
    if (!keepHeldEdits_) {
        block_.mac = 0;
        block_.mas = 0;
    }
    keepHeldEdits_ = false;
    coreStateValid_ = true;
}

uint32_t Xc166Engine::WordAddress(const XcRegisterRun& run, unsigned i, uint16_t cp) {
    return run.address == kRegisterBank ? BankWordAddress(cp, i) : run.address + 2 * i;
}

std::optional<uint32_t> Xc166Engine::AddressOf(XcRegisterBlock& block, const uint16_t* field) const {
    for (const XcRegisterRun& run : kRegisterRuns)
        for (unsigned i = 0; i < run.words; ++i)
            if (run.field(block, i) == field) return WordAddress(run, i, block.cp);
    return std::nullopt;
}

void Xc166Engine::BlockWritten() {
    if (!coreStateValid_) return;  // stale already (a run's stale block keeps nothing)
    keepHeldEdits_ = true;
    coreStateValid_ = false;
}

size_t Xc166Engine::RegistersAt(uint64_t first, uint64_t end) {
    size_t n = 0;
    for (const XcRegisterRun& run : kRegisterRuns)
        for (unsigned i = 0; i < run.words; ++i) {
            if (!run.field(block_, i)) continue;
            const uint64_t word = WordAddress(run, i, block_.cp);
            n += word + 2 > first && word < end;
        }
    return n;
}

void Xc166Engine::MemoryWritten(uint32_t address, uint32_t length) {
    if (length != 0 && RegistersAt(address, uint64_t(address) + length) != 0) BlockWritten();
}

void Xc166Engine::WriteRegisterBlock(const XcRegisterBlock& block) {
    XcRegisterBlock copy = block;
    WritePC(copy.pc);
    copy.pc = block_.pc;
    block_ = copy;
    CheckLinkLost();
}

void Xc166Engine::WriteSfr(uint32_t address, uint16_t value) {
    if (!HaltFreeRunning()) return;  // a running core's registers are not written
    uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    Collect(memory_.WriteWordsDirect(address, bytes, 2));
    // CP moves the bank; a word that is two of the block's registers changes the other too.
    if (address == kSfrCP || RegistersAt(address, uint64_t(address) + 2) > 1) BlockWritten();
}

void Xc166Engine::WriteGpr(unsigned n, uint16_t value) {
    if (n >= 16) return;
    block_.r[n] = value;
    WriteSfr(uint16_t(block_.cp + 2 * n), value);
}

void Xc166Engine::WriteDpp(unsigned n, uint16_t value) {
    if (n >= 4) return;
    block_.dpp[n] = value;
    WriteSfr(kSfrDPP0 + 2 * n, value);
}

// ---------------------------------------------------------------------------------------------
// Breakpoints

void Xc166Engine::AddBreakAddress(uint32_t address) {
    address &= kTopAddress;
    if (std::find(armed_.begin(), armed_.end(), address) != armed_.end()) return;
    if (armed_.size() >= params_.maxBreakAddresses) return;
    armed_.push_back(address);
}

void Xc166Engine::RemoveBreakAddress(uint32_t address) {
    address &= kTopAddress;
    armed_.erase(std::remove(armed_.begin(), armed_.end(), address), armed_.end());
}

void Xc166Engine::ClearBreakpointRegisters() {
    WriteOcds(kTriggerSelect, 0);
    WriteOcds(kTriggerOffset, 0);
    WriteOcds(kTriggerSelect, 0);
    WriteOcds(kTriggerOffset, 0);
    WriteOcds(kBreakControl, kNoBreak);
}

void Xc166Engine::ProgramBreakpoints(const std::vector<uint32_t>& addresses) {
    Collect(xc_.XcPrepareOcds());
    const size_t n = std::min(addresses.size(), kHardwareBreakpoints);
    if (n == 0) {
        ClearBreakpointRegisters();
        return;
    }
    auto seg = [](uint32_t a) { return uint16_t((a >> 16) & 0xFF); };
    auto off = [](uint32_t a) { return uint16_t(a); };
    const uint32_t a0 = addresses[0];
    WriteOcds(kTriggerSelect, uint16_t(0x400 + seg(a0)));
    WriteOcds(kTriggerOffset, off(a0));
    WriteOcds(kTriggerSelect, uint16_t(0x500 + seg(a0)));
    WriteOcds(kTriggerOffset, uint16_t(off(a0) + 1));
    for (size_t i = 1; i < n; ++i) {
        WriteOcds(kTriggerSelect, uint16_t(0x100 * (i - 1) + seg(addresses[i])));
        WriteOcds(kTriggerOffset, off(addresses[i]));
    }
    static const uint16_t kControl[kHardwareBreakpoints] = {0x429, 0x2429, 0x4429, 0x6429};
    WriteOcds(kBreakControl, kControl[n - 1]);
}

// ---------------------------------------------------------------------------------------------
// Run control

bool Xc166Engine::PollForHalt(uint32_t polls) {
    for (uint32_t i = 0; i < polls; ++i)
        if (ReadOcds(kDebugStatus) & kHaltBits) return true;
    return false;
}

void Xc166Engine::BreakOnNext() {
    Collect(xc_.XcPrepareOcds());
    WriteOcds(kTriggerSelect, 0x400);
    WriteOcds(kTriggerOffset, 0);
    WriteOcds(kTriggerSelect, 0x500);
    WriteOcds(kTriggerOffset, 1);
    WriteOcds(kBreakControl, kBreakNext);
}

void Xc166Engine::StartStep() {
    BreakOnNext();
    WriteOcds(kDebugStatus, 10);
    // The run's own poll reads the status again.
    (void)PollForHalt(params_.stepPolls);
}

void Xc166Engine::StartGo() {
    Collect(xc_.XcPrepareOcds());
    WriteOcds(kDebugStatus, 0);
}

void Xc166Engine::BeforeStart(bool step) {
    // Shown before ProbeLock is taken: a stop request must not wait on a modal box.
    if (!step && armed_.size() > kHardwareBreakpoints) host_.ShowMessage(kMsgTooManyBreakpoints, true);
}

void Xc166Engine::StartCore(bool step) {
    stepping_ = step;
    stepPollsLeft_ = params_.stepRunPolls;
    ProgramBreakpoints(step ? std::vector<uint32_t>() : armed_);
    xc_.SetRunIndicator(true);
    if (step)
        StartStep();
    else
        StartGo();
}

bool Xc166Engine::PollHalted() {
    if (ReadOcds(kDebugStatus) & kHaltBits) return true;
    // A step is one instruction: it does not wait for ever on a core that takes none.
    if (stepping_ && --stepPollsLeft_ == 0) {
        HaltCore();
        return true;
    }
    return false;
}

void Xc166Engine::HaltCore() {
    BreakOnNext();
    (void)PollForHalt(params_.stopPolls);  // the core is read back whether or not it halted
}

void Xc166Engine::ReadBack(bool byStop) {
    uint32_t pc = currentPc_;
    if (byStop) {
        ClearBreakpointRegisters();
        Collect(xc_.XcReadPc(pc));
    } else {
        Collect(xc_.XcReadPc(pc));
        ClearBreakpointRegisters();
    }
    currentPc_ = pc & kTopAddress;
}

void Xc166Engine::EndRun() {
    memory_.Cache().InvalidateMemoryCache();
    run_.EndRun();
}

bool Xc166Engine::StopTarget() {
    const bool run = run_.Stop(*this) != tslink::TargetRun::StopOutcome::kIdle;
    // A core left running by a download (no run of the engine polls it) halts too.
    if (!freeRunning_) return run;
    (void)HaltFreeRunning();  // a core that did not halt stays marked: the next access tries again
    return true;
}

// ---------------------------------------------------------------------------------------------
// A core running outside a run

bool Xc166Engine::HaltFreeRunning() {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    if (!freeRunning_) return true;
    if (linkLost_) return false;
    // The debug request halts a program and the flash loader alike; a core that ignores it gets
    // the break before its next instruction.
    (void)xc_.XcCommand44();  // its status is not the target's, as at the connect
    bool halted = PollForHalt(params_.stopPolls);
    if (!halted) {
        BreakOnNext();
        halted = PollForHalt(params_.stopPolls);
    }
    ClearBreakpointRegisters();
    if (!halted || CheckLinkLost()) return false;
    uint32_t pc = currentPc_;
    Collect(xc_.XcReadPc(pc));
    if (CheckLinkLost()) return false;
    freeRunning_ = false;
    currentPc_ = pc & kTopAddress;
    block_.pc = currentPc_;
    // The program changed memory and registers behind the driver's copies.
    memory_.Cache().InvalidateMemoryCache();
    coreStateValid_ = false;
    host_.PcWritten(currentPc_);
    return true;
}

void Xc166Engine::AfterDownload(bool resetAndRun) {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    memory_.Cache().InvalidateMemoryCache();
    coreStateValid_ = false;
    // The loader ran (or may have): the core is not where the driver's copy says.
    freeRunning_ = true;
    if (!resetAndRun) (void)HaltFreeRunning();  // a failure shows as the lost link or at the next access
}

void Xc166Engine::StepOnce() {
    RunTarget(true);
    CheckLinkLost();
}

}  // namespace xc166
