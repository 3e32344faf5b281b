// The board's OCDS run control through the probe's target commands: comparators and break
// control as the driver programs them, single steps, halts, the time a run takes.
#include <gtest/gtest.h>

#include "BoardRig.h"

namespace {

using xc166test::BoardRig;
using sim::Xc166Board;

// A loop in PSRAM: each pass adds 1 to R1 and walks a1 to a4.
const char* kLoop = R"(
        org 0xE00000
start:  mov r1, #0
loop:   add r1, #1
a1:     nop
a2:     nop
a3:     nop
a4:     nop
        jmpr cc_uc, loop
)";

struct LoopRig : BoardRig {
    asm166::Program program = Load(kLoop);
    uint32_t At(const char* label) const { return program.Address(label); }
    LoopRig() {
        WritePc(At("start"));
        EnableDebug();
    }
};

TEST(Xc166RunControl, ARunStopsAtTheFirstProgrammedBreakpointItReaches) {
    struct Case {
        const char* name;
        std::vector<const char*> breakpoints;
        const char* stop;  // nullptr: no halt
    } cases[] = {
        {"one: the range of comparators 4 and 5", {"a3"}, "a3"},
        {"two: comparator 0", {"a4", "a2"}, "a2"},
        {"three: comparator 1", {"a4", "a3", "a1"}, "a1"},
        {"four: comparator 2", {"a4", "a3", "a2", "a1"}, "a1"},
        {"four, the range reached first", {"a1", "a4", "a3", "a2"}, "a1"},
        {"none", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig rig;
        std::vector<uint32_t> addresses;
        for (const char* label : c.breakpoints) addresses.push_back(rig.At(label));
        rig.SetBreakpoints(addresses);
        uint16_t status = rig.Run(20);
        if (c.stop) {
            EXPECT_EQ(status, Xc166Board::kHaltComparator);
            EXPECT_EQ(rig.ReadPc(), rig.At(c.stop));
            EXPECT_EQ(rig.Read(0xFC02), 1);  // the first pass
        } else {
            EXPECT_EQ(status, Xc166Board::kStatusRunning);
        }
        EXPECT_TRUE(rig.board.Faults().empty());
    }
}

TEST(Xc166RunControl, ComparatorsCompareTheSegmentToo) {
    LoopRig rig;
    rig.SetBreakpoints({0xC00000 | (rig.At("a2") & 0xFFFF), 0x010000 | (rig.At("a3") & 0xFFFF)});
    EXPECT_EQ(rig.Run(20), Xc166Board::kStatusRunning);
}

TEST(Xc166RunControl, ComparatorsFourAndFiveMatchEveryAddressBetweenThem) {
    struct Case {
        const char* from;  // where the run starts
        const char* first;  // range
        const char* last;
        const char* stop;
    } cases[] = {{"a2", "loop", "a4", "a3"}, {"a4", "loop", "a2", "loop"}, {"a3", "a1", "a2", "a1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        LoopRig rig;
        rig.WritePc(rig.At(c.from));
        rig.Write(Xc166Board::kTriggerSelect, 0x4E0);
        rig.Write(Xc166Board::kTriggerOffset, uint16_t(rig.At(c.first)));
        rig.Write(Xc166Board::kTriggerSelect, 0x5E0);
        rig.Write(Xc166Board::kTriggerOffset, uint16_t(rig.At(c.last)));
        rig.Write(Xc166Board::kBreakControl, Xc166Board::kBreakComparators);
        EXPECT_EQ(rig.Run(), Xc166Board::kHaltComparator);
        EXPECT_EQ(rig.ReadPc(), rig.At(c.stop));
    }
}

// The resume-match choice: off, a run from a breakpoint address leaves it and halts there again
// after a whole pass; on, the comparator matches before the first instruction executes. 0xC21
// never matches the first instruction (a halt request always lets one execute).
TEST(Xc166RunControl, TheInstructionWhereARunStartsIsMatchedOnlyWithResumeMatch) {
    struct Case {
        bool resumeMatch;
        int passes;                               // R1 after the halt
        uint64_t instructions;                    // executed by the run
    } cases[] = {{false, 2, 6u}, {true, 1, 0u}};  // off: a1 a2 a3 a4 jmpr add
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resumeMatch ? "resume match on" : "off");
        LoopRig rig;
        rig.board.SetResumeMatch(c.resumeMatch);
        rig.Step();  // mov r1, #0
        rig.Step();  // add r1, #1: at a1 now
        ASSERT_EQ(rig.ReadPc(), rig.At("a1"));
        uint64_t before = rig.board.InstructionCount();
        rig.SetBreakpoints({rig.At("a1")});
        EXPECT_EQ(rig.Run(), Xc166Board::kHaltComparator);
        EXPECT_EQ(rig.ReadPc(), rig.At("a1"));
        EXPECT_EQ(rig.Read(0xFC02), c.passes);
        EXPECT_EQ(rig.board.InstructionCount() - before, c.instructions);

        // A breakpoint elsewhere: the run leaves a1 under either choice.
        rig.SetBreakpoints({rig.At("a3")});
        EXPECT_EQ(rig.Run(), Xc166Board::kHaltComparator);
        EXPECT_EQ(rig.ReadPc(), rig.At("a3"));

        // 0xC21 set before the run: the first instruction executes, the run halts before the next.
        rig.Write(Xc166Board::kBreakControl, Xc166Board::kBreakNext);
        EXPECT_EQ(rig.Run(), Xc166Board::kHaltBreak);
        EXPECT_EQ(rig.ReadPc(), rig.At("a4"));
    }
}

TEST(Xc166RunControl, AStepExecutesExactlyOneInstruction) {
    LoopRig rig;
    uint32_t pcs[] = {rig.At("loop"), rig.At("a1"), rig.At("a2"), rig.At("a3"), rig.At("a4"), rig.At("a4") + 2,
                      rig.At("loop")};
    rig.SetBreakpoints({rig.At("a1"), rig.At("a2")});  // a step ignores breakpoints
    for (uint32_t pc : pcs) {
        EXPECT_EQ(rig.Step(), Xc166Board::kHaltStep);
        EXPECT_EQ(rig.ReadPc(), pc);
    }
    EXPECT_EQ(rig.board.InstructionCount(), 7u);

    // A jump to itself stays; break control 0xC21 does not keep a step from executing.
    rig.Load("org 0xE00100\nself: jmpr cc_uc, self");
    rig.WritePc(0xE00100);
    rig.Write(Xc166Board::kBreakControl, Xc166Board::kBreakNext);
    EXPECT_EQ(rig.Step(), Xc166Board::kHaltStep);
    EXPECT_EQ(rig.ReadPc(), 0xE00100u);
    EXPECT_EQ(rig.board.InstructionCount(), 8u);
}

TEST(Xc166RunControl, BreaksAndStepsActOnlyWithDebugEnabled) {
    LoopRig rig;
    rig.Write(Xc166Board::kDebugSetup, 0x0800);
    uint16_t before = rig.Status();
    EXPECT_EQ(rig.Step(), before);  // nothing happened
    EXPECT_EQ(rig.ReadPc(), rig.At("start"));
    EXPECT_EQ(rig.board.InstructionCount(), 0u);

    rig.SetBreakpoints({rig.At("a2")});
    EXPECT_EQ(rig.Run(5), Xc166Board::kStatusRunning);
    rig.Write(Xc166Board::kBreakControl, Xc166Board::kBreakNext);
    EXPECT_EQ(rig.Poll(5), Xc166Board::kStatusRunning);
    rig.EnableDebug();  // now the pending 0xC21 acts
    EXPECT_EQ(rig.Poll(1), Xc166Board::kHaltBreak);
}

TEST(Xc166RunControl, HaltRequestsAndTheCoreThatIgnoresThem) {
    struct Case {
        const char* name;
        bool byBreakControl;  // 0xC21, else command 44
        bool ignore;
    } cases[] = {{"0xC21", true, false}, {"command 44", false, false}, {"0xC21 ignored", true, true},
                 {"command 44 ignored", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig rig;
        rig.board.SetIgnoreHaltRequests(c.ignore);
        EXPECT_EQ(rig.Run(3), Xc166Board::kStatusRunning);
        uint64_t before = rig.board.InstructionCount();
        if (c.byBreakControl)
            rig.Write(Xc166Board::kBreakControl, Xc166Board::kBreakNext);
        else
            EXPECT_EQ(rig.Code(44), 0);
        uint16_t status = rig.Status();
        if (c.ignore) {
            EXPECT_EQ(status, Xc166Board::kStatusRunning);
            EXPECT_GT(rig.board.InstructionCount(), before);
        } else {
            EXPECT_EQ(status, c.byBreakControl ? Xc166Board::kHaltBreak : Xc166Board::kHaltRequest);
            // Halted inside the loop, and it stays there.
            uint32_t pc = rig.ReadPc();
            EXPECT_GE(pc, rig.At("loop"));
            EXPECT_LE(pc, rig.At("a4") + 2);
            EXPECT_EQ(rig.board.InstructionCount(), before);
        }
    }
    // A debug request to a halted core changes nothing.
    LoopRig rig;
    rig.Step();
    EXPECT_EQ(rig.Code(44), 0);
    EXPECT_EQ(rig.Status(), Xc166Board::kHaltStep);
}

TEST(Xc166RunControl, ARunningCoreExecutesItsInstructionsPerExchange) {
    for (uint32_t perExchange : {200u, 7u}) {
        SCOPED_TRACE(perExchange);
        LoopRig rig;
        if (perExchange != Xc166Board::kDefaultInstructionsPerExchange) rig.board.SetInstructionsPerExchange(perExchange);
        rig.Write(Xc166Board::kDebugStatus, Xc166Board::kRun);  // the start's own exchange counts
        EXPECT_EQ(rig.board.InstructionCount(), perExchange);
        rig.ReadPc();
        rig.Must({45}, 2);
        EXPECT_EQ(rig.board.InstructionCount(), 3 * perExchange);
        // A probe command of its own (not a target command) takes no time.
        rig.u2.ReadProbeVersion();
        EXPECT_EQ(rig.board.InstructionCount(), 3 * perExchange);
    }
}

TEST(Xc166RunControl, UnknownRegisterValuesAreRecordedAsFaults) {
    struct Case {
        uint32_t address;
        uint16_t value;
        const char* fault;
    } cases[] = {
        {Xc166Board::kBreakControl, 0x0429 | 0x0100, "break control 0x000529"},
        {Xc166Board::kBreakControl, 0, "break control 0x000000"},
        {Xc166Board::kDebugStatus, 5, "debug status write 0x000005"},
        {Xc166Board::kTriggerSelect, 0x0300, "trigger select of comparator 3"},
        {Xc166Board::kTriggerSelect, 0x0612, "trigger select of comparator 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        LoopRig rig;
        EXPECT_EQ(rig.Write(c.address, c.value), 0);
        EXPECT_EQ(rig.board.Faults(), std::vector<std::string>{c.fault});
    }
    // The values the driver writes are no faults, and every OCDS write is kept in order.
    LoopRig rig;
    rig.SetBreakpoints({0x12345, 0xE00010, 0xE00020, 0xE00030});
    rig.Write(Xc166Board::kOcdsF0F4, 1);
    rig.Write(Xc166Board::kOcdsF0F2, 0);
    rig.Write(Xc166Board::kBreakControl, Xc166Board::kNoBreak);
    rig.Write(Xc166Board::kBreakControl, Xc166Board::kBreakNext);
    EXPECT_TRUE(rig.board.Faults().empty());
    std::vector<std::pair<uint32_t, uint16_t>> writes;
    for (const auto& w : rig.board.OcdsWrites()) writes.emplace_back(w.address, w.value);
    std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {0xF0FA, 0x8800}, {0xF0EC, 0x401}, {0xF0EE, 0x2345}, {0xF0EC, 0x501}, {0xF0EE, 0x2346},
        {0xF0EC, 0x0E0},  {0xF0EE, 0x10},  {0xF0EC, 0x1E0},  {0xF0EE, 0x20},  {0xF0EC, 0x2E0},
        {0xF0EE, 0x30},   {0xF0F0, 0x6429}, {0xF0F4, 1},     {0xF0F2, 0},     {0xF0F0, 0x21},
        {0xF0F0, 0xC21}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(rig.Read(Xc166Board::kOcdsF0F4), 1);
}

}  // namespace
