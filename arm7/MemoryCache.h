// The target memory cache of the ARM7 drivers: a sparse image of the 32-bit address space on the
// shared page store (a data byte and a 32-bit attribute word per address, 64 KB pages allocated
// on first use). Host reads are served from the image where a byte is cached and otherwise
// fetched in aligned blocks of the port's size that never cross a page; writes go to the target
// and then into the image. No request wraps past 0xFFFFFFFF: the bytes above the top are neither
// read nor written (nor cached), and no page is made for them; the host layer answers for them.
#pragma once
#include <cstdint>
#include <functional>

#include "arm7/DebugPort.h"
#include "link/common/AddressSpace.h"
#include "link/common/CachePageStore.h"

namespace arm7 {

// Attribute word bits the driver interprets.
constexpr uint32_t kAttrCached = 0x10;
constexpr uint32_t kAttrBreakEnabled = 0x400;
constexpr uint32_t kAttrBreakDisabled = 0x800;
constexpr uint32_t kAttrBreakMarks = kAttrBreakEnabled | kAttrBreakDisabled;
// Reported to the host with the breakpoint marks (AG_BpInfo codes 1 and 7); no routine of the
// driver sets it.
constexpr uint32_t kAttrBreakReported = 0x100;
constexpr uint32_t kAttrBreakInfo = kAttrBreakMarks | kAttrBreakReported;
constexpr uint32_t kAttrWideBreak = 0x8000;
constexpr uint32_t kAttrCleared = 0x80000;
constexpr uint32_t kAttrDefault = 7;

constexpr uint32_t kCachePages = 0x10000;
constexpr uint32_t kTopAddress = 0xFFFFFFFF;

using TCachePage = tslink::TCachePageOf<uint32_t>;
using ArmPageStore = tslink::CachePageStore<uint32_t, kAttrCached>;

class MemoryCache {
public:
    // lost: the engine's lost-connection check (it also latches a port failure). Blocks are the
    // port's BlockSize() (whole words, at least one).
    MemoryCache(DebugPort& port, std::function<bool()> lost);
    MemoryCache(const MemoryCache&) = delete;
    MemoryCache& operator=(const MemoryCache&) = delete;

    // Called by InvalidateMemoryCache (the engine marks its register copy stale there).
    void OnInvalidate(std::function<void()> hook) { onInvalidate_ = std::move(hook); }
    // Page allocation, replaceable by tests that show an allocation failure.
    using Allocator = ArmPageStore::Allocator;
    void SetAllocator(Allocator allocate) { store_.SetAllocator(std::move(allocate)); }

    // Marks bits (0: the default 7; the low 16 bits) onto the words of the range. Result 0.
    uint32_t SetMemoryAttributes(uint32_t bits, uint32_t start, uint32_t length);
    // Marks the low 16 bits of bits onto count words of one page from offset.
    void MarkPageAttributes(uint32_t page, uint32_t offset, uint32_t count, uint32_t bits);
    uint32_t* PageAttributeArray(uint32_t address);
    uint32_t* AttributeWordOf(uint32_t address);
    // The lock the end of a run holds while it clears the valid bits (see CachePageStore).
    std::mutex& WordLock() const { return store_.WordLock(); }
    void AddMemoryAttribute(uint32_t address, uint32_t bits);

    // 0, or the first address that could not be served (no page for it, or a block the port
    // refused). A lost link ends the request and answers 0: the engine reports the loss.
    [[nodiscard]] uint32_t ReadTargetMemory(uint32_t address, uint8_t* dest, uint32_t length);
    [[nodiscard]] uint32_t ReadTargetMemoryUncached(uint32_t address, uint8_t* dest, uint32_t length);
    void StoreInCache(uint32_t address, const uint8_t* source, uint32_t length);
    // 0, or the first address the port refused to write. Nothing is read back: the written bytes
    // are no longer valid in the image (the next read asks the target what it holds); attributes,
    // breakpoint marks and every other byte stay as they are.
    [[nodiscard]] uint32_t WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t length);
    // Clears the valid bit of the bytes of the range.
    void InvalidateRange(uint32_t address, uint32_t length);
    // Whole words to the target, bypassing the image; 0 or the first address refused.
    [[nodiscard]] uint32_t WriteTargetMemoryDirect(uint32_t address, const uint8_t* source, uint32_t length);
    // True when the target differs from data (a block that cannot be read counts as differing).
    [[nodiscard]] bool CompareTargetMemory(uint32_t address, const uint8_t* data, uint32_t length);

    void InvalidateMemoryCache();
    void FreeMemoryCache();
    void ClearMemoryCache() { FreeMemoryCache(); }

    size_t AllocatedPages() const { return store_.AllocatedPages(); }
    uint32_t BlockSize() const { return blockSize_; }

private:
    TCachePage* Page(uint32_t address) const { return store_.PageAt(tslink::CachePageOf(address)); }
    // The page of address; without one, the range markStart .. markEnd - 1 is marked with the
    // default bits first.
    TCachePage* EnsurePage(uint32_t address, uint32_t markStart, uint64_t markEnd);
    [[nodiscard]] uint32_t Read(uint32_t address, uint8_t* dest, uint32_t length, bool useCache);
    // Sends whole words in pieces of at most a block; 0 or the first address refused.
    [[nodiscard]] uint32_t SendWords(uint32_t address, const uint8_t* words, uint32_t length);

    DebugPort& port_;
    std::function<bool()> lost_;
    uint32_t blockSize_;
    std::function<void()> onInvalidate_;
    ArmPageStore store_{kCachePages};
};

}  // namespace arm7
