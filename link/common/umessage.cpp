/*
 * Picks the language from the ANSI code page, fixed at construction or read at each call, looks a
 * number up in its own table, then in a base table for the listed ranges, and falls back to the
 * language's default text.
 */
#include "link/common/umessage.h"

namespace tslink {

Messages::Messages(const MessageTable& table, platform::CodePage& codePage, ReadCodePage when)
    : table_(table), codePage_(codePage), when_(when), loadCodePage_(codePage.GetACP()) {}

uint32_t Messages::CodePageInForce() const {
    // With AtLoad, a later change of the code page affects neither the language nor the
    // conversion.
    return when_ == ReadCodePage::AtLoad ? loadCodePage_ : codePage_.GetACP();
}

bool Messages::UseChinese() const { return CodePageInForce() == 936; }

namespace {
// The text of number in table, its base tables consulted for their ranges; nullptr for none.
const char* Lookup(const MessageTable& table, uint16_t number, bool chinese) {
    // Own entries win over base; an entry without this language's text gives nullptr, and so the
    // default text, without consulting base.
    for (size_t i = 0; i < table.count; ++i) {
        const MessageEntry& e = table.entries[i];
        if (e.number == number) return chinese ? e.chinese : e.english;
    }
    if (!table.base) return nullptr;
    // Numbers outside every range get nullptr; the lookup recurses, so base may itself have a
    // base.
    for (size_t i = 0; i < table.baseRangeCount; ++i)
        if (number >= table.baseRanges[i].first && number <= table.baseRanges[i].last)
            return Lookup(*table.base, number, chinese);
    return nullptr;
}
}  // namespace

std::string Messages::MessageText(uint16_t number) const {
    bool chinese = UseChinese();
    if (const char* text = Lookup(table_, number, chinese)) return text;
    return chinese ? table_.defaultChinese : table_.defaultEnglish;
}

std::string Messages::DefaultText() const { return UseChinese() ? table_.defaultChinese : table_.defaultEnglish; }

std::string Messages::MessageTextAnsi(uint16_t number) const { return ToAnsi(MessageText(number)); }

std::string Messages::ToAnsi(const std::string& utf8) const { return platform::Utf8ToAnsi(utf8, CodePageInForce()); }

}  // namespace tslink
