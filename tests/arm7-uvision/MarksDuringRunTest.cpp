// Breakpoint marks set from the host's thread while runs start and end on another: the end of a
// run clears every valid bit of the cache at the same time, and the start of a go reads the
// attribute word of the breakpoint it arms. No mark is lost, no valid bit comes back, and
// ThreadSanitizer sees no race (label "threads").

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/arm7-uvision/DriverRig.h"

namespace {

using namespace arm7test;

TEST(Arm7MarksDuringRuns, MarksSetWhileRunsEndAreKeptAndNoValidBitComesBack) {
    DriverRig rig;
    rig.ConnectWithProgram();
    // Words to mark: cached code of the program (valid bits set by a read) beside the breakpoint.
    constexpr uint32_t kMarked = kStart + 0x400, kWords = 64;
    std::vector<uint8_t> bytes(kWords * 4);
    ASSERT_EQ(rig.Read(kMarked, bytes.data(), uint32_t(bytes.size())), 0u);
    rig.AddBreakpoint(kSecond);

    std::atomic<bool> done{false};
    std::vector<tslink::TUvBreakpoint> nodes(kWords);
    tslink::TUvBreakpoint armed{};
    armed.address = kSecond;
    std::thread marker([&] {
        // Each word is marked disabled, then enabled, again and again; the last mark is enabled.
        // The armed breakpoint's own word too, while each go reads it to arm the breakpoint.
        while (!done) {
            for (uint32_t i = 0; i < kWords; ++i) {
                armed.flags = tslink::kBpExecution | tslink::kBpEnabled;
                rig.driver.AG_BreakFunc(1, 0, &armed.address, &armed);
                tslink::TUvBreakpoint& bp = nodes[i];
                bp.address = kMarked + 4 * i;
                bp.flags = tslink::kBpExecution;
                rig.driver.AG_BreakFunc(1, 0, &bp.address, &bp);
                bp.flags = tslink::kBpExecution | tslink::kBpEnabled;
                rig.driver.AG_BreakFunc(1, 0, &bp.address, &bp);
            }
        }
    });
    for (int round = 0; round < 40; ++round) {
        rig.At(kStart);
        EXPECT_EQ(rig.Go(), 0u);
        EXPECT_EQ(rig.Reg(15), kSecond);
    }
    done = true;
    marker.join();

    // The run's end cleared every valid bit; a mark set during it survived.
    for (uint32_t i = 0; i < kWords; ++i) {
        const uint32_t word = *rig.driver.Engine().Cache().AttributeWordOf(kMarked + 4 * i);
        EXPECT_EQ(word & arm7::kAttrBreakMarks, arm7::kAttrBreakEnabled) << i;
    }
    rig.At(kStart);
    EXPECT_EQ(rig.Go(), 0u);
    for (uint32_t i = 0; i < kWords; ++i) {
        const uint32_t word = *rig.driver.Engine().Cache().AttributeWordOf(kMarked + 4 * i);
        EXPECT_EQ(word & arm7::kAttrCached, 0u) << i;
        EXPECT_EQ(word & arm7::kAttrBreakMarks, arm7::kAttrBreakEnabled) << i;
    }
    // The bytes read afresh are the target's.
    std::vector<uint8_t> again(bytes.size());
    ASSERT_EQ(rig.Read(kMarked, again.data(), uint32_t(again.size())), 0u);
    EXPECT_EQ(again, rig.board.Peek(kMarked, uint32_t(again.size())));
}

}  // namespace
