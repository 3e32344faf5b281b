// The core of the simulated XC166 board: the instruction subset of README.md and nothing else.
#include "sim/xc166/Xc166Board.h"

namespace sim {

namespace {

// Computed addresses are wrapped to 24 bits with this before they become the PC.
constexpr uint32_t kMask = Xc166Memory::kAddressMask;

// Flags of a 16-bit addition or subtraction (C the carry, or the borrow of a subtraction).
uint16_t ArithmeticFlags(uint16_t a, uint16_t b, bool subtract, uint16_t& result) {
    // The sum or difference is taken in 32 bits so that the carry out of bit 15 can be seen.
    // Example: 0xFFFF + 1 gives r = 0x10000, result 0, C and Z set; 0 - 1 gives 0xFFFF with C
    // (borrow) and N set.
    uint32_t r = subtract ? uint32_t(a) - uint32_t(b) : uint32_t(a) + uint32_t(b);
    result = uint16_t(r);
    bool carry = subtract ? a < b : r > 0xFFFF;
    // A subtraction overflows when the operands differ in sign and the result's sign differs from
    // a; an addition overflows when the result's sign differs from both. Example: 0x7FFF + 1 =
    // 0x8000 sets V and N.
    bool overflow = subtract ? ((a ^ b) & (a ^ result) & 0x8000) != 0 : ((a ^ result) & (b ^ result) & 0x8000) != 0;
    uint16_t flags = 0;
    if (result & 0x8000) flags |= Xc166Board::kFlagN;
    if (carry) flags |= Xc166Board::kFlagC;
    if (overflow) flags |= Xc166Board::kFlagV;
    if (result == 0) flags |= Xc166Board::kFlagZ;
    return flags;
}

}  // namespace

// GPR n is the word at CP + 2n, wrapped to 16 bits, so the register bank always lies in segment 0.
// Example: CP = 0xFC00 puts R3 at 0xFC06.
uint16_t Xc166Board::Gpr(unsigned n) const { return memory_.Word((memory_.Word(kCP) + 2 * n) & 0xFFFF); }

void Xc166Board::SetGpr(unsigned n, uint16_t value) { WriteWord((memory_.Word(kCP) + 2 * n) & 0xFFFF, value); }

// A reg field: 0xF0 to 0xFF are R0 to R15, other values the SFR word at 0xFE00 + 2 * RR.
uint32_t Xc166Board::RegAddress(uint8_t rr) const {
    // Example: rr = 0xF3 is R3 at CP + 6; rr = 0x08 is the word at 0xFE10.
    if (rr >= 0xF0) return (memory_.Word(kCP) + 2u * (rr & 15u)) & 0xFFFF;
    return 0xFE00 + 2u * rr;
}

// A 16-bit data address through the DPP its bits 14 and 15 select.
uint32_t Xc166Board::DataAddress(uint16_t mem) const {
    // Bits 15 and 14 pick DPP0 to DPP3. The DPP's low 10 bits become the page, above the 14-bit
    // offset. Example: mem = 0x4123 with DPP1 = 5 gives (5 << 14) | 0x0123 = 0x014123.
    uint16_t dpp = memory_.Word(kDPP0 + 2u * (mem >> 14));
    return (uint32_t(dpp & 0x3FF) << 14 | (mem & 0x3FFFu)) & kMask;
}

// Maps the 4-bit condition field onto the PSW flags. 0xA to 0xD compare signed through N == V, and
// 0xE and 0xF combine C and Z as unsigned higher and lower-or-same. 0x1 and anything above 0xF are
// never true.
bool Xc166Board::Condition(unsigned cc) const {
    uint16_t psw = memory_.Word(kPSW);
    bool n = psw & kFlagN, c = psw & kFlagC, v = psw & kFlagV, z = psw & kFlagZ;
    switch (cc) {
        case 0x0: return true;
        case 0x2: return z;
        case 0x3: return !z;
        case 0x4: return v;
        case 0x5: return !v;
        case 0x6: return n;
        case 0x7: return !n;
        case 0x8: return c;
        case 0x9: return !c;
        case 0xA: return !z && n == v;
        case 0xB: return z || n != v;
        case 0xC: return n != v;
        case 0xD: return n == v;
        case 0xE: return !c && !z;
        case 0xF: return c || z;
        default: return false;
    }
}

void Xc166Board::SetFlags(uint16_t flags) {
    // Only bits 0 to 3 of PSW are cleared before the new flags are ORed in, so the rest of PSW
    // keeps its value.
    memory_.SetWord(kPSW, uint16_t((memory_.Word(kPSW) & ~0xFu) | flags));
}

// pc_ is not advanced here, and Execute returns before it sets the next PC, so the board stays on
// the instruction that trapped.
void Xc166Board::Trap(const std::string& reason) {
    trapped_ = true;
    executionFaults_.push_back({pc_, reason});
}

// Executes the instruction at the PC, or traps there.
void Xc166Board::Execute() {
    const uint32_t pc = pc_;
    if (pc & 1) return Trap("fetch at an odd address");
    if (!Xc166Memory::Fetchable(pc)) return Trap("fetch outside flash and PSRAM");
    // The second byte splits into two nibbles. These are register numbers, a small immediate or a
    // condition code, depending on the opcode.
    const uint8_t op = memory_.Byte(pc), b1 = memory_.Byte(pc + 1);
    const unsigned hi = b1 >> 4, lo = b1 & 15u;

    // Instruction length by opcode; 0: not in the table.
    unsigned length = 0;
    switch (op) {
        case 0xE6: case 0xF2: case 0xF6: case 0x06: case 0x26: case 0x46:
        case 0xEA: case 0xFA: case 0xCA: case 0xDA:
            length = 4;
            break;
        case 0xCC: case 0xCB: case 0xDB:
            // These single-byte-operand forms are accepted only with a zero second byte.
            length = b1 == 0 ? 2 : 0;
            break;
        case 0xE0: case 0xF0: case 0xA8: case 0xB8: case 0x00: case 0x20: case 0x40:
            length = 2;
            break;
        case 0x08: case 0x28: case 0x48:
            // The short-immediate ADD, SUB and CMP accept only the values 0 to 7 in the low
            // nibble.
            length = lo <= 7 ? 2 : 0;
            break;
        default:
            // Every opcode of the form x D except 0x1D is a 2-byte JMPR; cc 1 is unused anyway,
            // since Condition never takes it.
            length = (op & 0x0F) == 0x0D && (op >> 4) != 1 ? 2 : 0;
    }
    // JMPA and CALLA need a zero low nibble and a condition other than 1.
    if ((op == 0xEA || op == 0xCA) && (lo != 0 || hi == 1)) length = 0;
    if (length == 0) return Trap("opcode outside the instruction table");
    // The second word of a 4-byte instruction must be fetchable too, so an instruction that ends
    // past the flash or PSRAM traps instead of reading 0.
    if (length == 4 && !Xc166Memory::Fetchable(pc + 2)) return Trap("fetch outside flash and PSRAM");

    const uint16_t data16 = length == 4 ? memory_.Word(pc + 2) : 0;
    // The IP wraps within the current segment. Example: pc = 0xC0FFFE with length 2 gives nextIp
    // 0x0000 and next 0xC00000, not 0xC10000.
    const uint32_t segment = pc & 0xFF0000;
    const uint16_t nextIp = uint16_t(pc + length);
    uint32_t next = segment | nextIp;

    // Alignment is checked before reading, so a caller that traps on false has changed nothing.
    auto readData = [&](uint32_t a, uint16_t& v) {
        if (a & 1) return false;
        v = ReadWord(a);
        return true;
    };
    // store is false for CMP. The flags still come from the subtraction, but the destination keeps
    // its value.
    auto arithmetic = [&](uint32_t dest, uint16_t b, bool subtract, bool store) {
        uint16_t result;
        uint16_t flags = ArithmeticFlags(ReadWord(dest), b, subtract, result);
        if (store) WriteWord(dest, result);
        SetFlags(flags);
    };

    switch (op) {
        case 0xCC:  // NOP
            break;
        case 0xE0:  // MOV Rn,#d
            // The high nibble is the immediate and the low nibble the register. Example: b1 = 0x53
            // sets R3 to 5.
            SetGpr(lo, uint16_t(hi));
            break;
        case 0xE6:  // MOV reg,#data16
            WriteWord(RegAddress(b1), data16);
            break;
        case 0xF0:  // MOV Rn,Rm
            SetGpr(hi, Gpr(lo));
            break;
        case 0xF2: {  // MOV reg,mem
            uint16_t v;
            if (!readData(DataAddress(data16), v)) return Trap("word access at an odd address");
            WriteWord(RegAddress(b1), v);
            break;
        }
        case 0xF6: {  // MOV mem,reg
            uint32_t a = DataAddress(data16);
            // The odd-address check comes before the write, so a trapped store changes no memory.
            if (a & 1) return Trap("word access at an odd address");
            WriteWord(a, ReadWord(RegAddress(b1)));
            break;
        }
        case 0xA8: {  // MOV Rn,[Rm]
            uint16_t v;
            if (!readData(DataAddress(Gpr(lo)), v)) return Trap("word access at an odd address");
            SetGpr(hi, v);
            break;
        }
        case 0xB8: {  // MOV [Rm],Rn
            uint32_t a = DataAddress(Gpr(lo));
            if (a & 1) return Trap("word access at an odd address");
            WriteWord(a, Gpr(hi));
            break;
        }
        case 0x00: case 0x20: case 0x40:  // ADD/SUB/CMP Rn,Rm
            // 0x00 is ADD, 0x20 SUB and 0x40 CMP. Subtraction is chosen for every op but 0x00, and
            // storing for every op but 0x40. The destination is the GPR in the high nibble,
            // reached through RegAddress as 0xF0 | hi.
            arithmetic(RegAddress(uint8_t(0xF0 | hi)), Gpr(lo), op != 0x00, op != 0x40);
            break;
        case 0x08: case 0x28: case 0x48:  // ADD/SUB/CMP Rn,#d
            // The immediate is the low nibble, already limited to 0 to 7 by the length table.
            arithmetic(RegAddress(uint8_t(0xF0 | hi)), uint16_t(lo), op != 0x08, op != 0x48);
            break;
        case 0x06: case 0x26: case 0x46:  // ADD/SUB/CMP reg,#data16
            arithmetic(RegAddress(b1), data16, op != 0x06, op != 0x46);
            break;
        case 0xEA:  // JMPA c,addr
            // JMPA keeps the current segment; only the IP changes.
            if (Condition(hi)) next = segment | data16;
            break;
        case 0xFA:  // JMPS seg,addr
            // b1 is the target segment.
            next = uint32_t(b1) << 16 | data16;
            break;
        case 0xCA:    // CALLA c,addr
        case 0xDA: {  // CALLS seg,addr
            // CALLS is unconditional; CALLA only calls when its condition holds, and otherwise
            // falls through to next.
            bool call = op == 0xDA || Condition(hi);
            if (!call) break;
            uint16_t sp = memory_.Word(kSP);
            // The stack segment comes from the low byte of SPSEG.
            uint32_t stack = uint32_t(memory_.Word(kSPSEG) & 0xFF) << 16;
            // An odd SP traps before anything is pushed.
            if (sp & 1) return Trap("word access at an odd address");
            if (op == 0xDA) {
                sp = uint16_t(sp - 2);
                // CALLS pushes the segment first and then the IP, so the IP sits on top. Example:
                // SP = 0xFC00 puts the segment at 0xFBFE, the IP at 0xFBFC, and leaves SP =
                // 0xFBFC.
                WriteWord(stack | sp, uint16_t(segment >> 16));
            }
            sp = uint16_t(sp - 2);
            WriteWord(stack | sp, nextIp);
            // SP is updated only after both pushes.
            memory_.SetWord(kSP, sp);
            next = (op == 0xDA ? uint32_t(b1) << 16 : segment) | data16;
            break;
        }
        case 0xCB:    // RET
        case 0xDB: {  // RETS
            uint16_t sp = memory_.Word(kSP);
            uint32_t stack = uint32_t(memory_.Word(kSPSEG) & 0xFF) << 16;
            if (sp & 1) return Trap("word access at an odd address");
            // The pops mirror the pushes of CALLS: the IP comes off the top, then RETS takes the
            // segment word above it.
            uint16_t ip = ReadWord(stack | sp);
            sp = uint16_t(sp + 2);
            uint32_t seg = segment;
            if (op == 0xDB) {
                // Only the low byte of the popped word becomes the segment.
                seg = uint32_t(ReadWord(stack | sp) & 0xFF) << 16;
                sp = uint16_t(sp + 2);
            }
            memory_.SetWord(kSP, sp);
            next = seg | ip;
            break;
        }
        default:  // JMPR c,rel
            // The displacement is a signed count of words, taken from the next instruction.
            // Example: b1 = 0xFF gives nextIp - 2, the JMPR itself, which loops in place; the
            // target wraps within the segment.
            if (Condition(op >> 4)) next = segment | uint16_t(nextIp + 2 * int8_t(b1));
            break;
    }
    // The new PC is masked to 24 bits, so a segment byte of 0xFF from JMPS or RETS still gives an
    // address in range.
    pc_ = next & kMask;
}

}  // namespace sim
