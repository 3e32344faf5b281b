// A run loop's polls and memory transfers on one thread, stop requests on another: every Y6
// operation holds the link lock for all of its exchanges, so the emulator never sees a request
// before the previous reply was read, and the pieces of one core-state transfer stay together.

#include <gtest/gtest.h>

#include <thread>

#include "tests/arm-ads/EmulatorRig.h"

using namespace emutest;

TEST(Y6Threads, OperationsFromTwoThreadsNeverInterleave) {
    EmulatorRig rig;
    ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
    rig.core.SetRunScript(-1, 0);
    constexpr int kRounds = 200;
    std::thread runner([&] {
        uint8_t block[56];
        tslink::TArmRegisters regs;
        tslink::TWatchpointSet wp;
        for (int i = 0; i < kRounds; ++i) {
            (void)rig.usbu.ReadHaltStatus();
            (void)rig.usbu.EmulatorReadMemory(block, 0x40000000, 56);
            rig.usbu.ReadCoreState(regs);
            rig.usbu.WriteCoreState(regs, wp);
        }
    });
    std::thread stopper([&] {
        for (int i = 0; i < kRounds; ++i) {
            (void)rig.usbu.RequestHalt();
            (void)rig.usbu.StartCoreCommand();
            rig.usbu.SetRunIndicator(i % 2 == 0);
        }
    });
    runner.join();
    stopper.join();
    EXPECT_FALSE(rig.usbu.EmulatorLinkError());
    EXPECT_EQ(rig.emulator.OverlapFaults(), 0u);
    auto requests = rig.emulator.Requests();
    EXPECT_EQ(requests.size(), static_cast<size_t>(kRounds) * (1 + 1 + 3 + 4 + 3));
    // The three reads and the four writes of the core state come one after the other.
    for (size_t i = 0; i < requests.size(); ++i) {
        uint8_t code = requests[i][0];
        if (code != 68 && code != 69) continue;
        size_t run = code == 68 ? 3 : 4;
        ASSERT_LE(i + run, requests.size());
        for (size_t k = 0; k < run; ++k) ASSERT_EQ(requests[i + k][0], code) << "request " << i + k;
        i += run - 1;
    }
    EXPECT_TRUE(rig.model.Faults().empty());
}
