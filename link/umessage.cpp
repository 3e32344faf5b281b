#include "link/umessage.h"

namespace tslink {

Messages::Messages(const MessageTable& table, platform::CodePage& codePage, ReadCodePage when)
    : table_(table), codePage_(codePage), when_(when), loadCodePage_(codePage.GetACP()) {}

uint32_t Messages::CodePageInForce() const {
    return when_ == ReadCodePage::AtLoad ? loadCodePage_ : codePage_.GetACP();
}

bool Messages::UseChinese() const { return CodePageInForce() == 936; }

namespace {
// How far a chain of base tables is followed.
constexpr int kMaxTableDepth = 4;

// The text of number in the first table of the chain that lists it; when none does, or the
// listing has no text in the language, the nearest default.
std::string LookUp(const MessageTable& table, uint16_t number, bool chinese) {
    int depth = 0;
    for (const MessageTable* t = &table; t != nullptr && depth < kMaxTableDepth; t = t->base, ++depth) {
        const MessageEntry* end = t->entries + t->count;
        const MessageEntry* e = t->entries;
        while (e != end && e->number != number) ++e;
        if (e == end) continue;
        const char* text = chinese ? e->chinese : e->english;
        if (text) return text;
        break;
    }
    depth = 0;
    for (const MessageTable* t = &table; t != nullptr && depth < kMaxTableDepth; t = t->base, ++depth) {
        const char* fallback = chinese ? t->defaultChinese : t->defaultEnglish;
        if (fallback) return fallback;
    }
    return std::string();
}
}  // namespace

std::string Messages::MessageText(uint16_t number) const { return LookUp(table_, number, UseChinese()); }

std::string Messages::MessageTextAnsi(uint16_t number) const { return ToAnsi(MessageText(number)); }

std::string Messages::ToAnsi(const std::string& utf8) const {
    return platform::Utf8ToAnsi(utf8, CodePageInForce());
}

}  // namespace tslink
