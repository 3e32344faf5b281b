// The MCS-51 core on its own: flag edge cases, register banks, how it reaches the bus, and run
// control (instruction budgets, breakpoints, the undefined opcode).
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "sim/mcs51/Mcs51Core.h"

namespace {

using namespace sim::mcs51;

struct Rig {
    Memory memory;
    Core core{memory};
    explicit Rig(std::initializer_list<uint8_t> code, uint16_t at = 0) {
        uint16_t a = at;
        for (uint8_t b : code) memory.code[a++] = b;
        core.SetPc(at);
    }
};

constexpr uint8_t CY = kPswCy, AC = kPswAc, OV = kPswOv, P = kPswP, F0 = kPswF0;

// One instruction from a given ACC, B and PSW; what ACC, B, PSW (P included) and the pc are after.
struct FlagCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t acc, b, psw;
    uint8_t accAfter, bAfter, pswAfter;
    uint16_t pcAfter;
};

const FlagCase kFlagCases[] = {
    // ADD: AC is the carry out of bit 3, OV the carry into bit 7 differing from the carry out of it.
    {"add signed overflow", {0x24, 0x01}, 0x7F, 0, 0, 0x80, 0, AC | OV | P, 2},
    {"add wraps to zero", {0x24, 0x01}, 0xFF, 0, 0, 0x00, 0, CY | AC, 2},
    {"add two negatives", {0x24, 0x80}, 0x80, 0, 0, 0x00, 0, CY | OV, 2},
    {"add clears old flags", {0x24, 0x01}, 0x01, 0, CY | AC | OV, 0x02, 0, P, 2},
    {"addc takes the carry", {0x34, 0x01}, 0x0E, 0, CY, 0x10, 0, AC | P, 2},
    {"addc ff+ff+1", {0x34, 0xFF}, 0xFF, 0, CY, 0xFF, 0, CY | AC, 2},
    {"addc carry into bit 7 only", {0x34, 0x3F}, 0x40, 0, CY, 0x80, 0, AC | OV | P, 2},
    // SUBB: CY and AC are borrows, OV the signed overflow.
    {"subb borrow", {0x94, 0x01}, 0x00, 0, 0, 0xFF, 0, CY | AC, 2},
    {"subb signed overflow", {0x94, 0x01}, 0x80, 0, 0, 0x7F, 0, AC | OV | P, 2},
    {"subb with borrow in", {0x94, 0xFF}, 0x7F, 0, CY, 0x7F, 0, CY | AC | P, 2},
    {"subb low nibble borrow", {0x94, 0x01}, 0x10, 0, 0, 0x0F, 0, AC, 2},
    {"subb equal with borrow in", {0x94, 0x00}, 0x00, 0, CY, 0xFF, 0, CY | AC, 2},
    {"subb negative minus positive", {0x94, 0x7F}, 0xFE, 0, 0, 0x7F, 0, AC | OV | P, 2},
    // DA A: adjusts each nibble; CY may be set, never cleared; AC and OV stay.
    {"da both nibbles", {0xD4}, 0x9A, 0, 0, 0x00, 0, CY, 1},
    {"da by AC", {0xD4}, 0x15, 0, AC, 0x1B, 0, AC, 1},
    {"da by CY", {0xD4}, 0x99, 0, CY, 0xF9, 0, CY, 1},
    {"da nothing to do", {0xD4}, 0x56, 0, OV, 0x56, 0, OV, 1},
    {"da high nibble only", {0xD4}, 0xA0, 0, 0, 0x00, 0, CY, 1},
    {"da keeps CY", {0xD4}, 0x11, 0, CY, 0x71, 0, CY, 1},
    {"da low carries into high", {0xD4}, 0x9F, 0, 0, 0x05, 0, CY, 1},
    // MUL and DIV clear CY; OV tells a product above 0xFF or a division by zero.
    {"mul high byte", {0xA4}, 0x80, 0x02, CY, 0x00, 0x01, OV, 1},
    {"mul fits", {0xA4}, 0x10, 0x0F, CY | OV, 0xF0, 0x00, 0, 1},
    {"div", {0x84}, 0xFB, 0x12, CY | OV, 0x0D, 0x11, P, 1},
    {"div by zero keeps A and B", {0x84}, 0x37, 0x00, CY, 0x37, 0x00, OV | P, 1},
    // CJNE: CY is unsigned less-than; the jump only when they differ.
    {"cjne less", {0xB4, 0x20, 0x10}, 0x10, 0, 0, 0x10, 0, CY | P, 0x13},
    {"cjne greater", {0xB4, 0x10, 0x10}, 0x20, 0, CY, 0x20, 0, P, 0x13},
    {"cjne equal", {0xB4, 0x10, 0x10}, 0x10, 0, CY, 0x10, 0, P, 3},
    {"cjne backwards", {0xB4, 0x00, 0xFD}, 0x01, 0, 0, 0x01, 0, P, 0},
    // Rotates through the carry.
    {"rlc out of bit 7", {0x33}, 0x80, 0, 0, 0x00, 0, CY, 1},
    {"rlc carry in", {0x33}, 0x01, 0, CY, 0x03, 0, 0, 1},
    {"rrc", {0x13}, 0x01, 0, CY, 0x80, 0, CY | P, 1},
    {"rl and rr leave CY", {0x23}, 0x81, 0, 0, 0x03, 0, 0, 1},
    // Bit operations on ACC and PSW; P follows every change of ACC.
    {"setb acc.0", {0xD2, 0xE0}, 0x00, 0, 0, 0x01, 0, P, 2},
    {"cpl c", {0xB3}, 0x00, 0, 0, 0x00, 0, CY, 1},
    {"anl c,/bit", {0xB0, 0xE7}, 0x80, 0, CY, 0x80, 0, P, 2},
    {"orl c,/bit", {0xA0, 0xE7}, 0x00, 0, 0, 0x00, 0, CY, 2},
    {"jbc psw.5 clears F0", {0x10, 0xD5, 0x05}, 0x00, 0, F0, 0x00, 0, 0, 8},
    {"jbc clear bit", {0x10, 0xD5, 0x05}, 0x00, 0, 0, 0x00, 0, 0, 3},
    {"mov psw cannot set P", {0x75, 0xD0, 0x01}, 0x03, 0, 0, 0x03, 0, 0, 3},
    {"mov acc through its address", {0x75, 0xE0, 0x07}, 0x00, 0, 0, 0x07, 0, P, 3},
    {"mov c,psw.0 reads P", {0xA2, 0xD0}, 0x01, 0, 0, 0x01, 0, CY | P, 2},
    {"swap", {0xC4}, 0x1E, 0, 0, 0xE1, 0, 0, 1},
    {"inc a wraps without flags", {0x04}, 0xFF, 0, 0, 0x00, 0, 0, 1},
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags, OneInstruction) {
    const FlagCase& c = GetParam();
    Rig rig({});
    for (size_t i = 0; i < c.code.size(); ++i) rig.memory.code[i] = c.code[i];
    Registers r;
    r.acc = c.acc;
    r.b = c.b;
    r.psw = c.psw;
    rig.core.SetRegisters(r);
    auto result = rig.core.Step();
    ASSERT_EQ(result.reason, StopReason::Count);
    Registers after = rig.core.GetRegisters();
    EXPECT_EQ(after.acc, c.accAfter);
    EXPECT_EQ(after.b, c.bAfter);
    EXPECT_EQ(after.psw, c.pswAfter);
    EXPECT_EQ(after.pc, c.pcAfter);
}

INSTANTIATE_TEST_SUITE_P(Core, Flags, ::testing::ValuesIn(kFlagCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(Core, RegistersComeFromTheBankPswSelects) {
    // MOV R3,#0x5A in each bank, then R3 of each bank through the accessors.
    Rig rig({0x7B, 0x5A});
    for (uint8_t bank = 0; bank < 4; ++bank) {
        Registers r;
        r.psw = uint8_t(bank << 3);
        rig.core.SetRegisters(r);
        rig.memory.iram.fill(0);
        rig.core.Step();
        EXPECT_EQ(rig.memory.iram[bank * 8 + 3], 0x5A) << "bank " << int(bank);
        EXPECT_EQ(rig.core.R(3), 0x5A);
        rig.core.SetR(7, 0x11);
        EXPECT_EQ(rig.memory.iram[bank * 8 + 7], 0x11);
    }
}

TEST(Core, BitOperationsOnRs0AndRs1SwitchTheBank) {
    // SETB RS0; MOV R0,#0x11; SETB RS1; MOV R0,#0x33; CLR RS0; MOV R0,#0x22; CPL RS1; MOV R0,#0x44
    Rig rig({0xD2, 0xD3, 0x78, 0x11, 0xD2, 0xD4, 0x78, 0x33, 0xC2, 0xD3, 0x78, 0x22, 0xB2, 0xD4, 0x78, 0x44});
    rig.core.Run(8);
    EXPECT_EQ(rig.memory.iram[0x00], 0x44);
    EXPECT_EQ(rig.memory.iram[0x08], 0x11);
    EXPECT_EQ(rig.memory.iram[0x10], 0x22);
    EXPECT_EQ(rig.memory.iram[0x18], 0x33);
}

TEST(Core, StackAndIndirectAccessReachTheUpperInternalRam) {
    // MOV SP,#0xF0; MOV R0,#0xC8; MOV @R0,#0x77; MOV A,#0x42; PUSH ACC; MOV A,@R0; POP B
    Rig rig({0x75, 0x81, 0xF0, 0x78, 0xC8, 0x76, 0x77, 0x74, 0x42, 0xC0, 0xE0, 0xE6, 0xD0, 0xF0});
    rig.core.Run(7);
    EXPECT_EQ(rig.memory.iram[0xC8], 0x77);
    EXPECT_EQ(rig.memory.iram[0xF1], 0x42);
    Registers r = rig.core.GetRegisters();
    EXPECT_EQ(r.acc, 0x77);
    EXPECT_EQ(r.b, 0x42);
    EXPECT_EQ(r.sp, 0xF0);
    // Direct addresses from 0x80 are SFRs, not the upper internal RAM.
    EXPECT_EQ(rig.memory.sfr[0xC8 - 0x80], 0);
}

// A bus that pages SFR 0xC0 by SFR 0xBF and records every SFR access.
struct PagedBus : Memory {
    std::array<uint8_t, 4> pages{};
    std::vector<std::string> log;
    uint8_t ReadSfr(uint8_t address) override {
        log.push_back("r" + std::to_string(address));
        if (address == 0xC0) return pages[sfr[0xBF - 0x80] & 3];
        return Memory::ReadSfr(address);
    }
    void WriteSfr(uint8_t address, uint8_t value) override {
        log.push_back("w" + std::to_string(address) + "=" + std::to_string(value));
        if (address == 0xC0)
            pages[sfr[0xBF - 0x80] & 3] = value;
        else
            Memory::WriteSfr(address, value);
    }
};

TEST(Core, SfrsOtherThanTheCoresGoThroughTheBus) {
    PagedBus bus;
    // MOV 0xBF,#2; MOV 0xC0,#0x33; SETB 0xC0.7 (bit 0xC7); MOV 0xBF,#1; MOV A,0xC0; MOV B,#9; INC 0xE0
    const uint8_t code[] = {0x75, 0xBF, 0x02, 0x75, 0xC0, 0x33, 0xD2, 0xC7, 0x75, 0xBF, 0x01,
                            0xE5, 0xC0, 0x75, 0xF0, 0x09, 0x05, 0xE0};
    for (size_t i = 0; i < sizeof code; ++i) bus.code[i] = code[i];
    Core core(bus);
    core.Run(7);
    EXPECT_EQ(bus.pages[2], 0xB3);
    EXPECT_EQ(bus.pages[1], 0x00);
    // The bit write is a read and a write of the whole SFR; B and ACC never reach the bus.
    const std::vector<std::string> expected = {"w191=2", "w192=51", "r192", "w192=179", "w191=1", "r192"};
    EXPECT_EQ(bus.log, expected);
    EXPECT_EQ(core.GetRegisters().acc, 0x01);
    EXPECT_EQ(core.GetRegisters().b, 0x09);
    EXPECT_EQ(core.ReadDirect(kSfrB), 0x09);
    core.WriteDirect(0xC0, 0x44);
    EXPECT_EQ(bus.pages[1], 0x44);
}

TEST(Core, MovxThroughR0TakesItsHighByteFromThePageSfr) {
    // MOV R0,#0x34; MOV A,#0x99; MOVX @R0,A
    const std::initializer_list<uint8_t> program = {0x78, 0x34, 0x74, 0x99, 0xF2};
    struct Case {
        uint8_t pageSfr;
        uint16_t address;
    } cases[] = {{kSfrP2, 0x1234}, {0xB3, 0x5634}};
    for (const Case& c : cases) {
        Rig rig(program);
        rig.memory.sfr[kSfrP2 - 0x80] = 0x12;
        rig.memory.sfr[0xB3 - 0x80] = 0x56;
        rig.core.SetPdataPageSfr(c.pageSfr);
        rig.core.Run(3);
        EXPECT_EQ(rig.memory.xdata[c.address], 0x99) << std::hex << int(c.pageSfr);
    }
}

TEST(Core, RunStopsAfterTheBudgetAndCountsInstructionsAndCycles) {
    // 0: NOP; 1: MUL AB; 2: SJMP 0 (1 + 4 + 2 cycles a pass)
    Rig rig({0x00, 0xA4, 0x80, 0xFC});
    auto r = rig.core.Run(7);
    EXPECT_EQ(r.reason, StopReason::Count);
    EXPECT_EQ(r.executed, 7u);
    EXPECT_EQ(rig.core.InstructionCount(), 7u);
    EXPECT_EQ(rig.core.CycleCount(), 2 * 7u + 1);
    EXPECT_EQ(rig.core.Pc(), 1);
    rig.core.SetInstructionsPerPoll(5);
    EXPECT_EQ(rig.core.RunSlice().executed, 5u);
    rig.core.SetInstructionsPerPoll(0);  // at least one
    EXPECT_EQ(rig.core.RunSlice().executed, 1u);
    EXPECT_EQ(rig.core.InstructionCount(), 13u);
}

TEST(Core, BreakpointsStopBeforeTheInstruction) {
    // 0: INC A; 1: INC A; 2: INC A; 3: SJMP 0
    Rig rig({0x04, 0x04, 0x04, 0x80, 0xFB});
    BreakpointSet set;
    set.Add(2);
    auto r = rig.core.Run(100, &set);
    EXPECT_EQ(r.reason, StopReason::Breakpoint);
    EXPECT_EQ(r.executed, 2u);
    EXPECT_EQ(rig.core.Pc(), 2);
    EXPECT_EQ(rig.core.GetRegisters().acc, 2);

    // Starting on the breakpoint: stopped at once, or past it when the start is ignored.
    r = rig.core.Run(100, &set, AtStart::Stop);
    EXPECT_EQ(r.reason, StopReason::Breakpoint);
    EXPECT_EQ(r.executed, 0u);
    r = rig.core.Run(100, &set, AtStart::Ignore);
    EXPECT_EQ(r.reason, StopReason::Breakpoint);
    EXPECT_EQ(r.executed, 4u);  // round the loop once more
    EXPECT_EQ(rig.core.GetRegisters().acc, 5);

    // A step executes one instruction whatever the breakpoints.
    EXPECT_EQ(rig.core.Step().executed, 1u);
    EXPECT_EQ(rig.core.Pc(), 3);

    set.Remove(2);
    set.Add(0xFFFF);
    EXPECT_TRUE(set.Contains(0xFFFF));
    EXPECT_FALSE(set.Contains(2));
    r = rig.core.Run(10, &set);
    EXPECT_EQ(r.reason, StopReason::Count);
    set.Clear();
    EXPECT_FALSE(set.Contains(0xFFFF));
}

TEST(Core, UndefinedOpcodeStopsWithAFaultAndChangesNothing) {
    // MOV A,#0x42; 0xA5
    Rig rig({0x74, 0x42, 0xA5}, 0x1230);
    auto r = rig.core.Run(10);
    EXPECT_EQ(r.reason, StopReason::Fault);
    EXPECT_EQ(r.executed, 1u);
    EXPECT_EQ(rig.core.Pc(), 0x1232);
    EXPECT_EQ(rig.core.ExecutionFault(), "undefined opcode 0xA5 at 0x1232");
    EXPECT_EQ(rig.core.InstructionCount(), 1u);
    EXPECT_EQ(rig.core.CycleCount(), 1u);
    // Again: it stays on the opcode.
    r = rig.core.Step();
    EXPECT_EQ(r.reason, StopReason::Fault);
    EXPECT_EQ(r.executed, 0u);
    EXPECT_EQ(rig.core.GetRegisters().acc, 0x42);
    // Moving the pc on clears the fault at the next run.
    rig.core.SetPc(0x1230);
    EXPECT_EQ(rig.core.Step().reason, StopReason::Count);
    EXPECT_EQ(rig.core.ExecutionFault(), "");
}

TEST(Core, ResetAndRegisterWrites) {
    Rig rig({});
    Registers r;
    r.pc = 0x1234;
    r.acc = 0x07;
    r.b = 0x22;
    r.psw = 0x18;  // P written as 0: it reads as ACC's parity
    r.sp = 0x60;
    r.dptr = 0xBEEF;
    rig.core.SetRegisters(r);
    Registers read = rig.core.GetRegisters();
    r.psw = 0x19;
    EXPECT_EQ(read, r);
    EXPECT_EQ(rig.core.ReadDirect(kSfrDpl), 0xEF);
    EXPECT_EQ(rig.core.ReadDirect(kSfrDph), 0xBE);
    EXPECT_EQ(rig.core.ReadDirect(kSfrSp), 0x60);
    rig.core.Reset();
    EXPECT_EQ(rig.core.GetRegisters(), Registers{});
}

}  // namespace
