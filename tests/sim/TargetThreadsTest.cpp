// A run polled on one thread and stopped from another, with the test reading the target's state
// from a third, as a driver's run and stop threads and a host's timed stop do: ThreadSanitizer
// checks that both 8051 target models are race-free.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "sim/lpc950/Lpc950Target.h"
#include "sim/xc800/Xc800Target.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> Send(sim::TargetModel& target, Bytes request) {
    return target.HandleCommand(request.data(), request.size());
}

// Starts a run, polls it on a second thread until it halts, requests the halt from this one once
// the core has run a while, and watches the state in between.
void StopFromAnotherThread(sim::TargetModel& target, const std::function<bool()>& halted,
                           const std::function<uint64_t()>& instructions, const Bytes& poll, const Bytes& halt) {
    std::thread runner([&] {
        for (int i = 0; i < 1000000 && !halted(); ++i) Send(target, poll);
    });
    for (int i = 0; i < 1000000 && instructions() < 2000; ++i) std::this_thread::yield();
    Send(target, halt);
    runner.join();
    EXPECT_TRUE(halted());
    EXPECT_GE(instructions(), 2000u);
}

TEST(TargetThreads, Xc800HaltRequestFromAnotherThread) {
    sim::Xc800Target x;
    ASSERT_TRUE(x.LoadImage(0, {0x04, 0x80, 0xFD}));  // INC A; SJMP 0
    Send(x, {37, 0xF1, 0x80, 0x07, 0, 1, sim::Xc800Target::kModeGo});
    Send(x, {32});
    ASSERT_FALSE(x.Halted());
    StopFromAnotherThread(x, [&] { return x.Halted(); }, [&] { return x.InstructionCount(); }, {35, 0, 0},
                          {35, 2, 0xA5});
    EXPECT_LE(x.Pc(), 1);
    EXPECT_TRUE(x.Faults().empty());
}

TEST(TargetThreads, Lpc950HaltFromAnotherThread) {
    sim::Lpc950Target lpc;
    ASSERT_TRUE(lpc.LoadImage(0, {0x04, 0x80, 0xFD}));
    Send(lpc, {44});
    StopFromAnotherThread(lpc, [&] { return lpc.Halted(); }, [&] { return lpc.InstructionCount(); }, {45}, {42});
    EXPECT_LE(lpc.Pc(), 1);
    EXPECT_TRUE(lpc.Faults().empty());
}

}  // namespace
