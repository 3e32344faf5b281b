// The host-side image of target memory of the drivers with 16-bit attribute words (TS_XC166 and
// the 8051 drivers TS_XC800, TS_LPC950 and RQ_DLL), on the shared page store: 64 KB pages made
// only when the host declares memory (AG_MemAtt, or a driver's default map at connect), one data
// byte and one attribute word per address. The attribute word carries the host's access bits
// (0x0007), the breakpoint marks and the valid bit 0x8000. A family gives its slot count, the bits
// a new marking keeps (XC166 0x5FF8, 8051 0xA007), the last address of its space and how its
// addresses lie in the slots (CacheSlotMap): XC166 one linear space (page n in slot n); the 8051
// drivers one run of slots per memory space and bank, each page a space of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "link/common/CachePageStore.h"

namespace tslink {

// How a family's addresses lie in the cache's slots.
struct CacheSlotMap {
    // The slot of an address's page.
    size_t (*slotOf)(uint32_t address);
    // The index of an address's data byte and valid bit in its page. (The attribute word the host
    // reads and marks is the one at the address's 16-bit offset.)
    uint32_t (*byteIndex)(uint32_t address);
    // The address of byte i of a range that starts at address (a range may wrap inside its space).
    uint32_t (*nth)(uint32_t address, uint32_t i);
    // Each page is a space of its own: a marking ends at the page's end instead of running on
    // into the next slot.
    bool pagePerSpace;
};

// One linear space: page n in slot n, ranges run on from page to page.
CacheSlotMap LinearSlotMap();

class MemoryCache16 {
public:
    static constexpr uint16_t kValid = 0x8000;
    static constexpr uint16_t kDefaultAccess = 7;

    struct Params {
        size_t slots = 256;
        uint16_t keepMask = 0x5FF8;
        // The last address with a page.
        uint32_t top = 0xFFFFFF;
        CacheSlotMap map = LinearSlotMap();
    };

    explicit MemoryCache16(Params params);
    MemoryCache16(const MemoryCache16&) = delete;
    MemoryCache16& operator=(const MemoryCache16&) = delete;

    // Called by InvalidateMemoryCache (the engine marks its register block stale there).
    void OnInvalidate(std::function<void()> hook) { onInvalidate_ = std::move(hook); }
    void SetAllocator(CachePageStore16::Allocator allocate) { store_.SetAllocator(std::move(allocate)); }

    // Marks count attribute words of the address's page from offset (words past the page's end
    // are not touched): each keeps the keep bits and takes bits. A page the marking covers in
    // part is made now; a whole page that has none yet is only declared, and made when first
    // used. False for a count of 0, an offset past the page, or a page that could not be made.
    bool MarkPageAttributes(uint32_t address, uint32_t offset, uint32_t count, uint16_t bits);
    // Bits 0 means 7. The range is split at page ends (or ends at its page's end where each page
    // is a space); nothing above the space's top is marked. Returns 0.
    uint32_t SetMemoryAttributes(uint32_t bits, uint32_t address, uint32_t count);
    // The attribute word at the address's 16-bit offset; nil when its page is missing.
    uint16_t* AttributeWordOf(uint32_t address);
    // The lock the end of a run holds while it clears the valid bits (see CachePageStore).
    std::mutex& WordLock() const { return store_.WordLock(); }
    bool HasPage(uint32_t address) { return PageOf(address) != nullptr; }

    // One byte into its page with its valid bit; false when the page is missing.
    bool StoreByte(uint32_t address, uint8_t value);
    // The byte when its page exists and it is valid.
    bool CachedByte(uint32_t address, uint8_t& value);
    // Each byte whose page exists is stored and made valid; the others are passed over (nil
    // source: nothing).
    void StoreInCache(const uint8_t* source, uint32_t address, uint32_t length);
    // Clears the valid bit of each byte whose page exists.
    void InvalidateCacheRange(uint32_t address, uint32_t length);
    // True and the bytes copied when every byte is valid; false at the first that is not (the
    // destination may then be written in part).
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
