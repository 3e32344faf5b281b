// TS_XC166's memory through AG_MemAcc and AG_MemAtt: the words the probe is asked for, what the
// cache saves, byte-exact writes, undeclared memory and the attribute words.
#include <gtest/gtest.h>

#include "tests/xc166-uvision/XcRig.h"

namespace {

using namespace xc166test;

constexpr uint32_t kPsram = 0xE00000;

std::vector<uint8_t> Pattern(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = uint8_t(seed + 7 * i);
    return v;
}

TEST(Xc166Memory, ReadsAskForTheCoveringWordsOnce) {
    struct Case {
        const char* what;
        uint32_t address, length;
        std::vector<std::string> requests;
    } cases[] = {
        {"3 bytes at an odd address: one block of 2 words", kPsram + 0x101, 3, {"blk E00100 x2"}},
        {"one byte: one word", kPsram + 0x11, 1, {"rd E00010"}},
        {"66 bytes: a piece of 64 and one of 2", kPsram + 0x200, 66, {"blk E00200 x32", "rd E00240"}},
        {"64 bytes at an odd address: 64 + 2", kPsram + 0x301, 64, {"blk E00300 x32", "rd E00340"}},
        {"across 64 KB", 0x00FFFE, 4, {"blk FFFE x2"}},
    };
    for (const Case& c : cases) {
        XcRig rig;
        ASSERT_EQ(rig.Connect(), 0u);
        if (c.address == 0x00FFFE) rig.Declare(0x010000, 0x10000);
        std::vector<uint8_t> image = Pattern(0x400, 0x31);
        rig.board.LoadImage(kPsram, image);
        rig.Forget();
        std::vector<uint8_t> got = rig.Read(c.address, c.length);
        EXPECT_EQ(Trace(rig.TargetRequests()), c.requests) << c.what;
        if (c.address >= kPsram) {
            EXPECT_EQ(got, std::vector<uint8_t>(image.begin() + (c.address - kPsram),
                                                image.begin() + (c.address - kPsram + c.length)))
                << c.what;
        }
        // A second read of the same bytes costs no exchange.
        rig.Forget();
        EXPECT_EQ(rig.Read(c.address, c.length), got) << c.what;
        EXPECT_EQ(rig.Exchanges(), 0u) << c.what;
    }
}

// Words the target refuses (a non-zero status) give no bytes: a read answers the error with the
// first address of the piece it could not have, a write answers the error, and neither leaves a
// cached byte the target does not hold.
TEST(Xc166Memory, AccessesTheTargetRefusesFailAndCacheNothing) {
    struct Case {
        const char* what;
        uint32_t address, length;
        uint32_t error;  // the read's first address not served
    } cases[] = {
        {"one word", kPsram + 0x10, 2, kPsram + 0x10},
        {"the second piece of a long read", kPsram, 100, kPsram + 0x40},
        {"odd start inside the refused word", kPsram + 0x11, 1, kPsram + 0x11},
    };
    for (const Case& c : cases) {
        XcRig rig;
        ASSERT_EQ(rig.Connect(), 0u);
        rig.board.LoadImage(kPsram, Pattern(0x100, 0x31));
        rig.board.SetAccessStatus(c.error & ~1u, (c.error & ~1u) + 1, 2);
        std::vector<uint8_t> bytes(c.length, 0xEE);
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(rig.driver.AG_MemAcc(xc166::kMemRead, bytes.data(), &record, c.length), tslink::kAgReadError)
            << c.what;
        EXPECT_EQ(record.error, c.error) << c.what;
        // The bytes before the refused piece are the target's; from it on the host's stay.
        const std::vector<uint8_t> target = rig.board.Peek(c.address, c.length);
        for (uint32_t i = 0; i < c.length; ++i)
            EXPECT_EQ(bytes[i], c.address + i < c.error ? target[i] : 0xEE) << c.what << " byte " << i;
        std::vector<uint8_t> data(c.length, 0x5A);
        EXPECT_EQ(rig.Write(c.address, data), tslink::kAgWriteError) << c.what;
        rig.board.ClearAccessStatus();
        EXPECT_EQ(rig.Read(c.address, c.length), rig.board.Peek(c.address, c.length)) << c.what;
        EXPECT_FALSE(rig.driver.Engine().LostConnection()) << c.what;
    }
}

TEST(Xc166Memory, APieceAcross64KBIsCachedInBothPages) {
    XcRig rig;
    ASSERT_EQ(rig.Connect(), 0u);
    rig.Declare(0x010000, 0x10000);
    rig.board.LoadImage(0x00FFF0, Pattern(16, 1));  // DPRAM/SFR words; the next segment reads 0
    std::vector<uint8_t> first = rig.Read(0x00FFFC, 8);
    rig.Forget();
    EXPECT_EQ(rig.Read(0x010000, 4), std::vector<uint8_t>(first.begin() + 4, first.end()));
    EXPECT_EQ(rig.Exchanges(), 0u);
}

TEST(Xc166Memory, WritesChangeExactlyTheBytesAsked) {
    struct Case {
        const char* what;
        uint32_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte at an odd address", 0x101, {0xAA}},
        {"one byte at an even address", 0x100, {0xAA}},
        {"odd address, odd length", 0x103, {1, 2, 3}},
        {"even address, odd length", 0x104, {1, 2, 3}},
        {"65 bytes from an odd address", 0x141, Pattern(65, 9)},
        {"130 bytes, three pieces", 0x200, Pattern(130, 3)},
    };
    for (const Case& c : cases) {
        for (bool cached : {false, true}) {
            XcRig rig;
            ASSERT_EQ(rig.Connect(), 0u);
            std::vector<uint8_t> image = Pattern(0x400, 0x50);
            rig.board.LoadImage(kPsram, image);
            if (cached) rig.Read(kPsram + c.offset - 2, uint32_t(c.bytes.size()) + 4);
            EXPECT_EQ(rig.Write(kPsram + c.offset, c.bytes), 0u) << c.what;
            std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + c.offset);
            EXPECT_EQ(rig.board.Peek(kPsram, 0x400), image) << c.what << (cached ? " (cached)" : "");
            // Only the written bytes left the cache: the next read of them asks the target, the
            // bytes before them that were read are still valid.
            rig.Forget();
            EXPECT_EQ(rig.Read(kPsram + c.offset, uint32_t(c.bytes.size())), c.bytes) << c.what;
            EXPECT_GT(rig.Exchanges(), 0u) << c.what;
            if (cached) {
                rig.Forget();
                EXPECT_EQ(rig.Read(kPsram + c.offset - 2, 2),
                          std::vector<uint8_t>(image.begin() + c.offset - 2, image.begin() + c.offset))
                    << c.what;
                EXPECT_EQ(rig.Exchanges(), 0u) << c.what;
            }
        }
    }
}

// A plain write is sent as the host gave it and answered with the link's status: nothing is read
// back, the written bytes leave the cache, and the next read shows what the target holds (flash
// outside the rows, memory with nothing behind it and a device register keep other bytes). Only
// inside a configured flash row, where the target keeps no debugger writes, is the write read
// back: it answers the write error at the first byte the flash did not take, and the cache holds
// the flash's bytes.
TEST(Xc166Memory, APlainWriteIsReadBackOnlyInsideAFlashRow) {
    struct Case {
        const char* what;
        uint32_t address;
        std::vector<uint8_t> bytes;
        uint32_t result, error;
        std::vector<std::string> requests;  // the write's target commands
    } cases[] = {
        {"PSRAM: one block write", kPsram + 0x10, {1, 2, 3, 4}, tslink::kAgOk, 0, {"wblk E00010 x2"}},
        {"flash inside the row, at an odd address",
         0xC0FFEF,
         {0x22, 0x78},
         tslink::kAgWriteError,
         0xC0FFEF,
         {"rd C0FFEE", "rd C0FFF0", "wblk C0FFEE x2", "blk C0FFEE x2"}},
        {"flash inside the row, the first byte as it is",
         0xC00010,
         {0xFF, 0x78},
         tslink::kAgWriteError,
         0xC00011,
         {"wr C00010=78FF", "rd C00010"}},
        {"flash outside the rows", 0xC10010, {0x22, 0x78}, tslink::kAgOk, 0, {"wr C10010=7822"}},
        {"across the row's end: only its part is read back",
         0xC0FFFE,
         {0xFF, 0xFF, 0x12, 0x34},
         tslink::kAgOk,
         0,
         {"wblk C0FFFE x2", "rd C0FFFE"}},
        {"memory with nothing behind it", 0x020000, {1, 2}, tslink::kAgOk, 0, {"wr 20000=0201"}},
        {"a device register whose reserved bits read 0 (T3IC)",
         0xFF62,
         {0x7F, 0xFF},
         tslink::kAgOk,
         0,
         {"wr FF62=FF7F"}},
    };
    for (const Case& c : cases) {
        XcRig rig(std::string(kManualOptions) + " -Q0\"XC256\" -L0C00000 -N010000 -M000000");
        ASSERT_EQ(rig.Connect(), 0u);
        rig.Declare(0x020000, 0x100);
        const uint32_t n = uint32_t(c.bytes.size());
        rig.Forget();
        std::vector<uint8_t> bytes = c.bytes;
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(rig.driver.AG_MemAcc(xc166::kMemWrite, bytes.data(), &record, n), c.result) << c.what;
        EXPECT_EQ(record.error, c.error) << c.what;
        EXPECT_EQ(Trace(rig.TargetRequests()), c.requests) << c.what;
        EXPECT_EQ(rig.Read(c.address, n), rig.board.Peek(c.address, n)) << c.what;
        EXPECT_FALSE(rig.driver.Engine().LostConnection()) << c.what;
    }
}

// A reset (and a connect) sets the SFRs and the debug registers: the memory window shows them
// as the reset chip holds them, not as they were cached before.
TEST(Xc166Memory, AResetLeavesNoCachedSfr) {
    XcRig rig;
    ASSERT_EQ(rig.Connect(), 0u);
    ASSERT_EQ(rig.SetReg(xc166::kRegDpp0 + 3, 7), 0u);
    rig.Write(0xF0F4, {0x00, 0x00});
    EXPECT_EQ(rig.Read(0xFE06, 2), (std::vector<uint8_t>{7, 0}));
    EXPECT_EQ(rig.Read(0xF0F4, 2), (std::vector<uint8_t>{0, 0}));
    rig.driver.AG_Init(tslink::kAgReset, nullptr);
    EXPECT_EQ(rig.Read(0xFE06, 2), rig.board.Peek(0xFE06, 2));
    EXPECT_EQ(rig.Read(0xF0F4, 2), rig.board.Peek(0xF0F4, 2));
    EXPECT_EQ(rig.board.Peek(0xFE06, 2), (std::vector<uint8_t>{3, 0}));
}

// A declaration whose marks carry the valid bit makes no byte valid: the reads still come from
// the target.
TEST(Xc166Memory, TheHostsMarksNeverMakeBytesValid) {
    XcRig rig;
    ASSERT_EQ(rig.Connect(), 0u);
    rig.board.LoadImage(kPsram, {8, 9});
    tslink::TAgMemAttRecord record{};
    record.address = kPsram;
    record.length = 2;
    rig.driver.AG_MemAtt(1, 0xFFFF, &record);
    EXPECT_EQ(rig.Read(kPsram, 2), (std::vector<uint8_t>{8, 9}));
}

TEST(Xc166Memory, ALongOddWriteReadsOneWordAtEachEndOnly) {
    XcRig rig;
    ASSERT_EQ(rig.Connect(), 0u);
    std::vector<uint8_t> image = Pattern(0x1100, 0x21);
    rig.board.LoadImage(kPsram, image);
    rig.Forget();
    std::vector<uint8_t> bytes = Pattern(0x1000, 0x77);
    EXPECT_EQ(rig.Write(kPsram + 1, bytes), 0u);
    // The covering words run from 0xE00000 to 0xE01001: 64 blocks and a last word, and one read
    // for each of the two outer halves; nothing is read back.
    std::vector<std::string> trace = Trace(rig.TargetRequests());
    ASSERT_EQ(trace.size(), 67u);
    EXPECT_EQ(trace.front(), "rd E00000");
    EXPECT_EQ(trace[1], "wblk E00000 x32");
    EXPECT_EQ(trace[65], "rd E01000");
    EXPECT_EQ(trace.back().substr(0, 10), "wr E01000=");
    std::copy(bytes.begin(), bytes.end(), image.begin() + 1);
    EXPECT_EQ(rig.board.Peek(kPsram, 0x1100), image);
}

TEST(Xc166Memory, UndeclaredMemoryIsReadButNeverCachedNorWritten) {
    XcRig rig("-O0 -H00(2018B083)", "C:\\Keil\\C166\\BIN", false);
    ASSERT_EQ(rig.Connect(), 0u);
    rig.board.LoadImage(kPsram, {1, 2, 3, 4});
    std::vector<uint8_t> got(4, 0xEE);
    EXPECT_EQ(rig.Read(kPsram, got.data(), 4), 0u);
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3, 4}));
    rig.Forget();
    rig.Read(kPsram, 4);
    EXPECT_EQ(rig.Exchanges(), 1u);  // nothing was cached
    EXPECT_EQ(rig.driver.Engine().Cache().AllocatedPages(), 0u);
    rig.Forget();
    EXPECT_EQ(rig.Write(kPsram, {9, 9}), tslink::kAgWriteError);
    EXPECT_EQ(rig.Exchanges(), 0u);
    EXPECT_EQ(rig.board.Peek(kPsram, 2), (std::vector<uint8_t>{1, 2}));
}

TEST(Xc166Memory, RemarkingKeepsBreakpointMarksAndDropsValidAndAccessBits) {
    XcRig rig;
    ASSERT_EQ(rig.Connect(), 0u);
    rig.Read(kPsram, 4);
    tslink::TAgMemAttRecord record{};
    record.address = kPsram + 2;
    ASSERT_EQ(rig.driver.AG_MemAtt(2, 0, &record), 0u);
    uint16_t* word = record.attributeWord16;
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*word, 0x8007);
    *word |= 0x08 | 0x40 | 0x2000 | 0x0100;
    rig.Declare(kPsram, 4, 5);
    EXPECT_EQ(*word, 0x08 | 0x40 | 0x0100 | 5);
    // A page never declared has no attribute word.
    record.address = 0x500000;
    rig.driver.AG_MemAtt(2, 0, &record);
    EXPECT_EQ(record.attributeWord16, nullptr);
    // Breakpoint marks as uVision reads them: 0x08 and 0x40 (and 0x10) only.
    uint32_t address = kPsram + 2;
    EXPECT_EQ(rig.driver.AG_BpInfo(1, &address), 0x48u);
}

TEST(Xc166Memory, RequestsPastTheTopOfTheSpaceAreNotServed) {
    struct Case {
        const char* what;
        uint32_t code, address, length, result;
    } cases[] = {
        {"read at the top", xc166::kMemRead, 0xFFFFFE, 2, 0},
        {"read one past the top", xc166::kMemRead, 0xFFFFFE, 3, tslink::kAgReadError},
        {"read above the space", xc166::kMemRead, 0x01E00000, 4, tslink::kAgReadError},
        {"write one past the top", xc166::kMemWrite, 0xFFFFFF, 2, tslink::kAgWriteError},
        {"unknown code", 7, kPsram, 2, tslink::kAgNotHandled},
    };
    for (const Case& c : cases) {
        XcRig rig;
        ASSERT_EQ(rig.Connect(), 0u);
        rig.Declare(0xFF0000, 0x10000);
        rig.Forget();
        std::vector<uint8_t> buffer(c.length, 0x5A);
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(rig.driver.AG_MemAcc(c.code, buffer.data(), &record, c.length), c.result) << c.what;
        for (auto& r : rig.TargetRequests()) {
            if (r[0] >= 32 && r[0] <= 35) {
                EXPECT_LE(uint32_t(r[1] | r[2] << 8 | r[3] << 16), 0xFFFFFEu) << c.what;
            }
        }
    }
}

}  // namespace
