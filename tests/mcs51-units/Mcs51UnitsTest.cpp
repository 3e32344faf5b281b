// The shared 8051 units: the cache's slots and page marking, cached reads under the options, and
// the space dispatch's steps, cuts and store-or-invalidate over a recording backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mcs51/Mcs51Cache.h"
#include "mcs51/Mcs51Memory.h"

namespace {

using namespace mcs51;

// Code banks and unknown tags such as 0x42 take slots 0-255 from bits 16-23; XDATA and PDATA take
// 256 plus the bank; every DATA form takes 512, page bits or not; IDATA takes 513. The byte index
// is the 16-bit offset, or for DATA only its low byte (0xF00105B3 gives 0xB3).
TEST(Mcs51Cache, SlotsAndByteIndexOfEverySpace) {
    struct Case {
        uint32_t address;
        size_t slot;
        uint32_t index;
    } cases[] = {
        {0x01000012, 256, 0x0012}, {0x0105F012, 261, 0xF012}, {0xFE000012, 256, 0x12}, {0xFE030012, 259, 0x12},
        {0xF00000E0, 512, 0xE0},   {0xF00105B3, 512, 0xB3},   {0xF3000090, 513, 0x90}, {0xFF001234, 0, 0x1234},
        {0xFF071234, 7, 0x1234},   {0x42031234, 3, 0x1234},   {0xFFFFFFFF, 255, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CachePageIndex(c.address), c.slot) << std::hex << c.address;
        EXPECT_EQ(CacheByteIndex(c.address), c.index) << std::hex << c.address;
    }
}

TEST(Mcs51Cache, PdataAndXdataOfOneBankShareTheirBytes) {
    tslink::MemoryCache16 cache(Mcs51CacheParams());
    MapDefaultMemory(cache);
    const uint8_t b = 0x9C;
    // PDATA 0xFE000012 and XDATA 0x01000012 both index slot 256 at byte 0x12, so a byte stored
    // through one is read through the other.
    cache.StoreInCache(&b, 0xFE000012, 1);
    uint8_t out = 0;
    EXPECT_TRUE(ReadFromCache(cache, &out, 0x01000012, 1, kCacheXdata));
    EXPECT_EQ(out, 0x9C);
}

TEST(Mcs51Cache, MarkingKeepsTheValidBitAndAccessBitsAndClearsBreakpointMarks) {
    tslink::MemoryCache16 cache(Mcs51CacheParams());
    // Marks four code bytes from offset 0x100 so that StoreInCache keeps them valid.
    ASSERT_TRUE(cache.MarkPageAttributes(0xFF000000, 0x100, 4, kAttrCode));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    cache.StoreInCache(bytes, 0xFF000100, 4);
    *cache.AttributeWordOf(0xFF000101) |= kAttrBreakEnabled | kAttrBreakDisabled | 0x2000;
    // The connect's map again: breakpoint marks go, valid bits and 0x2000 stay.
    MapDefaultMemory(cache);
    EXPECT_EQ(*cache.AttributeWordOf(0xFF000101), kAttrValid | 0x2000 | kAttrCode);
    // 0xFF000200 was never stored, so it holds only the code mark that the map gives.
    EXPECT_EQ(*cache.AttributeWordOf(0xFF000200), kAttrCode);
    // The keep mask is the caller's: a cache that keeps every bit keeps the marks.
    tslink::MemoryCache16 keepAll(Mcs51CacheParams(0xFFFF));
    keepAll.MarkPageAttributes(0xFF000000, 0, 1, 1);
    *keepAll.AttributeWordOf(0xFF000000) |= kAttrBreakEnabled;
    keepAll.MarkPageAttributes(0xFF000000, 0, 1, 2);
    EXPECT_EQ(*keepAll.AttributeWordOf(0xFF000000), 1 | 2 | kAttrBreakEnabled);
}

TEST(Mcs51Cache, DefaultMapMakesFourPagesAndMarksTheirRanges) {
    tslink::MemoryCache16 cache(Mcs51CacheParams());
    MapDefaultMemory(cache);
    // DATA and IDATA are made now; the whole XDATA and code pages when first used.
    EXPECT_EQ(cache.AllocatedPages(), 2u);
    // Lower IDATA (0x00-0x7F) stays 0; upper IDATA, DATA and XDATA get 6; code gets 3. Each range
    // is checked at both ends.
    struct Case {
        uint32_t address;
        uint16_t value;
    } cases[] = {{0xF0000000, 6}, {0xF00000FF, 6}, {0xF300007F, 0}, {0xF3000080, 6}, {0xF30000FF, 6},
                 {0x01000000, 6}, {0x0100FFFF, 6}, {0xFF000000, 3}, {0xFF00FFFF, 3}};
    for (const Case& c : cases) {
        ASSERT_NE(cache.AttributeWordOf(c.address), nullptr);
        EXPECT_EQ(*cache.AttributeWordOf(c.address), c.value) << std::hex << c.address;
    }
    // Other banks have no page until marked; SetMemoryAttributes with 0 marks 7.
    EXPECT_EQ(cache.AttributeWordOf(0x01010000), nullptr);
    // Bank 1 gets a page, and offsets 0x10 and 0x11 get kAttrDefault; 0x12 lies past the count of
    // 2 and stays 0.
    EXPECT_EQ(cache.SetMemoryAttributes(0, 0x01010010, 2), 0u);
    EXPECT_EQ(*cache.AttributeWordOf(0x01010011), kAttrDefault);
    EXPECT_EQ(*cache.AttributeWordOf(0x01010012), 0);
    // Marking never runs past the page.
    EXPECT_TRUE(cache.MarkPageAttributes(0xFF020000, 0xFFFE, 100, 1));
    EXPECT_EQ(*cache.AttributeWordOf(0xFF02FFFF), 1);
    // A count of 0 marks nothing and answers false.
    EXPECT_FALSE(cache.MarkPageAttributes(0xFF020000, 0, 0, 1));
}

TEST(Mcs51Cache, FailedPageAllocationLeavesTheSlotEmpty) {
    tslink::MemoryCache16 cache(Mcs51CacheParams());
    // Every page allocation fails, so marking, storing and reading XDATA all find no page.
    cache.SetAllocator([]() -> tslink::TCachePage16* { return nullptr; });
    EXPECT_FALSE(cache.MarkPageAttributes(0x01000000, 0, 16, 6));
    EXPECT_EQ(cache.AttributeWordOf(0x01000000), nullptr);
    const uint8_t b = 1;
    cache.StoreInCache(&b, 0x01000000, 1);  // skipped, no page
    uint8_t out;
    EXPECT_FALSE(ReadFromCache(cache, &out, 0x01000000, 1, kCacheXdata));
}

TEST(Mcs51Cache, CachedReadsFollowTheOptionsPerSpace) {
    struct Case {
        uint32_t address;
        uint32_t options;
        bool served;
    } cases[] = {
        {0xF0000030, 0, true},           {0xF0000080, 7, false},      {0xF3000030, 0, false},
        {0xF3000030, kCacheIdata, true}, {0x01000030, 0, false},      {0x01000030, kCacheXdata, true},
        {0xFF000030, kCacheXdata, false}, {0xFF000030, kCacheCode, true}, {0xFE000030, 0, true},
    };
    // DATA below 0x80 and PDATA are served with options 0; IDATA needs kCacheIdata, XDATA
    // kCacheXdata and code kCacheCode; DATA 0x80, an SFR, is refused even with 7.
    for (const Case& c : cases) {
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        MapDefaultMemory(cache);
        // Marks all of IDATA so that StoreInCache keeps 0xF3000030, which the default map leaves
        // at 0.
        cache.MarkPageAttributes(0xF3000000, 0, 256, 6);
        const uint8_t b = 0x77;
        cache.StoreInCache(&b, c.address, 1);
        uint8_t out = 0;
        EXPECT_EQ(ReadFromCache(cache, &out, c.address, 1, c.options), c.served) << std::hex << c.address;
        // An invalid byte is never served.
        cache.InvalidateMemoryCache();
        EXPECT_FALSE(ReadFromCache(cache, &out, c.address, 1, 7)) << std::hex << c.address;
    }
}

// A backend that records what each routine was asked and fills reads with the offset's low byte.
struct RecordingBackend : SpaceBackend {
    // One routine call: its letter, lowercase for reads and uppercase for writes, plus the address
    // and count it got.
    struct Call {
        char what;
        uint32_t address, count;
    };
    std::vector<Call> calls;
    // Every routine answers done, so a failing case fails every call.
    bool done = true;
    bool Read(char what, uint8_t* buffer, uint32_t address, uint32_t count) {
        calls.push_back({what, address, count});
        // The address includes the space tag, so uint8_t(address + i) is the offset's low byte;
        // 0xF00000F0 fills 0xF0, 0xF1 and so on.
        for (uint32_t i = 0; i < count; ++i) buffer[i] = uint8_t(address + i);
        return done;
    }
    bool Write(char what, uint32_t address, uint32_t count) {
        calls.push_back({what, address, count});
        return done;
    }
    bool ReadData(uint8_t* b, uint32_t a, uint32_t n) override { return Read('d', b, a, n); }
    bool ReadIdata(uint8_t* b, uint32_t a, uint32_t n) override { return Read('i', b, a, n); }
    bool ReadXdata(uint8_t* b, uint32_t a, uint32_t n) override { return Read('x', b, a, n); }
    bool ReadCode(uint8_t* b, uint32_t a, uint32_t n) override { return Read('c', b, a, n); }
    bool WriteData(const uint8_t*, uint32_t a, uint32_t n) override { return Write('D', a, n); }
    bool WriteIdata(const uint8_t*, uint32_t a, uint32_t n) override { return Write('I', a, n); }
    bool WriteXdata(const uint8_t*, uint32_t a, uint32_t n) override { return Write('X', a, n); }
    bool WriteCode(const uint8_t*, uint32_t a, uint32_t n) override { return Write('C', a, n); }
};

// Traces: 600 XDATA bytes from 0xF000 become calls of 256, 256 and 88; a 32-byte DATA read from
// 0xF0 is cut to 16 at 0xFF; a 2-byte code read at 0xFFFF is cut to 1.
TEST(Mcs51Memory, RequestsAreCutIntoStepsAndAtTheTopOfTheirSpace) {
    struct Case {
        const char* what;
        bool write;
        uint32_t address, count;
        std::vector<std::pair<uint32_t, uint32_t>> steps;  // address, count of each routine call
        uint32_t filled;                                   // read: bytes of the buffer written
    } cases[] = {
        {"DATA read cut at 0xFF", false, 0xF00000F0, 32, {{0xF00000F0, 16}}, 16},
        {"paged SFR read keeps its page", false, 0xF30105B3, 1, {{0xF30105B3, 1}}, 1},
        {"bank bits 20-23 of DATA dropped", false, 0xF0F00010, 1, {{0xF0000010, 1}}, 1},
        {"XDATA in 256-byte steps", false, 0x0100F000, 600, {{0x0100F000, 256}, {0x0100F100, 256}, {0x0100F200, 88}}, 600},
        {"XDATA read cut at 0xFFFF", false, 0x0100FFF0, 32, {{0x0100FFF0, 16}}, 16},
        {"code read of one byte at the top", false, 0xFF00FFFF, 2, {{0xFF00FFFF, 1}}, 1},
        {"PDATA cut at 0xFF", false, 0xFE0000FE, 4, {{0xFE0000FE, 2}}, 2},
        {"other spaces read nothing", false, 0x42000000, 4, {}, 0},
        {"IDATA write cut at 0xFF", true, 0xF30000F8, 16, {{0xF30000F8, 8}}, 0},
        {"paged SFR write keeps its page", true, 0xF00105B3, 1, {{0xF00105B3, 1}}, 0},
        {"code write at the top", true, 0xFF00FFFE, 4, {{0xFF00FFFE, 2}}, 0},
    };
    for (const Case& c : cases) {
        RecordingBackend backend;
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        // A fresh backend and cache per case; the null callback means no stale notice is checked
        // here.
        Mcs51Memory memory(backend, cache, nullptr);
        // 0x5A marks the buffer bytes that no routine wrote.
        std::vector<uint8_t> buffer(c.count, 0x5A);
        // Every routine succeeds here.
        if (c.write)
            EXPECT_TRUE(memory.WriteTargetMemory(c.address, buffer.data(), c.count)) << c.what;
        else
            EXPECT_TRUE(memory.ReadTargetMemory(c.address, buffer.data(), c.count)) << c.what;
        // The call count must match the steps exactly; the other-spaces row expects none.
        ASSERT_EQ(backend.calls.size(), c.steps.size()) << c.what;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(backend.calls[i].address, c.steps[i].first) << c.what;
            EXPECT_EQ(backend.calls[i].count, c.steps[i].second) << c.what;
        }
        if (!c.write) {
            // The backend fills each byte with its offset's low byte; the rest stays untouched.
            for (size_t i = 0; i < c.filled; ++i) EXPECT_EQ(buffer[i], uint8_t(c.address + i)) << c.what;
            for (size_t i = c.filled; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x5A) << c.what;
        }
    }
}

// DATA or IDATA offset 5, below 0x20, marks the core state stale, while DATA 0x25 and XDATA 5 do
// not; a failed write at 0x30 neither marks stale nor leaves the old byte valid.
TEST(Mcs51Memory, WritesBelow0x20MakeTheCoreStateStaleAndEndInTheCache) {
    struct Case {
        uint32_t address;
        bool done;  // what the routine answers
        bool stale;
        bool cached;
    } cases[] = {
        {0xF0000005, true, true, true},  {0xF3000005, true, true, true},    {0xF0000025, true, false, true},
        {0x01000005, true, false, true}, {0xF0000030, false, false, false},
    };
    for (const Case& c : cases) {
        RecordingBackend backend;
        backend.done = c.done;
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        MapDefaultMemory(cache);
        // Marks IDATA so that the old byte at 0xF3000005 is cached before the write.
        cache.MarkPageAttributes(0xF3000000, 0, 256, 6);
        bool stale = false;
        Mcs51Memory memory(backend, cache, [&] { stale = true; });
        // A byte cached before: a failed write clears its valid bit.
        const uint8_t old = 0x11, value = 0x22;
        cache.StoreInCache(&old, c.address, 1);
        EXPECT_EQ(memory.WriteTargetMemory(c.address, &value, 1), c.done) << std::hex << c.address;
        EXPECT_EQ(stale, c.stale) << std::hex << c.address;
        uint8_t out = 0;
        // After a done write the cache serves the new 0x22, not the old 0x11.
        EXPECT_EQ(ReadFromCache(cache, &out, c.address, 1, 7), c.cached) << std::hex << c.address;
        if (c.cached) {
            EXPECT_EQ(out, value);
        }
    }
}

}  // namespace
