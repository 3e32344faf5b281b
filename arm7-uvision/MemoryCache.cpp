/*
 * Keeps a sparse byte image of target memory with an attribute word per byte, allocating 64 KB
 * pages on demand. Reads serve cached bytes from the image and fetch the rest in word-aligned
 * blocks that stop at a page end. Writes store into the image first, then merge partial edge words
 * with target bytes and send whole words. Every port exchange is bracketed by the lost-link check,
 * so a lost link ends a transfer early and still returns 0.
 */
#include "arm7-uvision/MemoryCache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace arm7 {

MemoryCache::MemoryCache(DebugPort& port, std::function<bool()> lost, uint32_t blockSize)
    : port_(port), lost_(std::move(lost)), blockSize_(std::max<uint32_t>(4, blockSize / 4 * 4)), pages_(kCachePages) {
    // A null result means allocation failed; callers skip that page or return its address instead
    // of throwing.
    allocate_ = [] { return new (std::nothrow) TCachePage(); };
}

MemoryCache::~MemoryCache() = default;

size_t MemoryCache::AllocatedPages() const {
    return size_t(std::count_if(pages_.begin(), pages_.end(), [](const auto& p) { return p != nullptr; }));
}

// Allocates the page if needed and ORs only the low 16 bits of bits into each word. Marking stops
// at the page end: offset 0xFFF0 with count 0x20 marks 16 words.
void MemoryCache::MarkPageAttributes(uint32_t page, uint32_t offset, uint32_t count, uint32_t bits) {
    if (count == 0 || page >= kCachePages) return;
    auto& slot = pages_[page];
    if (!slot) slot.reset(allocate_());
    if (!slot) return;
    uint32_t end = std::min<uint32_t>(offset + count, kCachePageSize);
    for (uint32_t i = offset; i < end; ++i) slot->attributes[i] |= bits & 0xFFFF;
}

// The end is kept in 64 bits so that start plus length can reach 2^32 without wrapping. Start
// 0x1FFF0 with length 0x20 marks 0x10 bytes at the end of page 1, then 0x10 at the start of page
// 2. It always returns 0.
uint32_t MemoryCache::SetMemoryAttributes(uint32_t bits, uint32_t start, uint32_t length) {
    if (bits == 0) bits = kAttrDefault;
    uint64_t address = start, end = uint64_t(start) + length;
    while (address < end) {
        uint32_t offset = CachePageOffset(uint32_t(address));
        uint32_t part = uint32_t(std::min<uint64_t>(kCachePageSize - offset, end - address));
        MarkPageAttributes(CachePageIndex(uint32_t(address)), offset, part, bits);
        address += part;
    }
    return 0;
}

uint32_t* MemoryCache::PageAttributeArray(uint32_t address) {
    TCachePage* page = Page(address);
    return page ? page->attributes : nullptr;
}

uint32_t* MemoryCache::AttributeWordOf(uint32_t address) {
    uint32_t* array = PageAttributeArray(address);
    return array ? &array[CachePageOffset(address)] : nullptr;
}

// Acts only on pages that already exist. Bits containing 0x80 or 0x8000 first clear kAttrCleared,
// and unlike MarkPageAttributes the bits are not masked to 16.
void MemoryCache::AddMemoryAttribute(uint32_t address, uint32_t bits) {
    uint32_t* word = AttributeWordOf(address);
    if (!word) return;
    if (bits & 0x8080) *word &= ~kAttrCleared;
    *word |= bits;
}

// A missing page is created by marking the whole range [markStart, markEnd) with default
// attributes. That range contains address's page, so the result is null only when allocation
// fails.
TCachePage* MemoryCache::EnsurePage(uint32_t address, uint32_t markStart, uint32_t markEnd) {
    TCachePage* page = Page(address);
    if (!page) {
        SetMemoryAttributes(0, markStart, markEnd - markStart);
        page = Page(address);
    }
    return page;
}

// Each pass either copies one cached byte or fetches a block starting at the word below address.
// Address 0xFFFE with length 8 gives block start 0xFFFC and k 2; the length is capped at 4 by the
// page end, so 2 bytes are delivered and the next pass starts on page 1.
uint32_t MemoryCache::Read(uint32_t address, uint8_t* dest, uint32_t length, bool useCache) {
    uint8_t block[256];
    uint64_t requestEnd = uint64_t(address) + length;
    while (length > 0) {
        TCachePage* page = EnsurePage(address, address & ~3u, uint32_t(std::min<uint64_t>(requestEnd, 0xFFFFFFFFull)));
        if (!page) return address;
        uint32_t offset = CachePageOffset(address);
        // An uncached read still stores what it fetched and marks those bytes cached.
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
        // Returns 0 with dest only partly filled, so a caller cannot tell a lost link from success
        // by the result.
        if (lost_()) return 0;
        port_.ReadMemoryBlock(block, blockStart, blockLength);
        // A failed exchange leaves no valid bytes: nothing of it enters the image.
        if (lost_()) return 0;
        uint32_t base = CachePageOffset(blockStart);
        std::memcpy(&page->data[base], block, blockLength);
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

// Only the first byte marks a missing page from its word-aligned start. A byte whose page cannot
// be allocated is silently dropped from the image.
void MemoryCache::StoreInCache(uint32_t address, const uint8_t* source, uint32_t length) {
    uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(address) + length, 0xFFFFFFFFull));
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = address + i;
        TCachePage* page = EnsurePage(a, a == address ? address & ~3u : a, end);
        if (!page) continue;
        page->data[CachePageOffset(a)] = source[i];
        page->attributes[CachePageOffset(a)] |= kAttrCached;
    }
}

// Length 500 with block size 224 goes out as pieces of 224, 224 and 52 bytes, stopping at any
// piece once the link is lost.
void MemoryCache::SendWords(uint32_t address, const uint8_t* words, uint32_t length) {
    for (uint32_t done = 0; done < length;) {
        if (lost_()) return;
        uint32_t piece = std::min(blockSize_, length - done);
        port_.WriteMemoryBlock(words + done, address + done, piece);
        done += piece;
    }
}

// Address 0x1001 with length 6 gives first 0x1000, last 0x1008, head 1 and tail 1. Both edge words
// are read, the 6 bytes are copied in at offset 1 and 8 bytes are sent.
uint32_t MemoryCache::WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t length) {
    if (length == 0) return 0;
    StoreInCache(address, source, length);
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
        port_.ReadMemoryBlock(words.data(), first, 4);
    }
    // When head and tail fall in the same word, as with address 0x1001 and length 2, the head read
    // already holds that word, so it is not read twice.
    if (tail && (!head || words.size() > 4)) {
        if (lost_()) return 0;
        port_.ReadMemoryBlock(words.data() + words.size() - 4, uint32_t(last - 4), 4);
    }
    std::memcpy(words.data() + head, source, length);
    SendWords(first, words.data(), uint32_t(words.size()));
    return 0;
}

// Bypasses the image and the edge merge: the image keeps its old bytes and whole words go to the
// target.
uint32_t MemoryCache::WriteTargetMemoryDirect(uint32_t address, const uint8_t* source, uint32_t length) {
    SendWords(address, source, (length + 3) & ~3u);
    return 0;
}

// Returns true at the first difference. It reads the target directly rather than the image, and
// compares only length bytes of the rounded words: length 6 reads 8 bytes and compares 6.
bool MemoryCache::CompareTargetMemory(uint32_t address, const uint8_t* data, uint32_t length) {
    uint8_t block[256];
    uint32_t rounded = (length + 3) & ~3u;
    for (uint32_t done = 0; done < rounded;) {
        uint32_t a = address + done;
        uint32_t n = std::min({blockSize_, kCachePageSize - CachePageOffset(a), rounded - done});
        n = std::max<uint32_t>(n, 4);
        port_.ReadMemoryBlock(block, a, n);
        for (uint32_t i = 0; i < n && done + i < length; ++i)
            if (block[i] != data[done + i]) return true;
        done += n;
    }
    return false;
}

// Clears only the cached bit, so pages and other marks such as breakpoint attributes survive.
void MemoryCache::InvalidateMemoryCache() {
    std::lock_guard<std::mutex> hold(tableLock_);
    for (auto& page : pages_) {
        if (!page) continue;
        for (uint32_t& word : page->attributes) word &= ~kAttrCached;
    }
    if (onInvalidate_) onInvalidate_();
}

// Drops attributes along with data; a later read re-creates pages with default attributes only.
void MemoryCache::FreeMemoryCache() {
    std::lock_guard<std::mutex> hold(tableLock_);
    for (auto& page : pages_) page.reset();
}

}  // namespace arm7
