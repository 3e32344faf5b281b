#include "arm7/MemoryCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace arm7 {

namespace {
// No request wraps past 0xFFFFFFFF: the cache serves the part up to the top and leaves the rest
// alone. The host layer answers for the rest (tslink::AddressSpace).
constexpr tslink::AddressSpace kSpace{kTopAddress, 0};
}  // namespace

using tslink::CachePageOf;
using tslink::CachePageOffset;
using tslink::kCachePageSize;

MemoryCache::MemoryCache(DebugPort& port, std::function<bool()> lost)
    : port_(port), lost_(std::move(lost)), blockSize_(std::max<uint32_t>(4, port.BlockSize() / 4 * 4)) {}

void MemoryCache::MarkPageAttributes(uint32_t page, uint32_t offset, uint32_t count, uint32_t bits) {
    if (offset >= kCachePageSize) return;
    // A page that could not be made keeps no marks: its words are found missing when used.
    tslink::SeenInState(store_.MarkRange(page, offset, count, bits & 0xFFFF, ~0u, kCachePageSize - 1));
}

uint32_t MemoryCache::SetMemoryAttributes(uint32_t bits, uint32_t start, uint32_t length) {
    if (bits == 0) bits = kAttrDefault;
    // Which bytes are cached is the cache's own: a host's cached bit would show bytes never read.
    bits &= ~kAttrCached;
    // The host is answered 0: a page that could not be made keeps no marks and is found missing
    // when used.
    tslink::SeenInState(store_.MarkRange(0, start, length, bits & 0xFFFF, ~0u, kTopAddress));
    return 0;
}

uint32_t* MemoryCache::PageAttributeArray(uint32_t address) {
    TCachePage* page = Page(address);
    return page ? page->attributes : nullptr;
}

uint32_t* MemoryCache::AttributeWordOf(uint32_t address) { return store_.AttributeWord(CachePageOf(address), address); }

void MemoryCache::AddMemoryAttribute(uint32_t address, uint32_t bits) {
    uint32_t* word = AttributeWordOf(address);
    if (!word) return;
    if (bits & 0x8080) *word &= ~kAttrCleared;
    *word |= bits & ~kAttrCached;
}

TCachePage* MemoryCache::EnsurePage(uint32_t address, uint32_t markStart, uint64_t markEnd) {
    TCachePage* page = Page(address);
    if (!page) {
        // Whether the page was made is read back below.
        tslink::SeenInState(store_.MarkRange(0, markStart, markEnd - markStart, kAttrDefault, ~0u, kTopAddress));
        page = Page(address);
    }
    return page;
}

uint32_t MemoryCache::Read(uint32_t address, uint8_t* dest, uint32_t length, bool useCache) {
    std::vector<uint8_t> block(blockSize_);
    length = kSpace.Inside(address, length);
    const uint64_t requestEnd = uint64_t(address) + length;
    while (length > 0) {
        TCachePage* page = EnsurePage(address, address & ~3u, requestEnd);
        if (!page) return address;
        uint32_t offset = CachePageOffset(address);
        if (useCache && (page->attributes[offset] & kAttrCached)) {
            *dest++ = page->data[offset];
            ++address;
            --length;
            continue;
        }
        uint32_t blockStart = address & ~3u;
        uint32_t k = address - blockStart;
        uint32_t blockLength = std::min<uint32_t>(length + k, blockSize_);
        blockLength = std::min<uint32_t>(blockLength, kCachePageSize - CachePageOffset(blockStart));
        // Whole words: the reply carries them anyway and a page end is a word boundary.
        blockLength = std::max<uint32_t>(4, (blockLength + 3) & ~3u);
        if (lost_()) return 0;
        PortStatus status = port_.ReadMemoryBlock(block.data(), blockStart, blockLength);
        // A failed or refused exchange leaves no valid bytes: nothing of it enters the image.
        if (lost_()) return 0;
        if (status != PortStatus::kOk) return address;
        uint32_t base = CachePageOffset(blockStart);
        std::memcpy(&page->data[base], block.data(), blockLength);
        for (uint32_t i = 0; i < blockLength; ++i) page->attributes[base + i] |= kAttrCached;
        uint32_t deliver = std::min<uint32_t>(length, blockLength - k);
        std::memcpy(dest, &page->data[offset], deliver);
        dest += deliver;
        address += deliver;
        length -= deliver;
    }
    return 0;
}

uint32_t MemoryCache::ReadTargetMemory(uint32_t address, uint8_t* dest, uint32_t length) {
    return Read(address, dest, length, true);
}

uint32_t MemoryCache::ReadTargetMemoryUncached(uint32_t address, uint8_t* dest, uint32_t length) {
    return Read(address, dest, length, false);
}

void MemoryCache::StoreInCache(uint32_t address, const uint8_t* source, uint32_t length) {
    length = kSpace.Inside(address, length);
    const uint64_t end = uint64_t(address) + length;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = address + i;
        TCachePage* page = EnsurePage(a, a == address ? address & ~3u : a, end);
        if (!page) continue;
        page->data[CachePageOffset(a)] = source[i];
        page->attributes[CachePageOffset(a)] |= kAttrCached;
    }
}

uint32_t MemoryCache::SendWords(uint32_t address, const uint8_t* words, uint32_t length) {
    for (uint32_t done = 0; done < length;) {
        if (lost_()) return 0;
        uint32_t piece = std::min(blockSize_, length - done);
        if (port_.WriteMemoryBlock(words + done, address + done, piece) == PortStatus::kRefused) return address + done;
        done += piece;
    }
    return 0;
}

uint32_t MemoryCache::WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t length) {
    length = kSpace.Inside(address, length);
    if (length == 0) return 0;
    // The probe moves whole words only: a partial word at either end is merged with the target's
    // other bytes of that word, so exactly the bytes asked for change.
    uint32_t first = address & ~3u;
    uint64_t end = uint64_t(address) + length;
    uint64_t last = (end + 3) & ~uint64_t(3);
    std::vector<uint8_t> words(size_t(last - first));
    uint32_t head = address - first;
    uint32_t tail = uint32_t(last - end);
    if (head) {
        if (lost_()) return 0;
        if (port_.ReadMemoryBlock(words.data(), first, 4) == PortStatus::kRefused) return address;
    }
    if (tail && (!head || words.size() > 4)) {
        if (lost_()) return 0;
        if (port_.ReadMemoryBlock(words.data() + words.size() - 4, uint32_t(last - 4), 4) == PortStatus::kRefused)
            return address;
    }
    std::memcpy(words.data() + head, source, length);
    uint32_t refused = SendWords(first, words.data(), uint32_t(words.size()));
    // The target may keep other bytes than the ones written (a device register, the flash, nothing
    // there): the next read asks it.
    InvalidateRange(address, length);
    if (refused) return std::max(refused, address);
    return 0;
}

void MemoryCache::InvalidateRange(uint32_t address, uint32_t length) {
    for (uint64_t a = address, end = uint64_t(address) + kSpace.Inside(address, length); a < end;) {
        const uint32_t offset = CachePageOffset(uint32_t(a));
        const uint64_t part = std::min<uint64_t>(kCachePageSize - offset, end - a);
        if (TCachePage* page = Page(uint32_t(a))) {
            // A mark the host sets meanwhile is not lost.
            std::lock_guard<std::mutex> hold(store_.WordLock());
            for (uint32_t i = offset; i < offset + part; ++i) page->attributes[i] &= ~kAttrCached;
        }
        a += part;
    }
}

uint32_t MemoryCache::WriteTargetMemoryDirect(uint32_t address, const uint8_t* source, uint32_t length) {
    return SendWords(address, source, (kSpace.Inside(address, length) + 3) & ~3u);
}

bool MemoryCache::CompareTargetMemory(uint32_t address, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> block(blockSize_);
    length = kSpace.Inside(address, length);
    const uint32_t rounded = (length + 3) & ~3u;
    for (uint32_t done = 0; done < rounded;) {
        uint32_t a = address + done;
        uint32_t n = std::min({blockSize_, kCachePageSize - CachePageOffset(a), rounded - done});
        n = std::max<uint32_t>(n, 4);
        if (port_.ReadMemoryBlock(block.data(), a, n) != PortStatus::kOk) return true;
        for (uint32_t i = 0; i < n && done + i < length; ++i)
            if (block[i] != data[done + i]) return true;
        done += n;
    }
    return false;
}

void MemoryCache::InvalidateMemoryCache() {
    store_.Invalidate();
    if (onInvalidate_) onInvalidate_();
}

void MemoryCache::FreeMemoryCache() { store_.Free(); }

}  // namespace arm7
