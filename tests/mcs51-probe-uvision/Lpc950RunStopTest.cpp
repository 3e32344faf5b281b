// TS_LPC950's go stopped from a second thread, as uVision stops a run: the stop halts the core
// under the probe lock between two polls and reads it back; the pc is exact (a halt needs no
// correction), the registers read right, the next go runs on, and the two threads never overlap
// an exchange on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/mcs51-probe-uvision/Lpc950Rig.h"

namespace {

using namespace lpc950test;

// mov a,#13h; mov dptr,#0010h; loop: inc 30h; sjmp loop
const Program kLoopProgram{0x0000, {0x74, 0x13, 0x90, 0x00, 0x10, 0x05, 0x30, 0x80, 0xFC}};
constexpr uint32_t kLoopFirst = 0x05, kLoopLast = 0x07;

TEST(Lpc950RunStop, AGoStoppedFromAnotherThread) {
    Lpc950Rig rig;
    rig.Load(kLoopProgram);
    ASSERT_EQ(rig.Connect(), 0u);
    for (int round = 0; round < 8; ++round) {
        std::atomic<uint32_t> stopResult{0};
        std::thread stopper([&] {
            const uint64_t start = rig.target.InstructionCount();
            while (rig.target.Halted() || rig.target.InstructionCount() < start + 2000) std::this_thread::yield();
            stopResult = rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr);
        });
        EXPECT_EQ(rig.Go(), 0u);
        stopper.join();
        EXPECT_EQ(stopResult.load(), 1u);
        EXPECT_TRUE(rig.target.Halted());
        const uint32_t pc = rig.Reg(kPc);
        EXPECT_EQ(pc, kCode | rig.target.Pc());
        EXPECT_GE(pc, kCode | kLoopFirst);
        EXPECT_LE(pc, kCode | kLoopLast);
        EXPECT_EQ(rig.pcVariable, pc);
        EXPECT_EQ(rig.Reg(kAcc), 0x13u);
        EXPECT_EQ(rig.Reg(kDptr), 0x0010u);
        // The loop counter reads as the target holds it.
        EXPECT_EQ(rig.Read(kData | 0x30, 1)[0], rig.target.PeekIram(0x30));
    }
    EXPECT_TRUE(rig.probe.Faults().empty());
    EXPECT_TRUE(rig.target.Faults().empty());
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_EQ(rig.window.LinkLostPosts(), 0);
    // The poll sleeps 50 ms under the lock; the stop waits 200 ms after releasing it.
    const auto waits = rig.clock.Waits();
    EXPECT_NE(std::find(waits.begin(), waits.end(), 50u), waits.end());
    EXPECT_NE(std::find(waits.begin(), waits.end(), 200u), waits.end());
}

// A stop that comes while the core reaches a breakpoint by itself (here a core that ignores the
// halt and stops at the breakpoint in the poll the stop makes): the context reports the breakpoint
// + 1 as for every stop of its own, and the pc shown is the breakpoint, where the core is.
TEST(Lpc950RunStop, AStopThatFindsTheCoreAtABreakpointShowsTheBreakpoint) {
    Lpc950Rig rig;
    rig.Load(kLoopProgram);
    ASSERT_EQ(rig.Connect(), 0u);
    rig.AddBreakpoint(kCode | kLoopFirst);
    rig.target.SetIgnoreHaltRequests(true);
    bool stopped = false;
    rig.clock.onSleep = [&](uint32_t ms) {
        if (ms != 50 || stopped) return;
        stopped = true;
        EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr), 1u);
    };
    EXPECT_EQ(rig.Go(), 0u);
    rig.clock.onSleep = nullptr;
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(rig.target.Halted());
    EXPECT_EQ(rig.target.Pc(), kLoopFirst);
    EXPECT_EQ(rig.Reg(kPc), kCode | kLoopFirst);
    EXPECT_EQ(rig.pcVariable, kCode | kLoopFirst);
    EXPECT_TRUE(rig.target.Faults().empty());
}

// A stop that arrives before the go has started the core.
TEST(Lpc950RunStop, AStopBeforeTheCoreStartsLeavesTheTruePc) {
    xc800test::ExpectAStopBeforeTheCoreStartsToLeaveTheTruePc<Lpc950Rig>(kLoopProgram, kLoopFirst, 0x13);
}

}  // namespace
