// The host-side image of target memory of the drivers with 16-bit attribute words (XC166 and the
// 8051 drivers), on the shared page store: 64 KB pages made only when the host declares memory
// (AG_MemAtt), one data byte and one attribute word per address. The attribute word carries the
// host's access bits (0x0007), the breakpoint marks and the valid bit 0x8000. A family gives its
// slot count, the bits a new marking keeps (XC166 0x5FF8, 8051 0xA007) and the last address of
// its space; how an address maps onto a slot is the family's too (linear by default).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "link/common/CachePageStore.h"

namespace tslink {

class MemoryCache16 {
public:
    static constexpr uint16_t kValid = 0x8000;
    static constexpr uint16_t kDefaultAccess = 7;
    // The slot of an address (SIZE_MAX: none) and the address of slot offset 0 of a slot.
    using SlotOf = std::function<size_t(uint32_t address)>;

    struct Params {
        size_t slots = 256;
        uint16_t keepMask = 0x5FF8;
        uint32_t top = 0xFFFFFF;
        SlotOf slotOf;  // default: address >> 16
    };

    explicit MemoryCache16(Params params);
    MemoryCache16(const MemoryCache16&) = delete;
    MemoryCache16& operator=(const MemoryCache16&) = delete;

    // Called by InvalidateMemoryCache (the engine marks its register block stale there).
    void OnInvalidate(std::function<void()> hook) { onInvalidate_ = std::move(hook); }
    void SetAllocator(CachePageStore16::Allocator allocate) { store_.SetAllocator(std::move(allocate)); }

    // Marks count attribute words of a slot's page from offset (the page made first): each keeps
    // the keep bits and takes bits. Nothing for a count of 0.
    void MarkPageAttributes(size_t slot, uint32_t offset, uint32_t count, uint16_t bits);
    // Bits 0 means 7. The range is split at page ends; nothing above the space's top is marked.
    // Returns 0.
    uint32_t SetMemoryAttributes(uint32_t bits, uint32_t address, uint32_t count);
    uint16_t* PageAttributeArray(uint32_t address);
    uint16_t* AttributeWordOf(uint32_t address);
    bool HasPage(uint32_t address) { return PageOf(address) != nullptr; }

    // One byte into its page with its valid bit; false when the page is missing.
    bool StoreByte(uint32_t address, uint8_t value);
    // The byte when its page exists and it is valid.
    bool CachedByte(uint32_t address, uint8_t& value);
    // Each byte whose page exists is stored and made valid; the others are passed over.
    void StoreInCache(const uint8_t* source, uint32_t address, uint32_t length);
    void InvalidateCacheRange(uint32_t address, uint32_t length);
    // True and the bytes copied when every byte is valid; false at the first that is not.
    bool ReadFromCache(uint8_t* destination, uint32_t address, uint32_t length);

    // Every valid bit cleared (the hook first).
    void InvalidateMemoryCache();
    void FreeMemoryCache();
    void ClearMemoryCache() { FreeMemoryCache(); }

    size_t AllocatedPages() const { return store_.AllocatedPages(); }

private:
    TCachePage16* PageOf(uint32_t address);
    size_t Slot(uint32_t address) const;

    Params params_;
    CachePageStore16 store_;
    std::function<void()> onInvalidate_;
};

}  // namespace tslink
