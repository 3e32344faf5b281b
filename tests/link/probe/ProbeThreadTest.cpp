// A run loop's polls and a stop request from another thread share the link under one lock: the
// probe never sees a request before the previous reply was read.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "tests/link/probe/ProbeFixture.h"
#include "platform/Lock.h"

using namespace probetest;

TEST(ProbeThreads, PollsAndStopRequestsUnderTheLockNeverInterleave) {
    ProbeRig rig;
    ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
    platform::RecursiveLock lock;
    rig.core.SetRunScript(-1, 0);
    (void)rig.arm.StartCoreCommand();
    constexpr int kRounds = 300;
    std::thread poller([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::lock_guard<platform::RecursiveLock> g(lock);
            (void)rig.arm.ReadHaltStatus();
        }
    });
    std::thread stopper([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::lock_guard<platform::RecursiveLock> g(lock);
            std::lock_guard<platform::RecursiveLock> again(lock);  // re-entered on the same thread
            (void)rig.arm.RequestHalt();
            (void)rig.arm.StartCoreCommand();
        }
    });
    poller.join();
    stopper.join();
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.probe.OverlapFaults(), 0u);
    EXPECT_EQ(rig.probe.Requests().size(), 1u + 3u * kRounds);
    EXPECT_EQ(rig.probe.OpenHandles(), 0u);
}
