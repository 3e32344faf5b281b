/*
 * Keeps a byte image of target memory in the page store, one data byte and one 16-bit attribute
 * word per address, with bit 0x8000 marking bytes stored through the cache. Every address passes
 * through Slot, which refuses addresses above params_.top and asks the family's slot map for the
 * page slot; byte access then uses the map's byteIndex, and range access steps with its nth.
 * SetMemoryAttributes splits a host marking into per-page calls to MarkPageAttributes, which the
 * store applies while keeping the params_.keepMask bits.
 */
#include "link/common/MemoryCache16.h"

#include <algorithm>

namespace tslink {

namespace {
// The linear map: the slot is the page number and a range's bytes follow one another.
size_t LinearSlot(uint32_t address) { return CachePageOf(address); }
uint32_t LinearNth(uint32_t address, uint32_t i) { return address + i; }
}  // namespace

CacheSlotMap LinearSlotMap() { return CacheSlotMap{LinearSlot, CachePageOffset, LinearNth, false}; }

MemoryCache16::MemoryCache16(Params params) : params_(std::move(params)), store_(params_.slots) {}

size_t MemoryCache16::Slot(uint32_t address) const {
    // SIZE_MAX stands for no slot; PageOf turns it into nullptr.
    if (address > params_.top) return SIZE_MAX;
    return params_.map.slotOf(address);
}

TCachePage16* MemoryCache16::PageOf(uint32_t address) {
    size_t slot = Slot(address);
    return slot == SIZE_MAX ? nullptr : store_.PageAt(slot);
}

bool MemoryCache16::MarkPageAttributes(uint32_t address, uint32_t offset, uint32_t count, uint16_t bits) {
    if (count == 0 || offset >= kCachePageSize) return false;
    const size_t slot = Slot(address);
    if (slot == SIZE_MAX) return false;
    // The last argument is the highest offset in a page, which bounds the range.
    return store_.MarkRange(slot, offset, count, bits, params_.keepMask, kCachePageSize - 1);
}

uint32_t MemoryCache16::SetMemoryAttributes(uint32_t bits, uint32_t address, uint32_t count) {
    // Which bytes are cached is the cache's own: a host's valid bit would show bytes never read.
    const uint16_t marks = uint16_t((bits == 0 ? kDefaultAccess : bits) & ~uint32_t(kValid));
    // With a page per space, a marking stops at its own page's end; otherwise it may run on up to
    // top.
    uint64_t last = params_.map.pagePerSpace ? (address | (kCachePageSize - 1)) : params_.top;
    // 64-bit sums keep address + count from wrapping: address 0xFFFFF0, count 0x100 and top
    // 0xFFFFFF end at 0x1000000, so 16 bytes are marked.
    uint64_t end = std::min<uint64_t>(uint64_t(address) + count, std::min<uint64_t>(last, params_.top) + 1);
    for (uint64_t a = address; a < end;) {
        uint32_t offset = CachePageOffset(uint32_t(a));
        // Each part stops at its page's end: from offset 0xFFF0 of a 64 KB page, only 0x10 bytes.
        uint32_t part = uint32_t(std::min<uint64_t>(kCachePageSize - offset, end - a));
        // The result is not checked: a page that could not be made is passed over and the loop
        // goes on.
        MarkPageAttributes(uint32_t(a), offset, part, marks);
        a += part;
    }
    return 0;
}

uint16_t* MemoryCache16::AttributeWordOf(uint32_t address) {
    TCachePage16* page = PageOf(address);
    return page ? &page->attributes[CachePageOffset(address)] : nullptr;
}

bool MemoryCache16::StoreByte(uint32_t address, uint8_t value) {
    TCachePage16* page = PageOf(address);
    if (!page) return false;
    // The map's byteIndex, not the 16-bit offset, picks the data byte and its valid bit.
    uint32_t o = params_.map.byteIndex(address);
    page->data[o] = value;
    page->attributes[o] |= kValid;
    return true;
}

bool MemoryCache16::CachedByte(uint32_t address, uint8_t& value) {
    TCachePage16* page = PageOf(address);
    if (!page) return false;
    uint32_t o = params_.map.byteIndex(address);
    if (!(page->attributes[o] & kValid)) return false;
    value = page->data[o];
    return true;
}

void MemoryCache16::StoreInCache(const uint8_t* source, uint32_t address, uint32_t length) {
    if (!source) return;
    // StoreByte's false for a missing page is not checked, so such bytes are simply skipped.
    for (uint32_t i = 0; i < length; ++i) StoreByte(params_.map.nth(address, i), source[i]);
}

void MemoryCache16::InvalidateCacheRange(uint32_t address, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t a = params_.map.nth(address, i);
        if (TCachePage16* page = PageOf(a)) {
            uint16_t& word = page->attributes[params_.map.byteIndex(a)];
            word = uint16_t(word & ~kValid);
        }
    }
}

bool MemoryCache16::ReadFromCache(uint8_t* destination, uint32_t address, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (!CachedByte(params_.map.nth(address, i), destination[i])) return false;
    return true;
}

void MemoryCache16::InvalidateMemoryCache() {
    // The hook runs before the store clears its valid bits.
    if (onInvalidate_) onInvalidate_();
    store_.Invalidate();
}

void MemoryCache16::FreeMemoryCache() { store_.Free(); }

}  // namespace tslink
