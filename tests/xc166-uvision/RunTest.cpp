// TS_XC166's run control on the simulated board: the OCDS breakpoint programming, steps, goes
// with up to four breakpoints, go-until, and the ends of a run by a bad status or a failed
// exchange.
#include <gtest/gtest.h>

#include "tests/xc166-uvision/XcRig.h"
#include "xc166-uvision/Xc166Messages.h"

namespace sim {
inline bool operator==(const Xc166Board::OcdsWrite& a, const Xc166Board::OcdsWrite& b) {
    return a.address == b.address && a.value == b.value;
}
}  // namespace sim

namespace {

using namespace xc166test;

// Sums 5 to 1, stores it at 0xC000 and passes five marks (a nop between them, so that a step off
// one never lands on the next); then stays in a loop of its own.
const char* kProgram = R"(
        org 0xE00000
main:   mov r0, #0
        mov r1, #5
loop:   add r0, r1
        sub r1, #1
        jmpr cc_nz, loop
        mov 0xC000, r0
mark1:  mov r2, #1
        nop
mark2:  mov r3, #2
        nop
mark3:  mov r4, #3
        nop
mark4:  mov r6, #4
        nop
mark5:  mov r7, #5
done:   jmpr cc_uc, done
count:  add r8, #1
        jmpr cc_uc, count
)";
constexpr uint32_t kMain = 0xE00000, kMark1 = 0xE0000E, kMark2 = 0xE00012, kMark3 = 0xE00016,
                   kMark4 = 0xE0001A, kMark5 = 0xE0001E, kDone = 0xE00020, kCount = 0xE00022;

using Write = Xc166Board::OcdsWrite;

TEST(Xc166Breakpoints, ProgrammingWritesTheComparatorsInOrder) {
    const std::vector<uint32_t> addresses = {0x012345, 0xE00010, 0xC10000, 0x00FF00, 0xE00020};
    const std::vector<Write> a0 = {{0xF0EC, 0x401}, {0xF0EE, 0x2345}, {0xF0EC, 0x501}, {0xF0EE, 0x2346}};
    const std::vector<Write> more[] = {{{0xF0EC, 0x0E0}, {0xF0EE, 0x0010}},
                                       {{0xF0EC, 0x1C1}, {0xF0EE, 0x0000}},
                                       {{0xF0EC, 0x200}, {0xF0EE, 0xFF00}}};
    const uint16_t control[] = {0x21, 0x429, 0x2429, 0x4429, 0x6429, 0x6429};
    for (size_t n = 0; n <= 5; ++n) {
        XcRig rig;
        ASSERT_EQ(rig.Connect(), 0u);
        rig.Forget();
        std::vector<uint32_t> list(addresses.begin(), addresses.begin() + long(n));
        rig.driver.Engine().ProgramBreakpoints(list);
        std::vector<Write> expected;
        if (n == 0) {
            expected = {{0xF0EC, 0}, {0xF0EE, 0}, {0xF0EC, 0}, {0xF0EE, 0}};
        } else {
            expected = a0;
            for (size_t i = 1; i < std::min<size_t>(n, 4); ++i)
                expected.insert(expected.end(), more[i - 1].begin(), more[i - 1].end());
        }
        expected.push_back({0xF0F0, control[n]});
        EXPECT_EQ(rig.board.OcdsWrites(), expected) << n << " addresses";
        EXPECT_EQ(rig.board.PrepareCount(), 1u) << n << " addresses";
    }
}

TEST(Xc166Run, StepsExecuteExactlyOneInstruction) {
    XcRig rig;
    rig.ConnectWith(kProgram);
    struct Case {
        uint32_t from, to;
    } cases[] = {{kMain, kMain + 2}, {0xE0000A, kMark1}, {kDone, kDone}, {kCount + 2, kCount}};
    for (const Case& c : cases) {
        rig.SetReg(xc166::kRegPc, c.from);
        const uint64_t before = rig.board.InstructionCount();
        EXPECT_EQ(rig.Step(), 0u);
        EXPECT_EQ(rig.Pc(), c.to) << std::hex << c.from;
        EXPECT_EQ(rig.pcVariable, c.to);
        EXPECT_EQ(rig.board.InstructionCount() - before, 1u) << std::hex << c.from;
    }
    // A step arms no breakpoint, however many the host has.
    rig.AddBreakpoint(kMark2);
    rig.SetReg(xc166::kRegPc, kMain);
    rig.board.ClearRecord();
    rig.Step();
    std::vector<Write> writes = rig.board.OcdsWrites();
    ASSERT_GE(writes.size(), 5u);
    EXPECT_TRUE((writes[4] == Write{0xF0F0, 0x21}));
}

TEST(Xc166Run, GoStopsAtEachOfFourBreakpointsWithTheTruePc) {
    XcRig rig;
    rig.ConnectWith(kProgram);
    for (uint32_t a : {kMark1, kMark2, kMark3, kMark4}) rig.AddBreakpoint(a);
    rig.SetReg(xc166::kRegPc, kMain);
    for (uint32_t a : {kMark1, kMark2, kMark3, kMark4}) {
        EXPECT_EQ(rig.Go(), 0u);
        EXPECT_EQ(rig.Pc(), a);
        EXPECT_EQ(rig.pcVariable, a);
        EXPECT_EQ(rig.board.Pc(), a);
    }
    EXPECT_EQ(rig.Read(0xC000, 2), (std::vector<uint8_t>{15, 0}));
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

TEST(Xc166Run, AFifthBreakpointWarnsOncePerRunAndIsNotArmed) {
    XcRig rig;
    rig.ConnectWith(kProgram);
    for (uint32_t a : {kMark5, kMark1, kMark2, kMark3, kMark4}) rig.AddBreakpoint(a);
    rig.SetReg(xc166::kRegPc, kMain);
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Pc(), kMark1);
    EXPECT_EQ(rig.ui.Boxes(), std::vector<std::string>{"Only 4 hardware breakpoint supported"});
    EXPECT_EQ(rig.ui.Kinds(), std::vector<ui::BoxKind>{ui::BoxKind::Warning});
    rig.ui.Clear();
    rig.SetReg(xc166::kRegPc, kMark4);
    rig.AddBreakpoint(kCount);  // six now; the fifth and sixth are not armed
    rig.driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
    // From mark4 the first four armed are mark5, mark1, mark2, mark3: the go ends at mark5.
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Pc(), kMark5);
    EXPECT_EQ(rig.ui.Boxes().size(), 1u);
}

// Breakpoints on consecutive instructions: a go from the first steps off it onto the second. The
// go counts the second as reached when it arms it (one of the first four), under either choice of
// the chip: whether or not its breakpoint matches at the address a run resumes from, the go does
// not run on past the second. One not armed (the fifth) is passed by under both.
TEST(Xc166Run, AGoFromABreakpointStopsAtTheArmedOneOnTheNextInstruction) {
    const char* kConsecutive = R"(
        org 0xE00000
main:   mov r1, #0
loop:   add r1, #1
b1:     nop
b2:     nop
b3:     mov 0xC010, r1
        jmpr cc_uc, loop
)";
    constexpr uint32_t kB1 = 0xE00004, kB2 = 0xE00006, kB3 = 0xE00008;
    struct Case {
        bool resumeMatch;
        bool b2Armed;
        uint32_t stop;  // where the go from b1 ends
        uint16_t r1;    // the pass there
    } cases[] = {{false, true, kB2, 1}, {true, true, kB2, 1}, {false, false, kB3, 1}, {true, false, kB3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resumeMatch ? "resume match" : "no resume match") +
                     (c.b2Armed ? ", b2 armed" : ", b2 fifth"));
        XcRig rig;
        rig.ConnectWith(kConsecutive);
        rig.board.SetResumeMatch(c.resumeMatch);
        // The go arms the first four of the host's list: b2 last of five leaves it out.
        if (!c.b2Armed)
            for (uint32_t a : {0xE00020u, 0xE00022u}) rig.AddBreakpoint(a);  // never reached
        for (uint32_t a : c.b2Armed ? std::vector<uint32_t>{kB1, kB2, kB3} : std::vector<uint32_t>{kB1, kB3, kB2})
            rig.AddBreakpoint(a);
        rig.SetReg(xc166::kRegPc, kMain);
        EXPECT_EQ(rig.Go(), 0u);
        // From main: b1 is armed under both lists.
        EXPECT_EQ(rig.board.Pc(), kB1);
        EXPECT_EQ(rig.Go(), 0u);
        EXPECT_EQ(rig.board.Pc(), c.stop);
        EXPECT_EQ(rig.Pc(), c.stop);
        EXPECT_EQ(rig.pcVariable, c.stop);
        EXPECT_EQ(rig.board.R(1), c.r1);
        EXPECT_FALSE(rig.board.Running());
        // The next go goes on from there to the next breakpoint, round the loop when it has to.
        EXPECT_EQ(rig.Go(), 0u);
        EXPECT_EQ(rig.board.Pc(), c.b2Armed ? kB3 : kB1);
        EXPECT_EQ(rig.board.R(1), c.b2Armed ? 1 : 2);
    }
}

TEST(Xc166Run, GoUntilStopsAtItsAddress) {
    XcRig rig;
    rig.ConnectWith(kProgram);
    rig.SetReg(xc166::kRegPc, kMain);
    EXPECT_EQ(rig.GoUntil(kMark3), 0u);
    EXPECT_EQ(rig.Pc(), kMark3);
    EXPECT_EQ(rig.Reg(xc166::kRegR0 + 3), 2u);
    EXPECT_TRUE(rig.driver.Engine().BreakAddresses().empty());
}

TEST(Xc166Run, ABadStatusOrAFailedExchangeEndsAsOneLoss) {
    struct Case {
        const char* what;
        bool status;
    } cases[] = {{"status from an OCDS access", true}, {"failed exchange during the run", false}};
    for (const Case& c : cases) {
        XcRig rig;
        rig.ConnectWith(kProgram);
        rig.SetReg(xc166::kRegPc, kCount);
        if (c.status)
            rig.board.SetAccessStatus(0xF0FC, 0xF0FD, 3);
        else
            rig.probe.FailExchangeAt(40);
        EXPECT_EQ(rig.Go(), 0u) << c.what;
        // Every export afterwards is refused; one box, one post, however many meet the loss.
        std::vector<uint8_t> bytes(2);
        EXPECT_EQ(rig.Read(0xC000, bytes.data(), 2), tslink::kAgRefused) << c.what;
        EXPECT_EQ(rig.Step(), 0u) << c.what;
        std::vector<std::string> boxes = rig.ui.Boxes();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "JTAG Communcation error"), 1) << c.what;
        EXPECT_EQ(rig.window.LinkLostPosts(), 1) << c.what;
        EXPECT_EQ(rig.driver.Engine().Cache().AllocatedPages(), 0u) << c.what;
        // The next connect works.
        rig.board.ClearAccessStatus();
        rig.board.ResetCore();
        rig.ui.Clear();
        EXPECT_EQ(rig.Connect(), 0u) << c.what;
        EXPECT_EQ(rig.Pc(), 0xC00000u) << c.what;
        EXPECT_TRUE(rig.ui.Boxes().empty()) << c.what;
    }
}

TEST(Xc166Run, DisconnectMarksTheLinkLostAndFreesTheCache) {
    XcRig rig;
    rig.ConnectWith(kProgram);
    rig.Read(0xE00000, 4);
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDisconnect, nullptr), 0u);
    EXPECT_EQ(rig.driver.Engine().Cache().AllocatedPages(), 0u);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    EXPECT_TRUE(rig.ui.Boxes().empty());
    uint32_t v = 0;
    EXPECT_EQ(rig.driver.AG_RegAcc(1, xc166::kRegPc, &v), tslink::kAgRefused);
}

TEST(Xc166Registers, WritesReachTheTargetWhereTheViewWritesThem) {
    XcRig rig;
    rig.ConnectWith(kProgram);
    EXPECT_EQ(rig.SetReg(xc166::kRegR0 + 5, 0x1234), 0u);
    EXPECT_EQ(rig.board.PeekWord(0xFC0A), 0x1234);
    EXPECT_EQ(rig.SetReg(xc166::kRegDpp0 + 2, 0x0007), 0u);
    EXPECT_EQ(rig.board.PeekWord(0xFE04), 0x0007);
    EXPECT_EQ(rig.board.PeekWord(0xFE02), 0x0001);  // DPP2 only
    EXPECT_EQ(rig.Reg(xc166::kRegDpp0 + 1), 1u);
    // Cached copies of those words follow.
    EXPECT_EQ(rig.Read(0xFE04, 2), (std::vector<uint8_t>{7, 0}));
    EXPECT_EQ(rig.SetReg(xc166::kRegPc, 0xE00004), 0u);
    EXPECT_EQ(rig.board.Pc(), 0xE00004u);
    EXPECT_EQ(rig.pcVariable, 0xE00004u);
    // Unknown numbers leave the value alone.
    EXPECT_EQ(rig.Reg(0x600), 0xDEADBEEFu);
}

}  // namespace
