// The page store under the drivers' target memory caches: a table of slots, each empty or holding
// one 64 KB page (a data byte and an attribute word per address), allocated on first use. The
// attribute word type and its valid bit (the byte in the page is the target's) are the family's:
// 32-bit words with 0x10 for ARM7, 16-bit words with 0x8000 for the XC166 and 8051 drivers
// (TCachePage16, CachePageStore16). How addresses map onto slots is the cache's: one linear space
// from slot 0 (ARM7: 65536 slots, XC166: 256), or one run of slots per memory space (8051).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace tslink {

constexpr uint32_t kCachePageSize = 0x10000;

template <class Attr>
struct TCachePageOf {
    uint8_t data[kCachePageSize + 4];
    Attr attributes[kCachePageSize + 4];
};
using TCachePage16 = TCachePageOf<uint16_t>;

inline uint32_t CachePageOffset(uint32_t address) { return address & (kCachePageSize - 1); }
inline uint32_t CachePageOf(uint32_t address) { return address >> 16; }

template <class Attr, Attr ValidBit>
class CachePageStore {
public:
    using Page = TCachePageOf<Attr>;
    // Makes one zeroed page; nullptr when there is no memory for it.
    using Allocator = std::function<Page*()>;
    static constexpr Attr kValid = ValidBit;

    explicit CachePageStore(size_t slots) : pages_(slots) {
        allocate_ = [] { return new (std::nothrow) Page(); };
    }
    CachePageStore(const CachePageStore&) = delete;
    CachePageStore& operator=(const CachePageStore&) = delete;

    // The allocation hook: tests replace it to show what an allocation failure does.
    void SetAllocator(Allocator allocate) { allocate_ = std::move(allocate); }

    size_t Slots() const { return pages_.size(); }
    // The page of a slot; nullptr when it has none (or the slot is past the table).
    Page* PageAt(size_t slot) const { return slot < pages_.size() ? pages_[slot].get() : nullptr; }
    // The page of a slot, allocated on first use; nullptr when the slot is past the table or no
    // page could be allocated.
    Page* EnsurePage(size_t slot) {
        if (slot >= pages_.size()) return nullptr;
        if (!pages_[slot]) pages_[slot].reset(allocate_());
        return pages_[slot].get();
    }
    // The attribute word of an address of a slot's page; nullptr without a page.
    Attr* AttributeWord(size_t slot, uint32_t address) const {
        Page* page = PageAt(slot);
        return page ? &page->attributes[CachePageOffset(address)] : nullptr;
    }

    // Marks the attribute words of the addresses start .. start + length - 1 of a linear space
    // whose 64 KB page n lies in slot firstSlot + n: each word becomes (word & keep) | bits. The
    // pages are allocated as needed. Nothing above top (the space's last address) is marked: a
    // range that runs past it stops there. False when a page could not be allocated (its words
    // stay unmarked; the others are marked).
    bool MarkRange(size_t firstSlot, uint32_t start, uint64_t length, Attr bits, Attr keep, uint32_t top) {
        bool complete = true;
        const uint64_t end = std::min<uint64_t>(uint64_t(start) + length, uint64_t(top) + 1);
        for (uint64_t address = start; address < end;) {
            const uint32_t offset = CachePageOffset(uint32_t(address));
            const uint64_t part = std::min<uint64_t>(kCachePageSize - offset, end - address);
            if (Page* page = EnsurePage(firstSlot + CachePageOf(uint32_t(address)))) {
                for (uint32_t i = offset; i < offset + part; ++i)
                    page->attributes[i] = Attr((page->attributes[i] & keep) | bits);
            } else {
                complete = false;
            }
            address += part;
        }
        return complete;
    }

    // Clears the valid bit of every word: the next read asks the target again. Attribute marks
    // stay.
    void Invalidate() {
        std::lock_guard<std::mutex> hold(tableLock_);
        for (auto& page : pages_) {
            if (!page) continue;
            for (Attr& word : page->attributes) word = Attr(word & ~ValidBit);
        }
    }
    // Frees every page.
    void Free() {
        std::lock_guard<std::mutex> hold(tableLock_);
        for (auto& page : pages_) page.reset();
    }
    size_t AllocatedPages() const {
        return size_t(std::count_if(pages_.begin(), pages_.end(), [](const auto& p) { return p != nullptr; }));
    }

private:
    std::vector<std::unique_ptr<Page>> pages_;
    Allocator allocate_;
    // Invalidating and freeing may meet on two threads (a run ending and a stop request).
    std::mutex tableLock_;
};

// The store of the drivers with 16-bit attribute words.
using CachePageStore16 = CachePageStore<uint16_t, 0x8000>;

}  // namespace tslink
