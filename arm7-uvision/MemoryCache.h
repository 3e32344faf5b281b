// The target memory cache of the ARM drivers: a sparse image of the 32-bit address space, one
// data byte and one 32-bit attribute word per address, in 64 KB pages allocated on first use.
// Host reads are served from the image where a byte is cached and otherwise fetched in aligned
// blocks that never cross a page; writes go into the image and then to the target.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "arm7-uvision/DebugPort.h"

namespace arm7 {

// Attribute word bits the driver interprets.
constexpr uint32_t kAttrCached = 0x10;
constexpr uint32_t kAttrBreakEnabled = 0x400;
constexpr uint32_t kAttrBreakDisabled = 0x800;
constexpr uint32_t kAttrBreakMarks = kAttrBreakEnabled | kAttrBreakDisabled;
constexpr uint32_t kAttrWideBreak = 0x8000;
constexpr uint32_t kAttrCleared = 0x80000;
constexpr uint32_t kAttrDefault = 7;

constexpr uint32_t kCachePageSize = 0x10000;
constexpr uint32_t kCachePages = 0x10000;

struct TCachePage {
    uint8_t data[kCachePageSize + 4];
    uint32_t attributes[kCachePageSize + 4];
};

inline uint32_t CachePageOffset(uint32_t address) { return address & 0xFFFF; }
inline uint32_t CachePageIndex(uint32_t address) { return address >> 16; }

class MemoryCache {
public:
    // lost: the engine's lost-connection check (it also latches a port failure); blockSize: the
    // largest block one exchange moves (224 for the probe).
    MemoryCache(DebugPort& port, std::function<bool()> lost, uint32_t blockSize = 224);
    ~MemoryCache();
    MemoryCache(const MemoryCache&) = delete;
    MemoryCache& operator=(const MemoryCache&) = delete;

    // Called by InvalidateMemoryCache (the engine marks its register copy stale there).
    void OnInvalidate(std::function<void()> hook) { onInvalidate_ = std::move(hook); }
    // Page allocation, replaceable by tests that show an allocation failure.
    using Allocator = std::function<TCachePage*()>;
    void SetAllocator(Allocator allocate) { allocate_ = std::move(allocate); }

    uint32_t SetMemoryAttributes(uint32_t bits, uint32_t start, uint32_t length);
    void MarkPageAttributes(uint32_t page, uint32_t offset, uint32_t count, uint32_t bits);
    uint32_t* PageAttributeArray(uint32_t address);
    uint32_t* AttributeWordOf(uint32_t address);
    void AddMemoryAttribute(uint32_t address, uint32_t bits);

    // 0, or the address at which a page could not be allocated.
    uint32_t ReadTargetMemory(uint32_t address, uint8_t* dest, uint32_t length);
    uint32_t ReadTargetMemoryUncached(uint32_t address, uint8_t* dest, uint32_t length);
    void StoreInCache(uint32_t address, const uint8_t* source, uint32_t length);
    uint32_t WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t length);
    uint32_t WriteTargetMemoryDirect(uint32_t address, const uint8_t* source, uint32_t length);
    bool CompareTargetMemory(uint32_t address, const uint8_t* data, uint32_t length);

    void InvalidateMemoryCache();
    void FreeMemoryCache();
    void ClearMemoryCache() { FreeMemoryCache(); }

    size_t AllocatedPages() const;
    uint32_t BlockSize() const { return blockSize_; }

private:
    TCachePage* Page(uint32_t address) const { return pages_[CachePageIndex(address)].get(); }
    TCachePage* EnsurePage(uint32_t address, uint32_t markStart, uint32_t markEnd);
    uint32_t Read(uint32_t address, uint8_t* dest, uint32_t length, bool useCache);
    // Sends whole words from the image-independent buffer in pieces of at most a block.
    void SendWords(uint32_t address, const uint8_t* words, uint32_t length);

    DebugPort& port_;
    std::function<bool()> lost_;
    uint32_t blockSize_;
    std::function<void()> onInvalidate_;
    Allocator allocate_;
    std::vector<std::unique_ptr<TCachePage>> pages_;
    // Invalidation and freeing may meet on two threads (a run ending and a stop request).
    std::mutex tableLock_;
};

}  // namespace arm7
