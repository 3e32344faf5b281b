// ELF32 layout constants and the records of an ELF flash algorithm (.FLX).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arm7 {

// ELF32 file header and section header.
constexpr size_t kElfHeaderSize = 52;
constexpr size_t kElfSectionHeaderSize = 40;
constexpr size_t kElfSymbolSize = 16;
constexpr uint16_t kElfMaxProgramHeaders = 100;
constexpr uint16_t kElfMaxSectionHeaders = 200;
constexpr uint16_t kElfTypeExecutable = 2;
constexpr uint16_t kElfMachineArm = 40;
constexpr uint32_t kSectionProgBits = 1;
constexpr uint32_t kSectionSymbolTable = 2;
constexpr uint32_t kSectionStringTable = 3;
constexpr uint32_t kSectionFlagAlloc = 0x2;
constexpr uint8_t kSymbolGlobalObject = 0x11;
constexpr uint32_t kDataObjectSizeLimit = 4096;

// The in-memory image of an algorithm: an image offset equals the ELF address of the byte.
constexpr uint32_t kElfImageSize = 0x20A0;  // 8352
// The device description object "FlashDevice".
constexpr uint32_t kFlashDeviceSize = 4256;
constexpr uint32_t kFlashSectorGroups = 512;
constexpr uint32_t kSectorTableEnd = 0xFFFFFFFF;
// The page buffer of the program pass holds at most this many bytes.
constexpr uint32_t kMaxPageSize = 8192;
// A branch to itself: the return address of every algorithm call lands on it.
constexpr uint32_t kTrapWord = 0xEAFFFFFE;
constexpr uint32_t kAbsent = 0xFFFFFFFF;

// LoadElfFile result codes. 11 and 12 refuse files the reader cannot use safely.
enum ElfResult : uint8_t {
    kElfOk = 0,
    kElfCannotOpen = 1,
    kElfReadFailed = 2,
    kElfNotElf32 = 4,
    kElfTooShort = 5,
    kElfNotArm = 6,
    kElfNotExecutable = 7,
    kElfTooManyHeaders = 8,
    kElfNoSymbolName = 9,
    kElfNoSection = 10,
    kElfOutOfBounds = 11,    // an offset, size or symbol value lies outside the file or the image
    kElfNoFlashDevice = 12,  // no "FlashDevice" object: nothing to program with
};

// The symbols the reader looks up, by index.
enum ElfSymbol : int {
    kSymBlk1Exist,
    kSymPolling,
    kSymInit,
    kSymUnInit,
    kSymLockSector,
    kSymUnlockSector,
    kSymEraseChip,
    kSymEraseSectorBlk1,
    kSymEraseSectorBlk0,
    kSymEraseSector,
    kSymProgramPageBlk1,
    kSymProgramPageBlk0,
    kSymProgramPage,
    kSymCheckPattern,
    kSymBreakPoint,
    kSymFlashCfg,
    kSymFlashDevice,
    kSymFsr,
    kSymBaseAdr,
    kElfSymbolCount
};
extern const std::array<const char*, kElfSymbolCount> ElfSymbolNames;

struct TElfSectionHeader {
    uint32_t name, type, flags, address, offset, size, link, info, align, entrySize;
};

struct TElfSymbolSlot {
    uint32_t value = kAbsent;
    uint32_t size = 0;
};

struct TSectorGroup {
    uint32_t size;
    uint32_t offset;
};

// The device description, decoded from its 4256 little-endian bytes.
struct TFlashDevice {
    uint16_t version = 0;
    std::string name;
    uint16_t type = 0;  // 1 on-chip, 2..4 external with an 8-, 16- or 32-bit bus
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t pageSize = 0;
    uint8_t emptyValue = 0xFF;
    uint32_t programTimeout = 0;
    uint32_t eraseTimeout = 0;
    std::vector<TSectorGroup> sectors;  // up to the end marker, at most 512

    static TFlashDevice Decode(const uint8_t* bytes);  // kFlashDeviceSize bytes
    bool ProgrammableType() const { return type >= 1 && type <= 4; }
};

// The algorithm most recently loaded, and where it was placed.
struct TFlashAlgorithm {
    TFlashDevice device;
    uint32_t init = kAbsent, unInit = kAbsent, eraseChip = kAbsent, eraseSector = kAbsent, programPage = kAbsent,
             breakPoint = kAbsent;
    uint32_t staticBase = kAbsent;
    uint32_t dataEnd = 0;
    uint32_t ramBase = 0, ramSize = 0, trapOffset = 0;
};

}  // namespace arm7
