// The RQ driver's message table: which numbers have a text in which language, the texts the
// driver shows, the defaults, and the Chinese texts in the ANSI code page.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mcs51-emulator-uvision/umessage.h"
#include "platform/CodePage.h"

namespace {

// Default Chinese text. Under code page 936 it stands in for any number with no entry and for any
// entry that has no Chinese text, such as 1155 to 1159.
const char kDefaultChinese[] = "内部错误: 未定义错误";

// The texts the driver shows, as its documentation lists them.
const char kShownTexts[] = R"texts(
132 "Emulator option"; 138 "OK"; 139 "Cancel"; 140 "Help"; 660 "Emulator"; 664 "Oscillator(Hz)";
868 "Select Emulator"; 869 "Select POD"; 870 "Select CPU"; 871 "POD Setting"; 1681 "Select Vendor";
1661 "Can not connect USB"; 1663 "No POD found"; 1664 "POD not match"; 1665 "No MCU on POD";
1666 "Can not reset MCU on POD"; 1667 "Can not found FPGA board"; 1668 "Undefine error";
1674 "Driver: USBLNK.DLL not installed"; 874 "CODE memory"; 875 "CODE on emulator";
876 "CODE on target board (ROM on target board)"; 877 "XDATA memory"; 878 "XDATA on emulator";
879 "XDATA on target board"; 881 "WDTE: WatchDog Timer Enable"; 882 "WDT disabled";
883 "WDT enabled"; 884 "PRHI: Port Reset High"; 885 "Enable ports to reset low";
886 "Enable ports to reset high"; 887 "CLKR: Clock Rate select"; 890 "RPD: Reset Pin Disable";
891 "Reset pin function enabled"; 892 "Reset pin function disabled";
893 "BO2.5: Brown out at 2.5V"; 894 "Enable brown out at 3.8V"; 895 "Enable brown out at 2.5V";
896 "FOSC: Frequency Oscillator"; 897 "High frequency crystall 4M-20M";
898 "Med frequency crystall 100K-4M"; 899 "Low frequency crystall 20K-200K";
900 "Internal RC clock  6M, 5%"; 901 "External clock"; 902 "Security bits";
903 "Both bits enabled"; 904 "not allowed"; 905 "Bit 2 disabled; bit 1 enabled";
906 "Security bits disabled"; 907 "32byte customer programmer bytes";
908 "Enable divide by 2 of clock"; 909 "Enable divide by 1 of clock"; 910 "UCFG";
915 "Power down enable"; 916 "Write strobe"; 917 "Bus width control"; 918 "bits mode";
919 "Bus width"; 920 "Ready control"; 921 "wait states"; 922 "None"; 923 "Address valid strobe";
924 "Watch dog enable"; 925 "Lock bits"; 926 "Read and Write"; 927 "Read only"; 928 "Write only";
929 "use INST"; 930 "Disable"; 931 "Enable"; 934 "LP - Low Frequency Crystal";
935 "XT - Standard Crystal"; 936 "HS - High Speed Crystal"; 937 "RC - RC Oscillator";
938 "Security bits enable"; 939 "Security bits disable"; 1160 "Use internal EE RAM";
1161 "Use external EE RAM(AT28C256)"; 1210 "clocks of CPU"; 1211 "12 clocks"; 1212 "6  clocks";
1213 "P0, P2 function select"; 1214 "P0, P2 used as BUS or I/O"; 1215 "P0, P2 used as I/O only";
1400 "WDTE: WatchDog Timer Enable"; 1401 "WDT disabled"; 1402 "WDT enabled";
1403 "RPE: Reset Pin Disable"; 1404 "Reset pin function disabled";
1405 "Reset pin function enabled"; 1406 "BOE: Browout enable"; 1407 "Browout disabled";
1408 "Browout enabled"; 1409 "FOSC: Frequency oscillator"; 1410 "External clock(XTAL1)";
1411 "Watchdog oscillator"; 1412 "Internal RC clock"; 1413 "Low frequency crystall 20K-100K";
1414 "Med frequency crystall 100K-4M"; 1415 "High frequency crystall 4M-12M";
1416 "Secotor security bits"; 1417 "WDSE: Watchdog safety bit"; 1418 "Watchdog safety disabled";
1419 "Watchdog safety enabled"; 1420 "Monitor clock select"; 1421 "use RC clock";
1422 "use user define clock"; 1423 "CCU in monitor"; 1424 "running"; 1425 "stop";
1426 "Boot Status"; 1427 "Boot Vector"; 1428 "T0 in monitor"; 1429 "T1 in monitor";
1460 "Use low volt (2.5V - 3.3V)"; 1641 "PORT XTAL2 select"; 1642 "XTAL2 output low";
1643 "XTAL2 output clock"; 1644 "Watch Dog function select"; 1645 "Disable Watch Dog";
1646 "Breakpoint when watchdog overflow"; 1647 "Reset CPU when watchdog overflow";
1683 "Target reset function select"; 1684 "Disable target reset";
1685 "Breakpoint when target reset"; 1686 "Reset CPU when target reset";
1687 "Emulator reset function select"; 1688 "Emulator reset CPU only";
1689 "Emulator reset CPU + target board"; 1690 "Disable T0"; 1691 "Disable T1"; 1692 "Disable T2";
1693 "Disable UART"; 1694 "Disable PCA"; 1695 "Disable SPI"; 1696 "Disable IIC"; 1698 "In Monitor";
831 "Hardware configration file not found or file format error";
832 "the development mode will be changed to TARQ simulator"; 851 "Downloading program...";
852 "Uploading program..."; 853 "Downloading data..."; 854 "Uploading data...";
856 "Initial emulator..."; 1600 "Test CPU ..."; 1654 "Check EMULATOR"; 1655 "Check POD";
1658 "POD ID Error"; 1671 "Test Clock: "; 1673 "Configure FPGA ..."; 1678 "Test USB ...";
1680 "Can not found file or file format error. Please reinstall TARQ IDE";

)texts";

// Each regex match is a number, a space and a double-quoted text with no quote inside it. The ";"
// separators and line breaks between items are skipped because the iterator only yields matches.
// For example, 132 "Emulator option"; becomes (132, "Emulator option"). A semicolon inside quotes,
// as in 905, stays part of the text, and so does the trailing space of 1671 "Test Clock: ".
std::vector<std::pair<int, std::string>> ShownTexts() {
    std::vector<std::pair<int, std::string>> out;
    std::string text = kShownTexts;
    std::regex item("(\\d+) \"([^\"]*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it)
        out.emplace_back(std::stoi((*it)[1]), (*it)[2]);
    return out;
}

// Every number with an entry in at least one language, from its runs.
std::set<int> NumbersWithAnEntry() {
    // Each pair is an inclusive first and last number, so {200, 200} adds one number. The set must
    // match the table exactly, and the test below also pins its size to 1013. A change to the runs
    // has to keep both checks true.
    const int runs[][2] = {
        {101, 147}, {200, 200}, {300, 396}, {401, 406}, {500, 504}, {600, 616}, {620, 636}, {640, 671},
        {700, 1007}, {1010, 1058}, {1060, 1077}, {1080, 1096}, {1100, 1115}, {1120, 1135}, {1140, 1165},
        {1170, 1183}, {1190, 1204}, {1210, 1215}, {1220, 1248}, {1250, 1294}, {1300, 1332}, {1340, 1344},
        {1350, 1380}, {1400, 1429}, {1450, 1463}, {1465, 1468}, {1470, 1479}, {1500, 1500}, {1600, 1681},
        {1683, 1698}, {1700, 1705}};
    // A set makes the result sorted and free of duplicates, so it compares directly with the set
    // gathered from the table.
    std::set<int> numbers;
    for (const auto& r : runs)
        for (int n = r[0]; n <= r[1]; ++n) numbers.insert(n);
    return numbers;
}

// Both objects read the same table, one under code page 1252 and one under 936. As the last test
// shows, the code page seen at construction picks the language.
class RqMessages : public ::testing::Test {
protected:
    platform::FixedCodePage english{1252};
    platform::FixedCodePage chinese{936};
    tslink::Messages en{rq::RqMessageTable(), english};
    tslink::Messages zh{rq::RqMessageTable(), chinese};
};

// A null English or Chinese pointer in an entry means that language has no text. Entries are
// classed by which of the two pointers are set.
TEST_F(RqMessages, EntriesAreExactlyTheNumbersOfEachLanguage) {
    const tslink::MessageTable& table = rq::RqMessageTable();
    std::set<int> english, chinese, all;
    for (size_t i = 0; i < table.count; ++i) {
        const tslink::MessageEntry& e = table.entries[i];
        // insert returns false for a number already seen, which flags an entry that repeats a
        // number.
        EXPECT_TRUE(all.insert(e.number).second) << "number twice: " << e.number;
        if (e.english) english.insert(e.number);
        if (e.chinese) chinese.insert(e.number);
    }
    EXPECT_EQ(all, NumbersWithAnEntry());
    EXPECT_EQ(all.size(), 1013u);

    std::set<int> both, chineseOnly, englishOnly;
    for (int n : all) {
        if (english.count(n) && chinese.count(n)) both.insert(n);
        else if (chinese.count(n)) chineseOnly.insert(n);
        else englishOnly.insert(n);
    }
    // The three groups partition the 1013 numbers: 1004 in both languages, 4 Chinese-only and 5
    // English-only give 1013.
    EXPECT_EQ(both.size(), 1004u);
    EXPECT_EQ(chineseOnly, (std::set<int>{302, 1007, 1247, 1248}));
    EXPECT_EQ(englishOnly, (std::set<int>{1155, 1156, 1157, 1158, 1159}));
}

// The numbers here lie outside every run. They include both ends of the uint16_t range, 0 and
// 65535, and gaps next to runs: 148 follows 101 to 147, and 1682 lies between 1600 to 1681 and
// 1683 to 1698.
TEST_F(RqMessages, NumbersWithoutAnEntryGiveTheDefaults) {
    for (int n : {0, 100, 148, 199, 1682, 1699, 1706, 1800, 65535}) {
        EXPECT_EQ(en.MessageText(static_cast<uint16_t>(n)), "undefined error") << n;
        EXPECT_EQ(zh.MessageText(static_cast<uint16_t>(n)), kDefaultChinese) << n;
    }
}

// A missing text and an empty text behave differently. Where the language's pointer is null, the
// default comes back. Where the text is present but empty, the empty string comes back as it is
// and is not replaced by the default.
TEST_F(RqMessages, OneLanguageAndEmptyEntries) {
    struct Case {
        int number;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {302, "undefined error", "内部错误: 表达式错误"},
        {1007, "undefined error", "波形文件|*|*.*|*.*"},
        {1247, "undefined error", "T1脚"},
        {1248, "undefined error", "T2脚"},
        {1155, "", kDefaultChinese},
        {1159, "", kDefaultChinese},
    };
    // The Chinese-only numbers give the English default under 1252. The English-only numbers 1155
    // and 1159 give "" in English and the Chinese default under 936.
    for (const Case& c : cases) {
        EXPECT_EQ(en.MessageText(static_cast<uint16_t>(c.number)), c.english) << c.number;
        EXPECT_EQ(zh.MessageText(static_cast<uint16_t>(c.number)), c.chinese) << c.number;
    }
    // These numbers have empty texts in both languages, so both objects return "" rather than a
    // default.
    for (int n : {374, 396, 1309, 1461, 1462, 1463, 1465, 1476, 1608, 1609, 1610, 1611, 1612, 1615, 1697}) {
        EXPECT_EQ(en.MessageText(static_cast<uint16_t>(n)), "") << n;
        EXPECT_EQ(zh.MessageText(static_cast<uint16_t>(n)), "") << n;
    }
}

TEST_F(RqMessages, ShownTextsInEnglishAreExactAndTranslated) {
    auto shown = ShownTexts();
    // This count checks the parse of kShownTexts. Adding or dropping a text there without changing
    // 152 stops the test here.
    ASSERT_EQ(shown.size(), 152u);
    // Each shown text must match its English exactly. It must also have a Chinese text that is
    // neither empty nor the default, and that text must take at most 255 bytes once converted to
    // code page 936.
    for (const auto& [number, text] : shown) {
        auto n = static_cast<uint16_t>(number);
        EXPECT_EQ(en.MessageText(n), text) << number;
        std::string translated = zh.MessageText(n);
        EXPECT_FALSE(translated.empty()) << number;
        EXPECT_NE(translated, kDefaultChinese) << number;
        EXPECT_LE(platform::Utf8ToAnsi(translated, 936).size(), 255u) << number;
    }
}

// Numbers never shown carry a group name followed by the number. Number 1231 gives the same text
// under both code pages.
TEST_F(RqMessages, NeverShownNumbersNameTheirGroup) {
    EXPECT_EQ(en.MessageText(1231), "Peripheral views 1231");
    EXPECT_EQ(zh.MessageText(1231), "Peripheral views 1231");
    EXPECT_EQ(en.MessageText(101), "Project and file handling 101");
    EXPECT_EQ(en.MessageText(200), "Expression, assembler and object-file texts 200");
    EXPECT_EQ(en.MessageText(1705), "Stop reasons 1705");
    EXPECT_EQ(en.MessageText(1500), "Target reset 1500");
}

TEST_F(RqMessages, ChineseComesOutAsGbkUnderCodePage936) {
    // 内部错误: 未定义错误 in GBK.
    const std::string gbkDefault = "\xC4\xDA\xB2\xBF\xB4\xED\xCE\xF3: \xCE\xB4\xB6\xA8\xD2\xE5\xB4\xED\xCE\xF3";
    // MessageTextAnsi converts the stored text into the object's code page. Number 0 has no entry,
    // so this compares the converted default.
    EXPECT_EQ(zh.MessageTextAnsi(0), gbkDefault);
    EXPECT_EQ(zh.MessageTextAnsi(1247), "T1\xBD\xC5");  // T1脚
    // The text of 1680 is plain ASCII, so under 1252 the conversion leaves it unchanged.
    EXPECT_EQ(en.MessageTextAnsi(1680), en.MessageText(1680));
}

// The language is fixed when the Messages object is built. Switching the code page to 1252
// afterwards leaves it using Chinese, so 139, shown as "Cancel" in English, still gives its
// Chinese text.
TEST_F(RqMessages, LanguageIsChosenOnceAtLoad) {
    platform::FixedCodePage cp(936);
    tslink::Messages messages(rq::RqMessageTable(), cp);
    cp.Set(1252);
    EXPECT_TRUE(messages.UseChinese());
    EXPECT_EQ(messages.MessageText(139), "取消");
}

}  // namespace
