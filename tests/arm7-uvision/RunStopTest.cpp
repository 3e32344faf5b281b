// A go stopped from a second thread, as uVision stops a run: the probe never sees interleaved
// exchanges and the registers read afterwards are the core's.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/arm7-uvision/DriverRig.h"

namespace {

using namespace arm7test;

// Waits until the board has executed n more instructions (or the run is over).
void WaitInstructions(DriverRig& rig, uint64_t from, uint64_t n) {
    while (rig.board.InstructionCount() < from + n && !rig.board.Halted()) std::this_thread::yield();
}

TEST(Arm7RunStop, AGoOnAnEndlessLoopIsStoppedFromASecondThread) {
    // Each delay is the number of instructions the stopper waits for after the engine reports
    // running, before it sends kGoStop from its thread.
    for (uint64_t delay : {0ull, 50ull, 500ull, 5000ull}) {
        DriverRig rig;
        rig.ConnectWithProgram();
        rig.At(kSpin);
        // R4 is set beforehand and checked after the stop, to show that registers read afterwards
        // come from the core.
        rig.SetReg(4, 0x44);
        uint64_t from = rig.board.InstructionCount();
        // 99 is a sentinel, so a stop that never ran fails the check.
        std::atomic<uint32_t> stopResult{99};
        std::thread stopper([&] {
            while (!rig.driver.Engine().Running()) std::this_thread::yield();
            WaitInstructions(rig, from, delay);
            stopResult = rig.driver.AG_GoStep(arm7::kGoStop, 0, nullptr);
        });
        EXPECT_EQ(rig.Go(), 0u);
        stopper.join();
        EXPECT_EQ(stopResult, 1u) << delay;
        EXPECT_EQ(rig.Reg(15), kSpin);
        EXPECT_EQ(rig.pcVariable, kSpin);
        EXPECT_EQ(rig.Reg(4), 0x44u);
        EXPECT_TRUE(rig.board.Halted());
        EXPECT_FALSE(rig.driver.Engine().Executing());
        EXPECT_TRUE(rig.probe.Faults().empty()) << rig.probe.Faults()[0];
        EXPECT_TRUE(rig.ui.Boxes().empty());
        // Exactly one clock wait, of 200, is recorded.
        EXPECT_EQ(rig.clock.Waits(), std::vector<uint32_t>{200});
        // The target runs on normally afterwards.
        rig.At(kStart);
        rig.AddBreakpoint(kSecond);
        EXPECT_EQ(rig.Go(), 0u);
        EXPECT_EQ(rig.Reg(15), kSecond);
    }
}

TEST(Arm7RunStop, AStopThatMeetsABreakpointHaltLeavesAConsistentState) {
    for (int round = 0; round < 20; ++round) {
        DriverRig rig;
        rig.ConnectWithProgram();
        rig.At(kStart);
        rig.AddBreakpoint(kBackInArm);
        std::thread stopper([&] {
            while (!rig.driver.Engine().Running() && rig.board.InstructionCount() < 20) std::this_thread::yield();
            rig.driver.AG_GoStep(arm7::kGoStop, 0, nullptr);
        });
        EXPECT_EQ(rig.Go(), 0u);
        stopper.join();
        uint32_t pc = rig.Reg(15);
        EXPECT_EQ(pc, rig.board.CoreRegister(15));
        EXPECT_TRUE(rig.probe.Faults().empty());
        EXPECT_FALSE(rig.driver.Engine().Executing());
    }
}

TEST(Arm7RunStop, AStopWithNothingRunningAnswers0AndSwallowsNoLaterStep) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    // With nothing running the stop answers 0 and leaves no pending stop, so the next step still
    // moves pc from kStart by 4.
    EXPECT_EQ(rig.driver.AG_GoStep(arm7::kGoStop, 0, nullptr), 0u);
    EXPECT_EQ(rig.Step(), 0u);
    EXPECT_EQ(rig.Reg(15), kStart + 4);
}

TEST(Arm7RunStop, AFailedExchangeDuringARunEndsItAndIsReportedOnce) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kSpin);
    // The 40th exchange fails while the run spins.
    rig.probe.FailExchangeAt(40);
    EXPECT_EQ(rig.Go(), 0u);
    // The USB layer's own box with the system's text, then message 8 once.
    std::vector<std::string> boxes = rig.ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], rig.Text(arm7::kMsgLinkError));
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    // Losing the link frees every cached page, and reads are refused until a new connect.
    EXPECT_EQ(rig.driver.Engine().Cache().AllocatedPages(), 0u);
    uint8_t out[4];
    EXPECT_EQ(rig.Read(kStart, out, 4), arm7::kAgRefused);
    // A second Go adds no box and no further link-lost post.
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.ui.Boxes().size(), 2u);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    // The next connect works again.
    EXPECT_EQ(rig.Connect(), 0u);
    EXPECT_EQ(rig.Reg(15), 0u);
    EXPECT_EQ(rig.Read(kStart, out, 4), 0u);
    EXPECT_EQ(out[0], 0x48);
}

}  // namespace
