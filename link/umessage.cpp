#include "link/umessage.h"

namespace tslink {

Messages::Messages(const MessageTable& table, platform::CodePage& codePage, ReadCodePage when)
    : table_(table), codePage_(codePage), when_(when), loadCodePage_(codePage.GetACP()) {}

uint32_t Messages::CodePageInForce() const {
    return when_ == ReadCodePage::AtLoad ? loadCodePage_ : codePage_.GetACP();
}

bool Messages::UseChinese() const { return CodePageInForce() == 936; }

std::string Messages::MessageText(uint16_t number) const {
    bool chinese = UseChinese();
    for (size_t i = 0; i < table_.count; ++i) {
        const MessageEntry& e = table_.entries[i];
        if (e.number != number) continue;
        const char* text = chinese ? e.chinese : e.english;
        if (text) return text;
        break;
    }
    return chinese ? table_.defaultChinese : table_.defaultEnglish;
}

std::string Messages::MessageTextAnsi(uint16_t number) const { return ToAnsi(MessageText(number)); }

std::string Messages::ToAnsi(const std::string& utf8) const {
    return platform::Utf8ToAnsi(utf8, CodePageInForce());
}

}  // namespace tslink
