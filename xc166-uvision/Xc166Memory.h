// The XC166 memory access under the 16-bit-attribute cache: reads in whole 16-bit words, in
// aligned chunks of at most 64 bytes (each one exchange: a word or a block), writes of exactly the
// bytes asked for (the other half of an enclosing word comes from the cache when it is valid,
// else from the target; the written bytes leave the cache, so the next read is the target's). A
// host request is walked chunk by chunk over the words that cover it, so an odd address costs at
// most one extra word at each end of the whole request, not of each piece. A failed exchange
// shows as the probe's link error; a word access the target refuses (a non-zero status) gives no
// bytes: a read that meets one fails there, and nothing of it is cached.
#pragma once
#include <cstdint>

#include "link/common/MemoryCache16.h"
#include "link/probe/USBXC1662.h"

namespace xc166 {

constexpr uint32_t kPieceBytes = 64;
constexpr uint32_t kTopAddress = 0xFFFFFF;
constexpr size_t kCacheSlots = 256;
constexpr uint16_t kKeepMask = 0x5FF8;

class XcMemory {
public:
    explicit XcMemory(tslink::USBXC1662& xc);

    tslink::MemoryCache16& Cache() { return cache_; }

    // At most 64 bytes. Cached bytes cost nothing; otherwise the aligned words that cover the
    // request are read (at most 66 bytes, two exchanges), stored where their page exists and
    // handed back, declared or not. 0, or 1 when the target did not give them all.
    [[nodiscard]] uint32_t ReadTargetMemory(uint8_t* destination, uint32_t address, uint32_t length);
    // At most 64 bytes. 0 when written (the bytes are no longer valid in the cache); non-zero,
    // with nothing sent, when a byte's page is missing.
    [[nodiscard]] uint32_t WriteTargetMemory(const uint8_t* source, uint32_t address, uint32_t length);
    // Any length: the request walked in aligned chunks of 64 bytes. 0, or 1 with failed the first
    // address of the chunk the target did not give (it and the rest of the destination untouched).
    [[nodiscard]] uint32_t ReadMemoryPieces(uint32_t address, uint8_t* destination, uint32_t length, uint32_t& failed);
    // Any length; the first chunk with a byte whose page is missing ends the write and the
    // answer is non-zero (the range's cache bytes are then invalid).
    [[nodiscard]] uint32_t WriteMemoryPieces(uint32_t address, const uint8_t* source, uint32_t length);
    // Exactly the bytes given, straight to the target in block writes of at most 128 bytes (no
    // cache page needed; the other half of a word at either end is read from the target; the
    // cache is made invalid there): the loader, the algorithm's segments and register writes.
    // Returns the ORed statuses (1 on a failed exchange).
    [[nodiscard]] uint8_t WriteWordsDirect(uint32_t address, const uint8_t* source, uint32_t length);
    static constexpr uint32_t kDirectChunk = 128;

private:
    [[nodiscard]] uint32_t ReadRange(uint8_t* destination, uint32_t address, uint32_t length, uint32_t& failed);
    [[nodiscard]] uint32_t WriteRange(const uint8_t* source, uint32_t address, uint32_t length);
    // The words of the aligned range [start, start + n) into buffer, or to the target; false on a
    // failed exchange or a refused access.
    [[nodiscard]] bool ReadAligned(uint32_t start, uint32_t n, uint8_t* buffer);
    [[nodiscard]] bool WriteAligned(uint32_t start, uint32_t n, const uint8_t* buffer);

    tslink::USBXC1662& xc_;
    tslink::MemoryCache16 cache_;
};

}  // namespace xc166
