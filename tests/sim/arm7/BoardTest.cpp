// The simulated ARM7 board through the probe's target commands: memory map, flash controller,
// core state blocks and the EmbeddedICE units.
#include <gtest/gtest.h>

#include "sim/arm7/Arm7Board.h"

namespace {

using sim::Arm7Board;

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

struct BoardRig {
    Arm7Board board;
    std::vector<uint8_t> Command(std::vector<uint8_t> request) {
        auto reply = board.HandleCommand(request.data(), request.size());
        if (!reply) throw std::runtime_error("no reply");
        return *reply;
    }
    void WriteWords(uint32_t address, std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> req = {46, uint8_t(words.size())};
        for (int i = 0; i < 4; ++i) req.push_back(uint8_t(address >> (8 * i)));
        req.push_back(0);
        req.push_back(0);
        auto data = Words(words);
        req.insert(req.end(), data.begin(), data.end());
        Command(req);
    }
    uint32_t ReadWord(uint32_t address) {
        std::vector<uint8_t> req = {45, 1};
        for (int i = 0; i < 4; ++i) req.push_back(uint8_t(address >> (8 * i)));
        auto r = Command(req);
        return r[0] | (r[1] << 8) | (r[2] << 16) | (uint32_t(r[3]) << 24);
    }
    // Runs code placed in RAM at 0x40000000 until it halts at the given address.
    void RunTo(uint32_t stopAt) {
        // Watchpoint 1 on the fetch at stopAt, through the ICE register writes of command 33.
        auto ice = [&](uint32_t value, uint8_t reg) {
            std::vector<uint8_t> req = {33};
            auto w = Words({value});
            req.insert(req.end(), w.begin(), w.end());
            req.push_back(uint8_t(reg | 0x20));
            Command(req);
        };
        ice(stopAt, 16);
        ice(1, 17);
        ice(0xFFFFFFFF, 19);
        ice(0x100, 20);
        ice(0xF6, 21);
        Command({39});
        for (int i = 0; i < 100 && !(Command({38})[1] & 1); ++i) {
        }
    }
};

TEST(Arm7Board, MemoryMap) {
    BoardRig rig;
    EXPECT_EQ(rig.board.Idcode(), 0x4F1F0F0Fu);
    EXPECT_EQ(rig.ReadWord(0x0003FFFC), 0xFFFFFFFFu);  // erased flash
    rig.WriteWords(0x100, {0x12345678});                // no effect on flash
    EXPECT_EQ(rig.ReadWord(0x100), 0xFFFFFFFFu);
    rig.WriteWords(0x4000FFFC, {0x12345678});
    EXPECT_EQ(rig.ReadWord(0x4000FFFC), 0x12345678u);
    rig.WriteWords(0x40010000, {0x12345678});           // outside RAM: reads 0
    EXPECT_EQ(rig.ReadWord(0x40010000), 0u);
    EXPECT_EQ(rig.ReadWord(0x00040000), 0u);
}

TEST(Arm7Board, MalformedRequestsGetNoReply) {
    BoardRig rig;
    const std::vector<std::vector<uint8_t>> bad = {{36, 0}, {37, 1, 2}, {45, 1}, {46, 2, 0, 0, 0, 0x40, 0, 0, 1, 2, 3, 4},
                                                   {33, 1, 2, 3, 4, 5}, {99}};
    for (const auto& req : bad) EXPECT_FALSE(rig.board.HandleCommand(req.data(), req.size()).has_value());
}

TEST(Arm7Board, ResetLeavesTheCoreHaltedAtZeroInSupervisorMode) {
    BoardRig rig;
    auto reply = rig.Command({35, 3});
    EXPECT_EQ(reply.size(), 5u);
    EXPECT_TRUE(rig.board.Halted());
    EXPECT_EQ(rig.board.CoreRegister(15), 0u);
    EXPECT_EQ(rig.board.CoreRegister(16), 0xD3u);
    auto state = rig.Command({36});
    ASSERT_EQ(state.size(), 153u);
    EXPECT_EQ(state[0] & 0x10, 0);
    // pc is reported as the debug entry leaves it: 24 ahead in ARM state.
    EXPECT_EQ(state[9] | (state[10] << 8), 24);
}

TEST(Arm7Board, FlashControllerProgramsErasesAndFlagsErrors) {
    BoardRig rig;
    const uint32_t ctrl = Arm7Board::kFlashCtrl;
    // Program a word from a program in RAM: FADDR, FDATA, FCMD 2, then count 16 instructions.
    // ldr r0,=ctrl; ldr r1,=0x2004; str r1,[r0,#4]; ldr r1,=0x0F0F00FF; str r1,[r0,#8]; mov r1,#2;
    // str r1,[r0]; loop: ldr r2,[r0,#12]; tst r2,#1; bne loop; b .
    rig.board.LoadImage(0x40000000, Words({0xE59F0024, 0xE59F1024, 0xE5801004, 0xE59F1020, 0xE5801008,
                                           0xE3A01002, 0xE5801000, 0xE590200C, 0xE3120001, 0x1AFFFFFC,
                                           0xEAFFFFFE, ctrl, 0x2004, 0x0F0F00FF}));
    rig.Command({35, 3});
    std::vector<uint8_t> state(205, 0);
    state[0] = 37;
    auto put = [&](int slot, uint32_t v) {
        for (int i = 0; i < 4; ++i) state[1 + 4 * slot + i] = uint8_t(v >> (8 * i));
    };
    put(34, 0xD3);        // cpsr
    put(36, 0x40000000);  // pc (ARM: r0 then pc)
    rig.Command(state);
    uint64_t before = rig.board.InstructionCount();
    rig.RunTo(0x40000028);
    EXPECT_TRUE(rig.board.Halted());
    EXPECT_EQ(rig.ReadWord(0x2004), 0x0F0F00FFu);
    // Seven instructions set the command; busy lasts 16 more (the poll loop of three).
    EXPECT_GE(rig.board.InstructionCount() - before, 7u + 16u);
    // Programming only clears bits.
    rig.WriteWords(ctrl + Arm7Board::kFDATA, {0xFFFF0F0F});
    rig.WriteWords(ctrl, {2});
    EXPECT_EQ(rig.ReadWord(0x2004), 0x0F0F000Fu);
    // Sector erase of the sector holding FADDR.
    rig.WriteWords(ctrl + Arm7Board::kFADDR, {0x3FFF});
    rig.WriteWords(ctrl, {1});
    EXPECT_EQ(rig.ReadWord(0x2004), 0xFFFFFFFFu);
    // Errors: outside the flash, unaligned program; writing 2 to FSTAT clears the flag.
    rig.WriteWords(ctrl + Arm7Board::kFADDR, {0x40000});
    rig.WriteWords(ctrl, {1});
    EXPECT_EQ(rig.ReadWord(ctrl + Arm7Board::kFSTAT) & 2, 2u);
    rig.WriteWords(ctrl + Arm7Board::kFSTAT, {2});
    EXPECT_EQ(rig.ReadWord(ctrl + Arm7Board::kFSTAT) & 2, 0u);
    rig.WriteWords(ctrl + Arm7Board::kFADDR, {0x2002});
    rig.WriteWords(ctrl, {2});
    EXPECT_EQ(rig.ReadWord(ctrl + Arm7Board::kFSTAT) & 2, 2u);
    // Erase all.
    rig.board.LoadImage(0x30000, Words({0x11111111}));
    rig.WriteWords(ctrl, {3});
    EXPECT_EQ(rig.ReadWord(0x30000), 0xFFFFFFFFu);
}

TEST(Arm7Board, CoreWritesToFlashHaveNoEffect) {
    BoardRig rig;
    // mov r0,#0x100; mov r1,#0; str r1,[r0]; ldr r2,[r0]; b .
    rig.board.LoadImage(0x40000000, Words({0xE3A00C01, 0xE3A01000, 0xE5801000, 0xE5902000, 0xEAFFFFFE}));
    std::vector<uint8_t> state(205, 0);
    state[0] = 37;
    for (int i = 0; i < 4; ++i) state[1 + 4 * 34 + i] = uint8_t(0xD3 >> (8 * i));
    for (int i = 0; i < 4; ++i) state[1 + 4 * 36 + i] = uint8_t(0x40000000u >> (8 * i));
    rig.Command(state);
    rig.RunTo(0x40000010);
    EXPECT_EQ(rig.board.CoreRegister(2), 0xFFFFFFFFu);
    EXPECT_EQ(rig.ReadWord(0x100), 0xFFFFFFFFu);
}

// A core state block (command 37): cpsr 0xD3, pc and r1 (ARM state), and the EmbeddedICE words
// with watchpoint 1 on the fetch at breakAt (none when 0).
std::vector<uint8_t> CoreState(uint32_t pc, uint32_t r1, uint32_t breakAt) {
    std::vector<uint8_t> state(205, 0);
    state[0] = 37;
    auto put = [&](int slot, uint32_t v) {
        for (int i = 0; i < 4; ++i) state[1 + 4 * slot + i] = uint8_t(v >> (8 * i));
    };
    put(34, 0xD3);
    put(36, pc);
    put(20, r1);
    if (breakAt) {
        put(44, 0xF6);        // watchpoint 1 control mask
        put(45, 0x100);       // control value: enabled
        put(46, 0xFFFFFFFF);  // data mask
        put(48, 1);           // address mask: the halfword
        put(49, breakAt);
    }
    return state;
}

// Whether a watchpoint matches the fetch at the address a start resumes from is the board's
// choice: on, the core halts there at once without executing; off, it executes and halts when it
// comes back.
TEST(Arm7Board, ResumeMatchDecidesTheFetchAtTheStartAddress) {
    struct Case {
        bool resumeMatch;
        uint32_t r0;
        uint64_t instructions;
    };
    for (const Case& c : {Case{true, 0, 0}, Case{false, 1, 2}}) {
        SCOPED_TRACE(c.resumeMatch);
        BoardRig rig;
        rig.board.SetResumeMatch(c.resumeMatch);
        // loop: add r0, r0, #1; b loop
        rig.board.LoadImage(0x40000000, Words({0xE2800001, 0xEAFFFFFD}));
        rig.Command(CoreState(0x40000000, 0, 0x40000000));
        const uint64_t before = rig.board.InstructionCount();
        rig.Command({39});
        EXPECT_EQ(rig.Command({38})[1] & 1, 1);
        EXPECT_EQ(rig.board.CoreRegister(0), c.r0);
        EXPECT_EQ(rig.board.CoreRegister(15), 0x40000000u);
        EXPECT_EQ(rig.board.InstructionCount() - before, c.instructions);
    }
}

// A running core does not wait for the debugger: it executes while each request travels (before
// the probe serves it) and while the host waits; a halted one executes nothing.
TEST(Arm7Board, RunningCoreAdvancesWithEveryRequestAndEveryWait) {
    BoardRig rig;
    rig.board.SetInstructionsPerExchange(50);
    rig.board.LoadImage(0x40000000, Words({0xEAFFFFFE}));  // b .
    rig.Command(CoreState(0x40000000, 0, 0));
    uint64_t count = rig.board.InstructionCount();
    rig.Command({39});
    EXPECT_EQ(rig.board.InstructionCount(), count);  // the start found the core halted
    rig.ReadWord(0x40000000);
    EXPECT_EQ(rig.board.InstructionCount(), count + 50);
    rig.Command({36});
    EXPECT_EQ(rig.board.InstructionCount(), count + 100);
    rig.board.Elapse(3);
    EXPECT_EQ(rig.board.InstructionCount(), count + 100 + 3 * Arm7Board::kInstructionsPerMs);
    count = rig.board.InstructionCount();
    rig.Command({40});
    EXPECT_EQ(rig.board.InstructionCount(), count + 50);
    EXPECT_TRUE(rig.board.Halted());
    count = rig.board.InstructionCount();
    rig.Command({38});
    rig.board.Elapse(3);
    EXPECT_EQ(rig.board.InstructionCount(), count);
}

// Code the core has run and the debugger then rewrites executes as the new bytes.
TEST(Arm7Board, DebugWriteReplacesCodeTheCoreRan) {
    BoardRig rig;
    rig.board.LoadImage(0x40000000, Words({0xE3A00001, 0xEAFFFFFE}));  // mov r0, #1; b .
    rig.Command(CoreState(0x40000000, 0, 0));
    rig.RunTo(0x40000004);
    EXPECT_EQ(rig.board.CoreRegister(0), 1u);
    rig.WriteWords(0x40000000, {0xE3A00002});  // mov r0, #2
    rig.Command(CoreState(0x40000000, 0, 0));
    rig.RunTo(0x40000004);
    EXPECT_EQ(rig.board.CoreRegister(0), 2u);
}

// Outside debug state the core's registers are not on the scan chain: a core state written while
// the core runs reaches the EmbeddedICE registers only.
TEST(Arm7Board, CoreStateWrittenWhileRunningReachesOnlyTheIceRegisters) {
    BoardRig rig;
    rig.board.LoadImage(0x40000000, Words({0xEAFFFFFE}));  // b .
    rig.Command(CoreState(0x40000000, 0x11, 0));
    rig.Command({39});
    rig.Command(CoreState(0x40000100, 0x22, 0x40000100));
    EXPECT_FALSE(rig.board.Halted());
    EXPECT_EQ(rig.board.CoreRegister(15), 0x40000000u);
    EXPECT_EQ(rig.board.CoreRegister(1), 0x11u);
    EXPECT_EQ(rig.board.IceRegister(16), 0x40000100u);
    EXPECT_EQ(rig.board.IceRegister(20), 0x100u);
}

}  // namespace
