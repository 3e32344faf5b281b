// The message mechanism with TS_ARM's table: language by code page, default texts, ANSI bytes.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "link/probe/ArmMessageTable.h"
#include "link/common/umessage.h"

namespace {

using tslink::Messages;

// Code page 936 selects the Chinese texts and 1252 the English. MessageTextAnsi returns the text
// in the code page's bytes, so the Chinese comes out as GBK and the English exactly as stored,
// spelling included.
TEST(ArmMessages, LinkErrorInBothLanguages) {
    platform::FixedCodePage chinese(936), western(1252);
    Messages zh(tslink::kArmMessageTable, chinese);
    Messages en(tslink::kArmMessageTable, western);
    EXPECT_TRUE(zh.UseChinese());
    EXPECT_FALSE(en.UseChinese());
    // GBK: "JTAG " then the four characters of "communication error"
    EXPECT_EQ(zh.MessageTextAnsi(8), "JTAG \xCD\xA8\xD0\xC5\xB4\xED\xCE\xF3");
    EXPECT_EQ(en.MessageTextAnsi(8), "JTAG Communcation error");
    EXPECT_EQ(en.MessageText(3), "UNKONW CHIP");
}

// Numbers without an entry, from 0 up to 65535, give the table's default text in whichever
// language the code page selects.
TEST(ArmMessages, NumbersWithoutEntryGiveTheDefault) {
    platform::FixedCodePage chinese(936), western(1252);
    Messages zh(tslink::kArmMessageTable, chinese);
    Messages en(tslink::kArmMessageTable, western);
    for (uint16_t n : {0, 9, 155, 179, 184, 263, 65535}) {
        EXPECT_EQ(en.MessageText(n), "undefined error") << n;
        EXPECT_EQ(zh.MessageText(n), "内部错误: 未定义错误") << n;
    }
}

// These texts end in CR LF, so a caller that appends one to an output line needs no line break of
// its own.
TEST(ArmMessages, TextsAppendedToOutputLinesEndThem) {
    platform::FixedCodePage western(1252);
    Messages en(tslink::kArmMessageTable, western);
    for (uint16_t n : {165, 171, 175}) {
        std::string t = en.MessageText(n);
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t.substr(t.size() - 2), "\r\n") << n;
    }
    EXPECT_EQ(en.MessageText(171), " bytes programmed.\r\n");
}

// Walks the raw table. Each number appears once and has both languages, and the English is at most
// 255 bytes. The GBK form must be at most 255 bytes and free of '?', which stands in for a
// character GBK cannot hold.
TEST(ArmMessages, EveryEntryHasBothLanguagesAndConvertsToGbk) {
    platform::FixedCodePage chinese(936);
    Messages zh(tslink::kArmMessageTable, chinese);
    std::set<uint16_t> numbers;
    for (size_t i = 0; i < tslink::kArmMessageTable.count; ++i) {
        const tslink::MessageEntry& e = tslink::kArmMessageTable.entries[i];
        EXPECT_TRUE(numbers.insert(e.number).second) << "twice: " << e.number;
        ASSERT_NE(e.english, nullptr) << e.number;
        ASSERT_NE(e.chinese, nullptr) << e.number;
        EXPECT_LE(std::string(e.english).size(), 255u) << e.number;
        std::string gbk = zh.MessageTextAnsi(e.number);
        EXPECT_EQ(gbk.find('?'), std::string::npos) << "not in GBK: " << e.number;
        EXPECT_LE(gbk.size(), 255u) << e.number;
        // texts that callers extend keep their trailing blank in both languages
        std::string en(e.english), cn(e.chinese);
        // A trailing blank must match across languages, so words a caller appends stay apart in
        // either one.
        EXPECT_EQ(en.back() == ' ', cn.back() == ' ') << e.number;
    }
    // the numbers the driver's code names are all in the table
    for (uint16_t n : {1, 2, 3, 4, 5, 6, 7, 8, 100, 150, 151, 152, 153, 154, 159, 178, 183, 190, 191, 262})
        EXPECT_TRUE(numbers.count(n)) << n;
}

// AtLoad reads the code page once, at construction, and keeps that language. EachLookup reads it
// on every MessageText call, so setting 936 changes only the second object's answer.
TEST(Messages, CodePageAtLoadOrAtEachLookup) {
    platform::FixedCodePage cp(1252);
    Messages atLoad(tslink::kArmMessageTable, cp, Messages::ReadCodePage::AtLoad);
    Messages eachLookup(tslink::kArmMessageTable, cp, Messages::ReadCodePage::EachLookup);
    cp.Set(936);
    EXPECT_EQ(atLoad.MessageText(4), "Only 2 hardware breakpoint supported");
    EXPECT_EQ(eachLookup.MessageText(4), "仅支持 2 个硬件断点");
    cp.Set(1252);
    EXPECT_EQ(eachLookup.MessageText(4), "Only 2 hardware breakpoint supported");
}

// An entry lacking one language gives that language's default, never the other language's text.
TEST(Messages, OneLanguageEntryFallsToThatLanguagesDefault) {
    const tslink::MessageEntry entries[] = {{1, "only english", nullptr}, {2, nullptr, "只有中文"}};
    const tslink::MessageTable table{entries, 2, "undefined error", "内部错误: 未定义错误"};
    platform::FixedCodePage cp(1252);
    Messages m(table, cp, Messages::ReadCodePage::EachLookup);
    EXPECT_EQ(m.MessageText(1), "only english");
    EXPECT_EQ(m.MessageText(2), "undefined error");
    cp.Set(936);
    EXPECT_EQ(m.MessageText(1), "内部错误: 未定义错误");
    EXPECT_EQ(m.MessageText(2), "只有中文");
}

// kOverTable names kBaseTable as its base for one range covering every number. A number is looked
// up in the override first and then in the base. A language missing from the base entry falls to
// the default.
TEST(MessageTables, AnOverrideTableChangesItsNumbersOnly) {
    static const tslink::MessageEntry kBase[] = {{6, "No A found", "A-zh"}, {8, "A error", "A-err"}, {9, nullptr, "zh only"}};
    static const tslink::MessageTable kBaseTable{kBase, 3, "undefined", "undefined-zh"};
    static const tslink::MessageEntry kOver[] = {{6, "No B found", "B-zh"}, {100, "B setup", "B-setup"}};
    static const tslink::MessageRange kAll[] = {{0, 0xFFFF}};
    static const tslink::MessageTable kOverTable{kOver, 2, "undefined", "undefined-zh", &kBaseTable, kAll, 1};
    platform::FixedCodePage chinese(936), western(1252);
    Messages en(kOverTable, western), zh(kOverTable, chinese);
    struct Case {
        uint16_t number;
        const char* english;
        const char* chinese;
    } cases[] = {
        {6, "No B found", "B-zh"},          // changed
        {100, "B setup", "B-setup"},        // only in the override
        {8, "A error", "A-err"},            // from the base
        {9, "undefined", "zh only"},        // the base's text in one language, its default in the other
        {77, "undefined", "undefined-zh"},  // nowhere: the base's default
    };
    for (const auto& c : cases) {
        EXPECT_EQ(en.MessageText(c.number), c.english) << c.number;
        EXPECT_EQ(zh.MessageText(c.number), c.chinese) << c.number;
    }
}

}  // namespace
