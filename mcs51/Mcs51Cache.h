// The 8051 address form of uVision and how the 8051 drivers keep it in the 16-bit-attribute
// cache (tslink::MemoryCache16).
//
// An AGDI address is space << 24 | bank << 16 | offset. The space byte (T8051Space) selects one of
// the 8051 memory spaces; the offset is 16 bits for XDATA and code, 8 bits for DATA, IDATA and
// PDATA (for SFR access, bits 8-19 may carry SFR page information, which a driver's SFR mapping
// reads). The cache is a table of 520 slots, each one page of 65540 data bytes and 65540 16-bit
// attribute words: XDATA and PDATA of bank b in slot 256 + b (PDATA at offsets 0x00-0xFF of that
// page), DATA in 512, IDATA in 513, code and any other space in the slot of its bank. Each page is
// a space of its own: a range's offset wraps inside the space's own range (8 or 16 bits) and a
// marking ends at the page's end. Pages are made only by attribute marking (the default map at
// connect and AG_MemAtt); reads and writes never make pages, so bytes without a page are skipped.
//
// Attribute word bits: 0x8000 the byte is valid (cached); 0x0001-0x0004 access attributes; 0x0008
// an enabled, 0x0040 a disabled breakpoint. Marking keeps the bits of the keep mask (0xA007 for
// the 8051 drivers) and clears the others.
#pragma once
#include <cstddef>
#include <cstdint>

#include "link/common/MemoryCache16.h"

namespace mcs51 {

enum T8051Space : uint8_t { spXdata = 0x01, spData = 0xF0, spIdata = 0xF3, spPdata = 0xFE, spCode = 0xFF };

inline uint8_t SpaceOf(uint32_t address) { return uint8_t(address >> 24); }
inline uint8_t BankOf(uint32_t address) { return uint8_t(address >> 16); }
inline uint32_t Agdi8051Address(uint8_t space, uint8_t bank, uint16_t offset) {
    return uint32_t(space) << 24 | uint32_t(bank) << 16 | offset;
}
// True for the spaces whose offsets are one byte (DATA, IDATA, PDATA).
inline bool ByteSpace(uint8_t space) { return space == spData || space == spIdata || space == spPdata; }

constexpr size_t kCacheSlots = 520;
// The slot of an address (0-513).
size_t CachePageIndex(uint32_t address);
// The byte index inside the address's page.
uint32_t CacheByteIndex(uint32_t address);

constexpr uint16_t kAttrValid = 0x8000;
constexpr uint16_t kAttrBreakEnabled = 0x0008;
constexpr uint16_t kAttrBreakDisabled = 0x0040;
constexpr uint16_t kAttrBreakOther = 0x0010;
constexpr uint16_t kKeepMask8051 = 0xA007;
constexpr uint16_t kAttrData = 6;
constexpr uint16_t kAttrCode = 3;
constexpr uint16_t kAttrDefault = 7;

// The cache option bits: the spaces whose reads may be served from the cache.
enum CacheOption : uint32_t { kCacheIdata = 0x01, kCacheXdata = 0x02, kCacheCode = 0x04 };

// The cache of an 8051 driver: 520 slots with the 8051 map; a marking keeps keepMask.
tslink::MemoryCache16::Params Mcs51CacheParams(uint16_t keepMask = kKeepMask8051);
// True (bytes copied) when caching applies to the space under these options and every byte is
// valid; the destination may be partly written when false. SFR bytes (DATA 0x80-0xFF) are never
// served: a DATA range that reaches them is refused whole.
[[nodiscard]] bool ReadFromCache(tslink::MemoryCache16& cache, uint8_t* destination, uint32_t address, uint32_t count,
                                 uint32_t options);
// Bytes the target took: stored with their valid bits. DATA and IDATA below 0x80 are one internal
// RAM, so a byte there is stored for both spaces.
void StoreWritten(tslink::MemoryCache16& cache, const uint8_t* source, uint32_t address, uint32_t count);
// Bytes whose target value is not known: their valid bits cleared (both spaces of internal RAM).
void InvalidateWritten(tslink::MemoryCache16& cache, uint32_t address, uint32_t count);
// The map made at every connect: DATA 0-255 value 6, IDATA 128-255 value 6, XDATA bank 0 value
// 6, code bank 0 value 3.
void MapDefaultMemory(tslink::MemoryCache16& cache);

}  // namespace mcs51
