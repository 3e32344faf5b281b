// The cache page store in both widths: the ARM7 drivers' 32-bit attribute words with valid bit
// 0x10 over 65536 slots, and the 16-bit words with valid bit 0x8000 of the XC166 (256 slots,
// keep-mask 0x5FF8) and 8051 drivers (520 slots, one run of slots per space, keep-mask 0xA007).

#include <gtest/gtest.h>

#include "link/common/CachePageStore.h"

namespace {

using Store32 = tslink::CachePageStore<uint32_t, 0x10>;
using tslink::CachePageStore16;

template <class Store>
size_t MarkedWords(const Store& store, size_t slot, uint32_t from, uint32_t to, uint32_t value) {
    size_t n = 0;
    for (uint32_t a = from; a <= to; ++a)
        if (auto* word = store.AttributeWord(slot, a); word && *word == value) ++n;
    return n;
}

TEST(CachePageStore, PagesAreMadeOnFirstUseAndFreedTogether) {
    CachePageStore16 store(256);
    EXPECT_EQ(store.AllocatedPages(), 0u);
    EXPECT_EQ(store.PageAt(3), nullptr);
    EXPECT_EQ(store.AttributeWord(3, 0x30010), nullptr);
    auto* page = store.EnsurePage(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(store.EnsurePage(3), page);
    EXPECT_EQ(page->attributes[0xFFFF], 0);  // a new page is clear
    EXPECT_EQ(store.EnsurePage(256), nullptr);  // past the table
    EXPECT_EQ(store.AllocatedPages(), 1u);
    store.Free();
    EXPECT_EQ(store.AllocatedPages(), 0u);
    EXPECT_EQ(store.PageAt(3), nullptr);
}

// Each word becomes (word & keep) | bits, the keep-mask being the family's.
TEST(CachePageStore, MarkingKeepsTheBitsOfTheKeepMask) {
    struct Case {
        const char* family;
        uint16_t before, bits, keep, after;
    } cases[] = {
        {"XC166", 0xFFFF, 0x0003, 0x5FF8, 0x5FFB},
        {"8051", 0xFFFF, 0x0010, 0xA007, 0xA017},
        {"8051 from clear", 0x0000, 0x0003, 0xA007, 0x0003},
        {"keep all", 0x8048, 0x0001, 0xFFFF, 0x8049},
    };
    for (const Case& c : cases) {
        CachePageStore16 store(520);
        store.EnsurePage(0)->attributes[0x1234] = c.before;
        EXPECT_TRUE(store.MarkRange(0, 0x1234, 1, c.bits, c.keep, 0xFFFF));
        EXPECT_EQ(*store.AttributeWord(0, 0x1234), c.after) << c.family;
    }
}

// A range across pages marks both; nothing above the space's top is marked, no page is made for
// it and nothing wraps round to address 0.
TEST(CachePageStore, MarkingCrossesPagesAndStopsAtTheTop) {
    struct Case {
        const char* what;
        size_t slots, firstSlot;
        uint32_t start;
        uint64_t length;
        uint32_t top;
        std::vector<size_t> pages;  // slots that get a page
        size_t marked;
    } cases[] = {
        {"across a page", 256, 0, 0x1FFF8, 16, 0xFFFFFF, {1, 2}, 16},
        {"up to the top", 256, 0, 0xFFFFF8, 8, 0xFFFFFF, {255}, 8},
        {"past the 24-bit top", 256, 0, 0xFFFFF8, 64, 0xFFFFFF, {255}, 8},
        {"wholly above the top", 256, 0, 0x1000000, 64, 0xFFFFFF, {}, 0},
        {"an 8051 space of its own slots", 520, 259, 0xFFF0, 0x40, 0xFFFF, {259}, 16},
        {"length 0", 256, 0, 0x100, 0, 0xFFFFFF, {}, 0},
    };
    for (const Case& c : cases) {
        CachePageStore16 store(c.slots);
        EXPECT_TRUE(store.MarkRange(c.firstSlot, c.start, c.length, 0x7, 0, c.top)) << c.what;
        EXPECT_EQ(store.AllocatedPages(), c.pages.size()) << c.what;
        size_t marked = 0;
        for (size_t slot : c.pages) {
            EXPECT_NE(store.PageAt(slot), nullptr) << c.what;
            marked += MarkedWords(store, slot, 0, 0xFFFF, 0x7);
        }
        EXPECT_EQ(marked, c.marked) << c.what;
    }
    // The 32-bit space ends at 0xFFFFFFFF: a range over the end marks the last page only.
    Store32 arm(0x10000);
    EXPECT_TRUE(arm.MarkRange(0, 0xFFFFFFF0, 0x20, 0x7, ~0u, 0xFFFFFFFF));
    EXPECT_EQ(arm.AllocatedPages(), 1u);
    EXPECT_EQ(MarkedWords(arm, 0xFFFF, 0xFFF0, 0xFFFF, 0x7), 16u);
    EXPECT_EQ(arm.PageAt(0), nullptr);
}

// Invalidation clears the valid bit of every word and keeps every other bit.
TEST(CachePageStore, InvalidateClearsOnlyTheValidBit) {
    CachePageStore16 narrow(256);
    narrow.EnsurePage(7)->attributes[5] = 0x8000 | 0x0048;
    narrow.Invalidate();
    EXPECT_EQ(*narrow.AttributeWord(7, 5), 0x0048);
    Store32 wide(0x10000);
    wide.EnsurePage(0x4000)->attributes[9] = 0x10 | 0x400 | 0x8000;
    wide.Invalidate();
    EXPECT_EQ(*wide.AttributeWord(0x4000, 9), 0x400u | 0x8000u);
}

TEST(CachePageStore, AnAllocationFailureLeavesThePageOut) {
    CachePageStore16 store(256);
    store.SetAllocator([] { return nullptr; });
    EXPECT_EQ(store.EnsurePage(1), nullptr);
    EXPECT_FALSE(store.MarkRange(0, 0x10000, 16, 0x7, 0, 0xFFFFFF));
    EXPECT_EQ(store.AllocatedPages(), 0u);
    // A page that exists is still marked when another cannot be made.
    store.SetAllocator([] { return new (std::nothrow) tslink::TCachePage16(); });
    store.EnsurePage(1);
    store.SetAllocator([] { return nullptr; });
    EXPECT_FALSE(store.MarkRange(0, 0x1FFF0, 0x20, 0x7, 0, 0xFFFFFF));
    EXPECT_EQ(MarkedWords(store, 1, 0xFFF0, 0xFFFF, 0x7), 16u);
    EXPECT_EQ(store.PageAt(2), nullptr);
}

}  // namespace

namespace {

// Marking a range of any size makes at most the two pages it covers only in part: a whole page
// is declared and made, with its marked words, when it is first used. Nothing in the result
// differs from pages made at once.
TEST(CachePageStore, AWholeSpaceMarkMakesNoPagePer64k) {
    Store32 arm(0x10000);
    EXPECT_TRUE(arm.MarkRange(0, 0, 0xFFFFFFFFull + 1, 0x7, ~0u, 0xFFFFFFFF));
    EXPECT_EQ(arm.AllocatedPages(), 0u);
    EXPECT_TRUE(arm.MarkRange(0, 0x4000FFF0, 0x20, 0x400, ~0u, 0xFFFFFFFF));
    EXPECT_EQ(arm.AllocatedPages(), 2u);  // the two pages the second range covers in part
    EXPECT_EQ(*arm.AttributeWord(0x4000, 0x4000FFEF), 0x7u);
    EXPECT_EQ(*arm.AttributeWord(0x4000, 0x4000FFF0), 0x407u);
    EXPECT_EQ(*arm.AttributeWord(0x4001, 0x4001000F), 0x407u);
    EXPECT_EQ(*arm.AttributeWord(0x4001, 0x40010010), 0x7u);
    // A declared page is made when it is first asked for, with its data clear.
    ASSERT_NE(arm.PageAt(0xE010), nullptr);
    EXPECT_EQ(arm.AllocatedPages(), 3u);
    EXPECT_EQ(arm.PageAt(0xE010)->attributes[0x1234], 0x7u);
    EXPECT_EQ(arm.PageAt(0xE010)->data[0x1234], 0);
    // Slots never marked still have no page.
    Store32 fresh(0x10000);
    EXPECT_EQ(fresh.PageAt(0xE010), nullptr);
}

// Marks on a declared page compose as they would on a made one, with the family's keep mask.
TEST(CachePageStore, MarksOnADeclaredPageComposeWithTheKeepMask) {
    CachePageStore16 made(256), declared(256);
    made.EnsurePage(2);
    for (CachePageStore16* store : {&made, &declared}) {
        EXPECT_TRUE(store->MarkRange(0, 0x20000, 0x10000, 0x8000 | 0x0048 | 0x0003, 0xFFFF, 0xFFFFFF));
        EXPECT_TRUE(store->MarkRange(0, 0x20000, 0x10000, 0x0005, 0x5FF8, 0xFFFFFF));  // the XC166 marking
    }
    EXPECT_EQ(declared.AllocatedPages(), 0u);
    EXPECT_EQ(*declared.AttributeWord(2, 0x2ABCD), *made.AttributeWord(2, 0x2ABCD));
    EXPECT_EQ(*declared.AttributeWord(2, 0x2ABCD), 0x0048 | 0x0005);
    // Invalidation clears the valid bit of a declared page too; freeing forgets the declaration.
    EXPECT_TRUE(declared.MarkRange(0, 0x30000, 0x10000, 0x8000 | 0x0001, 0xFFFF, 0xFFFFFF));
    declared.Invalidate();
    EXPECT_EQ(*declared.AttributeWord(3, 0x30000), 0x0001);
    EXPECT_TRUE(declared.MarkRange(0, 0x40000, 0x10000, 0x0001, 0xFFFF, 0xFFFFFF));
    declared.Free();
    EXPECT_EQ(declared.PageAt(4), nullptr);
    EXPECT_EQ(declared.AllocatedPages(), 0u);
}

// A declared page that cannot be made stays declared: the next use tries again.
TEST(CachePageStore, ADeclaredPageThatCannotBeMadeStaysDeclared) {
    CachePageStore16 store(256);
    EXPECT_TRUE(store.MarkRange(0, 0x50000, 0x10000, 0x0006, 0, 0xFFFFFF));
    store.SetAllocator([] { return nullptr; });
    EXPECT_EQ(store.PageAt(5), nullptr);
    store.SetAllocator([] { return new (std::nothrow) tslink::TCachePage16(); });
    ASSERT_NE(store.PageAt(5), nullptr);
    EXPECT_EQ(*store.AttributeWord(5, 0x5FFFF), 0x0006);
}

}  // namespace
