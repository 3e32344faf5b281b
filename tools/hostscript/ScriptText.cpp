/*
 * Reads and formats the text of the host scripts. Lines are trimmed and split into
 * whitespace-separated words, and words are read as two-digit hex bytes or as numbers of at most
 * 32 bits. Addresses and memory are printed in the transcript's upper-case hex.
 */
#include "tools/hostscript/ScriptText.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace uvhost {

std::string Hex8(uint64_t v) {
    char text[16];
    // Only the low 32 bits are printed: 0x123456789 shows as 0x23456789.
    std::snprintf(text, sizeof text, "0x%08X", unsigned(v & 0xFFFFFFFFu));
    return text;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool ParseByte(const std::string& text, uint8_t& byte) {
    if (text.size() != 2 || !std::isxdigit(uint8_t(text[0])) || !std::isxdigit(uint8_t(text[1]))) return false;
    byte = uint8_t(std::stoul(text, nullptr, 16));
    return true;
}

bool ParseBytes(const std::vector<std::string>& words, size_t from, std::vector<uint8_t>& bytes) {
    for (size_t i = from; i < words.size(); ++i) {
        uint8_t b;
        if (!ParseByte(words[i], b)) return false;
        bytes.push_back(b);
    }
    return !bytes.empty();
}

bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    size_t used = 0;
    try {
        // used counts only the digits after the prefix; adding 2 lets the check below compare it
        // with the whole text, so a trailing character, as in "0x1Fz", is refused.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            value = std::stoull(text.substr(2), &used, 16), used += 2;
        else if (std::isdigit(uint8_t(text[0])))
            value = std::stoull(text, &used, 10);
        else
            return false;
    } catch (...) {
        return false;
    }
    // A value above 32 bits is malformed: 0xFFFFFFFF passes, 0x100000000 does not.
    return used == text.size() && value <= 0xFFFFFFFFull;
}

std::vector<std::string> MemoryLines(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        // 20 bytes at 0x1000 give a 16-byte line at 0x00001000 and a 4-byte line at 0x00001010.
        std::string line = Hex8(address + i) + ":";
        for (size_t j = i; j < bytes.size() && j < i + 16; ++j) {
            char b[4];
            std::snprintf(b, sizeof b, " %02X", bytes[j]);
            line += b;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace uvhost
