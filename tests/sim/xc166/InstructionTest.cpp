// The board's core: every instruction of its table with its flags, the condition codes, the
// DPP translation of data addresses and the execution faults. Each case is placed in PSRAM and
// single-stepped through the probe's target commands.
#include <gtest/gtest.h>

#include "BoardRig.h"

namespace {

using xc166test::BoardRig;
using sim::Xc166Board;

// The address sits in PSRAM and is even, so fetches from it succeed. The relative cases count from
// it: for example, `jmpr $ + 10` ends at 0xE0010A.
constexpr uint32_t kAt = 0xE00100;  // where each case's instruction lies
// Each general register is read and written as a word at 0xFC00 + 2n, so R(3) is 0xFC06.
constexpr uint32_t R(unsigned n) { return 0xFC00 + 2 * n; }
constexpr uint32_t kPsw = Xc166Board::kPSW, kSp = Xc166Board::kSP, kSpseg = Xc166Board::kSPSEG;
// These single-bit PSW masks are ORed together to build the expected PSW of a case, as in `C | Z`.
constexpr uint16_t N = Xc166Board::kFlagN, C = Xc166Board::kFlagC, V = Xc166Board::kFlagV, Z = Xc166Board::kFlagZ;

using Words = std::vector<std::pair<uint32_t, uint16_t>>;

// The `before` words are written in order, so a later entry overrides an earlier one at the same
// address. The `after` list checks only the words it names, and everything else goes unchecked.
struct StepCase {
    const char* source;
    std::vector<uint8_t> bytes;  // what the assembler makes of it
    Words before;                // words written through the probe before the step
    Words after;                 // words expected afterwards
    uint32_t pc;                 // expected PC
};

// Places the instruction, writes the words, steps once.
void StepOne(BoardRig& rig, const StepCase& c) {
    // `std::to_string` writes the origin in decimal (14680320 for 0xE00100), so the assembler has
    // to accept a decimal origin.
    auto program = rig.Load("org " + std::to_string(kAt) + "\n" + c.source);
    // An EXPECT rather than an ASSERT lets the step still run, so a wrong encoding and a wrong
    // result are both reported.
    EXPECT_EQ(program.Bytes(), c.bytes);
    // These writes come after the load, so they can place data or overwrite loaded bytes before
    // the step.
    for (const auto& [address, value] : c.before) rig.Write(address, value);
    rig.WritePc(kAt);
    // Debug must be enabled before stepping, because a step with debug off leaves the core
    // untouched.
    rig.EnableDebug();
    // `kHaltStep` is the status a completed single step reports.
    EXPECT_EQ(rig.Step(), Xc166Board::kHaltStep);
}

TEST(Xc166Core, EachInstructionWithItsFlags) {
    // Every case runs on a fresh rig, so registers it does not write keep their reset values. With
    // SP at 0xFC00, `calla` pushes the low word of kAt + 4 (0x0104) at 0xFBFE. `calls` pushes
    // segment 0xE0 first, then the offset. The `jmpr` displacement counts words from the next
    // instruction, so 0xEF (-17) gives kAt + 2 - 34 = kAt - 0x20. `add r1, #7` with PSW 0x0F0F
    // gives 0x0F00, which clears the four flags and keeps the upper bits.
    const StepCase cases[] = {
        {"nop", {0xCC, 0x00}, {{kPsw, 0xF}}, {{kPsw, 0xF}}, kAt + 2},
        {"mov r3, #9", {0xE0, 0x93}, {{kPsw, 0x5}}, {{R(3), 9}, {kPsw, 0x5}}, kAt + 2},
        {"mov r3, #0x8000", {0xE6, 0xF3, 0x00, 0x80}, {}, {{R(3), 0x8000}, {kPsw, 0}}, kAt + 4},
        {"mov mdl, #0x1234", {0xE6, 0x07, 0x34, 0x12}, {}, {{Xc166Board::kMDL, 0x1234}}, kAt + 4},
        {"mov r1, r2", {0xF0, 0x12}, {{R(2), 0xBEEF}, {kPsw, 0xA}}, {{R(1), 0xBEEF}, {kPsw, 0xA}}, kAt + 2},
        {"mov r7, [r2]", {0xA8, 0x72}, {{R(2), 0xC010}, {0xC010, 0x5A5A}}, {{R(7), 0x5A5A}}, kAt + 2},
        {"mov [r2], r7", {0xB8, 0x72}, {{R(2), 0xC012}, {R(7), 0x1111}}, {{0xC012, 0x1111}}, kAt + 2},
        {"mov r4, 0xC020", {0xF2, 0xF4, 0x20, 0xC0}, {{0xC020, 0x7777}}, {{R(4), 0x7777}}, kAt + 4},
        {"mov 0xC022, r4", {0xF6, 0xF4, 0x22, 0xC0}, {{R(4), 0x4242}}, {{0xC022, 0x4242}}, kAt + 4},
        // ADD: N, C (carry), V, Z; the other PSW bits stay.
        {"add r1, r2", {0x00, 0x12}, {{R(1), 0x7FFF}, {R(2), 1}}, {{R(1), 0x8000}, {kPsw, N | V}}, kAt + 2},
        {"add r1, r2", {0x00, 0x12}, {{R(1), 0xFFFF}, {R(2), 1}}, {{R(1), 0}, {kPsw, C | Z}}, kAt + 2},
        {"add r1, r2", {0x00, 0x12}, {{R(1), 0x8000}, {R(2), 0x8000}}, {{R(1), 0}, {kPsw, C | V | Z}}, kAt + 2},
        {"add r1, #7", {0x08, 0x17}, {{R(1), 5}, {kPsw, 0x0F0F}}, {{R(1), 12}, {kPsw, 0x0F00}}, kAt + 2},
        {"add r1, #0x1234", {0x06, 0xF1, 0x34, 0x12}, {{R(1), 0xF000}}, {{R(1), 0x0234}, {kPsw, C}}, kAt + 4},
        {"add mdh, #2", {0x06, 0x06, 0x02, 0x00}, {{Xc166Board::kMDH, 0xFFFE}}, {{Xc166Board::kMDH, 0}, {kPsw, C | Z}}, kAt + 4},
        // SUB: C is the borrow.
        {"sub r1, r2", {0x20, 0x12}, {{R(1), 5}, {R(2), 3}, {kPsw, 0xF}}, {{R(1), 2}, {kPsw, 0}}, kAt + 2},
        {"sub r1, r2", {0x20, 0x12}, {{R(1), 3}, {R(2), 5}}, {{R(1), 0xFFFE}, {kPsw, N | C}}, kAt + 2},
        {"sub r1, r2", {0x20, 0x12}, {{R(1), 0x8000}, {R(2), 1}}, {{R(1), 0x7FFF}, {kPsw, V}}, kAt + 2},
        {"sub r1, #3", {0x28, 0x13}, {{R(1), 3}}, {{R(1), 0}, {kPsw, Z}}, kAt + 2},
        {"sub r1, #0x100", {0x26, 0xF1, 0x00, 0x01}, {{R(1), 0x7F00}}, {{R(1), 0x7E00}, {kPsw, 0}}, kAt + 4},
        // CMP: the flags of the subtraction, no result.
        {"cmp r1, r2", {0x40, 0x12}, {{R(1), 1}, {R(2), 2}}, {{R(1), 1}, {kPsw, N | C}}, kAt + 2},
        {"cmp r1, #1", {0x48, 0x11}, {{R(1), 1}}, {{R(1), 1}, {kPsw, Z}}, kAt + 2},
        {"cmp r1, #0x8000", {0x46, 0xF1, 0x00, 0x80}, {{R(1), 0x7FFF}}, {{R(1), 0x7FFF}, {kPsw, N | C | V}}, kAt + 4},
        // Jumps.
        {"jmpr $ + 10", {0x0D, 0x04}, {}, {}, kAt + 10},
        {"jmpr $ - 0x20", {0x0D, 0xEF}, {}, {}, kAt - 0x20},
        {"jmpr cc_z, $ + 10", {0x2D, 0x04}, {{kPsw, 0}}, {}, kAt + 2},
        {"jmpr $", {0x0D, 0xFF}, {}, {}, kAt},
        {"jmpa cc_uc, 0x1234", {0xEA, 0x00, 0x34, 0x12}, {}, {}, 0xE01234},
        {"jmpa cc_nz, 0x1234", {0xEA, 0x30, 0x34, 0x12}, {{kPsw, Z}}, {}, kAt + 4},
        {"jmps 0xC0, 0x0010", {0xFA, 0xC0, 0x10, 0x00}, {}, {}, 0xC00010},
        // Calls and returns: push SP -= 2 then the word at SPSEG << 16 | SP.
        {"calla cc_uc, 0x2000", {0xCA, 0x00, 0x00, 0x20}, {}, {{kSp, 0xFBFE}, {0xFBFE, 0x0104}}, 0xE02000},
        {"calla cc_c, 0x2000", {0xCA, 0x80, 0x00, 0x20}, {{kPsw, 0}}, {{kSp, 0xFC00}}, kAt + 4},
        {"calla 0x2000", {0xCA, 0x00, 0x00, 0x20}, {{kSpseg, 0xE0}, {kSp, 0x1000}}, {{kSp, 0x0FFE}, {0xE00FFE, 0x0104}}, 0xE02000},
        {"calls 0xC1, 0x0020", {0xDA, 0xC1, 0x20, 0x00}, {}, {{kSp, 0xFBFC}, {0xFBFE, 0x00E0}, {0xFBFC, 0x0104}}, 0xC10020},
        {"ret", {0xCB, 0x00}, {{kSp, 0xFBFC}, {0xFBFC, 0x0200}}, {{kSp, 0xFBFE}}, 0xE00200},
        {"rets", {0xDB, 0x00}, {{kSp, 0xFBFC}, {0xFBFC, 0x0300}, {0xFBFE, 0x00C0}}, {{kSp, 0xFC00}}, 0xC00300},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.source);
        // A new rig per case stops memory, SP or PSW from one case leaking into the next.
        BoardRig rig;
        StepOne(rig, c);
        EXPECT_EQ(rig.ReadPc(), c.pc);
        // The address is printed in hex so that a failing word can be identified.
        for (const auto& [address, value] : c.after) EXPECT_EQ(rig.Read(address), value) << std::hex << address;
        // A count of exactly 1 shows that the step neither skipped nor repeated the instruction.
        EXPECT_EQ(rig.board.InstructionCount(), 1u);
        EXPECT_TRUE(rig.board.ExecutionFaults().empty());
        // Both the execution-fault list and the register-value fault list must stay empty for a
        // well-formed instruction.
        EXPECT_TRUE(rig.board.Faults().empty());
    }
}

// Each case is a conditional `jmpr` with its condition in the high nibble of the first byte.
// Condition 0x1 does not appear because that encoding faults.
TEST(Xc166Core, ConditionCodes) {
    struct Case {
        unsigned cc;
        uint16_t psw;
        bool taken;
    } cases[] = {
        {0x0, 0, true},      {0x2, Z, true},      {0x2, 0, false},     {0x3, 0, true},      {0x3, Z, false},
        {0x4, V, true},      {0x4, 0, false},     {0x5, 0, true},      {0x5, V, false},     {0x6, N, true},
        {0x6, 0, false},     {0x7, 0, true},      {0x7, N, false},     {0x8, C, true},      {0x8, 0, false},
        {0x9, 0, true},      {0x9, C, false},
        // signed greater: Z clear and N = V
        {0xA, 0, true},      {0xA, N | V, true},  {0xA, Z, false},     {0xA, N, false},
        // signed less or equal: Z set or N != V
        {0xB, Z, true},      {0xB, V, true},      {0xB, 0, false},     {0xB, N | V, false},
        // signed less: N != V
        {0xC, N, true},      {0xC, V, true},      {0xC, N | V, false}, {0xC, Z, false},
        // signed greater or equal: N = V
        {0xD, 0, true},      {0xD, N | V | Z, true}, {0xD, N, false},
        // unsigned greater: C and Z clear; unsigned less or equal: C or Z
        {0xE, 0, true},      {0xE, C, false},     {0xE, Z, false},     {0xF, C, true},      {0xF, Z, true},
        {0xF, N | V, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cc " << c.cc << " psw " << c.psw);
        BoardRig rig;
        // The bytes are loaded directly rather than assembled. Displacement 0x10 is 16 words, so a
        // taken jump lands at kAt + 2 + 0x20.
        rig.board.LoadImage(kAt, {uint8_t(c.cc << 4 | 0x0D), 0x10});
        rig.Write(kPsw, c.psw);
        rig.WritePc(kAt);
        rig.EnableDebug();
        EXPECT_EQ(rig.Step(), Xc166Board::kHaltStep);
        EXPECT_EQ(rig.ReadPc(), c.taken ? kAt + 2 + 0x20 : kAt + 2);
        // A jump only reads the flags, so the PSW written before the step must come back
        // unchanged.
        EXPECT_EQ(rig.Read(kPsw), c.psw);
    }
}

// The top two bits of a 16-bit data address pick one of four DPPs. The physical address is then
// the low 10 DPP bits shifted left by 14, ORed with the low 14 address bits. For example, DPP1 =
// 0x380 and 0x4010 give 0xE00000 | 0x0010 = 0xE00010. In the last case, 0xFF80 masked to 10 bits
// leaves 0x380.
TEST(Xc166Core, DataAddressesGoThroughTheDppTheirTopBitsSelect) {
    struct Case {
        const char* name;
        unsigned dpp;
        uint16_t dppValue;
        uint16_t mem;
        uint32_t physical;
    } cases[] = {
        {"DPP0 reset value: page 0, nothing there", 0, 0, 0x0C40, 0x000C40},
        {"DPP3 reset value (page 3), DPRAM", 3, 3, 0xFA00, 0x00FA00},
        {"DPP1 at PSRAM page 0x380", 1, 0x380, 0x4010, 0xE00010},
        {"DPP2 at PSRAM page 0x381", 2, 0x381, 0x8FFE, 0xE04FFE},
        {"DPP2 at DSRAM page 3", 2, 3, 0x8C40, 0x00CC40},
        {"only 10 DPP bits count", 1, 0xFF80 | 0x380, 0x4100, 0xE00100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the absolute `mem` form and the register-indirect form must translate the same way.
        for (const char* form : {"mem", "indirect"}) {
            SCOPED_TRACE(form);
            BoardRig rig;
            // The direct form places both addresses in decimal text. The indirect form takes them
            // from R1 and R2, which are written below.
            bool direct = std::string(form) == "mem";
            rig.Load(std::string("org 0xE07000\n") +
                     (direct ? "mov r5, " + std::to_string(c.mem) + "\nmov " + std::to_string(c.mem + 2) + ", r6\n"
                             : "mov r5, [r1]\nmov [r2], r6\n"));
            // DPP0 to DPP3 are consecutive words, so `2 * dpp` selects the register the case uses.
            rig.Write(Xc166Board::kDPP0 + 2 * c.dpp, c.dppValue);
            rig.Write(R(1), c.mem);
            rig.Write(R(2), uint16_t(c.mem + 2));
            rig.Write(R(6), 0x6666);
            // Only the page-0 case is treated as unmapped. There, the read must give 0 and the
            // write must leave nothing, yet no execution fault may result.
            bool mapped = c.physical != 0x000C40;
            // Bytes 0x34 0x12 form the word 0x1234 that the load is expected to find.
            if (mapped) rig.board.LoadImage(c.physical, {0x34, 0x12});
            rig.WritePc(0xE07000);
            rig.EnableDebug();
            rig.Step();
            // The two steps execute the load and then the store. Their statuses are not checked
            // here.
            rig.Step();
            EXPECT_EQ(rig.Read(R(5)), mapped ? 0x1234 : 0);
            // `PeekWord` reads board memory directly, so this checks where the store landed
            // without going through the DPPs.
            EXPECT_EQ(rig.board.PeekWord(c.physical + 2), mapped ? 0x6666 : 0);
            EXPECT_TRUE(rig.board.ExecutionFaults().empty());
        }
    }
}

// Each faulting case must leave the core running and spinning at the faulting PC. The fault is
// recorded once with its reason, and the machine state is untouched until command 44 halts the
// core. The second-word case needs a 4-byte instruction whose second word falls just past
// 0xE07FFF.
TEST(Xc166Core, ExecutionFaultsSpinAtTheirAddressUntilHalted) {
    struct Case {
        const char* name;
        uint32_t pc;
        std::vector<uint8_t> bytes;  // placed at pc when it is in PSRAM or flash
        const char* reason;
    } cases[] = {
        {"fetch from DSRAM", 0x00C000, {0xCC, 0x00}, "fetch outside flash and PSRAM"},
        {"fetch where nothing is", 0x100000, {}, "fetch outside flash and PSRAM"},
        {"second word past PSRAM", 0xE07FFE, {0xE6, 0xF0}, "fetch outside flash and PSRAM"},
        {"odd PC", 0xE00101, {}, "fetch at an odd address"},
        {"opcode outside the table", 0xE00100, {0x12, 0x34}, "opcode outside the instruction table"},
        {"erased flash", 0xC00000, {}, "opcode outside the instruction table"},
        {"add with a nibble above 7", 0xE00100, {0x08, 0x18}, "opcode outside the instruction table"},
        {"jmpr with condition 1", 0xE00100, {0x1D, 0x00}, "opcode outside the instruction table"},
        {"jmpa with a low nibble", 0xE00100, {0xEA, 0x01, 0, 0}, "opcode outside the instruction table"},
        {"nop with a second byte", 0xE00100, {0xCC, 0x01}, "opcode outside the instruction table"},
        {"word access at an odd data address", 0xE00100, {0xF2, 0xF0, 0x01, 0xC0}, "word access at an odd address"},
        {"odd stack pointer", 0xE00100, {0xCB, 0x00}, "word access at an odd address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        // An empty byte list means nothing is loaded, as in the unmapped, odd-PC and erased-flash
        // cases.
        if (!c.bytes.empty()) {
            ASSERT_TRUE(rig.board.LoadImage(c.pc, c.bytes));
        }
        // Only the `ret` case needs an odd SP, because its pop then reads a word at 0xFBFF.
        if (std::string(c.name) == "odd stack pointer") rig.Write(kSp, 0xFBFF);
        // 0xAAAA is a sentinel. Several faulting encodings name R0 as a destination, so an
        // unchanged R0 shows the instruction had no effect.
        rig.Write(R(0), 0xAAAA);
        rig.WritePc(c.pc);
        rig.EnableDebug();
        EXPECT_EQ(rig.Run(5), Xc166Board::kStatusRunning);  // it keeps running, as a trapped chip does
        EXPECT_EQ(rig.Read(R(0)), 0xAAAA);                   // nothing of the instruction happened
        // Spinning still advances the instruction count, so a short run pushes it past 1000.
        EXPECT_GT(rig.board.InstructionCount(), 1000u);     // spinning takes time
        ASSERT_FALSE(rig.board.ExecutionFaults().empty());
        EXPECT_EQ(rig.board.ExecutionFaults()[0].pc, c.pc);
        EXPECT_EQ(rig.board.ExecutionFaults()[0].reason, c.reason);
        EXPECT_EQ(rig.board.ExecutionFaults().size(), 1u);  // recorded once, not per spin
        // Command 44 is the debug halt request. It returns 0, and the status then reads
        // `kHaltRequest`.
        EXPECT_EQ(rig.Code(44), 0);
        EXPECT_EQ(rig.Status(), Xc166Board::kHaltRequest);
        EXPECT_EQ(rig.ReadPc(), c.pc);
    }
}

// A step onto an unfetchable address does not report `kHaltStep`: the core keeps spinning and
// reports running. Writing the PC moves the spinning core to valid code, which then runs on. By
// the time the status is read, `mov r2, #3` has executed, and the fault list still holds only the
// one fault.
TEST(Xc166Core, AStepOntoAFaultSpinsAndAPcWriteMovesTheSpinningCore) {
    BoardRig rig;
    rig.Load("org 0xE00200\nmov r2, #3\njmpr $");
    rig.WritePc(0x00C000);
    rig.EnableDebug();
    EXPECT_EQ(rig.Step(), Xc166Board::kStatusRunning);
    rig.WritePc(0xE00200);
    EXPECT_EQ(rig.Status(), Xc166Board::kStatusRunning);
    EXPECT_EQ(rig.Read(R(2)), 3);
    EXPECT_EQ(rig.board.ExecutionFaults().size(), 1u);
}

}  // namespace
