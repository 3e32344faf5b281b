// The memory of the simulated XC166 board as plain storage: the RAMs, the SFR and ESFR words,
// the flash and the PSRAM at their 24-bit addresses. What the special registers do is the
// board's business (Xc166Board); this class only holds bytes.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

class Xc166Memory {
public:
    static constexpr uint32_t kAddressMask = 0xFFFFFF;
    static constexpr uint32_t kDsramBase = 0x00C000, kDsramSize = 0x3000;
    static constexpr uint32_t kEsfrBase = 0x00F000, kEsfrSize = 0x200;
    static constexpr uint32_t kDpramBase = 0x00F600, kDpramSize = 0x800;
    static constexpr uint32_t kSfrBase = 0x00FE00, kSfrSize = 0x200;
    static constexpr uint32_t kFlashBase = 0xC00000, kFlashSize = 0x40000;
    static constexpr uint32_t kPsramBase = 0xE00000, kPsramSize = 0x8000;
    // Flash sectors: eight of 8 KB from the base, then three of 64 KB.
    static constexpr uint32_t kSmallSector = 0x2000, kSmallSectors = 8;
    static constexpr uint32_t kLargeSector = 0x10000, kLargeSectors = 3;

    Xc166Memory();

    static bool InFlash(uint32_t address) { return (address & kAddressMask) - kFlashBase < kFlashSize; }
    static bool InPsram(uint32_t address) { return (address & kAddressMask) - kPsramBase < kPsramSize; }
    // Code is fetched only from the flash and the PSRAM.
    static bool Fetchable(uint32_t address) { return InFlash(address) || InPsram(address); }
    // The size of the flash sector that starts at this address; 0 when no sector starts there.
    static uint32_t SectorSizeAt(uint32_t address);

    // Something is at this address (RAM, PSRAM, flash, an SFR or ESFR word).
    bool Mapped(uint32_t address) const { return Slot(address) != nullptr; }
    // What the address holds; 0 where nothing is.
    uint8_t Byte(uint32_t address) const;
    // The little-endian word at address and address + 1.
    uint16_t Word(uint32_t address) const;
    // Stores into RAM, PSRAM and the SFR/ESFR words; the flash and addresses where nothing is
    // are left as they are.
    void SetByte(uint32_t address, uint8_t value);
    void SetWord(uint32_t address, uint16_t value);

    // The flash, as only the flash loader (and a test's power-on image) changes it.
    void SetFlashByte(uint32_t address, uint8_t value);
    void EraseFlash(uint32_t first, uint32_t size);
    // Programming clears bits only: the word becomes old AND value.
    void ProgramFlashWord(uint32_t address, uint16_t value);

private:
    uint8_t* Slot(uint32_t address);
    const uint8_t* Slot(uint32_t address) const;

    std::vector<uint8_t> dsram_, esfr_, dpram_, sfr_, flash_, psram_;
};

}  // namespace sim
