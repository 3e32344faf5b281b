// Builds small ELF32 files for the reader's tests: program-data sections, one symbol table and
// its string table, with every header field open to damage.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace flashtest {

struct ElfBuilder {
    struct Section {
        uint32_t type = 1;
        uint32_t flags = 0x6;
        uint32_t address = 0;
        std::vector<uint8_t> bytes;
    };
    struct Symbol {
        std::string name;  // added to the string table unless nameOffset is given
        uint32_t value = 0;
        uint32_t size = 0;
        uint8_t info = 0x12;  // global function
        int64_t nameOffset = -1;
    };

    uint8_t elfClass = 1, encoding = 1;
    uint16_t type = 2, machine = 40, programHeaders = 0;
    std::vector<Section> sections;
    std::vector<Symbol> symbols;
    std::string strings = std::string(1, '\0');  // the string table, ready for symbols
    bool withSymbols = true;

    // Adds a name to the string table and returns its offset.
    uint32_t AddString(const std::string& s) {
        uint32_t at = static_cast<uint32_t>(strings.size());
        strings += s;
        strings += '\0';
        return at;
    }

    Section& AddSection(uint32_t address, std::vector<uint8_t> bytes) {
        Section s;
        s.address = address;
        s.bytes = std::move(bytes);
        sections.push_back(s);
        return sections.back();
    }

    void AddSymbol(const std::string& name, uint32_t value, uint32_t size = 0, uint8_t info = 0x12) {
        symbols.push_back({name, value, size, info, -1});
    }

    // The symbol table entries, the string table, then the section headers.
    std::vector<uint8_t> Build() {
        std::vector<uint8_t> out(52, 0);
        struct Header { uint32_t type, flags, address, offset, size, link; };
        std::vector<Header> headers{{0, 0, 0, 0, 0, 0}};
        for (const Section& s : sections) {
            headers.push_back({s.type, s.flags, s.address, uint32_t(out.size()), uint32_t(s.bytes.size()), 0});
            out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        }
        if (withSymbols) {
            std::vector<uint8_t> table(16, 0);
            for (const Symbol& sym : symbols) {
                uint32_t name = sym.nameOffset >= 0 ? uint32_t(sym.nameOffset) : AddString(sym.name);
                uint8_t e[16] = {};
                Put32(e, name);
                Put32(e + 4, sym.value);
                Put32(e + 8, sym.size);
                e[12] = sym.info;
                table.insert(table.end(), e, e + 16);
            }
            const uint32_t strIndex = uint32_t(headers.size() + 1);
            headers.push_back({2, 0, 0, uint32_t(out.size()), uint32_t(table.size()), strIndex});
            out.insert(out.end(), table.begin(), table.end());
            headers.push_back({3, 0, 0, uint32_t(out.size()), uint32_t(strings.size()), 0});
            out.insert(out.end(), strings.begin(), strings.end());
        }
        while (out.size() % 4) out.push_back(0);
        const uint32_t tableOffset = uint32_t(out.size());
        for (const Header& h : headers) {
            uint8_t e[40] = {};
            Put32(e + 4, h.type);
            Put32(e + 8, h.flags);
            Put32(e + 12, h.address);
            Put32(e + 16, h.offset);
            Put32(e + 20, h.size);
            Put32(e + 24, h.link);
            out.insert(out.end(), e, e + 40);
        }
        const uint8_t ident[] = {0x7F, 'E', 'L', 'F', elfClass, encoding, 1};
        std::memcpy(out.data(), ident, sizeof ident);
        Put16(&out[16], type);
        Put16(&out[18], machine);
        Put32(&out[20], 1);
        Put32(&out[32], tableOffset);
        Put16(&out[40], 52);
        Put16(&out[42], 32);
        Put16(&out[44], programHeaders);
        Put16(&out[46], 40);
        Put16(&out[48], uint16_t(headers.size()));
        return out;
    }

    static void Put16(uint8_t* p, uint16_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    static void Put32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
};

// A device description of the given geometry, as the 4256 bytes of "FlashDevice".
inline std::vector<uint8_t> DeviceBytes(uint16_t type, uint32_t base, uint32_t size, uint32_t page,
                                        const std::vector<std::pair<uint32_t, uint32_t>>& groups,
                                        bool endMarker = true) {
    std::vector<uint8_t> d(4256, 0);
    std::strcpy(reinterpret_cast<char*>(&d[2]), "Test Device");
    ElfBuilder::Put16(&d[130], type);
    ElfBuilder::Put32(&d[132], base);
    ElfBuilder::Put32(&d[136], size);
    ElfBuilder::Put32(&d[140], page);
    d[148] = 0xFF;
    ElfBuilder::Put32(&d[152], 100);
    ElfBuilder::Put32(&d[156], 500);
    size_t at = 160;
    for (auto [sectorSize, offset] : groups) {
        ElfBuilder::Put32(&d[at], sectorSize);
        ElfBuilder::Put32(&d[at + 4], offset);
        at += 8;
    }
    if (endMarker && at < d.size()) {
        ElfBuilder::Put32(&d[at], 0xFFFFFFFF);
        ElfBuilder::Put32(&d[at + 4], 0xFFFFFFFF);
    }
    return d;
}

// A complete algorithm: code at 0 (one word per entry), the trap at 0x40, a data word at 0x48
// and the device description at 0x100.
inline ElfBuilder AlgorithmElf(std::vector<uint8_t> device) {
    ElfBuilder b;
    std::vector<uint8_t> code(0x4C, 0);
    for (size_t i = 0; i < code.size(); i += 4) ElfBuilder::Put32(&code[i], 0xE12FFF1E);  // bx lr
    b.AddSection(0, code);
    b.AddSection(0x100, std::move(device));
    b.AddSymbol("UnInit", 0x04);
    b.AddSymbol("EraseChip", 0x08);
    b.AddSymbol("EraseSector", 0x0C);
    b.AddSymbol("ProgramPage", 0x10);
    b.AddSymbol("BreakPoint", 0x40, 8);
    b.AddSymbol("base_adr", 0x48, 4, 0x11);
    b.AddSymbol("FlashDevice", 0x100, 4256, 0x11);
    // "Init" shares the tail of "UnInit" in the string table, as GNU ld writes it.
    b.symbols.push_back({"", 0x00, 0, 0x12, 1 + 2});
    return b;
}

}  // namespace flashtest
