/*
 * Executes MCS-51 instructions over a Bus. Run checks breakpoints, reads the opcode at the pc,
 * stops on 0xA5, passes every other opcode to Execute and adds that opcode's machine cycles from a
 * table indexed by opcode. Execute splits the opcode into a column (low nibble) and a row (high
 * nibble). Column 1 is AJMP/ACALL, columns 4 to F go through a switch on the row with
 * DecodeOperand choosing direct, @Ri or Rn, and columns 0, 2 and 3 are handled opcode by opcode.
 * ACC, B, PSW, SP and DPTR are core fields that direct addresses reach through ReadDirect and
 * WriteDirect, while all other memory goes to the bus.
 */
#include "sim/mcs51/Mcs51Core.h"

#include <cstdio>

namespace sim::mcs51 {

namespace {

// Machine cycles per opcode, row by row (high nibble), column by column (low nibble).
constexpr uint8_t kCycles[256] = {
    // 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 1x
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 2x
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 3x
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 4x
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 5x
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 6x
    2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 7x
    2, 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 8x
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 9x
    2, 2, 1, 2, 4, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // Ax
    2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // Bx
    2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Cx
    2, 2, 1, 1, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,  // Dx
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Ex
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Fx
};

// Folds the byte onto itself until bit 0 is the XOR of all eight bits; for 0x03 the folds give
// 0x03, 0x03, 0x02, so two set bits answer false.
bool OddParity(uint8_t v) {
    v ^= uint8_t(v >> 4);
    v ^= uint8_t(v >> 2);
    v ^= uint8_t(v >> 1);
    return (v & 1) != 0;
}

}  // namespace

Core::Core(Bus& bus) : bus_(bus) {}

// Leaves pdataPageSfr_ and perPoll_ as they are.
void Core::Reset() {
    pc_ = 0;
    acc_ = b_ = psw_ = dpl_ = dph_ = 0;
    sp_ = 0x07;
    fault_.clear();
}

// The stored P bit is always clear (SetPsw strips it), so P here is ACC's parity at the moment of
// the read and follows every change to ACC.
uint8_t Core::Psw() const { return uint8_t(psw_ | (OddParity(acc_) ? kPswP : 0)); }

Registers Core::GetRegisters() const {
    Registers r;
    r.pc = pc_;
    r.acc = acc_;
    r.b = b_;
    r.psw = Psw();
    r.sp = sp_;
    r.dptr = uint16_t(dph_ << 8 | dpl_);
    return r;
}

void Core::SetRegisters(const Registers& r) {
    pc_ = r.pc;
    acc_ = r.acc;
    b_ = r.b;
    SetPsw(r.psw);
    sp_ = r.sp;
    dpl_ = uint8_t(r.dptr);
    dph_ = uint8_t(r.dptr >> 8);
}

// The bank base comes from RS1:RS0 in PSW; with RS1 set, R3 is internal RAM 0x13.
uint8_t Core::R(unsigned n) { return bus_.ReadIram(RegisterAddress(n)); }
void Core::SetR(unsigned n, uint8_t value) { bus_.WriteIram(RegisterAddress(n), value); }

// The six SFRs the core keeps are answered from its fields, so ReadDirect never passes their
// addresses to the bus.
uint8_t Core::ReadDirect(uint8_t address) {
    if (address < 0x80) return bus_.ReadIram(address);
    switch (address) {
    case kSfrSp: return sp_;
    case kSfrDpl: return dpl_;
    case kSfrDph: return dph_;
    case kSfrPsw: return Psw();
    case kSfrAcc: return acc_;
    case kSfrB: return b_;
    default: return bus_.ReadSfr(address);
    }
}

void Core::WriteDirect(uint8_t address, uint8_t value) {
    if (address < 0x80) return bus_.WriteIram(address, value);
    switch (address) {
    case kSfrSp: sp_ = value; break;
    case kSfrDpl: dpl_ = value; break;
    case kSfrDph: dph_ = value; break;
    case kSfrPsw: SetPsw(value); break;
    case kSfrAcc: acc_ = value; break;
    case kSfrB: b_ = value; break;
    default: bus_.WriteSfr(address, value); break;
    }
}

// Column 5 fetches the direct address byte here, so callers decode before fetching any later
// operand byte. Columns 6 and 7 use R0 or R1 as an internal-RAM address, and 8 to F give Rn's
// address. Only the direct form goes through ReadDirect, so @Ri at 0x80 or above reaches internal
// RAM, not an SFR.
Core::Operand Core::DecodeOperand(uint8_t opcode) {
    unsigned column = opcode & 0x0F;
    if (column == 5) return {true, Fetch()};
    if (column < 8) return {false, R(column & 1)};
    return {false, RegisterAddress(column & 7)};
}

uint8_t Core::Read(Operand o) { return o.direct ? ReadDirect(o.address) : bus_.ReadIram(o.address); }

void Core::Write(Operand o, uint8_t value) {
    if (o.direct)
        WriteDirect(o.address, value);
    else
        bus_.WriteIram(o.address, value);
}

uint8_t Core::AluSource(uint8_t opcode) { return (opcode & 0x0F) == 4 ? Fetch() : Read(DecodeOperand(opcode)); }

// Bits 0x00-0x7F are internal RAM 0x20-0x2F; bits 0x80-0xFF are bits of the SFRs whose address
// is a multiple of 8.
bool Core::ReadBit(uint8_t bit) {
    // Bit 0x0B is bit 3 of RAM byte 0x21; bit 0xE7 is bit 7 of SFR 0xE0, served from ACC.
    uint8_t byte = bit < 0x80 ? bus_.ReadIram(uint8_t(0x20 + (bit >> 3))) : ReadDirect(uint8_t(bit & 0xF8));
    return (byte >> (bit & 7)) & 1;
}

// A bit is written by reading the whole byte and writing it back, so an SFR bit reaches the bus as
// ReadSfr then WriteSfr.
void Core::WriteBit(uint8_t bit, bool value) {
    uint8_t mask = uint8_t(1u << (bit & 7));
    if (bit < 0x80) {
        uint8_t address = uint8_t(0x20 + (bit >> 3));
        uint8_t byte = bus_.ReadIram(address);
        bus_.WriteIram(address, uint8_t(value ? byte | mask : byte & ~mask));
    } else {
        uint8_t address = uint8_t(bit & 0xF8);
        uint8_t byte = ReadDirect(address);
        WriteDirect(address, uint8_t(value ? byte | mask : byte & ~mask));
    }
}

// SP is incremented before the write, so it points at the last byte pushed; from SP 0x07 the first
// push lands at 0x08.
void Core::Push(uint8_t value) {
    ++sp_;
    bus_.WriteIram(sp_, value);
}

uint8_t Core::Pop() { return bus_.ReadIram(sp_--); }

// Sums at full width to see each carry: CY is out of bit 7, AC out of bit 3, and OV is set when
// the carries out of bits 6 and 7 differ. Example: 0x7F + 0x01 gives 0x80 with AC and OV set, CY
// clear.
void Core::Add(uint8_t value, bool carryIn) {
    unsigned c = carryIn ? 1 : 0;
    unsigned sum = acc_ + value + c;
    unsigned low = (acc_ & 0x0F) + (value & 0x0F) + c;
    unsigned below7 = (acc_ & 0x7F) + (value & 0x7F) + c;
    bool carry7 = sum > 0xFF, carry6 = below7 > 0x7F;
    psw_ = uint8_t(psw_ & ~(kPswCy | kPswAc | kPswOv));
    if (carry7) psw_ |= kPswCy;
    if (low > 0x0F) psw_ |= kPswAc;
    if (carry7 != carry6) psw_ |= kPswOv;
    acc_ = uint8_t(sum);
}

// SUBB: A - value - CY. CY and AC are the borrows out of bits 7 and 3, OV the signed overflow.
void Core::Subtract(uint8_t value) {
    // Signed ints make a borrow a negative result. Example: 0x00 - 0x01 with CY clear gives 0xFF
    // with CY and AC set; both high borrows occur, so OV stays clear.
    int c = Carry() ? 1 : 0;
    int diff = acc_ - value - c;
    int low = (acc_ & 0x0F) - (value & 0x0F) - c;
    int below7 = (acc_ & 0x7F) - (value & 0x7F) - c;
    bool borrow7 = diff < 0, borrow6 = below7 < 0;
    psw_ = uint8_t(psw_ & ~(kPswCy | kPswAc | kPswOv));
    if (borrow7) psw_ |= kPswCy;
    if (low < 0) psw_ |= kPswAc;
    if (borrow7 != borrow6) psw_ |= kPswOv;
    acc_ = uint8_t(diff);
}

// DA A: each adjustment may set CY by its carry out of bit 7 but never clears it; AC and OV stay.
void Core::DecimalAdjust() {
    // A wider copy lets a carry past 0xFF show. Example: 0x45 + 0x57 leaves 0x9C with AC clear;
    // the low digit C exceeds 9, giving 0xA2, then the high digit A exceeds 9, giving 0x102, so A
    // is 0x02 with CY set.
    unsigned a = acc_;
    bool carry = Carry();
    if ((a & 0x0F) > 9 || (psw_ & kPswAc)) {
        a += 0x06;
        if (a > 0xFF) carry = true;
    }
    if (((a >> 4) & 0x0F) > 9 || carry) {
        a += 0x60;
        if (a > 0xFF) carry = true;
    }
    acc_ = uint8_t(a);
    SetCarry(carry);
}

// Example: 0x10 times 0x20 is 0x200, giving A 0x00, B 0x02, OV set; CY always ends clear.
void Core::Multiply() {
    unsigned product = unsigned(acc_) * b_;
    acc_ = uint8_t(product);
    b_ = uint8_t(product >> 8);
    psw_ = uint8_t(psw_ & ~(kPswCy | kPswOv));
    if (product > 0xFF) psw_ |= kPswOv;
}

// DIV AB: by zero sets OV and leaves A and B as they were.
void Core::Divide() {
    psw_ = uint8_t(psw_ & ~(kPswCy | kPswOv));
    if (b_ == 0) {
        psw_ |= kPswOv;
        return;
    }
    // Both results use the old A and B, so they are computed before either is written.
    uint8_t quotient = uint8_t(acc_ / b_), remainder = uint8_t(acc_ % b_);
    acc_ = quotient;
    b_ = remainder;
}

// CY is an unsigned less-than; the offset was fetched last, so the jump is relative to the next
// instruction.
void Core::CompareAndJump(uint8_t left, uint8_t right, uint8_t offset) {
    SetCarry(left < right);
    if (left != right) RelativeJump(offset);
}

void Core::Execute(uint8_t op) {
    // Advancing past the opcode first means each Fetch takes the next operand byte, and after
    // decoding pc_ is the next instruction's address: the base for relative jumps and the return
    // address of calls.
    ++pc_;
    const unsigned column = op & 0x0F;
    const unsigned row = op >> 4;

    if (column == 1) {  // AJMP (even rows) and ACALL (odd rows) within the 2 KB page of the next pc
        uint8_t low = Fetch();
        // Keeps the top five bits of the advanced pc, takes bits 8-10 from the row's upper three
        // bits and the low byte from the operand. Example: ACALL 0x71 with pc 0x1234 and operand
        // 0x56 gives 0x1000 | 0x300 | 0x56 = 0x1356.
        uint16_t target = uint16_t((pc_ & 0xF800) | (row >> 1) << 8 | low);
        if (row & 1) {
            // Low byte first, so RET pops the high byte first.
            Push(uint8_t(pc_));
            Push(uint8_t(pc_ >> 8));
        }
        pc_ = target;
        return;
    }

    // Column 4 is an accumulator, immediate or AB form; 5 is direct, 6 and 7 are @R0/@R1, and 8 to
    // F are R0-R7.
    if (column >= 4) {
        switch (row) {
        case 0x0:  // INC
            if (column == 4) {
                ++acc_;
            } else {
                Operand o = DecodeOperand(op);
                Write(o, uint8_t(Read(o) + 1));
            }
            return;
        case 0x1:  // DEC
            if (column == 4) {
                --acc_;
            } else {
                Operand o = DecodeOperand(op);
                Write(o, uint8_t(Read(o) - 1));
            }
            return;
        case 0x2: Add(AluSource(op), false); return;
        case 0x3: Add(AluSource(op), Carry()); return;
        case 0x4: acc_ |= AluSource(op); return;
        case 0x5: acc_ &= AluSource(op); return;
        case 0x6: acc_ ^= AluSource(op); return;
        case 0x7:  // MOV A,#data; MOV direct,#data; MOV @Ri,#data; MOV Rn,#data
            if (column == 4) {
                acc_ = Fetch();
            } else {
                Operand o = DecodeOperand(op);
                Write(o, Fetch());
            }
            return;
        case 0x8:
            if (column == 4) {
                Divide();
            } else if (column == 5) {  // MOV direct,direct: source first
                uint8_t value = ReadDirect(Fetch());
                WriteDirect(Fetch(), value);
            } else {  // MOV direct,@Ri / MOV direct,Rn
                uint8_t value = Read(DecodeOperand(op));
                // Decoding @Ri or Rn fetches nothing, so this Fetch takes the destination address.
                WriteDirect(Fetch(), value);
            }
            return;
        case 0x9: Subtract(AluSource(op)); return;
        case 0xA:  // MUL AB; MOV @Ri,direct / MOV Rn,direct
            if (column == 4) {
                Multiply();
            } else {
                // Column 5 of this row is 0xA5, which Run stops on before Execute, so this branch
                // sees columns 6 to F.
                Operand o = DecodeOperand(op);
                Write(o, ReadDirect(Fetch()));
            }
            return;
        case 0xB: {  // CJNE A,#data,rel; CJNE A,direct,rel; CJNE @Ri,#data,rel; CJNE Rn,#data,rel
            uint8_t left, right;
            if (column == 4) {
                left = acc_;
                right = Fetch();
            } else if (column == 5) {
                left = acc_;
                right = ReadDirect(Fetch());
            } else {
                left = Read(DecodeOperand(op));
                right = Fetch();
            }
            CompareAndJump(left, right, Fetch());
            return;
        }
        case 0xC:  // SWAP A; XCH A,operand
            if (column == 4) {
                acc_ = uint8_t(acc_ << 4 | acc_ >> 4);
            } else {
                Operand o = DecodeOperand(op);
                // The old value is read before the write, so XCH with direct 0xE0 leaves A
                // unchanged.
                uint8_t value = Read(o);
                Write(o, acc_);
                acc_ = value;
            }
            return;
        case 0xD:
            if (column == 4) {
                DecimalAdjust();
            } else if (column == 6 || column == 7) {  // XCHD A,@Ri
                // Only low nibbles swap: A 0x12 and RAM 0x34 become A 0x14 and RAM 0x32.
                uint8_t address = R(column & 1);
                uint8_t value = bus_.ReadIram(address);
                bus_.WriteIram(address, uint8_t((value & 0xF0) | (acc_ & 0x0F)));
                acc_ = uint8_t((acc_ & 0xF0) | (value & 0x0F));
            } else {  // DJNZ direct,rel; DJNZ Rn,rel
                Operand o = DecodeOperand(op);
                // The count is stored before the offset is fetched; 0x00 wraps to 0xFF and jumps,
                // so only reaching exactly zero falls through.
                uint8_t value = uint8_t(Read(o) - 1);
                Write(o, value);
                uint8_t offset = Fetch();
                if (value != 0) RelativeJump(offset);
            }
            return;
        case 0xE:  // CLR A; MOV A,operand
            acc_ = column == 4 ? 0 : Read(DecodeOperand(op));
            return;
        default:  // 0xF: CPL A; MOV operand,A
            if (column == 4)
                acc_ = uint8_t(~acc_);
            else
                Write(DecodeOperand(op), acc_);
            return;
        }
    }

    switch (op) {
    case 0x00: return;  // NOP
    case 0x10: {             // JBC bit,rel
        uint8_t bit = Fetch(), offset = Fetch();
        if (ReadBit(bit)) {
            WriteBit(bit, false);
            RelativeJump(offset);
        }
        return;
    }
    case 0x20:  // JB bit,rel
    case 0x30: {  // JNB bit,rel
        uint8_t bit = Fetch(), offset = Fetch();
        // JB (0x20) jumps on a set bit, JNB on a clear one; the same comparison picks JC/JNC and
        // JZ/JNZ below.
        if (ReadBit(bit) == (op == 0x20)) RelativeJump(offset);
        return;
    }
    case 0x40:  // JC
    case 0x50: {  // JNC
        uint8_t offset = Fetch();
        if (Carry() == (op == 0x40)) RelativeJump(offset);
        return;
    }
    case 0x60:  // JZ
    case 0x70: {  // JNZ
        uint8_t offset = Fetch();
        if ((acc_ == 0) == (op == 0x60)) RelativeJump(offset);
        return;
    }
    case 0x80: RelativeJump(Fetch()); return;  // SJMP
    case 0x90:                                      // MOV DPTR,#data16
        dph_ = Fetch();
        dpl_ = Fetch();
        return;
    case 0xA0: {  // ORL C,/bit
        bool bit = ReadBit(Fetch());
        SetCarry(Carry() || !bit);
        return;
    }
    case 0xB0: {  // ANL C,/bit
        bool bit = ReadBit(Fetch());
        SetCarry(Carry() && !bit);
        return;
    }
    case 0xC0: {  // PUSH direct
        // SP is read before Push increments it, so PUSH SP stores the old SP.
        uint8_t value = ReadDirect(Fetch());
        Push(value);
        return;
    }
    case 0xD0: {  // POP direct
        // POP SP overwrites the decremented SP with the popped byte.
        uint8_t address = Fetch();
        uint8_t value = Pop();
        WriteDirect(address, value);
        return;
    }
    case 0xE0: acc_ = bus_.ReadXdata(uint16_t(dph_ << 8 | dpl_)); return;  // MOVX A,@DPTR
    case 0xF0: bus_.WriteXdata(uint16_t(dph_ << 8 | dpl_), acc_); return;  // MOVX @DPTR,A

    case 0x02: {  // LJMP
        uint8_t high = Fetch(), low = Fetch();
        pc_ = uint16_t(high << 8 | low);
        return;
    }
    case 0x12: {  // LCALL
        uint8_t high = Fetch(), low = Fetch();
        Push(uint8_t(pc_));
        Push(uint8_t(pc_ >> 8));
        pc_ = uint16_t(high << 8 | low);
        return;
    }
    case 0x22:    // RET
    case 0x32: {  // RETI (no interrupt logic: as RET)
        uint8_t high = Pop(), low = Pop();
        pc_ = uint16_t(high << 8 | low);
        return;
    }
    case 0x42:  // ORL direct,A
    case 0x52:  // ANL direct,A
    case 0x62:  // XRL direct,A
    case 0x43:  // ORL direct,#data
    case 0x53:  // ANL direct,#data
    case 0x63: {  // XRL direct,#data
        uint8_t address = Fetch();
        // Column 3 fetches an immediate after the address; column 2 uses A. Row 4 is OR, 5 AND, 6
        // XOR.
        uint8_t value = column == 3 ? Fetch() : acc_;
        uint8_t old = ReadDirect(address);
        uint8_t result = row == 4 ? (old | value) : row == 5 ? (old & value) : (old ^ value);
        WriteDirect(address, result);
        return;
    }
    case 0x72: {  // ORL C,bit
        bool bit = ReadBit(Fetch());
        SetCarry(Carry() || bit);
        return;
    }
    case 0x82: {  // ANL C,bit
        bool bit = ReadBit(Fetch());
        SetCarry(Carry() && bit);
        return;
    }
    case 0x92: WriteBit(Fetch(), Carry()); return;       // MOV bit,C
    case 0xA2: SetCarry(ReadBit(Fetch())); return;       // MOV C,bit
    case 0xB2: {                                              // CPL bit
        uint8_t bit = Fetch();
        WriteBit(bit, !ReadBit(bit));
        return;
    }
    case 0xC2: WriteBit(Fetch(), false); return;  // CLR bit
    case 0xD2: WriteBit(Fetch(), true); return;   // SETB bit
    case 0xE2:                                         // MOVX A,@R0
    case 0xE3:                                         // MOVX A,@R1
        // The high byte is read through ReadDirect, so the page SFR may also be one of the core's
        // own registers.
        acc_ = bus_.ReadXdata(uint16_t(ReadDirect(pdataPageSfr_) << 8 | R(op & 1)));
        return;
    case 0xF2:  // MOVX @R0,A
    case 0xF3:  // MOVX @R1,A
        bus_.WriteXdata(uint16_t(ReadDirect(pdataPageSfr_) << 8 | R(op & 1)), acc_);
        return;

    case 0x03: acc_ = uint8_t(acc_ >> 1 | acc_ << 7); return;  // RR A
    case 0x13: {                                                   // RRC A
        bool out = acc_ & 1;
        acc_ = uint8_t(acc_ >> 1 | (Carry() ? 0x80 : 0));
        SetCarry(out);
        return;
    }
    case 0x23: acc_ = uint8_t(acc_ << 1 | acc_ >> 7); return;  // RL A
    case 0x33: {                                                   // RLC A
        bool out = acc_ & 0x80;
        acc_ = uint8_t(acc_ << 1 | (Carry() ? 1 : 0));
        SetCarry(out);
        return;
    }
    case 0x73: pc_ = uint16_t(acc_ + (dph_ << 8 | dpl_)); return;               // JMP @A+DPTR
    // pc_ is already past this one-byte opcode, so the base is the next instruction's address.
    case 0x83: acc_ = bus_.ReadCode(uint16_t(pc_ + acc_)); return;               // MOVC A,@A+PC
    case 0x93: acc_ = bus_.ReadCode(uint16_t(acc_ + (dph_ << 8 | dpl_))); return;  // MOVC A,@A+DPTR
    case 0xA3: {                                                                     // INC DPTR
        uint16_t dptr = uint16_t((dph_ << 8 | dpl_) + 1);
        dpl_ = uint8_t(dptr);
        dph_ = uint8_t(dptr >> 8);
        return;
    }
    case 0xB3: SetCarry(!Carry()); return;  // CPL C
    case 0xC3: SetCarry(false); return;     // CLR C
    case 0xD3: SetCarry(true); return;      // SETB C
    default: return;                             // not reached: every opcode of columns 0 to 3 is above
    }
}

// No breakpoint set is passed, so only opcode 0xA5 keeps this from executing one instruction.
RunResult Core::Step() { return Run(1); }

// The fault text is cleared at each call; maxInstructions 0 executes nothing and reports Count.
RunResult Core::Run(uint32_t maxInstructions, const BreakpointSet* breakpoints, AtStart atStart) {
    RunResult result;
    fault_.clear();
    while (result.executed < maxInstructions) {
        bool starting = result.executed == 0;
        // Testing before the fetch leaves the stopped instruction unexecuted; Ignore applies only
        // to this call's first instruction, so a resume can leave the breakpoint it stopped on.
        if (breakpoints && breakpoints->Contains(pc_) && !(starting && atStart == AtStart::Ignore)) {
            result.reason = StopReason::Breakpoint;
            return result;
        }
        uint8_t opcode = bus_.ReadCode(pc_);
        // The pc stays on the opcode, so a further Run faults again at the same address.
        if (opcode == kUndefinedOpcode) {
            char text[64];
            std::snprintf(text, sizeof text, "undefined opcode 0x%02X at 0x%04X", opcode, pc_);
            fault_ = text;
            result.reason = StopReason::Fault;
            return result;
        }
        Execute(opcode);
        cycles_ += kCycles[opcode];
        // The counter is written only here, so a relaxed load and store increment it;
        // InstructionCount reads it with a relaxed load.
        instructions_.store(instructions_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        ++result.executed;
    }
    result.reason = StopReason::Count;
    return result;
}

}  // namespace sim::mcs51
