// A small assembler for the instruction subset of the simulated XC166 board (sim/xc166/README.md)
// and nothing else: mnemonic lines in, bytes, Intel HEX and a symbol list out. README.md beside
// this file gives the source syntax.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace asm166 {

struct Symbol {
    std::string name;
    uint32_t value;
};

// A run of consecutive bytes.
struct Chunk {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

struct Program {
    std::vector<Chunk> chunks;    // in address order, adjacent runs joined
    std::vector<Symbol> symbols;  // labels, in address order
    // The value of a label; throws std::out_of_range when there is none.
    uint32_t Address(const std::string& label) const;
    // Every byte in address order (the chunks one after the other).
    std::vector<uint8_t> Bytes() const;
};

// Assembles the whole text. On an error returns false with "line N: what" in error, and the
// program is left empty.
bool Assemble(const std::string& source, Program& program, std::string& error);
// The same for tests: throws std::runtime_error with that text.
Program AssembleOrThrow(const std::string& source);

// Intel HEX: data records of up to 16 bytes, an extended linear address record (04) before the
// first record of every 64 KB, and the end record.
std::string IntelHex(const Program& program);
// One line per label: "NAME 0xXXXXXX".
std::string SymbolList(const Program& program);

}  // namespace asm166
