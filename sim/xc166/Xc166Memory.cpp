/*
 * Holds the 24-bit XC166 address space as six byte vectors, one per region, and finds the vector
 * for an address by scanning the regions in Slot. Byte and Word read through Slot and give 0 where
 * no region lies. SetByte and SetWord store into every region except the flash. The flash starts
 * erased at 0xFF and changes only through SetFlashByte, through EraseFlash, which refills a range
 * with 0xFF, and through ProgramFlashWord, which ANDs the new value into the old.
 */
#include "sim/xc166/Xc166Memory.h"

#include <algorithm>

namespace sim {

// The flash starts erased (all 0xFF), so programming into it works at once; the RAMs and registers
// start at zero.
Xc166Memory::Xc166Memory()
    : dsram_(kDsramSize, 0),
      esfr_(kEsfrSize, 0),
      dpram_(kDpramSize, 0),
      sfr_(kSfrSize, 0),
      flash_(kFlashSize, 0xFF),
      psram_(kPsramSize, 0) {}

uint32_t Xc166Memory::SectorSizeAt(uint32_t address) {
    // An address below kFlashBase wraps to a huge offset and so returns 0. Example: base + 0x4000
    // lies among the small sectors and is a multiple of 0x2000, giving 0x2000; base + 0x10000 is
    // where the small sectors end, offset 0 past them, giving 0x10000; base + 0x11000 gives 0.
    uint32_t offset = (address & kAddressMask) - kFlashBase;
    if (offset >= kFlashSize) return 0;
    uint32_t smallEnd = kSmallSector * kSmallSectors;
    if (offset < smallEnd) return offset % kSmallSector == 0 ? kSmallSector : 0;
    return (offset - smallEnd) % kLargeSector == 0 ? kLargeSector : 0;
}

const uint8_t* Xc166Memory::Slot(uint32_t address) const {
    uint32_t a = address & kAddressMask;
    struct Region {
        uint32_t base, size;
        const std::vector<uint8_t>& bytes;
    } regions[] = {{kDsramBase, kDsramSize, dsram_}, {kEsfrBase, kEsfrSize, esfr_}, {kDpramBase, kDpramSize, dpram_},
                   {kSfrBase, kSfrSize, sfr_},       {kFlashBase, kFlashSize, flash_}, {kPsramBase, kPsramSize, psram_}};
    // The unsigned difference wraps for addresses below the base, so one compare checks both ends
    // of the region.
    for (const Region& r : regions)
        if (a - r.base < r.size) return &r.bytes[a - r.base];
    return nullptr;
}

uint8_t* Xc166Memory::Slot(uint32_t address) {
    // The writable overload reuses the const search, so both overloads map addresses the same way.
    return const_cast<uint8_t*>(static_cast<const Xc166Memory*>(this)->Slot(address));
}

uint8_t Xc166Memory::Byte(uint32_t address) const {
    const uint8_t* p = Slot(address);
    return p ? *p : 0;
}

uint16_t Xc166Memory::Word(uint32_t address) const {
    // Each byte goes through Slot on its own, so a word across a region edge takes 0 for the
    // unmapped half.
    return static_cast<uint16_t>(Byte(address) | Byte(address + 1) << 8);
}

void Xc166Memory::SetByte(uint32_t address, uint8_t value) {
    if (InFlash(address)) return;
    if (uint8_t* p = Slot(address)) *p = value;
}

void Xc166Memory::SetWord(uint32_t address, uint16_t value) {
    SetByte(address, static_cast<uint8_t>(value));
    SetByte(address + 1, static_cast<uint8_t>(value >> 8));
}

void Xc166Memory::SetFlashByte(uint32_t address, uint8_t value) {
    if (InFlash(address)) flash_[(address & kAddressMask) - kFlashBase] = value;
}

void Xc166Memory::EraseFlash(uint32_t first, uint32_t size) {
    uint32_t from = (first & kAddressMask) - kFlashBase;
    if (from >= kFlashSize) return;
    // The end is clamped to the flash size, so a range that runs past the flash erases only up to
    // its end; a size of 0 erases nothing.
    uint32_t to = std::min(kFlashSize, from + size);
    std::fill(flash_.begin() + from, flash_.begin() + to, 0xFF);
}

void Xc166Memory::ProgramFlashWord(uint32_t address, uint16_t value) {
    // Both bytes must be in the flash, or the word is left alone entirely rather than half
    // programmed.
    if (!InFlash(address) || !InFlash(address + 1)) return;
    uint32_t offset = (address & kAddressMask) - kFlashBase;
    flash_[offset] &= static_cast<uint8_t>(value);
    flash_[offset + 1] &= static_cast<uint8_t>(value >> 8);
}

}  // namespace sim
