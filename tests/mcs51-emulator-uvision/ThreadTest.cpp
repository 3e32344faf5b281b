// The link lock under two threads: a block procedure holds it for the whole block, and single
// commands from two threads never mix their requests and replies.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/mcs51-emulator-uvision/RqRig.h"

using namespace rqtest;

// A second thread keeps setting the run flag while a 0x10000-byte code write runs. The write must
// still go out as 1171 adjacent write-code requests with nothing between them. This shows the lock
// is held for the whole block, not for each piece.
TEST(RqThreads, ABlockHoldsTheLinkForAllItsPieces) {
    PipeRig rig;
    rig.Open();
    std::atomic<bool> blockDone{false};
    std::atomic<int> flags{0};
    std::thread other([&] {
        while (!blockDone) {
            rig.uusb.SetRunFlag();
            ++flags;
        }
    });
    while (flags == 0) std::this_thread::yield();
    // The main thread waits for the first flag so that the two threads really overlap.
    EXPECT_TRUE(rig.uusb.EmulatorWriteCode(0, 0x10000));
    blockDone = true;
    other.join();
    auto requests = rig.Requests();
    auto first = std::find_if(requests.begin(), requests.end(), [](const Bytes& r) { return r[0] == rq::kRqWriteCode; });
    ASSERT_NE(first, requests.end());
    ASSERT_LE(first + 1171, requests.end());
    for (auto it = first; it != first + 1171; ++it) ASSERT_EQ((*it)[0], rq::kRqWriteCode) << (it - requests.begin());
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const Bytes& r) { return r[0] == rq::kRqWriteCode; }),
              1171);
    EXPECT_EQ(rig.emulator.OverlapFaults(), 0u);
    EXPECT_TRUE(rig.model.Faults().empty());
}

TEST(RqThreads, CommandsFromTwoThreadsKeepTheirReplies) {
    PipeRig rig;
    Bytes code = Pattern(0x4000, 5);
    rig.model.SetCode(0, code);
    rig.Open();
    // Xdata gets the inverted code pattern and then both mirrors are zeroed. Code and xdata are
    // then read in 32-byte blocks from two threads. Each mirror must hold its own space's bytes,
    // so no reply reached the wrong thread.
    for (uint32_t a = 0; a < 0x4000; ++a) rig.uusb.XdataMirror()[a] = static_cast<uint8_t>(~code[a]);
    ASSERT_TRUE(rig.uusb.EmulatorWriteXdata(0, 0x4000));
    std::fill(rig.uusb.XdataMirror().begin(), rig.uusb.XdataMirror().end(), 0);
    std::thread xdata([&] {
        for (uint16_t a = 0; a < 0x4000; a += 32) (void)rig.uusb.ReadXdataBlock(a, 32);
    });
    // The mirrors are compared below: the blocks' answers add nothing.
    for (uint16_t a = 0; a < 0x4000; a += 32) (void)rig.uusb.ReadCodeBlock(a, 32);
    xdata.join();
    for (uint32_t a = 0; a < 0x4000; ++a) {
        ASSERT_EQ(rig.uusb.CodeMirror()[a], code[a]) << a;
        ASSERT_EQ(rig.uusb.XdataMirror()[a], static_cast<uint8_t>(~code[a])) << a;
    }
    EXPECT_EQ(rig.emulator.OverlapFaults(), 0u);
}
