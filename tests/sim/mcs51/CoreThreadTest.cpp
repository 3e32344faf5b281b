// The instruction counter is read by another thread while the core runs (a host's timed stop
// waits for a number of instructions): ThreadSanitizer checks that this is race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sim/mcs51/Mcs51Core.h"

TEST(CoreThreads, InstructionCountIsReadWhileTheCoreRuns) {
    sim::mcs51::Memory memory;
    memory.code[0] = 0x80;  // SJMP 0
    memory.code[1] = 0xFE;
    sim::mcs51::Core core(memory);
    std::atomic<bool> stop{false};
    std::thread runner([&] {
        while (!stop) core.RunSlice();
    });
    while (core.InstructionCount() < 5000) std::this_thread::yield();
    stop = true;
    runner.join();
    EXPECT_GE(core.InstructionCount(), 5000u);
    EXPECT_EQ(core.InstructionCount() % core.InstructionsPerPoll(), 0u);
}
