// TS_XC166's stop request from a second host thread (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/xc166-uvision/XcRig.h"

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

// The board behind a watch: for each target command, whether another thread could take ProbeLock
// while it was exchanged (an exchange outside the lock, which a starting run could interleave).
struct LockWatch : sim::TargetModel {
    Xc166Board& board;
    platform::RecursiveLock& lock;
    std::atomic<int> unguarded{0};
    LockWatch(Xc166Board& b, platform::RecursiveLock& l) : board(b), lock(l) {}
    std::optional<uint32_t> Idcode() const override { return board.Idcode(); }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override {
        bool free = false;
        std::thread other([&] {
            free = lock.try_lock();
            if (free) lock.unlock();
        });
        other.join();
        if (free) ++unguarded;
        return board.HandleCommand(request, length);
    }
};

// A stop with no run under way reads the stale register block for the host's pc: every exchange
// of it under ProbeLock, so that it never interleaves with a run that is starting on the run's
// thread (which holds the lock to start the core).
TEST(Xc166Stop, AStopWithNoRunReadsTheRegistersUnderTheProbeLock) {
    XcRig rig;
    rig.ConnectWith(kLoop);
    rig.driver.Engine().SetCoreStateValid(false);
    LockWatch watch(rig.board, rig.driver.Engine().ProbeLock());
    rig.probe.attach(&watch);
    uint32_t stopResult = 9;
    std::thread stopper([&] { stopResult = rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr); });
    stopper.join();
    EXPECT_EQ(stopResult, 0u);
    EXPECT_GT(rig.Exchanges(), 0u);
    EXPECT_EQ(watch.unguarded, 0);
    EXPECT_TRUE(rig.driver.Engine().CoreStateValid());
    EXPECT_EQ(rig.pcVariable, rig.board.Pc());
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
