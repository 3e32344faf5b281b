// The simulated LPC950 behind the probe, whose firmware carries out the target's debug protocol:
// an MCS-51 core with 16 KB of flash at 0x0000 in 64-byte pages, 512 bytes of XDATA at
// 0x0000-0x01FF (other XDATA reads 0xFF and ignores writes), 256 bytes of internal RAM and the SFRs.
//
// Commands (16-bit addresses low byte first):
//   16  (1)                     the target id (4 bytes, low byte first)
//   32  (3: address, n)         direct data (RAM below 0x80, SFRs from 0x80; the address wraps
//                               at 8 bits): n bytes
//   34  (4: address, n)         XDATA: n bytes
//   35  (4: address, n)         code: n bytes
//   36  (3 + n)                 writes direct data: status byte
//   37  (3 + n)                 writes internal RAM (indirect): status byte
//   38  (4 + n)                 writes XDATA: status byte
//   39  (4 + n)                 programs flash: erases and rewrites the 64-byte page the piece lies
//                               in, keeping the page's other bytes; a piece outside the flash or
//                               across a page boundary is refused: status byte
//   40  (1)                     the context (19 bytes): status, 0, ACC, R0-R7, PC high, PC low,
//                               SP, PSW, B, SFR 0xA2, DPH, DPL
//   41  (38)                    writes the context (ACC, R0-R7 into the bank of the PSW written,
//                               PC high, PC low, SP, PSW, B, 0xA2, DPH, DPL) and four breakpoint
//                               records (address low, high, 0, 0x10, 0x80: armed; 0, 0, 0, 0, 1:
//                               unused): status byte
//   42  (1) halt, 43 (1) one instruction, 44 (1) go, 45 (1) status (while the core runs it runs
//   one poll's worth of instructions first), 46 (1) end of run, 47 (1) reset (PC 0, SP 7, the
//   reset values of the SFRs, no breakpoints): status byte
// Status byte: low two bits 1 = link good, 0x04 = halted. A refused write answers the status with
// low bits 2.
//
// A breakpoint triggers before its instruction executes; whether one at the address a go resumes
// from triggers before that first instruction is the chip's resume-match setting (on by default:
// it does, and the go stops at once). A step executes one instruction whatever breakpoints there
// are. After a go that stopped by
// itself (breakpoint, undefined opcode) the context reports the PC + 1; after a halt or a step,
// the PC itself.
//
// Faults recorded (Faults()): a request of a wrong length or an unknown command (no reply), a
// malformed breakpoint record (the context write is refused), a memory command while the core
// runs (reads are answered, writes refused), the context read after a stop before the end of the
// run (46), and an end of run while the core runs.
//
// Thread-safe: every member takes the model's lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/TargetModel.h"
#include "sim/mcs51/Mcs51Core.h"
#include "sim/mcs51/PowerOnImage.h"
#include "sim/mcs51/TargetFaults.h"

namespace sim {

class Lpc950Target : public TargetModel, public mcs51::PowerOnFlash {
public:
    static constexpr uint32_t kIdcode = 0x0015E083;
    static constexpr uint16_t kFlashSize = 0x4000, kPageSize = 64, kXdataSize = 0x200;
    static constexpr uint8_t kStatusLinkGood = 0x01, kStatusLinkMask = 0x03, kStatusHalted = 0x04,
                             kStatusRefused = 0x02;
    static constexpr size_t kContextLength = 19, kContextWriteLength = 38, kBreakpoints = 4;
    static constexpr uint8_t kSfrA2 = 0xA2;

    Lpc950Target();
    ~Lpc950Target() override;
    Lpc950Target(const Lpc950Target&) = delete;
    Lpc950Target& operator=(const Lpc950Target&) = delete;

    // --- TargetModel
    std::optional<uint32_t> Idcode() const override { return kIdcode; }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override;

    // --- power-on image (flash 0x0000-0x3FFF)
    bool LoadImage(uint32_t address, const std::vector<uint8_t>& bytes) override;

    // --- set-up and faults
    void SetInstructionsPerPoll(uint32_t n);
    // The core ignores halt requests (a target that never halts on request).
    void SetIgnoreHaltRequests(bool on);
    // Whether a breakpoint at the address a go resumes from matches before that instruction
    // executes (on by default).
    void SetResumeMatch(bool on);
    // The low two bits of every status byte from now (1: link good; anything else: a bad link).
    void SetLinkBits(uint8_t bits);
    // The nth write command `code` (36 to 39 or 41) from now is refused and changes nothing.
    void RefuseWriteAt(uint8_t code, size_t nth);

    // --- inspection (no probe traffic, no side effects)
    bool Halted() const;
    uint16_t Pc() const;  // where the program goes on
    mcs51::Registers Registers() const;
    uint8_t PeekR(unsigned n) const;  // R0-R7 of the bank PSW selects
    uint8_t PeekCode(uint16_t address) const;
    uint8_t PeekXdata(uint16_t address) const;
    uint8_t PeekIram(uint8_t address) const;
    uint8_t PeekDirect(uint8_t address) const;  // RAM below 0x80, SFRs (core registers included) above
    std::vector<uint16_t> ArmedBreakpoints() const;
    uint64_t InstructionCount() const { return core_.InstructionCount(); }
    std::string ExecutionFault() const;
    std::vector<std::string> Faults() const;

private:
    class Chip;

    uint8_t Status() const;
    uint8_t Refused() const { return uint8_t((Status() & ~kStatusLinkMask) | kStatusRefused); }
    std::optional<std::vector<uint8_t>> Read(uint8_t code, const uint8_t* request, size_t length);
    std::optional<std::vector<uint8_t>> Write(uint8_t code, const uint8_t* request, size_t length);
    bool Program(uint16_t address, const uint8_t* data, size_t count);
    std::vector<uint8_t> Context();
    bool WriteContext(const uint8_t* request);
    void Stop(uint16_t reportOffset);
    void Poll();
    void Reset();

    mutable std::mutex mutex_;
    std::unique_ptr<Chip> chip_;
    mutable mcs51::Core core_;  // reading an SFR goes through the bus
    mcs51::BreakpointSet breakpoints_;
    std::vector<uint16_t> armed_;
    bool running_ = false;
    bool endRunPending_ = false;
    bool resumeMatch_ = true;
    bool resuming_ = false;      // the go has executed nothing yet
    uint16_t reportOffset_ = 0;  // added to the PC in the context
    bool ignoreHalt_ = false;
    uint8_t linkBits_ = kStatusLinkGood;
    mcs51::TargetFaults faults_;
};

}  // namespace sim
