// The shared 8051 units: the cache's slots and page marking, cached reads under the options, and
// the space dispatch's steps, cuts and store-or-invalidate over a recording backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mcs51/Mcs51Cache.h"
#include "mcs51/Mcs51Memory.h"

namespace {

using namespace mcs51;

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
    cache.StoreInCache(&b, 0xFE000012, 1);
    uint8_t out = 0;
    EXPECT_TRUE(ReadFromCache(cache, &out, 0x01000012, 1, kCacheXdata));
    EXPECT_EQ(out, 0x9C);
}

TEST(Mcs51Cache, MarkingKeepsTheValidBitAndAccessBitsAndClearsBreakpointMarks) {
    tslink::MemoryCache16 cache(Mcs51CacheParams());
    ASSERT_TRUE(cache.MarkPageAttributes(0xFF000000, 0x100, 4, kAttrCode));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    cache.StoreInCache(bytes, 0xFF000100, 4);
    *cache.AttributeWordOf(0xFF000101) |= kAttrBreakEnabled | kAttrBreakDisabled | 0x2000;
    // The connect's map again: breakpoint marks go, valid bits and 0x2000 stay.
    MapDefaultMemory(cache);
    EXPECT_EQ(*cache.AttributeWordOf(0xFF000101), kAttrValid | 0x2000 | kAttrCode);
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
    EXPECT_EQ(cache.SetMemoryAttributes(0, 0x01010010, 2), 0u);
    EXPECT_EQ(*cache.AttributeWordOf(0x01010011), kAttrDefault);
    EXPECT_EQ(*cache.AttributeWordOf(0x01010012), 0);
    // Marking never runs past the page.
    EXPECT_TRUE(cache.MarkPageAttributes(0xFF020000, 0xFFFE, 100, 1));
    EXPECT_EQ(*cache.AttributeWordOf(0xFF02FFFF), 1);
    EXPECT_FALSE(cache.MarkPageAttributes(0xFF020000, 0, 0, 1));
}

TEST(Mcs51Cache, FailedPageAllocationLeavesTheSlotEmpty) {
    tslink::MemoryCache16 cache(Mcs51CacheParams());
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
    for (const Case& c : cases) {
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        MapDefaultMemory(cache);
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
    struct Call {
        char what;
        uint32_t address, count;
    };
    std::vector<Call> calls;
    bool done = true;
    bool Read(char what, uint8_t* buffer, uint32_t address, uint32_t count) {
        calls.push_back({what, address, count});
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

TEST(Mcs51Memory, RequestsAreCutIntoStepsAndAtTheTopOfTheirSpace) {
    SpaceLayout paged;
    paged.sfrPages = true;
    struct Case {
        const char* what;
        bool write;
        uint32_t address, count;
        std::vector<std::pair<uint32_t, uint32_t>> steps;  // address, count of each routine call
        uint32_t served;                                   // bytes served (a read fills as many)
    } cases[] = {
        {"DATA read cut at 0xFF", false, 0xF00000F0, 32, {{0xF00000F0, 16}}, 16},
        {"paged SFR read keeps its page", false, 0xF00105B3, 1, {{0xF00105B3, 1}}, 1},
        {"XDATA in 256-byte steps", false, 0x0100F000, 600, {{0x0100F000, 256}, {0x0100F100, 256}, {0x0100F200, 88}}, 600},
        {"XDATA read cut at 0xFFFF", false, 0x0100FFF0, 32, {{0x0100FFF0, 16}}, 16},
        {"code read of one byte at the top", false, 0xFF00FFFF, 2, {{0xFF00FFFF, 1}}, 1},
        {"PDATA cut at 0xFF", false, 0xFE0000FE, 4, {{0xFE0000FE, 2}}, 2},
        {"IDATA write cut at 0xFF", true, 0xF30000F8, 16, {{0xF30000F8, 8}}, 8},
        {"paged SFR write keeps its page", true, 0xF00105B3, 1, {{0xF00105B3, 1}}, 1},
        {"code write at the top", true, 0xFF00FFFE, 4, {{0xFF00FFFE, 2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingBackend backend;
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        Mcs51Memory memory(backend, cache, nullptr, paged);
        std::vector<uint8_t> buffer(c.count, 0x5A);
        // Every routine succeeds here.
        const MemoryAccess access = c.write ? memory.WriteTargetMemory(c.address, buffer.data(), c.count)
                                            : memory.ReadTargetMemory(c.address, buffer.data(), c.count);
        EXPECT_TRUE(access.done);
        EXPECT_EQ(access.served, c.served);
        ASSERT_EQ(backend.calls.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(backend.calls[i].address, c.steps[i].first);
            EXPECT_EQ(backend.calls[i].count, c.steps[i].second);
        }
        if (!c.write) {
            // The backend fills each byte with its offset's low byte; the rest stays untouched.
            for (size_t i = 0; i < c.served; ++i) EXPECT_EQ(buffer[i], uint8_t(c.address + i));
            for (size_t i = c.served; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x5A);
        }
    }
}

// The space rules every 8051 driver follows, by what its target has: one code and one XDATA bank
// (all three drivers), SFR pages (TS_XC800 only; TS_LPC950 and RQ_DLL have none), code that
// changes only through the flash download (the probe drivers; RQ_DLL writes its code memory).
// An address the target does not have answers with nothing served, reaches no routine and
// changes no cached byte; a request past offset 0xFF of a byte space is served up to there.
TEST(Mcs51Memory, SpaceRulesByWhatTheTargetHas) {
    SpaceLayout rq;  // RQ_DLL's: the default
    SpaceLayout xc800;
    xc800.sfrPages = true;
    xc800.codeWrites = false;
    SpaceLayout lpc950;
    lpc950.codeWrites = false;
    struct Case {
        const char* what;
        const SpaceLayout& layout;
        bool write;
        uint32_t address, count;
        uint32_t served;
        uint32_t calledAt;  // the address the one routine call got (served > 0)
    } cases[] = {
        {"RQ: XDATA bank 1 read", rq, false, 0x01010010, 4, 0, 0},
        {"RQ: XDATA bank 1 write", rq, true, 0x01010010, 4, 0, 0},
        {"RQ: code bank 2 read", rq, false, 0xFF020000, 4, 0, 0},
        {"RQ: code bank 2 write", rq, true, 0xFF020000, 4, 0, 0},
        {"RQ: PDATA bank 1 write", rq, true, 0xFE010010, 1, 0, 0},
        {"RQ: PDATA offset 0x100 write", rq, true, 0xFE000100, 1, 0, 0},
        {"RQ: D:0x100 write (bits 8-19 on RAM)", rq, true, 0xF0000100, 1, 0, 0},
        {"RQ: I:0x100 write", rq, true, 0xF3000100, 1, 0, 0},
        {"RQ: a paged SFR write, no pages", rq, true, 0xF00105B3, 1, 0, 0},
        {"RQ: DATA bits 20-23 read", rq, false, 0xF0F00010, 1, 0, 0},
        {"RQ: a space of no 8051 write", rq, true, 0x42000010, 2, 0, 0},
        {"RQ: a space of no 8051 read", rq, false, 0x42000010, 2, 0, 0},
        {"RQ: D:0xFF write of 2", rq, true, 0xF00000FF, 2, 1, 0xF00000FF},
        {"RQ: I:0xFF write of 2", rq, true, 0xF30000FF, 2, 1, 0xF30000FF},
        {"RQ: D:0xF8 read of 16", rq, false, 0xF00000F8, 16, 8, 0xF00000F8},
        {"RQ: XDATA bank 0", rq, true, 0x0100F000, 2, 2, 0x0100F000},
        {"XC800: a paged SFR write", xc800, true, 0xF00105B3, 1, 1, 0xF00105B3},
        {"XC800: page bits on RAM", xc800, true, 0xF0010530, 1, 0, 0},
        {"XC800: page bits on IDATA", xc800, false, 0xF30105B3, 1, 0, 0},
        {"XC800: SFR with bits 20-23", xc800, true, 0xF01005B3, 1, 0, 0},
        {"XC800: code bank 1", xc800, true, 0xFF010000, 1, 0, 0},
        {"LPC950: a paged SFR read, no pages", lpc950, false, 0xF00105B3, 1, 0, 0},
        {"LPC950: XDATA bank 1 write", lpc950, true, 0x01010000, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingBackend backend;
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        MapDefaultMemory(cache);
        // Pages for every slot the addresses name, each byte cached as 0x11 (and the alias bytes).
        for (uint32_t page : {0x01010000u, 0xFF020000u, 0xFF010000u, 0xF3000000u, 0x42000000u})
            cache.MarkPageAttributes(page, 0, 0x10000, kAttrDefault);
        const std::vector<uint8_t> old(0x10000, 0x11);
        for (uint32_t page :
             {0x01000000u, 0x01010000u, 0xFF000000u, 0xFF020000u, 0xFF010000u, 0xF0000000u, 0xF3000000u, 0x42000000u})
            cache.StoreInCache(old.data(), page, ByteSpace(SpaceOf(page)) ? 0x100 : 0x10000);
        bool stale = false;
        Mcs51Memory memory(
            backend, cache, [&] { stale = true; }, c.layout);
        std::vector<uint8_t> buffer(c.count, 0x5A);
        const MemoryAccess access = c.write ? memory.WriteTargetMemory(c.address, buffer.data(), c.count)
                                            : memory.ReadTargetMemory(c.address, buffer.data(), c.count);
        EXPECT_TRUE(access.done);
        EXPECT_EQ(access.served, c.served);
        EXPECT_EQ(memory.Reachable(c.address, c.count), c.served);
        if (c.served == 0) {
            EXPECT_TRUE(backend.calls.empty());
            EXPECT_FALSE(stale);
        } else {
            ASSERT_EQ(backend.calls.size(), 1u);
            EXPECT_EQ(backend.calls[0].address, c.calledAt);
            EXPECT_EQ(backend.calls[0].count, c.served);
        }
        // No cached byte changed but the ones a write served (the bytes past a byte space's top are
        // offsets 0 on of its page: R0 for DATA); a read leaves the rest of the buffer untouched.
        uint8_t byte = 0;
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint32_t a = (c.address & 0xFFFF0000) | ((c.address + i) & 0xFFFF);
            if (!cache.AttributeWordOf(a)) continue;
            ASSERT_TRUE(cache.ReadFromCache(&byte, a, 1)) << i;
            EXPECT_EQ(byte, c.write && i < c.served ? 0x5A : 0x11) << i;
            if (!c.write && i >= c.served) {
                EXPECT_EQ(buffer[i], 0x5A) << i;
            }
        }
    }
}

TEST(Mcs51Memory, CodeWritesAreCachedOnlyWhereTheyReachTheTarget) {
    for (bool codeWrites : {true, false}) {
        SCOPED_TRACE(codeWrites);
        RecordingBackend backend;
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        MapDefaultMemory(cache);
        SpaceLayout layout;
        layout.codeWrites = codeWrites;
        Mcs51Memory memory(backend, cache, nullptr, layout);
        const uint8_t bytes[2] = {0xA5, 0x5A};
        EXPECT_TRUE(memory.WriteTargetMemory(0xFF000100, bytes, 2).done);
        uint8_t out[2] = {};
        EXPECT_EQ(ReadFromCache(cache, out, 0xFF000100, 2, kCacheCode), codeWrites);
    }
}

TEST(Mcs51Memory, TheFirstFailingRoutineEndsTheRequest) {
    RecordingBackend backend;
    backend.done = false;
    tslink::MemoryCache16 cache(Mcs51CacheParams());
    Mcs51Memory memory(backend, cache, nullptr);
    std::vector<uint8_t> buffer(600);
    EXPECT_FALSE(memory.ReadTargetMemory(0x01000000, buffer.data(), 600).done);
    EXPECT_FALSE(memory.WriteTargetMemory(0x01000000, buffer.data(), 600).done);
    EXPECT_EQ(backend.calls.size(), 2u);
}

TEST(Mcs51Memory, WritesBelow0x20MakeTheCoreStateStaleAndEndInTheCache) {
    struct Case {
        uint32_t address;
        bool done;  // what the routine answers
        bool stale;
        bool cached;
    } cases[] = {
        {0xF0000005, true, true, true},  {0xF3000005, true, true, true},    {0xF0000025, true, false, true},
        {0x01000005, true, false, true}, {0xF0000030, false, false, false}, {0xF00000E0, true, true, true},
        {0xF0000081, true, true, true},  {0xF00000D0, true, true, true},    {0xF30000E0, true, false, true},
        {0xF00000E1, true, false, true},
    };
    for (const Case& c : cases) {
        RecordingBackend backend;
        backend.done = c.done;
        tslink::MemoryCache16 cache(Mcs51CacheParams());
        MapDefaultMemory(cache);
        cache.MarkPageAttributes(0xF3000000, 0, 256, 6);
        bool stale = false;
        Mcs51Memory memory(backend, cache, [&] { stale = true; });
        // A byte cached before: a failed write clears its valid bit.
        const uint8_t old = 0x11, value = 0x22;
        cache.StoreInCache(&old, c.address, 1);
        EXPECT_EQ(memory.WriteTargetMemory(c.address, &value, 1).done, c.done) << std::hex << c.address;
        EXPECT_EQ(stale, c.stale) << std::hex << c.address;
        uint8_t out = 0;
        EXPECT_EQ(cache.ReadFromCache(&out, c.address, 1), c.cached) << std::hex << c.address;
        if (c.cached) {
            EXPECT_EQ(out, value);
        }
    }
}

TEST(Mcs51Cache, SfrBytesAreNeverServedAndInternalRamIsOneForDataAndIdata) {
    tslink::MemoryCache16 cache(Mcs51CacheParams());
    MapDefaultMemory(cache);
    cache.MarkPageAttributes(0xF3000000, 0, 256, kAttrData);
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    cache.StoreInCache(bytes.data(), 0xF0000000, 256);
    cache.StoreInCache(bytes.data(), 0xF3000000, 256);
    std::vector<uint8_t> out(0x20);
    // A DATA range is served only while it stays below the SFRs.
    EXPECT_TRUE(ReadFromCache(cache, out.data(), 0xF0000060, 0x20, 0));
    EXPECT_FALSE(ReadFromCache(cache, out.data(), 0xF0000070, 0x20, 7));
    EXPECT_FALSE(ReadFromCache(cache, out.data(), 0xF00000E0, 1, 7));
    EXPECT_TRUE(ReadFromCache(cache, out.data(), 0xF30000E0, 1, kCacheIdata));
    // A byte written through either space below 0x80 is the other space's too; upper IDATA and
    // the SFRs are not each other's.
    const uint8_t v[2] = {0xC3, 0x3C};
    StoreWritten(cache, v, 0xF000007F, 2);
    uint8_t b = 0;
    ASSERT_TRUE(cache.ReadFromCache(&b, 0xF300007F, 1));
    EXPECT_EQ(b, 0xC3);
    ASSERT_TRUE(cache.ReadFromCache(&b, 0xF3000080, 1));
    EXPECT_EQ(b, 0x80);
    StoreWritten(cache, v + 1, 0xF3000010, 1);
    ASSERT_TRUE(cache.ReadFromCache(&b, 0xF0000010, 1));
    EXPECT_EQ(b, 0x3C);
    InvalidateWritten(cache, 0xF3000010, 1);
    EXPECT_FALSE(cache.ReadFromCache(&b, 0xF0000010, 1));
}

}  // namespace
