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

#include "link/common/SeenInState.h"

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
    // The page of a slot; nullptr when it has none (or the slot is past the table). A page that a
    // marking declared without making it (see MarkRange) is made here, on first use.
    Page* PageAt(size_t slot) const {
        if (slot >= pages_.size()) return nullptr;
        if (!pages_[slot] && Declared(slot)) Make(slot);
        return pages_[slot].get();
    }
    // The page of a slot, allocated on first use; nullptr when the slot is past the table or no
    // page could be allocated.
    Page* EnsurePage(size_t slot) {
        if (slot >= pages_.size()) return nullptr;
        if (!pages_[slot]) Make(slot);
        return pages_[slot].get();
    }
    // The attribute word of an address of a slot's page; nullptr without a page.
    Attr* AttributeWord(size_t slot, uint32_t address) const {
        Page* page = PageAt(slot);
        return page ? &page->attributes[CachePageOffset(address)] : nullptr;
    }

    // Marks the attribute words of the addresses start .. start + length - 1 of a linear space
    // whose 64 KB page n lies in slot firstSlot + n: each word becomes (word & keep) | bits.
    // Nothing above top (the space's last address) is marked: a range that runs past it stops
    // there. A page the range covers only in part is allocated now; a whole page that has none
    // yet is only declared (its words' value is kept with the slot), so that marking a range of
    // any size allocates at most two pages; PageAt makes a declared page when it is first used.
    // False when a page could not be allocated (its words stay unmarked; the others are marked).
    [[nodiscard]] bool MarkRange(size_t firstSlot, uint32_t start, uint64_t length, Attr bits, Attr keep,
                                 uint32_t top) {
        bool complete = true;
        const uint64_t end = std::min<uint64_t>(uint64_t(start) + length, uint64_t(top) + 1);
        for (uint64_t address = start; address < end;) {
            const uint32_t offset = CachePageOffset(uint32_t(address));
            const uint64_t part = std::min<uint64_t>(kCachePageSize - offset, end - address);
            const size_t slot = firstSlot + CachePageOf(uint32_t(address));
            if (part == kCachePageSize && slot < pages_.size() && !pages_[slot]) {
                Declare(slot, Attr((DeclaredValue(slot) & keep) | bits));
            } else if (Page* page = EnsurePage(slot)) {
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
        for (size_t slot : allocated_)
            for (Attr& word : pages_[slot]->attributes) word = Attr(word & ~ValidBit);
        for (Attr& value : declaredValue_) value = Attr(value & ~ValidBit);
    }
    // Frees every page (and forgets the declared ones).
    void Free() {
        std::lock_guard<std::mutex> hold(tableLock_);
        for (size_t slot : allocated_) pages_[slot].reset();
        allocated_.clear();
        std::vector<uint8_t>().swap(declared_);
        std::vector<Attr>().swap(declaredValue_);
    }
    // The lock Invalidate holds: a breakpoint mark set from the host's thread while a run ends
    // holds it for its read-modify-write of a word, so no mark is lost and no valid bit comes back.
    std::mutex& WordLock() const { return tableLock_; }
    // The pages allocated (declared pages not yet used are not).
    size_t AllocatedPages() const { return allocated_.size(); }

private:
    bool Declared(size_t slot) const { return slot < declared_.size() && declared_[slot]; }
    Attr DeclaredValue(size_t slot) const { return Declared(slot) ? declaredValue_[slot] : Attr(0); }
    void Declare(size_t slot, Attr value) {
        if (declared_.empty()) {
            declared_.assign(pages_.size(), 0);
            declaredValue_.assign(pages_.size(), 0);
        }
        declared_[slot] = 1;
        declaredValue_[slot] = value;
    }
    // Allocates the slot's page; a declared page starts with its words' value. A failed
    // allocation leaves the slot as it was.
    void Make(size_t slot) const {
        std::unique_ptr<Page> page(allocate_());
        if (!page) return;
        std::lock_guard<std::mutex> hold(tableLock_);
        if (Declared(slot)) {
            std::fill(std::begin(page->attributes), std::end(page->attributes), declaredValue_[slot]);
            declared_[slot] = 0;
        }
        pages_[slot] = std::move(page);
        allocated_.push_back(slot);
    }

    // Pages appear on first use, also through the const accessors (a declared page is there for
    // every reader, made or not).
    mutable std::vector<std::unique_ptr<Page>> pages_;
    // The slots that have a page, in the order they were made.
    mutable std::vector<size_t> allocated_;
    // Per slot (sized on the first declaration): declared without a page, and the value each
    // attribute word of that page starts with.
    mutable std::vector<uint8_t> declared_;
    std::vector<Attr> declaredValue_;
    Allocator allocate_;
    // Invalidating, freeing and making a page may meet on two threads (a run ending, a stop
    // request, the host asking for a breakpoint mark while the target runs).
    mutable std::mutex tableLock_;
};

// The store of the drivers with 16-bit attribute words.
using CachePageStore16 = CachePageStore<uint16_t, 0x8000>;

}  // namespace tslink
