// The probe drivers' message tables against the record of every text they show: each number from
// 0 to 0xFFFF, in English and in Chinese, byte for byte, and the default text wherever a table has
// no text of its own (data/message-texts.tsv; a table that takes texts from another must show
// exactly these).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/probe/ArmMessageTable.h"
#include "link/common/umessage.h"
#include "mcs51-probe-uvision/Lpc950Messages.h"
#include "mcs51-probe-uvision/Xc800Messages.h"
#include "xc166-uvision/Xc166Messages.h"

namespace {

// The record's escapes: \r, \n, \t and \\.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

using Texts = std::pair<std::string, std::string>;  // English, Chinese

struct Recorded {
    Texts defaults;
    std::map<uint32_t, Texts> numbers;
};

// Lines "table<TAB>number or default<TAB>english<TAB>chinese".
std::map<std::string, Recorded> ReadRecord() {
    std::ifstream in(TS_MESSAGE_RECORD, std::ios::binary);
    EXPECT_TRUE(in.good()) << TS_MESSAGE_RECORD;
    std::map<std::string, Recorded> record;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(Unescape(field));
        if (fields.size() != 4) {
            ADD_FAILURE() << "record line: " << line;
            continue;
        }
        Texts texts{fields[2], fields[3]};
        if (fields[1] == "default")
            record[fields[0]].defaults = texts;
        else
            record[fields[0]].numbers[uint32_t(std::stoul(fields[1]))] = texts;
    }
    return record;
}

TEST(MessageTables, EveryNumberShowsTheRecordedTextInBothLanguages) {
    const struct {
        const char* name;
        const tslink::MessageTable& table;
    } tables[] = {
        {"TS_ARM", tslink::kArmMessageTable},
        {"TS_XC166", xc166::kXcMessageTable},
        {"TS_XC800", xc800::kXc800MessageTable},
        {"TS_LPC950", lpc950::kLpc950MessageTable},
    };
    const auto record = ReadRecord();
    platform::FixedCodePage western(1252), chinese(936);
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(record.count(t.name));
        const Recorded& r = record.at(t.name);
        EXPECT_EQ(Texts(t.table.defaultEnglish, t.table.defaultChinese), r.defaults);
        tslink::Messages en(t.table, western), zh(t.table, chinese);
        std::vector<uint32_t> differing;
        for (uint32_t n = 0; n <= 0xFFFF; ++n) {
            const auto it = r.numbers.find(n);
            const Texts& expected = it == r.numbers.end() ? r.defaults : it->second;
            if (Texts(en.MessageText(uint16_t(n)), zh.MessageText(uint16_t(n))) != expected) differing.push_back(n);
        }
        EXPECT_TRUE(differing.empty()) << differing.size() << " numbers differ, the first "
                                       << (differing.empty() ? 0 : differing.front());
    }
}

}  // namespace
