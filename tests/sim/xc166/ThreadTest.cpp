// The board is reached from two host threads: one runs and polls through the probe while the
// other reads the board's counters and state, as uvhost's stop-after does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BoardRig.h"

namespace {

using xc166test::BoardRig;
using sim::Xc166Board;

TEST(Xc166Threads, TheBoardIsReadWhileCommandsArrive) {
    BoardRig rig;
    rig.Load("org 0xE00000\nloop: add r1, #1\njmpr cc_uc, loop");
    rig.WritePc(0xE00000);
    rig.EnableDebug();
    rig.Write(Xc166Board::kDebugStatus, Xc166Board::kRun);
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        // Waits for a count of instructions, then tells the polling thread to stop.
        while (rig.board.InstructionCount() < 20000) {
            EXPECT_TRUE(rig.board.Running());
            rig.board.Peek(0xFC00, 2);
        }
        stop = true;
    });
    int polls = 0;
    while (!stop) {
        rig.Status();
        ++polls;
    }
    watcher.join();
    EXPECT_EQ(rig.Code(44), 0);
    EXPECT_EQ(rig.Status(), Xc166Board::kHaltRequest);
    EXPECT_GE(polls, 99);
    EXPECT_EQ(rig.board.InstructionCount(), 200u * (polls + 1));  // the start's exchange and each poll
}

}  // namespace
