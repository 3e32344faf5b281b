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
constexpr uint32_t kAlignedMax = kPieceBytes + 2;
}  // namespace

XcMemory::XcMemory(tslink::USBXC1662& xc) : xc_(xc), cache_(CacheParams()) {}

bool XcMemory::ReadAligned(uint32_t start, uint32_t n, uint8_t* buffer) {
    if (n == 2) {
        uint16_t v = 0;
        xc_.XcReadWord(start, v);
        buffer[0] = uint8_t(v);
        buffer[1] = uint8_t(v >> 8);
        return !xc_.ProbeLinkError();
    }
    for (uint32_t k = 0; k < n; k += kPieceBytes) {
        uint32_t chunk = std::min(kPieceBytes, n - k);
        uint16_t words[kPieceBytes / 2] = {};
        uint32_t count = 0;
        xc_.XcReadBlock((start + k) & kTopAddress, words, chunk / 2, count);
        if (xc_.ProbeLinkError()) return false;
        for (uint32_t i = 0; i < chunk / 2; ++i) {
            buffer[k + 2 * i] = uint8_t(words[i]);
            buffer[k + 2 * i + 1] = uint8_t(words[i] >> 8);
        }
    }
    return true;
}

bool XcMemory::WriteAligned(uint32_t start, uint32_t n, const uint8_t* buffer) {
    if (n == 2) {
        xc_.XcWriteWord(start, uint16_t(buffer[0] | buffer[1] << 8));
        return !xc_.ProbeLinkError();
    }
    for (uint32_t k = 0; k < n; k += kPieceBytes) {
        uint32_t chunk = std::min(kPieceBytes, n - k);
        uint16_t words[kPieceBytes / 2];
        for (uint32_t i = 0; i < chunk / 2; ++i) words[i] = uint16_t(buffer[k + 2 * i] | buffer[k + 2 * i + 1] << 8);
        uint8_t out = 0;
        xc_.XcWriteBlock((start + k) & kTopAddress, words, chunk / 2, out);
        if (xc_.ProbeLinkError()) return false;
    }
    return true;
}

uint32_t XcMemory::ReadTargetMemory(uint8_t* destination, uint32_t address, uint32_t length) {
    length = std::min(length, kPieceBytes);
    if (length == 0 || cache_.ReadFromCache(destination, address, length)) return 0;
    const uint32_t start = address & ~1u;
    const uint32_t n = (length + (address & 1) + 1) & ~1u;
    uint8_t buffer[kAlignedMax] = {};
    if (!ReadAligned(start, n, buffer)) return 0;
    bool storing = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = start + i;
        // Bytes are cached up to the first one without a page; the host gets every byte it
        // asked for either way.
        if (storing) storing = cache_.StoreByte(a, buffer[i]);
        if (a >= address && a - address < length) destination[a - address] = buffer[i];
    }
    return 0;
}

uint32_t XcMemory::WriteTargetMemory(const uint8_t* source, uint32_t address, uint32_t length) {
    length = std::min(length, kPieceBytes);
    if (length == 0) return 0;
    for (uint32_t i = 0; i < length; ++i)
        if (!cache_.HasPage(address + i)) return 1;
    const uint32_t start = address & ~1u;
    const uint32_t n = (length + (address & 1) + 1) & ~1u;
    uint8_t buffer[kAlignedMax] = {};
    // The other half of a word at either end: from the cache when valid, else from the target.
    auto fill = [&](uint32_t a) {
        if (cache_.CachedByte(a, buffer[a - start])) return true;
        uint8_t word[2];
        if (!ReadAligned(a & ~1u, 2, word)) return false;
        buffer[a - start] = word[a & 1];
        cache_.StoreByte(a, word[a & 1]);
        return true;
    };
    if (address != start && !fill(start)) return 0;
    const uint32_t last = start + n - 1;
    if (address + length - 1 != last && !fill(last)) return 0;
    std::copy(source, source + length, buffer + (address - start));
    if (!WriteAligned(start, n, buffer)) return 0;
    cache_.StoreInCache(source, address, length);
    return 0;
}

uint32_t XcMemory::ReadMemoryPieces(uint32_t address, uint8_t* destination, uint32_t length) {
    for (uint32_t done = 0; done < length; done += kPieceBytes) {
        ReadTargetMemory(destination + done, address + done, std::min(kPieceBytes, length - done));
        if (xc_.ProbeLinkError()) break;
    }
    return 0;
}

uint32_t XcMemory::WriteMemoryPieces(uint32_t address, const uint8_t* source, uint32_t length) {
    uint32_t result = 0;
    for (uint32_t done = 0; done < length && result == 0; done += kPieceBytes) {
        result = WriteTargetMemory(source + done, address + done, std::min(kPieceBytes, length - done));
        if (xc_.ProbeLinkError()) break;
    }
    if (result == 0 && !xc_.ProbeLinkError())
        cache_.StoreInCache(source, address, length);
    else
        cache_.InvalidateCacheRange(address, length);
    return result;
}

uint8_t XcMemory::WriteWordsDirect(uint32_t address, const uint8_t* source, uint32_t length) {
    uint8_t status = 0;
    for (uint32_t done = 0; done + 1 < length; done += kPieceBytes) {
        uint32_t chunk = std::min(kPieceBytes, length - done) & ~1u;
        uint16_t words[kPieceBytes / 2];
        for (uint32_t i = 0; i < chunk / 2; ++i)
            words[i] = uint16_t(source[done + 2 * i] | source[done + 2 * i + 1] << 8);
        uint8_t out = 0;
        status |= chunk == 2 ? xc_.XcWriteWord(address + done, words[0])
                             : xc_.XcWriteBlock(address + done, words, chunk / 2, out);
        if (xc_.ProbeLinkError()) break;
    }
    cache_.InvalidateCacheRange(address, length);
    return status;
}

}  // namespace xc166
