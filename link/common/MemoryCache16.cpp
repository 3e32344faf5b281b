#include "link/common/MemoryCache16.h"

#include <algorithm>

namespace tslink {

MemoryCache16::MemoryCache16(Params params) : params_(std::move(params)), store_(params_.slots) {}

size_t MemoryCache16::Slot(uint32_t address) const {
    if (address > params_.top) return SIZE_MAX;
    return params_.slotOf ? params_.slotOf(address) : size_t(CachePageOf(address));
}

TCachePage16* MemoryCache16::PageOf(uint32_t address) {
    size_t slot = Slot(address);
    return slot == SIZE_MAX ? nullptr : store_.PageAt(slot);
}

void MemoryCache16::MarkPageAttributes(size_t slot, uint32_t offset, uint32_t count, uint16_t bits) {
    if (count == 0 || offset >= kCachePageSize) return;
    count = std::min<uint32_t>(count, kCachePageSize - offset);
    TCachePage16* page = store_.EnsurePage(slot);
    if (!page) return;
    for (uint32_t i = offset; i < offset + count; ++i)
        page->attributes[i] = uint16_t((page->attributes[i] & params_.keepMask) | bits);
}

uint32_t MemoryCache16::SetMemoryAttributes(uint32_t bits, uint32_t address, uint32_t count) {
    uint16_t marks = uint16_t(bits == 0 ? kDefaultAccess : bits);
    uint64_t end = std::min<uint64_t>(uint64_t(address) + count, uint64_t(params_.top) + 1);
    for (uint64_t a = address; a < end;) {
        uint32_t offset = CachePageOffset(uint32_t(a));
        uint32_t part = uint32_t(std::min<uint64_t>(kCachePageSize - offset, end - a));
        size_t slot = Slot(uint32_t(a));
        if (slot != SIZE_MAX) {
            if (part == kCachePageSize)
                store_.MarkRange(slot, 0, kCachePageSize, marks, params_.keepMask, kCachePageSize - 1);
            else
                MarkPageAttributes(slot, offset, part, marks);
        }
        a += part;
    }
    return 0;
}

uint16_t* MemoryCache16::PageAttributeArray(uint32_t address) {
    TCachePage16* page = PageOf(address);
    return page ? page->attributes : nullptr;
}

uint16_t* MemoryCache16::AttributeWordOf(uint32_t address) {
    TCachePage16* page = PageOf(address);
    return page ? &page->attributes[CachePageOffset(address)] : nullptr;
}

bool MemoryCache16::StoreByte(uint32_t address, uint8_t value) {
    TCachePage16* page = PageOf(address);
    if (!page) return false;
    uint32_t o = CachePageOffset(address);
    page->data[o] = value;
    page->attributes[o] |= kValid;
    return true;
}

bool MemoryCache16::CachedByte(uint32_t address, uint8_t& value) {
    TCachePage16* page = PageOf(address);
    if (!page) return false;
    uint32_t o = CachePageOffset(address);
    if (!(page->attributes[o] & kValid)) return false;
    value = page->data[o];
    return true;
}

void MemoryCache16::StoreInCache(const uint8_t* source, uint32_t address, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) StoreByte(address + i, source[i]);
}

void MemoryCache16::InvalidateCacheRange(uint32_t address, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (uint16_t* word = AttributeWordOf(address + i)) *word = uint16_t(*word & ~kValid);
}

bool MemoryCache16::ReadFromCache(uint8_t* destination, uint32_t address, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (!CachedByte(address + i, destination[i])) return false;
    return true;
}

void MemoryCache16::InvalidateMemoryCache() {
    if (onInvalidate_) onInvalidate_();
    store_.Invalidate();
}

void MemoryCache16::FreeMemoryCache() { store_.Free(); }

}  // namespace tslink
