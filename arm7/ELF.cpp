/*
 * Loads an ELF32 flash algorithm into a fixed 8352-byte image in which an image offset equals the
 * ELF address of a byte. LoadElfBytes checks the file header and decodes the section headers.
 * ReadElfSymbols then resolves the known symbol names, and LoadElfSections copies the allocated
 * data sections into the image. Last, every symbol value used as an image offset is
 * bounds-checked, FlashDevice is decoded from the image, and the entry offsets are recorded. On
 * any failure algorithm_ keeps its previous value, though the header, section list and image may
 * already be rewritten.
 */
#include "arm7/ELF.h"
#include "link/common/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace arm7 {

// Index n holds the name of ElfSymbol n, so this order must match that enum; ReadElfSymbols
// compares each symbol's name against these strings.
const std::array<const char*, kElfSymbolCount> ElfSymbolNames = {
    "Blk1Exist",   "Polling",         "Init",
    "UnInit",      "LockSector",      "UnlockSector",
    "EraseChip",   "EraseSectorBlk1", "EraseSectorBlk0",
    "EraseSector", "ProgramPageBlk1", "ProgramPageBlk0",
    "ProgramPage", "CheckPattern",    "BreakPoint",
    "FlashCfg",    "FlashDevice",     "fsr",
    "base_adr",
};

namespace {

// True when [offset, offset + length) lies inside a space of the given size.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Decodes one 40-byte section header as ten little-endian words in file order; the caller has
// already checked that the whole table lies inside the file.
TElfSectionHeader DecodeSection(const uint8_t* p) {
    TElfSectionHeader s;
    s.name = tslink::GetLe32(p);
    s.type = tslink::GetLe32(p + 4);
    s.flags = tslink::GetLe32(p + 8);
    s.address = tslink::GetLe32(p + 12);
    s.offset = tslink::GetLe32(p + 16);
    s.size = tslink::GetLe32(p + 20);
    s.link = tslink::GetLe32(p + 24);
    s.info = tslink::GetLe32(p + 28);
    s.align = tslink::GetLe32(p + 32);
    s.entrySize = tslink::GetLe32(p + 36);
    return s;
}

}  // namespace

// Fields sit at fixed offsets; the name is cut at its first NUL or at 128 bytes. The sector table
// starts at 160 with 512 groups of 8 bytes (size word, then offset word), ending at 160 + 512 * 8
// = 4256, exactly kFlashDeviceSize. It stops at the first group whose size word is the end marker.
TFlashDevice TFlashDevice::Decode(const uint8_t* b) {
    TFlashDevice d;
    d.version = tslink::GetLe16(b);
    const char* name = reinterpret_cast<const char*>(b + 2);
    d.name.assign(name, strnlen(name, 128));
    d.type = tslink::GetLe16(b + 130);
    d.base = tslink::GetLe32(b + 132);
    d.size = tslink::GetLe32(b + 136);
    d.pageSize = tslink::GetLe32(b + 140);
    d.emptyValue = b[148];
    d.programTimeout = tslink::GetLe32(b + 152);
    d.eraseTimeout = tslink::GetLe32(b + 156);
    for (uint32_t g = 0; g < kFlashSectorGroups; ++g) {
        const uint8_t* p = b + 160 + g * 8;
        if (tslink::GetLe32(p) == kSectorTableEnd) break;
        d.sectors.push_back({tslink::GetLe32(p), tslink::GetLe32(p + 4)});
    }
    return d;
}

// The image is sized once here; each load zeroes it in place, so its size stays kElfImageSize.
Elf::Elf(platform::Files& files) : files_(files) { image_.image.assign(kElfImageSize, 0); }

std::string Elf::AlgorithmPath(const std::string& name) const {
    std::string path = directory_ + "\\" + name;
    if (path.size() > 255) path.resize(255);
    return path;
}

uint8_t Elf::LoadElfFile(const std::string& name) {
    auto contents = files_.ReadAll(AlgorithmPath(name));
    if (!contents) return kElfCannotOpen;
    return LoadElfBytes(contents->data(), contents->size());
}

uint8_t Elf::LoadElfBytes(const uint8_t* data, size_t size) {
    if (size < kElfHeaderSize) return kElfTooShort;
    // The header is copied before any check, so even a rejected file leaves its first 52 bytes
    // here.
    std::copy(data, data + kElfHeaderSize, image_.header.begin());
    const uint8_t* h = image_.header.data();
    // Magic bytes, class 1 (32-bit), and a data-encoding byte of 1 or 2.
    if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[4] != 1 || h[5] < 1 || h[5] > 2)
        return kElfNotElf32;
    // Fields are read little-endian whatever the encoding byte says: a big-endian file fails here.
    if (tslink::GetLe16(h + 16) != kElfTypeExecutable) return kElfNotExecutable;
    if (tslink::GetLe16(h + 18) != kElfMachineArm) return kElfNotArm;
    // The program header count is only checked against its limit; no program header is read.
    const uint16_t programHeaders = tslink::GetLe16(h + 44);
    const uint16_t sectionCount = tslink::GetLe16(h + 48);
    if (programHeaders > kElfMaxProgramHeaders || sectionCount > kElfMaxSectionHeaders) return kElfTooManyHeaders;

    const uint32_t tableOffset = tslink::GetLe32(h + 32);
    image_.sections.clear();
    if (sectionCount > 0) {
        // The section entry size must be 40. The table extent uses 64 bits, so a large count times
        // 40 cannot wrap before the bounds test.
        if (tslink::GetLe16(h + 46) != kElfSectionHeaderSize ||
            !Inside(tableOffset, uint64_t{sectionCount} * kElfSectionHeaderSize, size))
            return kElfOutOfBounds;
        for (uint16_t i = 0; i < sectionCount; ++i)
            image_.sections.push_back(DecodeSection(data + tableOffset + i * kElfSectionHeaderSize));
    }
    // The image and symbols are cleared only once the section table is accepted; every symbol slot
    // returns to kAbsent.
    std::fill(image_.image.begin(), image_.image.end(), 0);
    image_.symbols.fill(TElfSymbolSlot{});
    image_.dataEnd = 0;

    if (uint8_t r = ReadElfSymbols(data, size)) return r;
    if (uint8_t r = LoadElfSections(data, size)) return r;

    const auto& sym = image_.symbols;
    if (sym[kSymFlashDevice].value == kAbsent) return kElfNoFlashDevice;
    // Every symbol value used as an image offset must leave room for what is read or written there.
    auto fits = [](uint32_t value, uint32_t length) {
        return value == kAbsent || Inside(value, length, kElfImageSize);
    };
    // Each entry point needs 4 bytes of image. BreakPoint needs 8 because PlaceAlgorithm writes
    // the trap word and a zero word there. FlashDevice needs all 4256 bytes for Decode.
    if (!fits(sym[kSymFlashDevice].value, kFlashDeviceSize) || !fits(sym[kSymInit].value, 4) ||
        !fits(sym[kSymUnInit].value, 4) || !fits(sym[kSymEraseChip].value, 4) || !fits(sym[kSymEraseSector].value, 4) ||
        !fits(sym[kSymProgramPage].value, 4) || !fits(sym[kSymBreakPoint].value, 8) || image_.dataEnd > kElfImageSize)
        return kElfOutOfBounds;

    TFlashAlgorithm a;
    a.device = TFlashDevice::Decode(image_.image.data() + sym[kSymFlashDevice].value);
    a.init = sym[kSymInit].value;
    a.unInit = sym[kSymUnInit].value;
    a.eraseChip = sym[kSymEraseChip].value;
    a.eraseSector = sym[kSymEraseSector].value;
    a.programPage = sym[kSymProgramPage].value;
    a.breakPoint = sym[kSymBreakPoint].value;
    // The static base is the word after the trap. For example, BreakPoint at 0x3F0 gives 0x3F4,
    // which CallAlgorithm adds to the RAM base for R9.
    a.staticBase = a.breakPoint == kAbsent ? kAbsent : a.breakPoint + 4;
    a.dataEnd = image_.dataEnd;
    // A fresh TFlashAlgorithm resets ramBase, ramSize and trapOffset to zero, so PlaceAlgorithm
    // must run again after each load.
    algorithm_ = a;
    return kElfOk;
}

// Resolves the known names through every symbol table. Each symbol's name is read at its own
// offset in the string table that its symbol table links to: linkers share string tails
// ("Init" inside "UnInit"), so only the symbol's own offset names it.
uint8_t Elf::ReadElfSymbols(const uint8_t* data, size_t size) {
    // The first symbol that matches a name wins, even across several symbol tables.
    std::array<bool, kElfSymbolCount> resolved{};
    bool any = false;
    uint64_t dataEnd = 0;
    for (const TElfSectionHeader& s : image_.sections) {
        if (s.type != kSectionSymbolTable) continue;
        // Each symbol table must lie in the file, and its link must index an existing section that
        // is a string table inside the file.
        if (!Inside(s.offset, s.size, size) || s.link >= image_.sections.size()) return kElfOutOfBounds;
        const TElfSectionHeader& strings = image_.sections[s.link];
        if (strings.type != kSectionStringTable || !Inside(strings.offset, strings.size, size)) return kElfOutOfBounds;
        const char* table = reinterpret_cast<const char*>(data + strings.offset);
        // Only whole 16-byte entries are read: a 50-byte table yields 3 entries, and the 2
        // trailing bytes are ignored.
        for (uint32_t at = 0; at + kElfSymbolSize <= s.size; at += kElfSymbolSize) {
            const uint8_t* e = data + s.offset + at;
            const uint32_t nameOffset = tslink::GetLe32(e);
            const uint32_t value = tslink::GetLe32(e + 4);
            const uint32_t symbolSize = tslink::GetLe32(e + 8);
            const uint8_t info = e[12];
            // Info 0x11 is global binding with object type. dataEnd takes the end of the last such
            // object seen in walk order. For example, value 0x1F00 with size 0x100 gives 0x2000.
            if (info == kSymbolGlobalObject && symbolSize < kDataObjectSizeLimit)
                dataEnd = uint64_t{value} + symbolSize;
            if (nameOffset >= strings.size) return kElfOutOfBounds;
            const size_t room = strings.size - nameOffset;
            const size_t length = strnlen(table + nameOffset, room);
            // The name must end with a NUL inside its table, so the strcmp below cannot read past
            // the table.
            if (length == room) return kElfOutOfBounds;  // the name runs off its table
            for (int n = 0; n < kElfSymbolCount; ++n) {
                if (resolved[n] || strcmp(table + nameOffset, ElfSymbolNames[n]) != 0) continue;
                image_.symbols[n] = {value, symbolSize};
                resolved[n] = true;
                any = true;
            }
        }
    }
    // Code 9 also comes back when the file has no symbol table at all.
    if (!any) return kElfNoSymbolName;
    if (dataEnd > kElfImageSize) return kElfOutOfBounds;
    image_.dataEnd = static_cast<uint32_t>(dataEnd);
    return kElfOk;
}

// Copies every allocated program-data section to its address in the image. A section that does
// not fit ends the walk; a file whose image would stay partial is refused.
uint8_t Elf::LoadElfSections(const uint8_t* data, size_t size) {
    bool copied = false;
    for (const TElfSectionHeader& s : image_.sections) {
        if (s.type != kSectionProgBits || !(s.flags & kSectionFlagAlloc)) continue;
        // The image range is tested before the file range. If the first fitting section has not
        // been reached yet, a misfit reports no section rather than out of bounds.
        if (!Inside(s.address, s.size, kElfImageSize)) return copied ? kElfOutOfBounds : kElfNoSection;
        if (!Inside(s.offset, s.size, size)) return kElfOutOfBounds;
        // Sections that overlap in the image overwrite one another in section-header order.
        std::copy(data + s.offset, data + s.offset + s.size, image_.image.begin() + s.address);
        copied = true;
    }
    return copied ? kElfOk : kElfNoSection;
}

}  // namespace arm7
