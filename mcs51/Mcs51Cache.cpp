/*
 * Maps AGDI 8051 addresses onto the cache's slots and byte indexes and builds the cache parameters
 * from that map. It also wraps reads, stores and invalidations so that the cache options, the SFR
 * limit and the shared internal RAM below 0x80 are kept.
 */
#include "mcs51/Mcs51Cache.h"

#include <algorithm>

namespace mcs51 {

// For example, XDATA bank 2 (0x01020034) goes to slot 258, code bank 3 (0xFF030100) to slot 3, and
// DATA in any bank to slot 512.
size_t CachePageIndex(uint32_t address) {
    switch (SpaceOf(address)) {
        case spXdata:
        case spPdata: return 256 + BankOf(address);
        case spData: return 512;
        case spIdata: return 513;
        default: return BankOf(address);
    }
}

// Byte spaces keep only the low 8 bits, so the SFR page bits 8-19 never reach the index:
// 0xF0000185 gives 0x85, while XDATA 0x01021234 gives 0x1234.
uint32_t CacheByteIndex(uint32_t address) { return ByteSpace(SpaceOf(address)) ? address & 0xFF : address & 0xFFFF; }

namespace {
// The next address of a space: the offset wraps inside the space's own range (8 or 16 bits).
uint32_t Next(uint32_t address, uint32_t i) {
    // For example, IDATA 0xF30000FF plus 1 gives 0xF3000000, and XDATA 0x0102FFFF plus 1 gives
    // 0x01020000, so the space and bank bytes never change.
    const uint32_t mask = ByteSpace(SpaceOf(address)) ? 0xFF : 0xFFFF;
    return (address & ~mask) | ((address + i) & mask);
}
}  // namespace

tslink::MemoryCache16::Params Mcs51CacheParams(uint16_t keepMask) {
    tslink::MemoryCache16::Params p;
    p.slots = kCacheSlots;
    p.keepMask = keepMask;
    p.top = 0xFFFFFFFF;
    p.map = tslink::CacheSlotMap{CachePageIndex, CacheByteIndex, Next, true};
    return p;
}

bool ReadFromCache(tslink::MemoryCache16& cache, uint8_t* destination, uint32_t address, uint32_t count,
                   uint32_t options) {
    // A null destination counts as a miss, so the caller reads from the target.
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
            // The DATA check works in 64 bits so that a huge count cannot wrap. A range from 0x7E
            // of 2 bytes ends at 0x80 and is served; 3 bytes would reach 0x81 and be refused.
            // PDATA and other spaces have no option bit.
            if ((address & 0xFF) + uint64_t(count) > 0x80) return false;
            break;
        default: break;
    }
    return cache.ReadFromCache(destination, address, count);
}

namespace {
// The other space's address of an internal RAM range's bytes below 0x80, and how many there are.
uint32_t RamAlias(uint32_t address, uint32_t count, uint32_t& alias) {
    const uint8_t space = SpaceOf(address);
    const uint32_t offset = address & 0xFF;
    // Only bank 0 with no page bits qualifies. For DATA 0xF0000070 with 0x20 bytes, the alias is
    // 0xF3000070 and n is min(0x20, 0x10) = 0x10.
    if ((space != spData && space != spIdata) || (address & 0x00FFFF00) || offset >= 0x80) return 0;
    alias = Agdi8051Address(space == spData ? spIdata : spData, 0, uint16_t(offset));
    return std::min<uint32_t>(count, 0x80 - offset);
}
}  // namespace

void StoreWritten(tslink::MemoryCache16& cache, const uint8_t* source, uint32_t address, uint32_t count) {
    cache.StoreInCache(source, address, count);
    uint32_t alias = 0;
    // Only the first n bytes of source go to the alias, from the same start.
    if (const uint32_t n = RamAlias(address, count, alias)) cache.StoreInCache(source, alias, n);
}

void InvalidateWritten(tslink::MemoryCache16& cache, uint32_t address, uint32_t count) {
    cache.InvalidateCacheRange(address, count);
    uint32_t alias = 0;
    if (const uint32_t n = RamAlias(address, count, alias)) cache.InvalidateCacheRange(alias, n);
}

void MapDefaultMemory(tslink::MemoryCache16& cache) {
    // Only bank 0 of XDATA and code gets a page here; other banks get pages only when the host
    // marks them.
    cache.MarkPageAttributes(Agdi8051Address(spData, 0, 0), 0, 256, kAttrData);
    cache.MarkPageAttributes(Agdi8051Address(spIdata, 0, 0), 128, 128, kAttrData);
    cache.MarkPageAttributes(Agdi8051Address(spXdata, 0, 0), 0, 0x10000, kAttrData);
    cache.MarkPageAttributes(Agdi8051Address(spCode, 0, 0), 0, 0x10000, kAttrCode);
}

}  // namespace mcs51
