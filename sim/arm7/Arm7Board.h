// The simulated ARM7 board behind the probe: an ARM7TDMI core (executed by unicorn's ARM926
// model, ARMv4T code only), 256 KB of flash at 0, 64 KB of RAM at 0x40000000, a flash
// controller at 0xE0100000, the EmbeddedICE watchpoint units and debug control, and the probe's
// ARM7 debug commands (33 to 46) as the probe firmware carries them out.
//
// Time: a running core does not wait for the debugger. It executes a slice of instructions while
// each probe request travels (before the probe serves it) and kInstructionsPerMs for every
// millisecond the host waits (Elapse). Outside debug state the core's registers are not on the
// scan chain: a core state written while the core runs changes only the EmbeddedICE registers.
// The board is safe for the run's and the stop's thread.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/TargetModel.h"

namespace sim {

class Arm7Board : public TargetModel {
public:
    static constexpr uint32_t kIdcode = 0x4F1F0F0F;
    static constexpr uint32_t kFlashBase = 0x00000000;
    static constexpr uint32_t kFlashSize = 0x00040000;
    static constexpr uint32_t kFlashSector = 0x2000;
    static constexpr uint32_t kRamBase = 0x40000000;
    static constexpr uint32_t kRamSize = 0x00010000;
    static constexpr uint32_t kFlashCtrl = 0xE0100000;
    // Offsets of the flash controller registers.
    static constexpr uint32_t kFCMD = 0x00, kFADDR = 0x04, kFDATA = 0x08, kFSTAT = 0x0C;
    static constexpr uint32_t kFlashBusyInstructions = 16;
    // A 1 MHz core.
    static constexpr uint32_t kInstructionsPerMs = 1000;
    static constexpr uint32_t kDefaultInstructionsPerExchange = 200;

    Arm7Board();
    ~Arm7Board() override;
    Arm7Board(const Arm7Board&) = delete;
    Arm7Board& operator=(const Arm7Board&) = delete;

    std::optional<uint32_t> Idcode() const override { return kIdcode; }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override;

    // Test and host-side access (no probe traffic).
    // Places bytes into RAM or, bypassing the controller, into flash (the board's power-on image).
    bool LoadImage(uint32_t address, const std::vector<uint8_t>& bytes);
    // Reads as the debugger would (flash, RAM, controller registers, zeros elsewhere).
    std::vector<uint8_t> Peek(uint32_t address, uint32_t length);
    // Core register of the current mode (0..15) or the cpsr (16), as the core holds them now.
    uint32_t CoreRegister(int number);
    // Register r8..r14 of a processor mode (0x10 User, 0x11 FIQ, 0x12 IRQ, 0x13 Supervisor, 0x17
    // Abort, 0x1B Undefined, 0x1F System), or its spsr (number -1), as the core holds it now.
    uint32_t ModeRegister(uint32_t mode, int number);
    void ResetCore();
    bool Halted() const { return !running_; }
    bool Thumb();
    // Instructions the core has executed since construction.
    uint64_t InstructionCount() const { return instructions_; }
    // Instructions a running core executes while one probe request travels.
    void SetInstructionsPerExchange(uint32_t n) { perExchange_ = n ? n : 1; }
    void SetInstructionsPerPoll(uint32_t n) { SetInstructionsPerExchange(n); }
    // The host waited ms milliseconds: a running core executes meanwhile.
    void Elapse(uint32_t ms);
    // Whether a watchpoint matches the fetch at the address where execution resumes, before that
    // instruction executes (on: a start at a breakpoint halts at once, the core not moving). Off
    // (the default): the first instruction after a start is not matched.
    void SetResumeMatch(bool on) { resumeMatch_ = on; }
    bool ResumeMatch() const { return resumeMatch_; }
    // Fault: the core ignores halt requests (a target that never halts).
    void SetIgnoreHaltRequests(bool on) { ignoreHalt_ = on; }
    uint32_t IceRegister(unsigned number) const { return ice_[number & 31]; }
    // Why the core stopped on its own other than a breakpoint (an execution fault), else empty.
    const std::string& ExecutionFault() const { return fault_; }

private:
    struct Uc;
    std::vector<uint8_t> Reply(std::initializer_list<uint8_t> bytes) const { return bytes; }
    std::optional<std::vector<uint8_t>> Serve(const uint8_t* request, size_t length);
    void RunSlice(uint64_t budget);
    // Drops the emulator's translated code of the range: the next fetch takes the bytes as they are.
    void FlushCode(uint32_t address, uint64_t length);
    bool WatchpointHit(uint32_t pc, bool thumb);
    uint32_t FetchWord(uint32_t address, bool thumb);
    // The debug status byte: bit 0 (DBGACK) set when halted; a running core shows its interrupt
    // enable bit (bit 2) only, so that a live core never reads 0.
    uint8_t HaltStatus() const { return running_ ? 0x04 : 0x01; }
    std::vector<uint8_t> ReadCoreStateReply();
    void WriteCoreState(const uint8_t* words);
    uint32_t BankedRead(uint32_t mode, int reg);
    void BankedWrite(uint32_t mode, int reg, uint32_t value);
    uint32_t ReadCpsr();
    void WriteCpsr(uint32_t value);
    uint32_t Reg(int uc_reg);
    void SetReg(int uc_reg, uint32_t value);
    bool DebugRead(uint32_t address, uint8_t* out, uint32_t length);
    void DebugWrite(uint32_t address, const uint8_t* data, uint32_t length);
    uint32_t ControllerRead(uint32_t offset);
    void ControllerWrite(uint32_t offset, uint32_t value);
    void RestoreFlash();
    void AfterInstruction();

    std::unique_ptr<Uc> uc_;
    std::vector<uint8_t> flash_;  // the flash as the controller holds it
    std::vector<uint32_t> flashTouched_;
    std::array<uint32_t, 32> ice_{};
    std::atomic<bool> running_{false};
    bool ignoreHalt_ = false;
    bool resumeMatch_ = false;
    // A start was the last thing: the next fetch is the one at the resume address.
    bool resumed_ = false;
    uint32_t perExchange_ = kDefaultInstructionsPerExchange;
    // Every access from outside (probe requests, host waits, truth queries).
    std::recursive_mutex mutex_;
    std::atomic<uint64_t> instructions_{0};
    uint32_t fcmdAddr_ = 0, fdata_ = 0, fstat_ = 0, busyLeft_ = 0;
    std::string fault_;

    friend struct UcHooks;
};

}  // namespace sim
