#include "mcs51/Mcs51Cache.h"

#include <algorithm>

namespace mcs51 {

size_t CachePageIndex(uint32_t address) {
    switch (SpaceOf(address)) {
    case spXdata:
    case spPdata: return 256 + BankOf(address);
    case spData: return 512;
    case spIdata: return 513;
    default: return BankOf(address);
    }
}

uint32_t CacheByteIndex(uint32_t address) { return ByteSpace(SpaceOf(address)) ? address & 0xFF : address & 0xFFFF; }

Mcs51Cache::Mcs51Cache(uint16_t keepMask) : keep_(keepMask), store_(kCacheSlots) {}

namespace {
// The next address of a space: the offset wraps inside the space's own range (8 or 16 bits).
uint32_t Next(uint32_t address, uint32_t i) {
    const uint32_t mask = ByteSpace(SpaceOf(address)) ? 0xFF : 0xFFFF;
    return (address & ~mask) | ((address + i) & mask);
}
}  // namespace

uint8_t* Mcs51Cache::CacheByte(uint32_t address) const {
    auto* page = store_.PageAt(CachePageIndex(address));
    return page ? &page->data[CacheByteIndex(address)] : nullptr;
}

uint16_t* Mcs51Cache::CacheAttrSlot(uint32_t address) const {
    auto* page = store_.PageAt(CachePageIndex(address));
    return page ? &page->attributes[address & 0xFFFF] : nullptr;
}

void Mcs51Cache::StoreInCache(const uint8_t* source, uint32_t address, uint32_t count) {
    if (!source) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = Next(address, i);
        auto* page = store_.PageAt(CachePageIndex(a));
        if (!page) continue;
        const uint32_t index = CacheByteIndex(a);
        page->data[index] = source[i];
        page->attributes[index] |= kAttrValid;
    }
}

void Mcs51Cache::InvalidateCacheRange(uint32_t address, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = Next(address, i);
        auto* page = store_.PageAt(CachePageIndex(a));
        if (page) page->attributes[CacheByteIndex(a)] &= uint16_t(~kAttrValid);
    }
}

bool Mcs51Cache::ReadFromCache(uint8_t* destination, uint32_t address, uint32_t count, uint32_t options) const {
    if (!destination) return false;
    switch (SpaceOf(address)) {
    case spXdata:
        if (!(options & kCacheXdata)) return false;
        break;
    case spIdata:
        if (!(options & kCacheIdata)) return false;
        break;
    case spCode:
        if (!(options & kCacheCode)) return false;
        break;
    case spData:
        if ((address & 0xFF) >= 0x80) return false;
        break;
    default: break;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = Next(address, i);
        auto* page = store_.PageAt(CachePageIndex(a));
        if (!page) return false;
        const uint32_t index = CacheByteIndex(a);
        if (!(page->attributes[index] & kAttrValid)) return false;
        destination[i] = page->data[index];
    }
    return true;
}

bool Mcs51Cache::MarkPageAttributes(uint32_t address, uint32_t index, uint32_t count, uint16_t value) {
    if (count == 0 || index >= tslink::kCachePageSize) return false;
    return store_.MarkRange(CachePageIndex(address), index, count, value, keep_, tslink::kCachePageSize - 1);
}

uint32_t Mcs51Cache::SetMemoryAttributes(uint32_t value, uint32_t address, uint32_t count) {
    MarkPageAttributes(address, address & 0xFFFF, count, uint16_t(value ? value : kAttrDefault));
    return 0;
}

void Mcs51Cache::MapDefaultMemory() {
    MarkPageAttributes(Agdi8051Address(spData, 0, 0), 0, 256, kAttrData);
    MarkPageAttributes(Agdi8051Address(spIdata, 0, 0), 128, 128, kAttrData);
    MarkPageAttributes(Agdi8051Address(spXdata, 0, 0), 0, 0x10000, kAttrData);
    MarkPageAttributes(Agdi8051Address(spCode, 0, 0), 0, 0x10000, kAttrCode);
}

}  // namespace mcs51
