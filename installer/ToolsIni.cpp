#include "installer/ToolsIni.h"

#include <cctype>
#include <cstring>

namespace installer {

namespace {

struct Line {
    size_t begin;  // first byte
    size_t end;    // one past the last byte before the line ending
    size_t next;   // one past the line ending
};

std::vector<Line> SplitLines(const std::vector<uint8_t>& text) {
    std::vector<Line> lines;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        size_t end = (i > begin && text[i - 1] == '\r') ? i - 1 : i;
        lines.push_back({begin, end, i + 1});
        begin = i + 1;
    }
    if (begin < text.size()) lines.push_back({begin, text.size(), text.size()});
    return lines;
}

char Upper(uint8_t c) { return static_cast<char>(std::toupper(c)); }

// Whether the line begins with prefix; upper-cased comparison when fold is set.
bool StartsWith(const std::vector<uint8_t>& text, const Line& line, const char* prefix, bool fold) {
    size_t n = std::strlen(prefix);
    if (line.end - line.begin < n) return false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = text[line.begin + i];
        if (fold ? Upper(c) != Upper(static_cast<uint8_t>(prefix[i])) : c != static_cast<uint8_t>(prefix[i]))
            return false;
    }
    return true;
}

bool ContainsFolded(const std::vector<uint8_t>& text, const Line& line, const char* key) {
    size_t n = std::strlen(key);
    if (n == 0) return true;
    for (size_t at = line.begin; at + n <= line.end; ++at) {
        size_t i = 0;
        while (i < n && Upper(text[at + i]) == Upper(static_cast<uint8_t>(key[i]))) ++i;
        if (i == n) return true;
    }
    return false;
}

// The decimal number right after "TDRV" (0 when no digit follows); saturates at kNumberLimit.
constexpr unsigned kNumberLimit = 999999999;
unsigned DriverNumber(const std::vector<uint8_t>& text, const Line& line) {
    unsigned long long value = 0;
    for (size_t i = line.begin + 4; i < line.end && std::isdigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kNumberLimit) return kNumberLimit;
    }
    return static_cast<unsigned>(value);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& text, size_t from, size_t to) {
    out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(from),
               text.begin() + static_cast<std::ptrdiff_t>(to));
}

void Append(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// The line ending the file uses first; CR LF when it has none.
std::string FileLineEnding(const std::vector<uint8_t>& text, const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (l.next > l.end)
            return std::string(text.begin() + static_cast<std::ptrdiff_t>(l.end),
                               text.begin() + static_cast<std::ptrdiff_t>(l.next));
    return "\r\n";
}

}  // namespace

bool Succeeded(RegisterResult result) {
    return result == RegisterResult::Added || result == RegisterResult::AlreadyRegistered;
}

ToolsIniEdit RegisterDriver(const std::vector<uint8_t>& text, const TKeilDriverEntry& entry,
                            const std::string& keilPath, bool patchCpuDll) {
    for (char c : keilPath)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) return {RegisterResult::BadPath, {}};

    const std::vector<Line> lines = SplitLines(text);

    // Pass 1: the first section header, then its lines up to the next section's header.
    size_t header = 0;
    while (header < lines.size() && !StartsWith(text, lines[header], entry.section, true)) ++header;
    if (header == lines.size()) return {RegisterResult::SectionMissing, {}};

    size_t lastDriverLine = 0;
    unsigned highest = 0;
    bool registered = false;
    for (size_t i = header + 1; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.end > l.begin && text[l.begin] == '[') break;
        if (!StartsWith(text, l, "TDRV", true)) continue;
        lastDriverLine = i;
        unsigned number = DriverNumber(text, l);
        if (number > highest) highest = number;
        if (ContainsFolded(text, l, entry.dllKey)) registered = true;
    }
    if (registered) return {RegisterResult::AlreadyRegistered, {}};
    if (highest == 0 || highest >= kNumberLimit) return {RegisterResult::NoDriverNumber, {}};

    // Pass 2: the file again, with the CPUDLL patch and the new line after the last TDRV line.
    const unsigned number = highest + 1;
    const std::string tdrv = "TDRV" + std::to_string(number);
    ToolsIniEdit edit{RegisterResult::Added, {}, number};
    std::vector<uint8_t>& out = edit.text;
    out.reserve(text.size() + keilPath.size() + 128);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        bool patched = false;
        if (patchCpuDll && i > header && i < lastDriverLine && l.end - l.begin > 6 &&
            StartsWith(text, l, "CPUDLL", false)) {
            for (size_t at = l.begin; at < l.end; ++at) {
                if (text[at] != ')') continue;
                Append(out, text, l.begin, at);
                Append(out, "," + tdrv);
                Append(out, text, at, l.next);
                patched = true;
                break;
            }
        }
        if (!patched) Append(out, text, l.begin, l.next);
        if (i != lastDriverLine) continue;
        std::string newLine = tdrv + "=" + keilPath + entry.tail;
        if (l.next > l.end) {
            Append(out, newLine);
            Append(out, text, l.end, l.next);  // the same ending as the line above it
        } else {
            Append(out, FileLineEnding(text, lines));  // the file's last line gains an ending
            Append(out, newLine);
        }
    }
    return edit;
}

}  // namespace installer
