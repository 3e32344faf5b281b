// An MCS-51 instruction-set simulator: the CPU of the simulated 8051 targets.
//
// It executes the 255 defined opcodes with their flag effects and classic machine-cycle counts
// (12 clocks a cycle: 1, 2 or 4 cycles an instruction). The undefined opcode 0xA5 stops the core
// with an execution fault, before it executes, the pc left on it.
//
// What it does not have: interrupts, timers, the serial port, idle and power-down. RETI returns
// like RET. Nothing runs but instructions, and only when Run or Step is called.
//
// The core knows no chip. Code, XDATA, the 256 bytes of internal RAM and every SFR other than
// its own registers are reached through the Bus the target model supplies, so a model decides
// where flash sits, which XDATA exists, how SFRs are paged and what a write to one of them does.
// The core's own registers (ACC, B, PSW, SP, DPL, DPH) live in the core; R0-R7 are internal RAM
// of the bank PSW selects. The parity flag P is always the parity of ACC: a write to PSW cannot
// change it.
//
// Time: Run executes up to a given number of instructions and stops before an instruction at
// any address of a breakpoint set; RunSlice does the same with the number set per status poll.
// Counters of instructions and machine cycles only grow. The instruction counter may be read from
// another thread while the core runs; everything else belongs to the thread that runs the core.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::mcs51 {

// SFR addresses of the registers the core holds itself.
constexpr uint8_t kSfrSp = 0x81, kSfrDpl = 0x82, kSfrDph = 0x83, kSfrPsw = 0xD0, kSfrAcc = 0xE0, kSfrB = 0xF0;
// SFR whose value is the high address byte of MOVX @R0 and @R1 on the classic part (P2).
constexpr uint8_t kSfrP2 = 0xA0;
// PSW bits.
constexpr uint8_t kPswCy = 0x80, kPswAc = 0x40, kPswF0 = 0x20, kPswRs1 = 0x10, kPswRs0 = 0x08, kPswOv = 0x04,
                  kPswF1 = 0x02, kPswP = 0x01;
// The opcode the core refuses.
constexpr uint8_t kUndefinedOpcode = 0xA5;

// The memories and SFRs as the target model supplies them.
class Bus {
public:
    virtual ~Bus() = default;
    // Code memory: opcode and operand fetches, MOVC.
    virtual uint8_t ReadCode(uint16_t address) = 0;
    // XDATA: MOVX through DPTR, and through R0/R1 with the page byte in the high half.
    virtual uint8_t ReadXdata(uint16_t address) = 0;
    virtual void WriteXdata(uint16_t address, uint8_t value) = 0;
    // Internal RAM, 256 bytes: direct addresses below 0x80, indirect addresses, the stack, R0-R7
    // and the bit-addressable bytes 0x20-0x2F.
    virtual uint8_t ReadIram(uint8_t address) = 0;
    virtual void WriteIram(uint8_t address, uint8_t value) = 0;
    // SFRs 0x80-0xFF other than SP, DPL, DPH, PSW, ACC and B. A read-modify-write instruction
    // (INC, DJNZ, ANL direct, SETB bit, JBC, ...) reads and then writes through these.
    virtual uint8_t ReadSfr(uint8_t address) = 0;
    virtual void WriteSfr(uint8_t address, uint8_t value) = 0;
};

// A bus of plain arrays: 64 KB of code, 64 KB of XDATA, 256 bytes of internal RAM and the 128
// SFR bytes (index address - 0x80; the core's own registers' bytes are unused). A model may
// derive from it and override what its chip does otherwise.
class Memory : public Bus {
public:
    std::vector<uint8_t> code = std::vector<uint8_t>(0x10000, 0xFF);
    std::vector<uint8_t> xdata = std::vector<uint8_t>(0x10000, 0);
    std::array<uint8_t, 256> iram{};
    std::array<uint8_t, 128> sfr{};

    uint8_t ReadCode(uint16_t address) override { return code[address]; }
    uint8_t ReadXdata(uint16_t address) override { return xdata[address]; }
    void WriteXdata(uint16_t address, uint8_t value) override { xdata[address] = value; }
    uint8_t ReadIram(uint8_t address) override { return iram[address]; }
    void WriteIram(uint8_t address, uint8_t value) override { iram[address] = value; }
    uint8_t ReadSfr(uint8_t address) override { return sfr[address & 0x7F]; }
    void WriteSfr(uint8_t address, uint8_t value) override { sfr[address & 0x7F] = value; }
};

// The core's registers. R0-R7 are not here: they are internal RAM (see Core::R).
struct Registers {
    uint16_t pc = 0;
    uint8_t acc = 0;
    uint8_t b = 0;
    uint8_t psw = 0;  // read: P is ACC's parity; written: P is ignored
    uint8_t sp = 0x07;
    uint16_t dptr = 0;
    bool operator==(const Registers& o) const {
        return pc == o.pc && acc == o.acc && b == o.b && psw == o.psw && sp == o.sp && dptr == o.dptr;
    }
    bool operator!=(const Registers& o) const { return !(*this == o); }
};

// Code addresses a run stops before (the model fills it: hardware breakpoints, a breakpoint map).
class BreakpointSet {
public:
    void Add(uint16_t address) { bits_[address >> 6] |= uint64_t(1) << (address & 63); }
    void Remove(uint16_t address) { bits_[address >> 6] &= ~(uint64_t(1) << (address & 63)); }
    void Clear() { bits_.fill(0); }
    bool Contains(uint16_t address) const { return (bits_[address >> 6] >> (address & 63)) & 1; }

private:
    std::array<uint64_t, 0x10000 / 64> bits_{};
};

enum class StopReason {
    Count,       // the number of instructions asked for was executed
    Breakpoint,  // the pc reached an address of the set; that instruction has not executed
    Fault,       // the next instruction cannot execute (opcode 0xA5); the pc is on it
};

// Whether a breakpoint at the pc a run starts from stops the run before its first instruction.
enum class AtStart { Stop, Ignore };

struct RunResult {
    StopReason reason = StopReason::Count;
    uint32_t executed = 0;  // instructions this call executed
};

class Core {
public:
    explicit Core(Bus& bus);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The core's reset state: pc 0, SP 7, ACC, B, PSW and DPTR 0, no fault. The bus's memories and
    // SFRs are the model's to reset; the counters keep counting.
    void Reset();

    // --- architectural state, for the model's debug commands
    Registers GetRegisters() const;
    void SetRegisters(const Registers& registers);
    uint16_t Pc() const { return pc_; }
    void SetPc(uint16_t pc) { pc_ = pc; }
    // R0-R7 of the bank PSW selects (n is taken modulo 8).
    uint8_t R(unsigned n);
    void SetR(unsigned n, uint8_t value);
    // Direct addressing as instructions use it: internal RAM below 0x80, SFRs from 0x80 (the
    // core's registers or the bus). A model serves its debugger's SFR reads and writes with these.
    uint8_t ReadDirect(uint8_t address);
    void WriteDirect(uint8_t address, uint8_t value);
    // The high address byte of MOVX @R0/@R1 comes from this SFR (P2 unless the model says otherwise).
    void SetPdataPageSfr(uint8_t address) { pdataPageSfr_ = address; }

    // --- execution
    // Executes exactly one instruction, whatever breakpoints there are.
    RunResult Step();
    // Executes up to maxInstructions instructions, stopping before any instruction whose address
    // is in breakpoints (nullptr: none); with AtStart::Ignore a breakpoint at the pc the run starts
    // from does not stop it before its first instruction.
    RunResult Run(uint32_t maxInstructions, const BreakpointSet* breakpoints = nullptr,
                  AtStart atStart = AtStart::Stop);
    // Run with the number of instructions the core executes per status poll.
    RunResult RunSlice(const BreakpointSet* breakpoints = nullptr, AtStart atStart = AtStart::Stop) {
        return Run(perPoll_, breakpoints, atStart);
    }
    void SetInstructionsPerPoll(uint32_t n) { perPoll_ = n ? n : 1; }
    uint32_t InstructionsPerPoll() const { return perPoll_; }

    // Instructions and machine cycles executed since construction.
    uint64_t InstructionCount() const { return instructions_.load(std::memory_order_relaxed); }
    uint64_t CycleCount() const { return cycles_; }
    // Why the last Run or Step stopped with a fault ("undefined opcode 0xA5 at 0x1234"), else empty.
    const std::string& ExecutionFault() const { return fault_; }

private:
    // The instruction at pc_, whose (defined) opcode was read.
    void Execute(uint8_t opcode);
    uint8_t Fetch() { return bus_.ReadCode(pc_++); }
    uint8_t Psw() const;
    void SetPsw(uint8_t value) { psw_ = uint8_t(value & ~kPswP); }
    bool Carry() const { return (psw_ & kPswCy) != 0; }
    void SetCarry(bool on) { psw_ = uint8_t(on ? psw_ | kPswCy : psw_ & ~kPswCy); }
    uint8_t RegisterAddress(unsigned n) const { return uint8_t((psw_ & (kPswRs1 | kPswRs0)) | (n & 7)); }
    // The operand of opcode columns 5 to F: direct (its address byte is fetched), @R0, @R1, R0-R7.
    struct Operand {
        bool direct;
        uint8_t address;
    };
    Operand DecodeOperand(uint8_t opcode);
    uint8_t Read(Operand o);
    void Write(Operand o, uint8_t value);
    // The source of the accumulator columns 4 to F: an immediate byte for column 4.
    uint8_t AluSource(uint8_t opcode);
    bool ReadBit(uint8_t bit);
    void WriteBit(uint8_t bit, bool value);
    void Push(uint8_t value);
    uint8_t Pop();
    void RelativeJump(uint8_t offset) { pc_ = uint16_t(pc_ + int8_t(offset)); }
    void Add(uint8_t value, bool carryIn);
    void Subtract(uint8_t value);
    void DecimalAdjust();
    void Multiply();
    void Divide();
    void CompareAndJump(uint8_t left, uint8_t right, uint8_t offset);

    Bus& bus_;
    uint16_t pc_ = 0;
    uint8_t acc_ = 0, b_ = 0, psw_ = 0, sp_ = 0x07, dpl_ = 0, dph_ = 0;
    uint8_t pdataPageSfr_ = kSfrP2;
    uint32_t perPoll_ = 200;
    std::atomic<uint64_t> instructions_{0};
    uint64_t cycles_ = 0;
    std::string fault_;
};

}  // namespace sim::mcs51
