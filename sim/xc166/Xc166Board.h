// The simulated XC166 board behind the probe: the chip's memory map, a core that executes a
// fixed instruction subset, the on-chip debug support (OCDS) registers, the probe's XC166 target
// commands 32 to 45 as the XC166 probe firmware carries them out, and the flash loader model.
// README.md beside this file defines the board; keep the two in step.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/TargetModel.h"
#include "sim/xc166/FlashLoaderModel.h"
#include "sim/xc166/Xc166Memory.h"

namespace sim {

class Xc166Board : public TargetModel {
public:
    static constexpr uint32_t kIdcode = 0x2018B083;
    static constexpr uint32_t kResetVector = 0xC00000;
    static constexpr uint16_t kResetCp = 0xFC00, kResetSp = 0xFC00;

    // Special function registers (16-bit words in segment 0).
    static constexpr uint32_t kDPP0 = 0xFE00, kDPP1 = 0xFE02, kDPP2 = 0xFE04, kDPP3 = 0xFE06;
    static constexpr uint32_t kMDH = 0xFE0C, kMDL = 0xFE0E, kCP = 0xFE10, kSP = 0xFE12;
    static constexpr uint32_t kMAL = 0xFE5C, kMAH = 0xFE5E;
    static constexpr uint32_t kIDX0 = 0xFF08, kIDX1 = 0xFF0A, kSPSEG = 0xFF0C, kPSW = 0xFF10;
    static constexpr uint32_t kMRW = 0xFFDA, kMCW = 0xFFDC, kMSW = 0xFFDE;
    static constexpr uint32_t kQX0 = 0xF000, kQX1 = 0xF002, kQR0 = 0xF004, kQR1 = 0xF006;
    // GPT1 timer 3's interrupt control register: bits 8 to 15 are reserved and read 0.
    static constexpr uint32_t kT3IC = 0xFF62;
    // PSW flags.
    static constexpr uint16_t kFlagN = 0x1, kFlagC = 0x2, kFlagV = 0x4, kFlagZ = 0x8;

    // OCDS registers.
    static constexpr uint32_t kTriggerSelect = 0xF0EC, kTriggerOffset = 0xF0EE, kBreakControl = 0xF0F0;
    static constexpr uint32_t kOcdsF0F2 = 0xF0F2, kOcdsF0F4 = 0xF0F4, kDebugSetup = 0xF0FA, kDebugStatus = 0xF0FC;
    static constexpr uint16_t kDebugEnable = 0x8000;  // bit of 0xF0FA: breaks and steps act
    // Break control values.
    static constexpr uint16_t kNoBreak = 0x21, kBreakNext = 0xC21, kBreakComparators = 0x429;
    // What 0xF0FC reads.
    static constexpr uint16_t kStatusRunning = 0x0001, kHaltComparator = 0x0008, kHaltStep = 0x0010,
                              kHaltBreak = 0x0020, kHaltRequest = 0x0040;
    // Values written to 0xF0FC.
    static constexpr uint16_t kRun = 0, kStep = 10;

    static constexpr uint32_t kDefaultInstructionsPerExchange = 200;
    static constexpr uint16_t kOcdsVersion410 = 0x0410, kOcdsVersion420 = 0x0420;

    struct ExecutionFault {
        uint32_t pc;         // where the core spins
        std::string reason;  // "fetch outside flash and PSRAM", "fetch at an odd address",
                             // "opcode outside the instruction table", "word access at an odd address"
    };
    struct OcdsWrite {
        uint32_t address;
        uint16_t value;
    };

    Xc166Board();

    std::optional<uint32_t> Idcode() const override { return kIdcode; }
    // One target command (code 32 to 45). A request of another length than the command's, an
    // unknown code or an unknown register value is recorded in Faults(); a malformed request
    // gets no reply. After every command a running core executes its instructions, or the flash
    // loader model looks at its mailbox once.
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override;

    // --- test and host side: no probe traffic, no time passes
    // Places bytes into the flash (a power-on image), the RAMs or the (E)SFR words without any of
    // their side effects. False, and nothing placed, when a byte falls where nothing is.
    bool LoadImage(uint32_t address, const std::vector<uint8_t>& bytes);
    // Memory as the debugger reads it (0xF0FC gives the debug status).
    std::vector<uint8_t> Peek(uint32_t address, uint32_t length) const;
    // Every byte of the range is memory (flash, the RAMs, the (E)SFR words), not the space that
    // reads 0.
    bool Mapped(uint32_t address, uint32_t length) const;
    uint16_t PeekWord(uint32_t address) const;
    uint32_t Pc() const;
    void SetPc(uint32_t pc);
    // Rn: the word at CP + 2n.
    uint16_t R(int n) const;
    void SetR(int n, uint16_t value);
    // A chip reset held at the reset vector (as commands 37 and 38).
    void ResetCore();
    // Not halted: the core runs (or spins after an execution fault) or the flash loader runs.
    bool Running() const;
    bool LoaderRunning() const;
    uint16_t DebugStatus() const;
    uint64_t InstructionCount() const { return instructions_; }
    // Target commands received since construction or ClearRecord.
    size_t Exchanges() const;
    void SetInstructionsPerExchange(uint32_t n);
    // What command 43 answers: 0x0410 (the default) or 0x0420.
    void SetOcdsVersion(uint16_t version);
    // Whether the comparators match the instruction at which a run starts, before it executes
    // (on), or never (off, the default: a run from a breakpoint address leaves it).
    void SetResumeMatch(bool on);

    // --- faults
    // The core ignores break control 0xC21 and the debug request (command 44).
    void SetIgnoreHaltRequests(bool on);
    // Word accesses (commands 32 to 35) touching first..last answer this status and do nothing.
    // Several ranges may be set; ClearAccessStatus removes them all.
    void SetAccessStatus(uint32_t first, uint32_t last, uint8_t status);
    void ClearAccessStatus();
    // The flash loader model: the blocks it expects in PSRAM and its faults.
    void SetExpectedLoader(std::vector<uint8_t> loader, std::vector<uint8_t> block);
    void SetLoaderNeverReady(bool on);
    void SetLoaderNeverFinishes(size_t operation);
    void SetLoaderRefuses(size_t operation);

    // --- observation
    std::vector<std::string> Faults() const;
    std::vector<ExecutionFault> ExecutionFaults() const;
    // Commands 39 received.
    size_t PrepareCount() const;
    // Every write to an OCDS register (0xF0EC to 0xF0FC), in order.
    std::vector<OcdsWrite> OcdsWrites() const;
    std::vector<Xc166FlashLoader::Operation> LoaderOperations() const;
    size_t LoaderHandshakes() const;
    // Forgets faults, execution faults, OCDS writes, command 39 and exchange counts and the
    // loader's record (its operations count from 1 again).
    void ClearRecord();

private:
    enum class Mode { Halted, Running, Loader };
    struct StatusRange {
        uint32_t first, last;
        uint8_t status;
    };

    std::optional<std::vector<uint8_t>> Command(const uint8_t* request, size_t length);
    void Fault(const std::string& text);
    uint8_t AccessStatus(uint32_t address, uint32_t bytes);
    bool OddAccess(uint32_t address, const char* command);

    // Debug and core accesses to words (the OCDS registers act here, and the SFRs keep only the
    // bits the hardware holds).
    static uint16_t WritableBits(uint32_t address);
    uint16_t ReadWord(uint32_t address) const;
    void WriteWord(uint32_t address, uint16_t value);
    bool IsOcdsRegister(uint32_t address) const;
    void WriteOcds(uint32_t address, uint16_t value);
    bool DebugEnabled() const;
    bool ComparatorHit(uint32_t pc) const;

    // Run control.
    void ResetChip();
    void ResetDebugInterface();
    void Start();
    void Halt(uint16_t cause);
    void SingleStep();
    void AfterExchange();
    void RunSlice(uint32_t budget);

    // The core (Xc166Core.cpp).
    uint16_t Gpr(unsigned n) const;
    void SetGpr(unsigned n, uint16_t value);
    uint32_t RegAddress(uint8_t rr) const;
    uint32_t DataAddress(uint16_t mem) const;
    bool Condition(unsigned cc) const;
    void SetFlags(uint16_t flags);
    void Trap(const std::string& reason);
    void Execute();

    mutable std::mutex mutex_;
    Xc166Memory memory_;
    Xc166FlashLoader loader_{memory_};

    Mode mode_ = Mode::Halted;
    bool trapped_ = false;       // running, but spinning at pc_ after an execution fault
    bool resetPending_ = false;  // a chip reset waits for its hold
    bool skipFirst_ = false;     // the run's first instruction: 0xC21 never matches it
    bool resumeMatch_ = false;   // the comparators match the run's first instruction
    uint16_t haltCause_ = kHaltRequest;
    uint32_t pc_ = kResetVector;

    uint32_t comparators_[6] = {};
    uint8_t selected_ = 0;
    uint8_t selectedSegment_ = 0;
    uint16_t ocdsVersion_ = kOcdsVersion410;
    bool ignoreHalt_ = false;
    uint32_t perExchange_ = kDefaultInstructionsPerExchange;
    std::vector<StatusRange> statusRanges_;

    std::atomic<uint64_t> instructions_{0};
    size_t exchanges_ = 0;
    size_t prepares_ = 0;
    std::vector<std::string> faults_;
    std::vector<ExecutionFault> executionFaults_;
    std::vector<OcdsWrite> ocdsWrites_;
};

}  // namespace sim
