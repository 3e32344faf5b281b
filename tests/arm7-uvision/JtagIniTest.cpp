// JTAG.INI, the chip table, the probe models and the number helpers.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "tests/common/MemoryFiles.h"

using namespace tslink;

namespace {

using hosttest::MemoryFiles;

// One JTAG.INI line and what ParseJtagIniLine should make of it. When good is false the other
// fields go unchecked. chipId is the id the chip name maps to, so ARM7TDMI gives 128.
struct LineCase {
    const char* line;
    bool good;
    uint32_t idcode;
    const char* name;
    int32_t chipId;
    uint32_t fourth;
};

class JtagIniLines : public ::testing::TestWithParam<LineCase> {};

// Parses into a fresh TJtagDevice and returns right after the verdict on a bad line, so a bad
// case's expected values are never compared.
TEST_P(JtagIniLines, ReadAsTheProbeDriversDo) {
    const LineCase& c = GetParam();
    TJtagDevice d;
    ASSERT_EQ(ParseJtagIniLine(c.line, d), c.good) << c.line;
    if (!c.good) return;
    EXPECT_EQ(d.idcode, c.idcode);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.chipId, c.chipId);
    EXPECT_EQ(d.fourth, c.fourth);
}

// The cases pin the tokenizing rules. Hex takes 0x or 0X, fields are trimmed and chip names match
// in any case. An empty number field reads as 0, and a blank ahead of a comma shifts the later
// fields left. A number over 32 bits or with trailing junk rejects the line. A name is cut to 47
// characters: 40 plus abcdefg.
INSTANTIATE_TEST_SUITE_P(
    Lines, JtagIniLines,
    ::testing::Values(
        LineCase{"0x4F1F0F0F, Board CPU, ARM7TDMI, 1", true, 0x4F1F0F0F, "Board CPU", 128, 1},
        LineCase{"  0X3f0f0f0f ,x, arm7tdmi-s,4", false, 0, "", 0, 0},  // blank before comma shifts
        LineCase{"0x3f0f0f0f,  spaced name  ,  arm7tdmi-s  , 0x10", true, 0x3F0F0F0F, "spaced name", 129, 16},
        LineCase{"1234,dec,XC166,8", true, 1234, "dec", 1, 8},
        LineCase{"12 ,ARM7TDMI,7", true, 12, "", 128, 7},  // the fields after a blank shift left
        LineCase{"0x12G4,bad,ARM7TDMI,1", false, 0, "", 0, 0},
        LineCase{"0x1,unknown chip,ARM11,1", false, 0, "", 0, 0},
        LineCase{"0x1,n,ARM7TDMI,1x", false, 0, "", 0, 0},
        LineCase{"0x100000000,too big,ARM7TDMI,1", false, 0, "", 0, 0},
        LineCase{"4294967295,max,ARM7TDMI,", true, 0xFFFFFFFF, "max", 128, 0},
        LineCase{",empty id,XC866,2", true, 0, "empty id", 4, 2},
        LineCase{"0x,just prefix,XC886,2", true, 0, "just prefix", 5, 2},
        LineCase{"; remark", false, 0, "", 0, 0},
        LineCase{"", false, 0, "", 0, 0},
        LineCase{"0x1,abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij,ARM920T,4", true, 1,
                 "abcdefghijabcdefghijabcdefghijabcdefghijabcdefg", 132, 4}));

// IniLineReader is read field by field in call order, yielding numbers and trimmed texts. AtEnd is
// true once the fifth field has been taken.
TEST(JtagIniReader, TokenizerServesOtherLineForms) {
    // The XC166 driver's lines: five fields, the third a family name.
    IniLineReader r("0x0018B083, XC167 , xc166, 8, 3");
    uint32_t id = 0, fourth = 0, fifth = 0;
    ASSERT_TRUE(r.ReadIniNumber(id));
    EXPECT_EQ(r.ReadIniText(), "XC167");
    EXPECT_EQ(r.ReadIniText(), "xc166");
    ASSERT_TRUE(r.ReadIniNumber(fourth));
    ASSERT_TRUE(r.ReadIniNumber(fifth));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(id, 0x0018B083u);
    EXPECT_EQ(fourth, 8u);
    EXPECT_EQ(fifth, 3u);
}

// SplitIniLines breaks at CR LF, at LF and at the end of the text, and cuts a long line to 255
// characters. The first line keeps "0x1," plus 251 n's, so its chip and fourth fields are lost.
// LoadJtagIniText keeps the two later lines, and Entry numbers them from 1.
TEST(JtagIniReader, LinesAreCutAt255Characters) {
    std::string longName(300, 'n');
    std::string text = "0x1," + longName + ",ARM7TDMI,1\r\n0x2,b,ARM7TDMI,2\n0x3,c,ARM7TDMI,3";
    auto lines = SplitIniLines(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[2], "0x3,c,ARM7TDMI,3");
    JtagDeviceList list;
    // the cut first line lost its chip field and is bad
    EXPECT_EQ(list.LoadJtagIniText(std::vector<uint8_t>(text.begin(), text.end())), 2);
    EXPECT_EQ(list.Entry(1).idcode, 2u);
}

// LoadJtagIni reads JTAG.INI from the given directory through the file interface and skips the bad
// line. A second load from a directory without the file returns 0 and Count drops from 2 to 0, so
// a load replaces the list rather than adding to it.
TEST(JtagDeviceList, ReadFromDriverDirectory) {
    MemoryFiles files;
    files.Put("C:\\Keil\\JTAG.INI", "0x4F1F0F0F,ARM7 board,ARM7TDMI,1\nbad line\n0x1,b,XC866,8\n");
    JtagDeviceList list;
    EXPECT_EQ(list.LoadJtagIni(files, "C:\\Keil"), 2);
    EXPECT_EQ(list.Entry(1).chipId, 128);
    EXPECT_EQ(list.Entry(2).chipId, 4);
    // a missing file empties the list without a word
    EXPECT_EQ(list.LoadJtagIni(files, "C:\\Other"), 0);
    EXPECT_EQ(list.Count(), 0);
}

// Of 1001 good lines only the first 1000 are stored. FindJtagDevice returns the one-based entry
// number, or 0 for an IDCODE not stored, so 1001 is not found.
TEST(JtagDeviceList, KeepsAtMost1000Entries) {
    std::string text;
    for (int i = 1; i <= 1001; ++i) text += std::to_string(i) + ",d,ARM7TDMI,1\n";
    JtagDeviceList list;
    EXPECT_EQ(list.LoadJtagIniText(std::vector<uint8_t>(text.begin(), text.end())), 1000);
    EXPECT_EQ(list.FindJtagDevice(1000), 1000);
    EXPECT_EQ(list.FindJtagDevice(1001), 0);
}

// FindJtagDevice tries an exact IDCODE first. Failing that, it takes an entry whose top four bits,
// the version, are 0 and whose low 28 bits match.
TEST(JtagDeviceList, ExactEntryFirstThenAnyVersion) {
    std::string text =
        "0x0F1F0F0F,any version,ARM7TDMI,1\n"
        "0x4F1F0F0F,version 4,ARM7TDMI,1\n"
        "0x5ABCDEF1,other,ARM920T,1\n"
        "0x1C0C0C0C,first of a part,ARM7TDMI,1\n"
        "0x2C0C0C0C,second of a part,ARM7TDMI,1\n";
    JtagDeviceList list;
    list.LoadJtagIniText(std::vector<uint8_t>(text.begin(), text.end()));
    struct Case {
        uint32_t idcode;
        uint16_t entry;
    };
    // Entry 3's version is 5, so 0x0ABCDEF1 finds nothing though its low 28 bits match. 0x0C0C0C0C
    // and 0x3C0C0C0C have no version-0 entry to fall back on, so both give 0.
    const Case cases[] = {
        {0x4F1F0F0F, 2},  // exact wins over the earlier any-version entry
        {0x0F1F0F0F, 1},
        {0x7F1F0F0F, 1},  // shares the low 28 bits: the version-0 entry
        {0x0ABCDEF1, 0},  // a stored version other than 0 matches only exactly
        {0x5ABCDEF1, 3},
        {0x2C0C0C0C, 5},  // two versions listed, none of them 0: each only exactly
        {0x3C0C0C0C, 0},
        {0x0C0C0C0C, 0},
        {0x00000000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(list.FindJtagDevice(c.idcode), c.entry) << std::hex << c.idcode;
}

// Loads the JTAG.INI delivered in the data directory as raw bytes. It must hold more than ten
// entries, among them the simulated board's IDCODE 0x4F1F0F0F mapped to chip id 128.
TEST(JtagDeviceList, DeliveredFileKnowsTheSimulatedBoard) {
    std::ifstream in(TS_DATA_DIR "/JTAG.INI", std::ios::binary);
    ASSERT_TRUE(in) << TS_DATA_DIR "/JTAG.INI";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    JtagDeviceList list;
    ASSERT_GT(list.LoadJtagIniText(bytes), 10);
    uint16_t board = list.FindJtagDevice(0x4F1F0F0F);
    ASSERT_NE(board, 0);
    EXPECT_EQ(list.Entry(board).idcode, 0x4F1F0F0Fu);
    EXPECT_EQ(list.Entry(board).chipId, 128);
    // every entry names a chip of the table, and no two entries share an IDCODE
    std::map<uint32_t, int> seen;
    // The map counts each IDCODE, so a count above 1 marks a duplicate. FindChipById returning 0
    // marks a chip id missing from the table.
    for (const TJtagDevice& d : list.Entries()) {
        EXPECT_NE(FindChipById(d.chipId), 0) << d.name;
        EXPECT_EQ(++seen[d.idcode], 1) << d.name;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(ChipTable, LookupsByIdAndName) {
    // FindChipById and FindChipByName return a one-based table position, or 0. FindChipByName
    // needs the exact upper-case key, while ChipIdByName matches in any case and returns the chip
    // id, 0 when unknown. ChipDisplayName gives the mixed-case name for an id, and an empty string
    // for an unknown one.
    EXPECT_EQ(FindChipById(128), 7);
    EXPECT_EQ(FindChipById(16), 6);
    EXPECT_EQ(FindChipById(6), 0);
    EXPECT_EQ(FindChipByName("STRONGARM"), 26);
    EXPECT_EQ(FindChipByName("StrongARM"), 0);  // the key is upper case
    EXPECT_EQ(ChipIdByName("StrongARM"), 147);
    EXPECT_EQ(ChipIdByName("cortex-m3"), 150);
    EXPECT_EQ(ChipIdByName("ARM11"), 0);
    EXPECT_EQ(ChipDisplayName(148), "XScale");
    EXPECT_EQ(ChipDisplayName(999), "");
    // For each position from 1 to kChipTypeCount, the stored name must find its own position. The
    // kind and further fields follow from the family alone: 4 and 8 for ARM, 8 and 2 otherwise.
    for (uint16_t i = 1; i <= kChipTypeCount; ++i) {
        const TChipType& c = ChipAt(i);
        EXPECT_EQ(FindChipByName(c.name), i);
        EXPECT_EQ(c.kind, c.family == kFamilyARM ? 4 : 8) << c.name;
        EXPECT_EQ(c.further, c.family == kFamilyARM ? 8 : 2) << c.name;
        EXPECT_EQ(c.flag, 1);
    }
}

// BuildChipList gathers the table positions of the chips whose family is in the given list.
// Families 1 to 4 give 29 chips and the two XC families give 5. ARM alone gives 23, the first at
// position 7.
TEST(ChipTable, ChipListsByFamily) {
    ChipList arm7 = BuildChipList({1, 2, 3, 4});
    EXPECT_EQ(arm7.count, 29);
    ChipList mcs51 = BuildChipList({kFamilyXC16x, kFamilyXC800});
    ASSERT_EQ(mcs51.count, 5);
    EXPECT_EQ(mcs51.indexes[4], 5);
    ChipList armOnly = BuildChipList({kFamilyARM});
    ASSERT_EQ(armOnly.count, 23);
    EXPECT_EQ(armOnly.indexes[0], 7);
}

// SetProbeModel overwrites both the preset text and the -1 mask for every code. Codes 1, 4 and 7
// give the single bits 1, 8 and 64, and 136 gives 255. An unknown code, 0 included, gives UNKNOW
// and mask 0.
TEST(ProbeModels, NamesAndMasks) {
    struct Case {
        uint32_t code;
        const char* name;
        int32_t mask;
    };
    const Case cases[] = {{1, "Tessel/Kappa", 1}, {4, "Bittern", 8},   {7, "Dunlin", 64},
                          {136, "Tessel/ALL", 255}, {9, "UNKNOW", 0}, {0, "UNKNOW", 0}};
    for (const Case& c : cases) {
        std::string text = "old";
        int32_t mask = -1;
        SetProbeModel(c.code, text, mask);
        EXPECT_EQ(text, c.name) << c.code;
        EXPECT_EQ(mask, c.mask) << c.code;
    }
}

// FormatHex8 writes exactly eight upper-case hex digits with leading zeros; FormatHex0x puts 0x
// before the same eight digits.
TEST(Numbers, Formatting) {
    EXPECT_EQ(FormatHex8(0), "00000000");
    EXPECT_EQ(FormatHex8(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(FormatHex0x(255), "0x000000FF");
}

// ParseNumberText returns the default 77 unless the whole text is one number. Leading blanks and
// tabs are skipped, and 0x or 0X switches to hex. Empty text, a bare prefix, a trailing blank or
// letter, a sign, or a value beyond 32 bits all give the default.
TEST(Numbers, ParseNumberText) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const uint32_t def = 77;
    const Case cases[] = {
        {" 0x1f", 31},       {"12a", def},      {"0X10", 16},       {"123", 123},
        {"", def},           {"   ", def},      {"0x", def},        {"12 ", def},
        {"0xFFFFFFFF", 0xFFFFFFFF}, {"4294967296", def}, {"0x100000000", def},
        {"-5", def},         {"0x0g", def},     {"\t42", 42},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseNumberText(def, c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
