// The XC166 debug engine: identifies the target after the probe connects, brings the on-chip
// debug support into a known state, keeps the core register block, arms up to four hardware
// breakpoints in the OCDS trigger registers, steps and runs the core through the shared run
// skeleton (TargetRun) and halts it on a stop request from another host thread. Every OCDS
// register is a 16-bit word reached with the probe's XC166 target commands; the statuses of the
// OCDS, register and run accesses are ORed into TargetCommandError, and any non-zero value counts
// as a lost link until the next connect or reset.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/common/TargetRun.h"
#include "link/probe/USBXC1662.h"
#include "platform/Clock.h"
#include "platform/Lock.h"
#include "xc166-uvision/Xc166Memory.h"

namespace xc166 {

// The driver's core register block.
struct XcRegisterBlock {
    uint16_t r[16] = {};
    uint16_t mac = 0;  // MAC accumulator extension: not read (0 after every read)
    uint16_t mah = 0, mal = 0;
    uint16_t mas = 0;  // MAC status extension: not read
    uint16_t idx0 = 0, idx1 = 0;
    uint16_t qr0 = 0, qr1 = 0, qx0 = 0, qx1 = 0;
    uint16_t msw = 0, mcw = 0, mrw = 0;
    uint16_t cp = 0, sp = 0, mdl = 0, mdh = 0;
    uint16_t dpp[4] = {};
    uint32_t pc = 0;  // 24 bits
    uint16_t psw = 0, spseg = 0;
    uint8_t spare[8] = {};
};

// OCDS registers and values.
constexpr uint32_t kTriggerSelect = 0xF0EC, kTriggerOffset = 0xF0EE, kBreakControl = 0xF0F0;
constexpr uint32_t kOcdsF0F2 = 0xF0F2, kOcdsF0F4 = 0xF0F4, kDebugSetup = 0xF0FA, kDebugStatus = 0xF0FC;
constexpr uint32_t kOcdsEE00 = 0xEE00;
constexpr uint16_t kNoBreak = 0x21, kBreakNext = 0xC21;
constexpr uint16_t kHaltBits = 0x78;
constexpr uint16_t kDebugSetupValue = 0x8800;
constexpr uint16_t kOcdsVersion420 = 0x420;
constexpr size_t kHardwareBreakpoints = 4;

// SFR addresses of the register block.
constexpr uint32_t kSfrDPP0 = 0xFE00, kSfrMDH = 0xFE0C, kSfrCP = 0xFE10, kSfrMAL = 0xFE5C;
constexpr uint32_t kSfrIDX0 = 0xFF08, kSfrPSW = 0xFF10, kSfrMRW = 0xFFDA, kEsfrQX0 = 0xF000;

// Where the register block's words live in the target: the runs of words the block is read in,
// in that order (one exchange a run: a word read for a run of one, else a block read). A run at
// kRegisterBank is R0-R15, the bank at CP in segment 0 (CP + 2n taken modulo 0x10000, as the
// core takes it); a word whose field is nil is read but not taken. The block's read, the check
// that a write touched a register and the register view's edits all go by this table.
constexpr uint32_t kRegisterBank = 0xFFFFFFFF;
struct XcRegisterRun {
    uint32_t address;
    uint8_t words;
    uint16_t* (*field)(XcRegisterBlock& block, unsigned i);
};
extern const XcRegisterRun kRegisterRuns[8];

// What the engine asks of its host.
class XcEngineHost {
public:
    virtual ~XcEngineHost() = default;
    // An error box (warning: the warning type) with a single Yes button.
    virtual void ShowMessage(uint16_t number, bool warning) = 0;
    // Checks a connected target's IDCODE against the device list; 0 or the message number.
    virtual uint16_t CheckIdcode(int32_t idcode) = 0;
    // The target was initialised with this register block (the register view's copy and the
    // host's pc take it).
    virtual void CoreInitialised(const XcRegisterBlock& block) = 0;
    // The pc was written, or read back from a core the driver halted (the host's pc variable
    // takes it).
    virtual void PcWritten(uint32_t pc) = 0;
};

struct XcEngineParams {
    uint32_t stepPolls = 10;
    uint32_t stopPolls = 10;
    // Polls of the run loop after which a step that has not halted (a core that takes no step,
    // or one left running by a halt it ignored) is halted as a stop halts it, and ends.
    uint32_t stepRunPolls = 100;
    uint32_t maxBreakAddresses = 1000;
};

class Xc166Engine : private tslink::RunHooks {
public:
    Xc166Engine(tslink::USBXC1662& xc, XcEngineHost& host, platform::Clock& clock, XcEngineParams params = {});

    // ---- Connect and reset
    [[nodiscard]] bool ConnectTarget();
    // A new connection: the lost state, the command error and the armed list cleared, the
    // target identified and initialised. True when connected; false after the failure's message
    // or a lost link.
    [[nodiscard]] bool ConnectAndInit();
    void InitTarget();
    void ResetTarget() { InitTarget(); }
    // Latches a failure (probe link error or a non-zero target status); true when lost.
    bool CheckLinkLost() override;
    bool LostConnection() const { return linkLost_; }
    // The host's disconnect: the link counts as lost and the cache is freed.
    void Disconnect();
    uint32_t TargetCommandError() const { return commandError_; }

    // ---- Registers
    // The block read from the target where it is stale, under ProbeLock (a stop request's read
    // with no run under way meets a run that is starting only before or after it); nothing while
    // a host's run executes.
    void ReadRegisterBlock();
    void WriteRegisterBlock(const XcRegisterBlock& block);
    // The pc as the last halt, reset or pc write left it (no exchange).
    uint32_t ReadPC();
    void WritePC(uint32_t value);
    // Rn to the target at CP + 2n and into the block.
    void WriteGpr(unsigned n, uint16_t value);
    // DPPn to its SFR and into the block.
    void WriteDpp(unsigned n, uint16_t value);
    // A register's word to the target (cache made invalid there); the caller puts the value into
    // the register's field. A word that is CP, or that is a second register of the block too (a
    // bank over the SFRs), makes the block stale.
    void WriteSfr(uint32_t address, uint16_t value);
    // The target address of a field of this block (one the table names); none for a field that
    // lives in no word of the target (mac, mas).
    std::optional<uint32_t> AddressOf(XcRegisterBlock& block, const uint16_t* field) const;
    // Memory bytes were written behind the block (the host's memory window, a download write): a
    // write that touches a word the block takes makes it stale, so the next register read is the
    // target's. Edits the block holds that live in no word of the target (mac, mas) are kept.
    void MemoryWritten(uint32_t address, uint32_t length);
    XcRegisterBlock& Block() { return block_; }
    bool CoreStateValid() const { return coreStateValid_; }
    void SetCoreStateValid(bool valid) { coreStateValid_ = valid; }

    // ---- A core running outside a host's run: a download's reset and run, or its loader
    // The core was started outside a run: the next access halts it first.
    void MarkFreeRunning() { freeRunning_ = true; }
    bool FreeRunning() const { return freeRunning_; }
    // Halts a core running outside a run and reads its pc back from the target (the register
    // block and the memory cache made stale, the host's pc variable told). True when the core is
    // halted (or nothing ran); false when it did not halt or the link failed: the access that
    // asked fails rather than answer with what a running core holds.
    [[nodiscard]] bool HaltFreeRunning();
    // The end of a flash download (success or failure): the cache and the register block are
    // stale; the core runs the program (reset and run) until the next access halts it, else its
    // loader is halted now and the pc read back.
    void AfterDownload(bool resetAndRun);

    // ---- A host's run
    void BeginRun() { run_.BeginRun(); }
    void EndRun();
    bool Executing() const { return run_.Executing(); }
    bool StopPending() const { return run_.StopPending(); }
    bool TakeStopBeforeGo() { return run_.TakeStopBeforeGo(); }
    // The host's stop: halts a run under way, or a core running outside a run. False when
    // neither a step or run is active nor a core ran outside one, else true.
    [[nodiscard]] bool StopTarget();

    // ---- Run control (the run's thread)
    // (the policy reads the stop address and the link state afterwards)
    void RunTarget(bool step) { tslink::SeenInState(run_.Run(*this, step)); }
    // One instruction: the step arms no breakpoint (the armed list stays for the next go).
    void StepOnce();
    void GoOnce() { RunTarget(false); }
    bool Running() const { return run_.Running(); }

    // ---- Armed breakpoints (24-bit addresses, no duplicates)
    void AddBreakAddress(uint32_t address);
    void RemoveBreakAddress(uint32_t address);
    void ClearBreakAddresses() { armed_.clear(); }
    const std::vector<uint32_t>& BreakAddresses() const { return armed_; }
    // True when a go arms one of the OCDS breakpoints at the address (the first four).
    bool ArmedForGo(uint32_t address) const {
        const size_t used = std::min(armed_.size(), kHardwareBreakpoints);
        return std::find(armed_.begin(), armed_.begin() + used, address & kTopAddress) != armed_.begin() + used;
    }

    // The OCDS sequences (the caller holds ProbeLock where a run may meet them).
    void ProgramBreakpoints(const std::vector<uint32_t>& addresses);
    void ClearBreakpointRegisters();
    void StartStep();
    void StartGo();

    // OCDS and mailbox word accesses with their statuses ORed into TargetCommandError, for the
    // flash download; ClearCommandError and FailCommand set it as the download's steps say.
    uint16_t ReadOcds(uint32_t address);
    void WriteOcds(uint32_t address, uint16_t value);
    void Collect(uint8_t status) { commandError_ |= status; }
    void ClearCommandError() { commandError_ = 0; }
    void FailCommand() { commandError_ |= 1; }

    XcMemory& Memory() { return memory_; }
    tslink::MemoryCache16& Cache() { return memory_.Cache(); }
    tslink::USBXC1662& Commands() { return xc_; }
    platform::RecursiveLock& ProbeLock() { return probeLock_; }

private:
    void BeforeStart(bool step) override;
    void StartCore(bool step) override;
    bool PollHalted() override;
    void HaltCore() override;
    void ReadBack(bool byStop) override;
    void FinishRun() override { xc_.SetRunIndicator(false); }
    bool LinkError() override { return xc_.ProbeLinkError() || commandError_ != 0; }
    bool LinkLost() override { return linkLost_; }

    void ReadWords(uint32_t address, uint16_t* words, uint32_t n);
    // The target address of the run's word i with the bank at cp.
    static uint32_t WordAddress(const XcRegisterRun& run, unsigned i, uint16_t cp);
    // How many of the block's registers (with the bank at the block's CP) have a byte in
    // [first, end).
    size_t RegistersAt(uint64_t first, uint64_t end);
    // The block no longer mirrors the target because bytes were written: the next read takes it
    // again, keeping mac and mas.
    void BlockWritten();
    void BreakOnNext();
    [[nodiscard]] bool PollForHalt(uint32_t polls);

    tslink::USBXC1662& xc_;
    XcEngineHost& host_;
    XcEngineParams params_;
    platform::RecursiveLock probeLock_;
    XcMemory memory_;
    XcRegisterBlock block_;
    std::atomic<bool> coreStateValid_{false};
    // The block is stale by a write, not by a run or reset: its next read keeps mac and mas.
    std::atomic<bool> keepHeldEdits_{false};
    std::atomic<bool> linkLost_{false};
    std::atomic<uint32_t> commandError_{0};
    uint32_t currentPc_ = 0;
    std::atomic<bool> freeRunning_{false};
    bool stepping_ = false;
    uint32_t stepPollsLeft_ = 0;
    tslink::TargetRun run_;
    std::vector<uint32_t> armed_;
};

}  // namespace xc166
