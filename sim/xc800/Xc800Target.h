// The simulated XC800 behind the probe: an MCS-51 core with on-chip flash, an XRAM window, SFR
// pages and a second SFR bank, reached through the on-chip debug support (OCDS) and a debug
// monitor, as the probe's XC800 firmware carries out commands 32 to 37.
//
// Commands (multi-byte values little-endian):
//   32  (1 byte)          start: acknowledged with 0x81. Right after a write of 0xE0 (go) or 0xF0
//                         (step) to the OCDS mode register it starts the core; otherwise it opens a
//                         debug session, which halts a running core (halt-request stop).
//   33  (1)               a fixed OCDS word (2 bytes).
//   34  (1)               the IDCODE (4 bytes).
//   35  (3: a, b)         OCDS transfer; a = b = 0 reads the status word (bit 0x200: halted) and,
//                         while the core runs, lets it run one poll's worth of instructions; 2, 0xA5
//                         requests a halt. Answers the status word (2 bytes).
//   36  (6: address, n)   reads n bytes at a probe address: result (2 bytes, 0 = done) and n bytes.
//   37  (6 + n)           writes n bytes at a probe address: result (2 bytes).
// Probe addresses: code 0x00000-0x0FFFF (reads give the flash as the core sees it, 0xFF where
// there is none; a write is a flash program operation), XDATA 0x10000 + address (only the XRAM
// window), internal RAM 0x20000-0x200FF, the monitor's save area 0x2231A-0x22335 with the erase
// mailbox at 0x22321-0x22324, SFRs at 0x40000 + (SFR & 0x7F) (paged SFRs: the selected page),
// the second SFR bank at 0x40080-0x400FF, paged SFRs at 0x40000 + page * 0x8000 + group offset +
// (SFR & 0x7F), and the OCDS registers 0x780F1 (mode), 0x780F2 (stop reason), 0x780F3
// (breakpoint enable), 0x780F6 (index) and 0x780F7 (data; breakpoint k's address at index 0x18 +
// 2k low and 0x19 + 2k high). Anything else answers a non-zero result and changes nothing.
//
// The monitor: at every halt it saves SFR 0xBF, IE, DPL, DPH, B, ACC, 0x8F, paged SFR 0xBB
// (page 0), PSW, PC and SP into the save area, then fills those live SFRs and XRAM 0xF000-0xF00F
// with its own values (kMonitorSfrValue, kMonitorXram). Probe reads of XDATA 0xF000-0xF00F while
// halted give the bytes as the program left them; probe writes there reach the live XRAM. At the
// next go or step the monitor loads the core from the save area (a write there changes the core);
// XRAM 0xF000-0xF00F keeps the monitor's bytes unless the debugger wrote them back. The saved PC
// is the true PC + 2 after breakpoint k (stop reason bit k), + 1 after a step (mode 0xF0 reads
// back with bit 0x10), + 1 after a halt request (reason 0x20) and + 1 after an undefined opcode
// (reason 0x10), so that the debugger's corrections give the true PC.
//
// Breakpoints trigger before the instruction at their address executes; whether one at the address
// a go resumes from triggers before that first instruction is the chip's resume-match setting (on
// by default: it does, and the go stops at once). A step executes one instruction whatever
// breakpoints there are.
//
// Flash: erase through the mailbox (command 2 at 0x22324 erases the sectors that the group
// flags at 0x22321 and the sector bits at 0x22322/0x22323 select); programming is one whole
// chunk (64 bytes below 0xA000 on chip 5, else 32), aligned, inside the flash, and only clears
// bits. The monitor carries both out, so neither is done while the core runs. Everything else
// answers a non-zero result and changes nothing.
//
// Faults recorded (Faults()): a request of a wrong length or an unknown command (no reply is
// sent), an unknown OCDS transfer, and a memory request (36 or 37) while a run whose status has
// been polled is going on (a driver that lets another request onto the wire between a run's
// polls). The probe simulator itself records a request sent before the previous reply was read.
//
// Thread-safe: every member takes the model's lock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/TargetModel.h"
#include "sim/mcs51/Mcs51Core.h"
#include "sim/mcs51/PowerOnImage.h"
#include "sim/mcs51/TargetFaults.h"

namespace sim {

enum class Xc800Variant { Flash24k, Flash12k, Flash4k };

struct Xc800Region {
    uint16_t first, last;
};

struct Xc800VariantInfo {
    const char* name;                   // "xc800-24k", "xc800-12k", "xc800-4k"
    uint8_t chipId;                     // 5 for the larger part, else 4
    uint32_t idcode;
    std::vector<Xc800Region> flash;     // physical flash regions
    uint16_t codeAliasSize;             // code 0..size-1 executes the flash at aliasBase..
    uint16_t codeAliasBase;
    Xc800Region xram;                   // the on-chip XRAM window
};

// One erasable sector: its physical range and how the mailbox names it.
struct Xc800Sector {
    uint16_t first, last;
    uint8_t group;  // 0-6
    uint8_t bit;
};

class Xc800Target : public TargetModel, public mcs51::PowerOnFlash {
public:
    // Probe addresses.
    static constexpr uint32_t kXdataBase = 0x10000;
    static constexpr uint32_t kIramBase = 0x20000;
    static constexpr uint32_t kSaveSfrBF = 0x2231A, kSaveIe = 0x2231B, kSaveDpl = 0x2231C, kSaveDph = 0x2231D,
                              kSaveB = 0x2231E, kSaveAcc = 0x2231F, kMailboxGroups = 0x22321,
                              kMailboxBits = 0x22322, kMailboxBitsHigh = 0x22323, kMailboxCommand = 0x22324,
                              kSaveSfr8F = 0x22330, kSavePagedBB = 0x22331, kSavePsw = 0x22332,
                              kSavePcHigh = 0x22333, kSavePcLow = 0x22334, kSaveSp = 0x22335;
    static constexpr uint32_t kSaveAreaFirst = kSaveSfrBF, kSaveAreaLast = kSaveSp;
    static constexpr uint32_t kSfrBase = 0x40000, kSecondBankBase = 0x40080, kSfrPageStride = 0x8000;
    static constexpr uint32_t kOcdsMode = 0x780F1, kOcdsReason = 0x780F2, kOcdsBreakEnable = 0x780F3,
                              kOcdsIndex = 0x780F6, kOcdsData = 0x780F7;
    // OCDS mode values and what reads back after a step.
    static constexpr uint8_t kModePcWritten = 0xA0, kModeGo = 0xE0, kModeStep = 0xF0, kModeStepBit = 0x10;
    static constexpr uint8_t kEraseCommand = 2;
    // Stop reasons besides breakpoint k (bit k).
    static constexpr uint8_t kReasonUndefinedOpcode = 0x10, kReasonHaltRequest = 0x20;
    static constexpr uint16_t kStatusHalted = 0x200;
    static constexpr uint16_t kOcdsWord = 0x0C51;
    static constexpr uint8_t kAck = 0x81;
    // Results of commands 36 and 37.
    static constexpr uint16_t kResultUnmapped = 0x0001, kResultFlashRefused = 0x0002, kResultInjected = 0x0010;
    // The four SFR page groups: the probe address offset of each and its page register (low
    // three bits: the page the core sees).
    static constexpr uint32_t kPageGroupOffset[4] = {0x3200, 0x2300, 0x3F00, 0x5100};
    static constexpr uint8_t kPageRegister[4] = {0xB2, 0xA3, 0xB9, 0xD1};
    // Bit 0 of this SFR gives the core the second SFR bank (the core's own registers and this SFR
    // stay where they are).
    static constexpr uint8_t kBankSelectSfr = 0x8F;
    // The monitor's own values in the live registers while the core is halted.
    static constexpr uint8_t kMonitorXram0 = 0xC0;  // XRAM 0xF000 + i holds kMonitorXram0 + i
    static constexpr uint16_t kReservedXramFirst = 0xF000, kReservedXramLast = 0xF00F;

    // The variant named "xc800-24k", "xc800-12k" or "xc800-4k"; nullopt for any other name.
    static std::optional<Xc800Variant> FindVariant(std::string_view name);
    static const Xc800VariantInfo& Info(Xc800Variant variant);
    // The monitor's value in a saved SFR while the core is halted (address as in the save area:
    // 0xBF, 0xA8, 0x82, 0x83, 0xF0, 0xE0, 0x8F, 0xBB, 0xD0, 0x81).
    static uint8_t MonitorSfrValue(uint8_t sfr);

    explicit Xc800Target(Xc800Variant variant = Xc800Variant::Flash24k);
    ~Xc800Target() override;
    Xc800Target(const Xc800Target&) = delete;
    Xc800Target& operator=(const Xc800Target&) = delete;

    // --- TargetModel
    std::optional<uint32_t> Idcode() const override;
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override;

    // --- power-on image (flash, by code address as the core executes it)
    bool LoadImage(uint32_t address, const std::vector<uint8_t>& bytes) override;

    // --- set-up and faults
    void SetInstructionsPerPoll(uint32_t n);
    // The core ignores halt requests (a target that never halts on request).
    void SetIgnoreHaltRequests(bool on);
    // Whether a breakpoint at the address a go resumes from matches before that instruction
    // executes (on by default).
    void SetResumeMatch(bool on);
    // The nth command `code` (36 or 37) from now answers kResultInjected and does nothing.
    void FailCommandAt(uint8_t code, size_t nth);
    // The nth flash operation (a program write or an erase command) from now answers
    // kResultInjected and changes nothing.
    void FailFlashOperationAt(size_t nth);

    // --- inspection (no probe traffic, no side effects)
    Xc800Variant Variant() const { return variant_; }
    const std::vector<Xc800Sector>& Sectors() const { return sectors_; }
    bool Halted() const;
    // The program counter: while halted, where the program goes on: the save area's PC, less the
    // stop's offset until the debugger writes it.
    uint16_t Pc() const;
    // The core's registers as they are live (while halted: the monitor's values but the PC).
    mcs51::Registers LiveRegisters() const;
    uint8_t PeekCode(uint16_t address) const;    // as the core fetches it
    uint8_t PeekFlash(uint16_t physical) const;  // 0xFF where there is no flash
    uint8_t PeekXdata(uint16_t address) const;   // live, as the core reads it
    uint8_t PeekIram(uint8_t address) const;
    uint8_t PeekSfr(uint8_t address) const;      // as the core reads it now (bank and page)
    uint8_t PeekPagedSfr(uint8_t address, unsigned page) const;
    uint8_t PeekSecondBankSfr(uint8_t address) const;
    uint8_t PeekSaveArea(uint32_t probeAddress) const;
    // Breakpoint addresses the current or last go armed.
    std::vector<uint16_t> ArmedBreakpoints() const;
    uint64_t InstructionCount() const { return core_.InstructionCount(); }
    size_t FlashOperations() const;
    std::string ExecutionFault() const;
    std::vector<std::string> Faults() const;

private:
    class Chip;

    std::vector<uint8_t> StatusReply() const;
    std::vector<uint8_t> ReadBlock(uint32_t address, uint8_t count);
    std::vector<uint8_t> WriteBlock(uint32_t address, const uint8_t* data, uint8_t count);
    static bool IsCoreRegisterAddress(uint32_t address);
    // The byte a probe address other than code and the core's own registers names; nullptr when
    // nothing is there.
    uint8_t* Cell(uint32_t address);
    bool ProbeRead(uint32_t address, uint8_t& value);
    void ProbeWrite(uint32_t address, uint8_t value);
    uint16_t Program(uint16_t address, const uint8_t* data, uint8_t count);
    uint16_t Erase();
    bool TakeFlashFailure();
    void Start();
    void Poll();
    void EnterMonitor(uint8_t reason, uint16_t pcOffset);
    void LeaveMonitor();

    const Xc800Variant variant_;
    const Xc800VariantInfo& info_;
    std::vector<Xc800Sector> sectors_;
    mutable std::mutex mutex_;
    std::unique_ptr<Chip> chip_;
    mutable mcs51::Core core_;  // reading an SFR goes through the bus

    // the monitor and OCDS
    std::array<uint8_t, kSaveAreaLast - kSaveAreaFirst + 1> saveArea_{};
    std::array<uint8_t, 16> reservedXram_{};  // the program's bytes at 0xF000-0xF00F while halted
    uint8_t mode_ = 0, reason_ = 0, breakEnable_ = 0, index_ = 0;
    uint16_t stopOffset_ = 0;  // what the last stop added to the saved PC (0 once it is written)
    std::array<uint8_t, 256> indexed_{};
    mcs51::BreakpointSet breakpoints_;
    std::array<std::optional<uint16_t>, 4> armed_;  // breakpoint k's address while enabled
    bool running_ = false;
    bool polled_ = false;      // a status poll has seen this run
    bool startArmed_ = false;  // the last request wrote go or step into the mode register
    bool resumeMatch_ = true;
    bool resuming_ = false;  // the go has executed nothing yet

    // faults
    bool ignoreHalt_ = false;
    size_t flashOps_ = 0;
    size_t failFlashAt_ = 0;  // 0: none
    mcs51::TargetFaults faults_;
};

}  // namespace sim
