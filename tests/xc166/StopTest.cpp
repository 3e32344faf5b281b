// TS_XC166's stop request from a second host thread (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/xc166/XcRig.h"

namespace {

using namespace xc166test;

const char* kLoop = R"(
        org 0xE00000
count:  add r8, #1
        jmpr cc_uc, count
)";

TEST(Xc166Stop, AStopFromAnotherThreadEndsAnEndlessGoInsideTheLoop) {
    XcRig rig;
    rig.ConnectWith(kLoop);
    rig.SetReg(xc166::kRegPc, 0xE00000);
    std::atomic<bool> done{false};
    uint32_t stopResult = 9;
    std::thread stopper([&] {
        while (!rig.board.Running() && !done) std::this_thread::yield();
        const uint64_t until = rig.board.InstructionCount() + 5000;
        while (rig.board.InstructionCount() < until && !done) std::this_thread::yield();
        stopResult = rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr);
    });
    EXPECT_EQ(rig.Go(), 0u);
    done = true;
    stopper.join();
    EXPECT_EQ(stopResult, 1u);
    EXPECT_FALSE(rig.board.Running());
    const uint32_t pc = rig.Pc();
    EXPECT_TRUE(pc == 0xE00000 || pc == 0xE00002) << std::hex << pc;
    EXPECT_EQ(pc, rig.board.Pc());
    EXPECT_GT(rig.Reg(xc166::kRegR0 + 8), 0u);
    EXPECT_TRUE(rig.ui.Boxes().empty());
    // The next step runs normally.
    EXPECT_EQ(rig.Step(), 0u);
    EXPECT_NE(rig.Pc(), pc);
}

TEST(Xc166Stop, AStopWithNothingRunningTouchesNothing) {
    XcRig rig;
    rig.ConnectWith(kLoop);
    EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr), 0u);
    EXPECT_EQ(rig.Exchanges(), 0u);
}

TEST(Xc166Stop, AStopBeforeTheCoreStartedHaltsTheRunAtItsFirstPoll) {
    XcRig rig;
    rig.ConnectWith(kLoop);
    rig.SetReg(xc166::kRegPc, 0xE00000);
    // The stop arrives while the go is under way but before the core runs: the run is marked as
    // executing first, as the export does, then the stop, then the go.
    rig.driver.Engine().BeginRun();
    EXPECT_TRUE(rig.driver.Engine().StopTarget());
    rig.driver.Engine().GoOnce();
    rig.driver.Engine().EndRun();
    EXPECT_FALSE(rig.board.Running());
}

}  // namespace
