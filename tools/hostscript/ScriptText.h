// The text of host stand-in scripts, shared by uvhost and rdihost: words of a line, numbers
// (0x hexadecimal or decimal), hex bytes, and memory as transcript lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace uvhost {

// "0x" and eight upper-case hex digits.
std::string Hex8(uint64_t v);
std::string Trim(const std::string& s);
std::vector<std::string> Words(const std::string& s);
// Two hex digits.
bool ParseByte(const std::string& text, uint8_t& byte);
// words[from..] as hex bytes; false when one is malformed or there are none.
bool ParseBytes(const std::vector<std::string>& words, size_t from, std::vector<uint8_t>& bytes);
// Numbers as scripts write them: 0x hexadecimal or decimal, at most 32 bits. False when malformed.
bool ParseNumber(const std::string& text, uint64_t& value);
// The longest read a script may ask for: a longer one is a malformed line (a host never makes the
// driver fill a buffer of a size the script gives without bound).
constexpr uint64_t kMaxScriptRead = 0x100000;
// Memory as transcript lines: "0xADDR: XX XX ...", 16 bytes a line.
std::vector<std::string> MemoryLines(uint32_t address, const std::vector<uint8_t>& bytes);

}  // namespace uvhost
