// TS_XC800's go stopped from a second thread, as uVision stops a run: the stop halts the core
// under the probe lock between two polls, the run's thread reads it back, the registers and the
// saved XRAM bytes are right afterwards, and no exchange of the two threads overlaps on the wire.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/mcs51-probe-uvision/Xc800Rig.h"

namespace {

using namespace xc800test;

// mov a,#13h; mov dptr,#0F010h; movx @dptr,a; loop: inc 30h; sjmp loop
const Program kLoopProgram{0x0000, {0x74, 0x13, 0x90, 0xF0, 0x10, 0xF0, 0x05, 0x30, 0x80, 0xFC}};
constexpr uint32_t kLoopFirst = 0x06, kLoopLast = 0x08;

TEST(Xc800RunStop, AGoStoppedFromAnotherThread) {
    Xc800Rig rig;
    rig.Load(kLoopProgram);
    ASSERT_EQ(rig.Connect(), 0u);
    // Bytes the host keeps in the 16 saved XRAM bytes reach the target at every go.
    ASSERT_EQ(rig.Write(0x0100F004, {0xA1, 0xB2}), 0u);
    for (int round = 0; round < 8; ++round) {
        std::atomic<uint8_t> seen{0};
        std::atomic<uint32_t> stopResult{0};
        std::thread stopper([&] {
            const uint64_t start = rig.target.InstructionCount();
            while (rig.target.Halted() || rig.target.InstructionCount() < start + 2000) std::this_thread::yield();
            seen = rig.target.PeekXdata(0xF004);
            stopResult = rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr);
        });
        EXPECT_EQ(rig.Go(), 0u);
        stopper.join();
        EXPECT_EQ(stopResult.load(), 1u);
        EXPECT_TRUE(rig.target.Halted());
        EXPECT_EQ(seen.load(), 0xA1);
        const uint32_t pc = rig.Reg(0x500);
        EXPECT_GE(pc, 0xFF000000 | kLoopFirst);
        EXPECT_LE(pc, 0xFF000000 | kLoopLast);
        EXPECT_EQ(rig.pcVariable, pc);
        EXPECT_EQ(rig.Reg(20), 0x13u);
        EXPECT_EQ(rig.Reg(24), 0xF010u);
        EXPECT_EQ(rig.Read(0x0100F004, 2), (std::vector<uint8_t>{0xA1, 0xB2}));
        EXPECT_EQ(rig.Read(0xF0000030, 1)[0], rig.target.PeekIram(0x30));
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

// A stop that arrives before the go has started the core.
TEST(Xc800RunStop, AStopBeforeTheCoreStartsLeavesTheTruePc) {
    xc800test::ExpectAStopBeforeTheCoreStartsToLeaveTheTruePc<Xc800Rig>(kLoopProgram, kLoopFirst, 0x13);
}

}  // namespace
