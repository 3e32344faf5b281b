// Numbered messages in Chinese and English. One mechanism; each deliverable supplies its table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/CodePage.h"

namespace tslink {

struct MessageEntry {
    uint16_t number;
    const char* english;  // UTF-8; nullptr when the number has no text in this language
    const char* chinese;  // UTF-8
};

// Numbers first to last (inclusive).
struct MessageRange {
    uint16_t first;
    uint16_t last;
};

struct MessageTable {
    const MessageEntry* entries;
    size_t count;
    const char* defaultEnglish;
    const char* defaultChinese;
    // A table whose texts this one takes for the numbers of the ranges it does not list itself.
    const MessageTable* base = nullptr;
    const MessageRange* baseRanges = nullptr;
    size_t baseRangeCount = 0;
};

// A table of its own entries over base: the numbers of ranges it does not list take base's texts.
template <size_t N, size_t R>
constexpr MessageTable TableOver(const MessageEntry (&entries)[N], const char* defaultEnglish,
                                 const char* defaultChinese, const MessageTable& base,
                                 const MessageRange (&ranges)[R]) {
    return MessageTable{entries, N, defaultEnglish, defaultChinese, &base, ranges, R};
}

// Every number.
inline constexpr MessageRange kEveryNumber[] = {{0, 0xFFFF}};

// A table of its own entries over base: every number it does not list takes base's text.
template <size_t N>
constexpr MessageTable TableOver(const MessageEntry (&entries)[N], const char* defaultEnglish,
                                 const char* defaultChinese, const MessageTable& base) {
    return TableOver(entries, defaultEnglish, defaultChinese, base, kEveryNumber);
}

// The language follows the ANSI code page (936 selects Chinese), read once at construction
// (ReadCodePage::AtLoad) or at every lookup (ReadCodePage::EachLookup).
class Messages {
public:
    enum class ReadCodePage { AtLoad, EachLookup };
    Messages(const MessageTable& table, platform::CodePage& codePage, ReadCodePage when = ReadCodePage::AtLoad);

    bool UseChinese() const;
    // The text in the chosen language, UTF-8; the language's default text for unknown numbers.
    std::string MessageText(uint16_t number) const;
    // The language's default text (the text of a number without one).
    std::string DefaultText() const;
    // The same text in the ANSI code page (GBK under 936), for the host and Windows ANSI calls.
    std::string MessageTextAnsi(uint16_t number) const;
    // Converts any UTF-8 text of ours to the ANSI code page in force.
    std::string ToAnsi(const std::string& utf8) const;
    uint32_t CodePageInForce() const;

private:
    const MessageTable& table_;
    platform::CodePage& codePage_;
    ReadCodePage when_;
    uint32_t loadCodePage_;
};

}  // namespace tslink
