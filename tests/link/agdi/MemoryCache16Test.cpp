// The 16-bit-attribute cache under its two kinds of slot map: one linear space (the XC166's: page
// n in slot n, ranges run on from page to page up to the top) and a page per space (the 8051
// drivers' kind: a range wraps inside its space, a marking ends at the page's end). The map here
// is a small one of that kind: the space byte is the slot, and space 1 has 8-bit offsets.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/common/MemoryCache16.h"

namespace {

using tslink::MemoryCache16;

size_t SpaceSlot(uint32_t address) { return address >> 24; }
uint32_t SpaceMask(uint32_t address) { return (address >> 24) == 1 ? 0xFF : 0xFFFF; }
uint32_t SpaceIndex(uint32_t address) { return address & SpaceMask(address); }
uint32_t SpaceNth(uint32_t address, uint32_t i) {
    const uint32_t mask = SpaceMask(address);
    return (address & ~mask) | ((address + i) & mask);
}

MemoryCache16::Params Linear() {
    MemoryCache16::Params p;
    p.slots = 256;
    p.keepMask = 0x5FF8;
    p.top = 0xFFFFFF;
    return p;
}

MemoryCache16::Params PagePerSpace() {
    MemoryCache16::Params p;
    p.slots = 4;
    p.keepMask = 0xA007;
    p.top = 0xFFFFFFFF;
    p.map = tslink::CacheSlotMap{SpaceSlot, SpaceIndex, SpaceNth, true};
    return p;
}

TEST(MemoryCache16, TheSlotMapDecidesWhereARangeGoesOn) {
    struct Case {
        const char* what;
        MemoryCache16::Params params;
        uint32_t mark, markCount;  // SetMemoryAttributes(6, mark, markCount)
        uint32_t stored, count;    // StoreInCache(0x10, 0x11, ..., stored, count)
        uint32_t probe;            // an address the range reached (or not)
        bool marked;               // its attribute word holds the 6
        int value;                 // its cached byte, -1 when none
        uint32_t none;             // an address left without a page
    } cases[] = {
        {"linear: a marking runs into the next page", Linear(), 0x01FFF0, 0x20, 0x01FFF0, 0x20, 0x020008, true, 0x28,
         0x030000},
        {"linear: nothing above the top", Linear(), 0xFFFFF0, 0x20, 0xFFFFF0, 0x20, 0xFFFFFF, true, 0x1F, 0x1000000},
        {"per space: a marking ends at the page's end", PagePerSpace(), 0x0200FFF0, 0x20, 0x0200FFF0, 0x10, 0x03000008,
         false, -1, 0x03000008},
        {"per space: a 16-bit range wraps to its page's start", PagePerSpace(), 0x02000000, 0x10000, 0x0200FFFC, 8,
         0x02000002, true, 0x16, 0x03000000},
        {"per space: an 8-bit range wraps inside its 256 bytes", PagePerSpace(), 0x01000000, 0x100, 0x010000FE, 4,
         0x01000001, true, 0x13, 0x02000000},
    };
    for (const Case& c : cases) {
        MemoryCache16 cache(c.params);
        EXPECT_EQ(cache.SetMemoryAttributes(6, c.mark, c.markCount), 0u) << c.what;
        std::vector<uint8_t> bytes(c.count);
        for (uint32_t i = 0; i < c.count; ++i) bytes[i] = uint8_t(0x10 + i);
        cache.StoreInCache(bytes.data(), c.stored, c.count);
        const uint16_t* word = cache.AttributeWordOf(c.probe);
        EXPECT_EQ(word != nullptr && (*word & 7) == 6, c.marked) << c.what;
        uint8_t out = 0;
        const bool cached = cache.CachedByte(c.probe, out);
        EXPECT_EQ(cached ? int(out) : -1, c.value) << c.what;
        EXPECT_FALSE(cache.HasPage(c.none)) << c.what;
    }
}

// Which bytes are cached is the cache's own: a marking with every bit set leaves the bytes
// uncached under either map.
TEST(MemoryCache16, TheHostsMarksNeverMakeAByteCached) {
    for (const MemoryCache16::Params& params : {Linear(), PagePerSpace()}) {
        MemoryCache16 cache(params);
        EXPECT_EQ(cache.SetMemoryAttributes(0xFFFFFFFF, 0x00020010, 4), 0u);
        uint8_t out = 0;
        EXPECT_TRUE(cache.HasPage(0x00020010));
        EXPECT_FALSE(cache.CachedByte(0x00020011, out));
    }
}

}  // namespace
