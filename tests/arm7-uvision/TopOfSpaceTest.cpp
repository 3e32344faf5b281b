// TS_ARM's memory requests at the top of the 32-bit space: nothing wraps round to address 0. The
// part up to 0xFFFFFFFF is served, the bytes beyond are not touched, and the answer is the one for
// memory the host cannot reach.

#include <gtest/gtest.h>

#include <algorithm>

#include "link/common/LittleEndian.h"
#include "tests/arm7-uvision/DriverRig.h"

namespace {

using namespace arm7test;

constexpr uint8_t kReadBlock = 45, kWriteBlock = 46;
constexpr uint8_t kUntouched = 0x5A;

// True when every memory block the probe was asked to move lies inside [low, 0xFFFFFFFF].
bool BlocksWithin(const std::vector<std::vector<uint8_t>>& requests, uint32_t low) {
    for (const auto& r : requests) {
        if (r.size() < 6 || (r[0] != kReadBlock && r[0] != kWriteBlock)) continue;
        const uint64_t address = tslink::GetLe32(r.data() + 2);
        if (address < low || address + 4ull * r[1] > 0x100000000ull) return false;
    }
    return true;
}

TEST(Arm7TopOfSpace, RequestsEndAtTheTopAndNeverWrap) {
    struct Case {
        const char* what;
        uint32_t code, address, length;
        uint32_t inside;  // bytes served
        uint32_t result;
    } cases[] = {
        {"read ending at the top", arm7::kMemRead, 0xFFFFFFF0, 16, 16, 0},
        {"read one byte past", arm7::kMemRead, 0xFFFFFFF0, 17, 16, 2},
        {"read of 64 KB from the last byte", arm7::kMemRead, 0xFFFFFFFF, 0x10000, 1, 2},
        {"read of length 0 at the top", arm7::kMemRead, 0xFFFFFFFF, 0, 0, 0},
        {"uncached read one byte past", arm7::kMemReadUncached, 0xFFFFFFFD, 4, 3, 2},
        {"write ending at the top", arm7::kMemWrite, 0xFFFFFFFC, 4, 4, 0},
        {"write one byte past", arm7::kMemWrite, 0xFFFFFFFE, 3, 2, 5},
        {"write of 64 KB from the last byte", arm7::kMemWrite, 0xFFFFFFFF, 0x10000, 1, 5},
        {"write of length 0 at the top", arm7::kMemWrite, 0xFFFFFFFF, 0, 0, 0},
        {"download write past the top", arm7::kMemDownload, 0xFFFFFF00, 0x200, 0x100, 5},
    };
    for (const Case& c : cases) {
        DriverRig rig;
        rig.ConnectWithProgram();
        const bool read = c.code == arm7::kMemRead || c.code == arm7::kMemReadUncached;
        // Nothing is mapped at the top of the board's space (it reads 0 and ignores writes): a
        // write of zeros is what it holds afterwards.
        std::vector<uint8_t> buffer(size_t(c.length) + 1, read ? kUntouched : 0);
        tslink::TAgMemAccRecord record{c.address, 0x1234};
        EXPECT_EQ(rig.driver.AG_MemAcc(c.code, buffer.data(), &record, c.length), c.result) << c.what;
        // The first address not served is 0x100000000, seen in 32 bits (and 0 is what a request
        // served whole leaves there too).
        EXPECT_EQ(record.error, 0u) << c.what;
        // A read fills the bytes inside (the board reads 0 there) and leaves the rest as they were.
        const long untouched = long(std::count(buffer.begin(), buffer.end(), kUntouched));
        if (read) {
            EXPECT_EQ(untouched, long(buffer.size() - c.inside)) << c.what;
        }
        EXPECT_TRUE(BlocksWithin(rig.probe.Requests(), 0xFFFF0000)) << c.what;
        // One 64 KB page at most, and a handful of exchanges: the call returned at once.
        EXPECT_LE(rig.driver.Engine().Cache().AllocatedPages(), 1u) << c.what;
        EXPECT_LE(rig.Exchanges(), 8u) << c.what;
        EXPECT_TRUE(rig.probe.Faults().empty()) << c.what;
        EXPECT_TRUE(rig.ui.Boxes().empty()) << c.what;
    }
}

// Attribute marking over the whole space, as the host may declare its map, makes no page per
// 64 KB; the marks are there when a page is used.
TEST(Arm7TopOfSpace, MarkingTheWholeSpaceAllocatesNothingUpFront) {
    DriverRig rig;
    rig.ConnectWithProgram();
    tslink::TAgMemAttRecord mark{};
    mark.address = 0;
    mark.length = 0xFFFFFFFF;
    EXPECT_EQ(rig.driver.AG_MemAtt(1, 0x8000 | 0x3, &mark), 0u);
    mark.address = 0xFFFFFFF0;
    mark.length = 0x100;  // runs past the top
    EXPECT_EQ(rig.driver.AG_MemAtt(1, 0x20, &mark), 0u);
    EXPECT_LE(rig.driver.Engine().Cache().AllocatedPages(), 1u);
    tslink::TAgMemAttRecord ask{};
    ask.address = 0x40000100;
    EXPECT_EQ(rig.driver.AG_MemAtt(2, 0, &ask), 0u);
    ASSERT_NE(ask.attributeWord, nullptr);
    EXPECT_EQ(*ask.attributeWord, 0x8000u | 0x3u);
    // The first range (length 0xFFFFFFFF) ends one byte below the top; the second reaches it.
    ask.address = 0xFFFFFFFE;
    EXPECT_EQ(rig.driver.AG_MemAtt(2, 0, &ask), 0u);
    ASSERT_NE(ask.attributeWord, nullptr);
    EXPECT_EQ(*ask.attributeWord, 0x8000u | 0x23u);
    ask.address = 0xFFFFFFFF;
    EXPECT_EQ(rig.driver.AG_MemAtt(2, 0, &ask), 0u);
    ASSERT_NE(ask.attributeWord, nullptr);
    EXPECT_EQ(*ask.attributeWord, 0x20u);
    uint8_t bytes[4] = {};
    EXPECT_EQ(rig.Read(kStart, bytes, 4), 0u);
    EXPECT_EQ(rig.driver.Engine().Cache().AllocatedPages(), 2u);
}

}  // namespace
