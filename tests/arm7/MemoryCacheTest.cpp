// The memory cache against a port that keeps a target memory and records each block it moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "arm7/MemoryCache.h"

namespace {

using arm7::MemoryCache;

// One transfer the fake port saw: its direction, its start address and its byte count. The
// equality operator lets a test compare the whole recorded list against an expected list in one
// assertion.
struct Block {
    char kind;  // 'r' read, 'w' write
    uint32_t address;
    uint32_t length;
    bool operator==(const Block& o) const { return kind == o.kind && address == o.address && length == o.length; }
};
// Prints a Block as kind, hex address and decimal length, so a failed comparison of block lists
// shows readable entries.
std::ostream& operator<<(std::ostream& os, const Block& b) {
    return os << b.kind << " 0x" << std::hex << b.address << std::dec << " " << b.length;
}

using arm7::PortStatus;

// A DebugPort whose target memory is a byte map. An address never written reads as the low byte of
// address*7+3. Every read and write is logged in blocks before the size limit or a failure is
// checked, so refused and failed transfers still appear in the log.
class MemoryPort : public arm7::DebugPort {
public:
    // Defaults: the port names a 224-byte block and accepts a block of any length.
    explicit MemoryPort(uint32_t size = 224, uint32_t largest = 0xFFFFFFFF) : blockSize(size), limit(largest) {}
    int32_t ConnectAndReadIdcode() override { return 1; }
    bool LinkError() const override { return failed; }
    uint32_t BlockSize() const override { return blockSize; }
    PortStatus ResetTargetCommand(uint8_t) override { return PortStatus::kOk; }
    void SetJustReset() override {}
    PortStatus SetRunIndicator(bool) override { return PortStatus::kOk; }
    PortStatus ReadCoreState(arm7::TArmRegisters&) override { return PortStatus::kOk; }
    PortStatus WriteCoreState(arm7::TArmRegisters&, const arm7::TWatchpointSet&) override { return PortStatus::kOk; }
    // Always reports a halt status of 1.
    PortStatus ReadHaltStatus(uint8_t& status) override {
        status = 1;
        return PortStatus::kOk;
    }
    PortStatus StartCoreCommand() override { return PortStatus::kOk; }
    PortStatus RequestHalt() override { return PortStatus::kOk; }
    PortStatus EnterDebugCommand() override { return PortStatus::kOk; }
    PortStatus WriteIceRegister(uint32_t, uint8_t) override { return PortStatus::kOk; }
    // A block longer than limit is refused without touching dest. Once the log holds failAfter
    // blocks, the port fails for good: the failing block and every later one fill dest with 0xEE
    // and return kLinkLost. With failAfter 2, the first block succeeds and the second fails.
    PortStatus ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override {
        blocks.push_back({'r', address, length});
        if (length > limit) return PortStatus::kRefused;
        if (failAfter && blocks.size() >= failAfter) failed = true;
        if (failed) {
            std::fill(dest, dest + length, 0xEE);
            return PortStatus::kLinkLost;
        }
        // words*4 is never below length, so the copy stops at length and delivers exactly the
        // bytes asked for.
        uint32_t words = (length + 3) / 4;
        for (uint32_t i = 0; i < length && i < words * 4; ++i) dest[i] = Byte(address + i);
        return PortStatus::kOk;
    }
    // Stores only whole words, length/4*4 bytes; a 6-byte block would store 4. The cache must
    // therefore send word-sized writes for every byte to land. Writes never check failAfter.
    PortStatus WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override {
        blocks.push_back({'w', address, length});
        if (length > limit) return PortStatus::kRefused;
        for (uint32_t i = 0; i < length / 4 * 4; ++i) memory[address + i] = source[i];
        return PortStatus::kOk;
    }
    // Example: 0x2000 was never written, so 0x2000*7+3 = 0xE003 truncates to 0x03.
    uint8_t Byte(uint32_t address) const {
        auto it = memory.find(address);
        return it == memory.end() ? uint8_t(address * 7 + 3) : it->second;
    }
    // Holds only bytes that arrived through WriteMemoryBlock or were set by a test directly.
    std::map<uint32_t, uint8_t> memory;
    std::vector<Block> blocks;
    // Zero turns the injected link failure off.
    size_t failAfter = 0;
    bool failed = false;
    // The block size the port names, and the largest block it takes.
    uint32_t blockSize;
    uint32_t limit;
};

// The cache's lost callback latches: once the port has failed it keeps returning true. Because
// port and lost are declared before cache, both exist when cache is built with references to them.
struct CacheRig {
    explicit CacheRig(uint32_t blockSize = 224, uint32_t limit = 0xFFFFFFFF) : port(blockSize, limit) {}
    MemoryPort port;
    bool lost = false;
    MemoryCache cache{port, [this] { return lost = lost || port.failed; }};
};

// One row of the parameterized read test: where and how much to read, and the exact port blocks
// expected.
struct ReadCase {
    const char* name;
    uint32_t address;
    uint32_t length;
    std::vector<Block> blocks;
};

class CachedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(CachedRead, FetchesAlignedBlocksWithinOnePageAndDeliversTheBytesAsked) {
    const ReadCase& c = GetParam();
    CacheRig rig;
    // One byte beyond the requested length is preset to 0x5A, so a read that writes too far is
    // caught at out[c.length].
    std::vector<uint8_t> out(c.length + 1, 0x5A);
    // A return of 0 means the whole range was served. Other tests show a nonzero return carrying
    // the address where the request failed.
    EXPECT_EQ(rig.cache.ReadTargetMemory(c.address, out.data(), c.length), 0u);
    EXPECT_EQ(rig.port.blocks, c.blocks);
    for (uint32_t i = 0; i < c.length; ++i) ASSERT_EQ(out[i], rig.port.Byte(c.address + i)) << i;
    EXPECT_EQ(out[c.length], 0x5A);
    // Every byte is now cached: a second read moves nothing.
    rig.port.blocks.clear();
    EXPECT_EQ(rig.cache.ReadTargetMemory(c.address, out.data(), c.length), 0u);
    EXPECT_TRUE(rig.port.blocks.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CachedRead,
    testing::Values(ReadCase{"OneByte", 0x2000, 1, {{'r', 0x2000, 4}}},
                    ReadCase{"SixAt1002", 0x1002, 6, {{'r', 0x1000, 8}}},
                    ReadCase{"ThreeHundredAt1001", 0x1001, 300, {{'r', 0x1000, 224}, {'r', 0x10E0, 80}}},
                    ReadCase{"AcrossAPage", 0x1FFF0, 32, {{'r', 0x1FFF0, 16}, {'r', 0x20000, 16}}},
                    ReadCase{"TopOfTheSpace", 0xFFFFFFFE, 2, {{'r', 0xFFFFFFFC, 4}}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The cache moves blocks of the size its port names, whatever that size is: above 256 bytes the
// block lands whole in the image, and every byte marked valid holds what the port delivered.
// A port that refuses a block it named fails the request and leaves nothing valid or written.
TEST(MemoryCache, BlocksFollowThePortsSizeAndARefusedBlockIsNeverCached) {
    // Sizes 225 to 256 are just above the default 224; 512 is far above it.
    std::vector<uint32_t> sizes = {512};
    for (uint32_t n = 225; n <= 256; ++n) sizes.push_back(n);
    const uint32_t readAt = 0x10002, writeAt = 0x30001;
    for (uint32_t size : sizes) {
        // The port's block size rounded down to whole words: 225, 226 and 227 give 224, and 229
        // gives 228.
        const uint32_t block = size / 4 * 4;
        // Each size runs twice: once with the port accepting its own named size, once with it
        // taking at most 224 bytes. Sizes 225 to 227 round to 224, so they are accepted even with
        // the 224 limit.
        for (uint32_t limit : {size, 224u}) {
            SCOPED_TRACE("block size " + std::to_string(size) + ", largest block taken " + std::to_string(limit));
            const bool refused = block > limit;
            CacheRig rig(size, limit);
            // Spans several blocks and ends in a partial word.
            const uint32_t length = 3 * size + 5;
            std::vector<uint8_t> out(length, 0x5A);
            // On refusal the read fails at its own start address, and the buffer must stay all
            // 0x5A.
            EXPECT_EQ(rig.cache.ReadTargetMemory(readAt, out.data(), length), refused ? readAt : 0u);
            // No transfer may exceed the word-rounded block size.
            for (const Block& b : rig.port.blocks) EXPECT_LE(b.length, block);
            for (uint32_t i = 0; i < length; ++i)
                ASSERT_EQ(out[i], refused ? 0x5A : rig.port.Byte(readAt + i)) << i;
            // Valid bytes hold the port's bytes; reading them back moves nothing.
            size_t valid = 0;
            // The scan starts at 0x10000 and runs one block past the end, because fetched blocks
            // are word-aligned and may cover bytes beyond the asked range.
            for (uint32_t a = 0x10000; a < 0x10000 + length + block; ++a) {
                if (!(*rig.cache.AttributeWordOf(a) & arm7::kAttrCached)) continue;
                ++valid;
                uint8_t byte = 0;
                size_t before = rig.port.blocks.size();
                (void)rig.cache.ReadTargetMemory(a, &byte, 1);
                ASSERT_EQ(rig.port.blocks.size(), before);
                ASSERT_EQ(byte, rig.port.Byte(a)) << std::hex << a;
            }
            // Some byte must be valid exactly when the port accepted its blocks, and none when it
            // refused them.
            EXPECT_EQ(valid == 0, refused);

            // Starts at an odd address and has an odd length, so both ends of the write fall in
            // partial words.
            std::vector<uint8_t> data(2 * size + 3, 0xC3);
            rig.port.blocks.clear();
            uint32_t written = rig.cache.WriteTargetMemory(writeAt, data.data(), uint32_t(data.size()));
            for (const Block& b : rig.port.blocks) EXPECT_LE(b.length, block);
            if (refused) {
                // A refused write reports failure, writes no byte to the target and allocates no
                // page at the write address.
                EXPECT_NE(written, 0u);
                EXPECT_TRUE(rig.port.memory.empty());
                EXPECT_EQ(rig.cache.AttributeWordOf(writeAt), nullptr);
            } else {
                EXPECT_EQ(written, 0u);
                for (uint32_t i = 0; i < data.size(); ++i) ASSERT_EQ(rig.port.Byte(writeAt + i), 0xC3) << i;
            }
        }
    }
}

// 0x1FFFC plus 8 bytes crosses 0x20000, so a second page is needed alongside the first.
TEST(MemoryCache, ReadAcrossAPageAllocatesTheSecondPage) {
    CacheRig rig;
    uint8_t out[8];
    (void)rig.cache.ReadTargetMemory(0x1FFFC, out, 8);
    EXPECT_NE(rig.cache.PageAttributeArray(0x20000), nullptr);
    EXPECT_EQ(rig.cache.AllocatedPages(), 2u);
}

// Invalidation runs the registered callback and clears only the cached state. A host mark such as
// kAttrBreakEnabled survives, and the next read fetches one block again.
TEST(MemoryCache, InvalidateMakesTheNextReadFetchAgainAndKeepsMarks) {
    CacheRig rig;
    uint8_t out[4];
    (void)rig.cache.ReadTargetMemory(0x3000, out, 4);
    *rig.cache.AttributeWordOf(0x3000) |= arm7::kAttrBreakEnabled;
    bool stale = false;
    rig.cache.OnInvalidate([&] { stale = true; });
    rig.cache.InvalidateMemoryCache();
    EXPECT_TRUE(stale);
    EXPECT_EQ(*rig.cache.AttributeWordOf(0x3000), arm7::kAttrDefault | arm7::kAttrBreakEnabled);
    rig.port.blocks.clear();
    (void)rig.cache.ReadTargetMemory(0x3000, out, 4);
    EXPECT_EQ(rig.port.blocks.size(), 1u);
}

// The first read caches 0x3000..0x3003. The target then changes behind the cache, and only a read
// that bypasses the cache can see 0x77.
TEST(MemoryCache, UncachedReadAsksTheTargetEveryTime) {
    CacheRig rig;
    uint8_t out[4];
    (void)rig.cache.ReadTargetMemory(0x3000, out, 4);
    rig.port.memory[0x3001] = 0x77;
    (void)rig.cache.ReadTargetMemoryUncached(0x3000, out, 4);
    EXPECT_EQ(out[1], 0x77);
    EXPECT_EQ(rig.port.blocks.size(), 2u);
}

// A write goes in pieces of a block and reads nothing back; its bytes are no longer valid in the
// image (the target may keep others), the bytes beside them still are.
TEST(MemoryCache, WritesGoInPiecesOfABlockAndTheNextReadAsksTheTarget) {
    // These reads cache the word just below the write (0x3FFC) and the word just above it
    // (0x412C), so the test can check afterwards that the write leaves them valid.
    CacheRig rig;
    std::vector<uint8_t> around(8);
    (void)rig.cache.ReadTargetMemory(0x4000 - 4, around.data(), 4);
    (void)rig.cache.ReadTargetMemory(0x4000 + 300, around.data() + 4, 4);
    rig.port.blocks.clear();
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    // 300 bytes from an aligned address is a whole number of words, so no merge reads are needed.
    // It splits into 224 bytes at 0x4000 and 76 bytes at 0x40E0.
    EXPECT_EQ(rig.cache.WriteTargetMemory(0x4000, data.data(), 300), 0u);
    EXPECT_EQ(rig.port.blocks, (std::vector<Block>{{'w', 0x4000, 224}, {'w', 0x40E0, 76}}));
    rig.port.blocks.clear();
    std::vector<uint8_t> out(300);
    (void)rig.cache.ReadTargetMemory(0x4000, out.data(), 300);
    EXPECT_EQ(out, data);
    // The written range was dropped from the cache, so reading it back fetches it again with the
    // same split.
    EXPECT_EQ(rig.port.blocks, (std::vector<Block>{{'r', 0x4000, 224}, {'r', 0x40E0, 76}}));
    rig.port.blocks.clear();
    (void)rig.cache.ReadTargetMemory(0x4000 - 4, around.data(), 4);
    (void)rig.cache.ReadTargetMemory(0x4000 + 300, around.data() + 4, 4);
    // The neighbouring words are still cached, so reading them moves no block.
    EXPECT_TRUE(rig.port.blocks.empty());
}

TEST(MemoryCache, APartialWordIsMergedWithTheTargetsOtherBytes) {
    CacheRig rig;
    uint8_t data[3] = {1, 2, 3};
    (void)rig.cache.WriteTargetMemory(0x5003, data, 3);
    // 0x5003..0x5005 touches the words at 0x5000 and 0x5004. Each word is read first, the three
    // bytes are merged in, and one 8-byte block is written back.
    EXPECT_EQ(rig.port.blocks, (std::vector<Block>{{'r', 0x5000, 4}, {'r', 0x5004, 4}, {'w', 0x5000, 8}}));
    for (uint32_t a = 0x5000; a < 0x5008; ++a) {
        // Bytes outside the written three keep the port's formula values, which shows the merge
        // preserved the target's own bytes.
        uint8_t want = (a >= 0x5003 && a < 0x5006) ? data[a - 0x5003] : uint8_t(a * 7 + 3);
        EXPECT_EQ(rig.port.Byte(a), want) << std::hex << a;
    }
}

// With failAfter 2, the first 224-byte block succeeds and the second fails. No third block is
// asked for, the failed block's bytes stay 0x5A and are not marked cached, while the first block
// stays cached. The test still expects a return of 0.
TEST(MemoryCache, ALostLinkStopsBetweenBlocksAndCachesNothingOfTheFailedOne) {
    CacheRig rig;
    rig.port.failAfter = 2;
    std::vector<uint8_t> out(600, 0x5A);
    EXPECT_EQ(rig.cache.ReadTargetMemory(0x6000, out.data(), 600), 0u);
    EXPECT_EQ(rig.port.blocks.size(), 2u);
    EXPECT_EQ(out[224], 0x5A);
    EXPECT_EQ(*rig.cache.AttributeWordOf(0x6000 + 224) & arm7::kAttrCached, 0u);
    EXPECT_NE(*rig.cache.AttributeWordOf(0x6000) & arm7::kAttrCached, 0u);
}

TEST(MemoryCache, APageThatCannotBeAllocatedFailsTheReadAtItsAddress) {
    CacheRig rig;
    // An allocator that yields no page makes the read fail at the requested address 0x7002, not
    // the aligned 0x7000, before any transfer.
    rig.cache.SetAllocator([] { return nullptr; });
    uint8_t out[4];
    EXPECT_EQ(rig.cache.ReadTargetMemory(0x7002, out, 2), 0x7002u);
    EXPECT_TRUE(rig.port.blocks.empty());
}

// No page exists before anything is read or marked.
TEST(MemoryCache, AttributesAndMarks) {
    CacheRig rig;
    EXPECT_EQ(rig.cache.AttributeWordOf(0x8000), nullptr);
    // Setting 4 words from 0x1FFFE crosses 0x20000 and creates both pages; 0x20002 lies in the new
    // page but outside the range, so it stays 0.
    rig.cache.SetMemoryAttributes(0, 0x1FFFE, 4);
    EXPECT_EQ(*rig.cache.AttributeWordOf(0x1FFFE), arm7::kAttrDefault);
    EXPECT_EQ(*rig.cache.AttributeWordOf(0x20001), arm7::kAttrDefault);
    EXPECT_EQ(*rig.cache.AttributeWordOf(0x20002), 0u);
    // A value of 0x12340 yields kAttrDefault | 0x2340: the 0x10000 bit of the value does not
    // appear in the word.
    rig.cache.SetMemoryAttributes(0x12340, 0x1FFFE, 1);
    EXPECT_EQ(*rig.cache.AttributeWordOf(0x1FFFE), arm7::kAttrDefault | 0x2340);
    rig.cache.MarkPageAttributes(1, 0, 0, 0xFF);
    *rig.cache.AttributeWordOf(0x1FFFE) |= arm7::kAttrCleared;
    // Adding a mark clears kAttrCleared on that word.
    rig.cache.AddMemoryAttribute(0x1FFFE, 0x80);
    EXPECT_EQ(*rig.cache.AttributeWordOf(0x1FFFE) & arm7::kAttrCleared, 0u);
    rig.cache.AddMemoryAttribute(0x900000, 0x8000);  // no page: nothing
    EXPECT_EQ(rig.cache.AttributeWordOf(0x900000), nullptr);
    // Freeing releases every page, so the count drops to zero.
    rig.cache.FreeMemoryCache();
    EXPECT_EQ(rig.cache.AllocatedPages(), 0u);
}

// Which bytes are cached is the cache's own: no marking by the host (any bits, set or added) makes
// a byte read as cached, so the next read still asks the target.
TEST(MemoryCache, TheHostsMarksNeverMakeAByteCached) {
    // The same check runs for marks set over a range and for marks added word by word, each time
    // with every bit set.
    const struct {
        const char* what;
        bool add;
    } rows[] = {{"AG_MemAtt 1 (set over a range)", false}, {"AG_MemAtt 3 (added to a word)", true}};
    for (const auto& r : rows) {
        CacheRig rig;
        rig.cache.SetMemoryAttributes(0, 0x4000, 4);
        if (r.add)
            for (uint32_t a = 0x4000; a < 0x4004; ++a) rig.cache.AddMemoryAttribute(a, 0xFFFFFFFF);
        else
            rig.cache.SetMemoryAttributes(0xFFFFFFFF, 0x4000, 4);
        uint8_t out[4] = {};
        EXPECT_EQ(rig.cache.ReadTargetMemory(0x4000, out, 4), 0u) << r.what;
        // Even with all bits marked, the read fetches exactly one 4-byte block.
        EXPECT_EQ(rig.port.blocks, (std::vector<Block>{{'r', 0x4000, 4}})) << r.what;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], rig.port.Byte(0x4000 + i)) << r.what;
    }
}

TEST(MemoryCache, DirectWritesAndCompare) {
    CacheRig rig;
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    (void)rig.cache.WriteTargetMemoryDirect(0x9000, data, 6);
    EXPECT_EQ(rig.port.blocks, (std::vector<Block>{{'w', 0x9000, 8}}));
    EXPECT_EQ(rig.cache.AttributeWordOf(0x9000), nullptr);
    // CompareTargetMemory returns false when the target matches the buffer and true once a byte
    // differs, as data[5]=9 shows.
    EXPECT_FALSE(rig.cache.CompareTargetMemory(0x9000, data, 6));
    data[5] = 9;
    EXPECT_TRUE(rig.cache.CompareTargetMemory(0x9000, data, 6));
    rig.port.blocks.clear();
    (void)rig.cache.WriteTargetMemoryDirect(0x9000, data, 0);
    EXPECT_TRUE(rig.port.blocks.empty());
}

// The cache itself never wraps past 0xFFFFFFFF, whoever calls it: every operation serves the part
// up to the top, moves no block below it and leaves the bytes beyond alone.
TEST(MemoryCache, NoOperationWrapsPastTheTop) {
    // Every case fills an 8-byte buffer with 0x5A and runs at the top of the address space. A read
    // of 6 from 0xFFFFFFFE serves 2 bytes, leaving 6 untouched. An uncached read from 0xFFFFFFFF
    // serves 1 byte, leaving 7. The write reads the top word to merge and writes it back. The
    // direct write sends only the top 4 bytes. The compare reads the top word. The store moves
    // nothing.
    const std::vector<Block> topWord = {{'r', 0xFFFFFFFC, 4}};
    struct Case {
        const char* what;
        std::function<void(MemoryCache&, uint8_t*)> run;
        std::vector<Block> blocks;
        size_t untouched;  // of the 8 bytes of the buffer
    } cases[] = {
        {"read", [](MemoryCache& m, uint8_t* b) { (void)m.ReadTargetMemory(0xFFFFFFFE, b, 6); }, topWord, 6},
        {"uncached read",
         [](MemoryCache& m, uint8_t* b) { (void)m.ReadTargetMemoryUncached(0xFFFFFFFF, b, 0xFFFFFFFF); }, topWord, 7},
        {"write",
         [](MemoryCache& m, uint8_t* b) { (void)m.WriteTargetMemory(0xFFFFFFFE, b, 6); },
         {{'r', 0xFFFFFFFC, 4}, {'w', 0xFFFFFFFC, 4}},
         8},
        {"direct write",
         [](MemoryCache& m, uint8_t* b) { (void)m.WriteTargetMemoryDirect(0xFFFFFFFC, b, 8); },
         {{'w', 0xFFFFFFFC, 4}},
         8},
        {"compare", [](MemoryCache& m, uint8_t* b) { (void)m.CompareTargetMemory(0xFFFFFFFC, b, 0xFFFFFFFF); }, topWord,
         8},
        {"store", [](MemoryCache& m, uint8_t* b) { m.StoreInCache(0xFFFFFFFF, b, 8); }, {}, 8},
    };
    for (const Case& c : cases) {
        CacheRig rig;
        uint8_t buffer[8];
        std::fill(buffer, buffer + 8, 0x5A);
        c.run(rig.cache, buffer);
        EXPECT_EQ(rig.port.blocks, c.blocks) << c.what;
        EXPECT_EQ(size_t(std::count(buffer, buffer + 8, 0x5A)), c.untouched) << c.what;
        // At most the top page is created.
        EXPECT_LE(rig.cache.AllocatedPages(), 1u) << c.what;
        // No page at address 0 shows nothing wrapped around to the bottom.
        EXPECT_EQ(rig.cache.AttributeWordOf(0), nullptr) << c.what;
    }
}

}  // namespace
