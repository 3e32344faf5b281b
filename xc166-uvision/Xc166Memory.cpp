#include "xc166-uvision/Xc166Memory.h"

#include <algorithm>

namespace xc166 {

namespace {
tslink::MemoryCache16::Params CacheParams() {
    tslink::MemoryCache16::Params p;
    p.slots = kCacheSlots;
    p.keepMask = kKeepMask;
    p.top = kTopAddress;
    return p;
}
}  // namespace

XcMemory::XcMemory(tslink::USBXC1662& xc) : xc_(xc), cache_(CacheParams()) {}

// A failed exchange also counts as the link error; a refused access (a status) only fails the
// access.
bool XcMemory::ReadAligned(uint32_t start, uint32_t n, uint8_t* buffer) {
    if (n == 2) {
        uint16_t v = 0;
        const uint8_t status = xc_.XcReadWord(start, v);
        buffer[0] = uint8_t(v);
        buffer[1] = uint8_t(v >> 8);
        return status == 0 && !xc_.ProbeLinkError();
    }
    for (uint32_t k = 0; k < n; k += kPieceBytes) {
        uint32_t chunk = std::min(kPieceBytes, n - k);
        uint16_t words[kPieceBytes / 2] = {};
        uint32_t count = 0;
        const uint8_t status = xc_.XcReadBlock((start + k) & kTopAddress, words, chunk / 2, count);
        if (status != 0 || xc_.ProbeLinkError()) return false;
        for (uint32_t i = 0; i < chunk / 2; ++i) {
            buffer[k + 2 * i] = uint8_t(words[i]);
            buffer[k + 2 * i + 1] = uint8_t(words[i] >> 8);
        }
    }
    return true;
}

bool XcMemory::WriteAligned(uint32_t start, uint32_t n, const uint8_t* buffer) {
    if (n == 2) return xc_.XcWriteWord(start, uint16_t(buffer[0] | buffer[1] << 8)) == 0 && !xc_.ProbeLinkError();
    for (uint32_t k = 0; k < n; k += kPieceBytes) {
        uint32_t chunk = std::min(kPieceBytes, n - k);
        uint16_t words[kPieceBytes / 2];
        for (uint32_t i = 0; i < chunk / 2; ++i) words[i] = uint16_t(buffer[k + 2 * i] | buffer[k + 2 * i + 1] << 8);
        uint8_t out = 0;
        const uint8_t status = xc_.XcWriteBlock((start + k) & kTopAddress, words, chunk / 2, out);
        if (status != 0 || xc_.ProbeLinkError()) return false;
    }
    return true;
}

// The request is walked in aligned chunks of at most 64 bytes (the words that cover it): a chunk
// whose requested bytes are all valid in the cache costs nothing, any other is read whole.
uint32_t XcMemory::ReadRange(uint8_t* destination, uint32_t address, uint32_t length, uint32_t& failed) {
    const uint64_t first = address, last = uint64_t(address) + length;
    const uint64_t start = first & ~1ull, end = (last + 1) & ~1ull;
    for (uint64_t c = start; c < end; c += kPieceBytes) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kPieceBytes, end - c));
        const uint64_t lo = std::max(c, first), hi = std::min(c + n, last);
        uint8_t* out = destination + (lo - first);
        if (cache_.ReadFromCache(out, uint32_t(lo), uint32_t(hi - lo))) continue;
        uint8_t buffer[kPieceBytes] = {};
        if (!ReadAligned(uint32_t(c), n, buffer)) {
            failed = uint32_t(lo);
            return 1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // Bytes of a page never declared are handed back but not cached.
            cache_.StoreByte(uint32_t(c + i), buffer[i]);
            if (c + i >= lo && c + i < hi) out[c + i - lo] = buffer[i];
        }
    }
    return 0;
}

// Exactly the bytes asked for reach the target: the request is written in aligned chunks of at
// most 64 bytes, and the other half of a word at either end comes from the cache when valid,
// else from the target. The written bytes leave the cache (the target may keep others: a device
// register, the flash, an address with nothing behind it), so the next read shows what it holds.
// A chunk with a byte whose page is missing ends the write (1), with nothing sent for it.
uint32_t XcMemory::WriteRange(const uint8_t* source, uint32_t address, uint32_t length) {
    const uint64_t first = address, last = uint64_t(address) + length;
    const uint64_t start = first & ~1ull, end = (last + 1) & ~1ull;
    for (uint64_t c = start; c < end; c += kPieceBytes) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kPieceBytes, end - c));
        const uint64_t lo = std::max(c, first), hi = std::min(c + n, last);
        for (uint64_t a = lo; a < hi; ++a)
            if (!cache_.HasPage(uint32_t(a))) return 1;
        uint8_t buffer[kPieceBytes] = {};
        auto fill = [&](uint64_t a) {
            uint8_t& b = buffer[a - c];
            if (cache_.CachedByte(uint32_t(a), b)) return true;
            uint8_t word[2];
            if (!ReadAligned(uint32_t(a & ~1ull), 2, word)) return false;
            b = word[a & 1];
            cache_.StoreByte(uint32_t(a), b);
            return true;
        };
        // A word the target did not give or take fails the write (the range made invalid).
        if (lo > c && !fill(c)) return 1;
        if (hi < c + n && !fill(c + n - 1)) return 1;
        std::copy(source + (lo - first), source + (hi - first), buffer + (lo - c));
        cache_.InvalidateCacheRange(uint32_t(lo), uint32_t(hi - lo));
        if (!WriteAligned(uint32_t(c), n, buffer)) return 1;
    }
    return 0;
}

uint32_t XcMemory::ReadTargetMemory(uint8_t* destination, uint32_t address, uint32_t length) {
    uint32_t failed = 0;
    return ReadRange(destination, address, std::min(length, kPieceBytes), failed);
}

uint32_t XcMemory::WriteTargetMemory(const uint8_t* source, uint32_t address, uint32_t length) {
    return WriteRange(source, address, std::min(length, kPieceBytes));
}

uint32_t XcMemory::ReadMemoryPieces(uint32_t address, uint8_t* destination, uint32_t length, uint32_t& failed) {
    return ReadRange(destination, address, length, failed);
}

uint32_t XcMemory::WriteMemoryPieces(uint32_t address, const uint8_t* source, uint32_t length) {
    uint32_t result = WriteRange(source, address, length);
    if (result != 0 || xc_.ProbeLinkError()) cache_.InvalidateCacheRange(address, length);
    return result;
}

uint8_t XcMemory::WriteWordsDirect(uint32_t address, const uint8_t* source, uint32_t length) {
    if (length == 0) return 0;
    const uint64_t first = address, last = uint64_t(address) + length;
    const uint64_t start = first & ~1ull, end = (last + 1) & ~1ull;
    uint8_t status = 0;
    for (uint64_t c = start; c < end && !xc_.ProbeLinkError(); c += kDirectChunk) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kDirectChunk, end - c));
        const uint64_t lo = std::max(c, first), hi = std::min(c + n, last);
        uint8_t buffer[kDirectChunk] = {};
        // The other half of an end word, as the target holds it.
        for (uint64_t edge : {c, c + n - 1}) {
            if (edge >= lo && edge < hi) continue;
            uint16_t v = 0;
            status |= xc_.XcReadWord(uint32_t(edge & ~1ull), v);
            buffer[edge - c] = uint8_t(edge & 1 ? v >> 8 : v);
        }
        std::copy(source + (lo - first), source + (hi - first), buffer + (lo - c));
        uint16_t words[kDirectChunk / 2];
        for (uint32_t i = 0; i < n / 2; ++i) words[i] = uint16_t(buffer[2 * i] | buffer[2 * i + 1] << 8);
        uint8_t out = 0;
        status |= n == 2 ? xc_.XcWriteWord(uint32_t(c), words[0]) : xc_.XcWriteBlock(uint32_t(c), words, n / 2, out);
    }
    cache_.InvalidateCacheRange(address, length);
    return status;
}

}  // namespace xc166
