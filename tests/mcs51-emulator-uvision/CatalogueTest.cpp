// The emulator model table, the POD catalogue, their names, and the FPGA image keys.
#include <gtest/gtest.h>

#include "mcs51-emulator-uvision/PodCatalogue.h"

namespace rq {
namespace {

// Builds a mask with bits first through last set, one bit per emulator: Rows(1, 9) is 0x03FE,
// Rows(4, 9) is 0x03F0 and Rows(10, 10) is 0x0400.
uint16_t Rows(int first, int last) {
    uint16_t set = 0;
    for (int r = first; r <= last; ++r) set = static_cast<uint16_t>(set | 1u << r);
    return set;
}

// The rows the driver names by number keep what its procedures rely on.
TEST(PodCatalogue, RowsTheDriverNamesByNumber) {
    // One expected catalogue row; the loop below indexes the table by this row number and compares
    // each field with the matching TPodType member.
    struct Case {
        int row;
        uint8_t family;
        uint16_t kind;
        const char* fpga;
        const char* monitor;
        uint8_t code, version;
        uint16_t emulators;
    };
    const Case cases[] = {
        {1, 0, 1, "BO51", "MBO51", 20, 0x21, Rows(1, 9)},  {2, 0, 10, "HK51", "MHK51", 21, 0x22, Rows(1, 9)},
        {3, 0, 10, "ST51", "MST51", 22, 0x23, Rows(1, 9)}, {4, 0, 10, "ST51", "MST51", 22, 0x23, Rows(4, 9)},
        {5, 0, 0, "BT51", "MBT51", 25, 0x25, Rows(4, 9)},  {6, 0, 2, "HK52", "MHK51", 26, 0x22, Rows(1, 9)},
        {7, 0, 10, "HK53", "MHK51", 30, 0x22, Rows(1, 9)}, {8, 0, 10, "HK54", "MHK51", 31, 0x22, Rows(1, 9)},
        {9, 0, 3, "LS51", "MLS51", 27, 0x27, Rows(4, 9)},  {10, 0, 11, "LF51", "MLF51", 28, 0x28, Rows(4, 9)},
        {56, 0, 0, "TR51", "MTR51", 40, 0x30, Rows(10, 10)}, {57, 0, 0, "TR52", "MTR51", 41, 0x30, Rows(10, 10)},
        {58, 0, 0, "TR53", "MTR51", 42, 0x30, Rows(10, 10)}, {59, 0, 0, "TR54", "MTR51", 43, 0x30, Rows(10, 10)},
    };
    // The table is indexed directly by row number, so entry 0 exists; the next test requires it to
    // be empty.
    const PodTable& table = PodCatalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const TPodType& pod = table[static_cast<size_t>(c.row)];
        EXPECT_EQ(pod.Family, c.family);
        EXPECT_EQ(pod.OptionKind, c.kind);
        EXPECT_EQ(pod.FpgaKey, c.fpga);
        EXPECT_EQ(pod.MonitorKey, c.monitor);
        EXPECT_EQ(pod.PodCode, c.code);
        EXPECT_EQ(pod.MonitorVersion, c.version);
        EXPECT_EQ(pod.EmulatorSet, c.emulators);
        EXPECT_EQ(pod.Listed, 0);
    }
}

TEST(PodCatalogue, OtherFamiliesAndEmptyRows) {
    const PodTable& table = PodCatalogue();
    // The bound is inclusive, so the table holds kPodRows + 1 entries and the last row is checked
    // too.
    for (int row = 0; row <= kPodRows; ++row) {
        SCOPED_TRACE(row);
        const TPodType& pod = table[static_cast<size_t>(row)];
        uint8_t family = 0;
        uint16_t kind = 0;
        // The branches run in order: rows 19 to 22, 36 to 43, 51 and 52 get a family and option
        // kind. Of the rest, row 0 and rows 11 to 55 must be empty. Rows 1 to 10 and rows from 56
        // up are only checked to be filled with a short enough name.
        if (row >= 19 && row <= 22) family = 1, kind = 4;
        else if (row >= 36 && row <= 43) family = 2, kind = 5;
        else if (row == 51) family = 3, kind = 12;
        else if (row == 52) family = 3, kind = 13;
        else if (row == 0 || (row > 10 && row < 56)) {
            EXPECT_TRUE(pod.Empty());
            EXPECT_EQ(pod.EmulatorSet, 0);
            continue;
        } else {
            EXPECT_FALSE(pod.Empty());
            EXPECT_LE(pod.DisplayName.size(), kTableTextLength);
            continue;
        }
        EXPECT_EQ(pod.Family, family);
        EXPECT_EQ(pod.OptionKind, kind);
        // Every row of these other families serves emulators 4 to 9.
        EXPECT_EQ(pod.EmulatorSet, Rows(4, 9));
        EXPECT_FALSE(pod.DisplayName.empty());
        EXPECT_FALSE(pod.FpgaKey.empty());
        EXPECT_FALSE(pod.MonitorKey.empty());
    }
}

TEST(PodCatalogue, BadLinesAreLeftOut) {
    // Comment and blank lines are skipped and a CRLF ending is accepted, while a bad line is
    // dropped whole rather than half filled in.
    PodTable t = ParsePodCatalogue(
        "# comment\n"
        "  \n"
        "1 0 0 1 BO51 MBO51 20 0x21 1-9  Good row\r\n"
        "0 0 0 1 K M 20 0x21 1-9 row zero\n"
        "60 0 0 1 K M 20 0x21 1-9 row sixty\n"
        "2 0 0 1 K M 256 0x21 1-9 code too large\n"
        "3 0 0 1 K M 20 0x21 9-1 backwards rows\n"
        "4 0 0 1 K M 20 0x21 1-16 row sixteen\n"
        "5 0 0 1 K M 20 0x21 1-9\n"
        "6 0 0 x K M 20 0x21 1-9 letters\n"
        "7 0 0 1 K M 20 0x21 3 A name longer than twenty characters\n");
    // Neither the CR of the line ending nor the double space before the name reaches DisplayName.
    EXPECT_EQ(t[1].DisplayName, "Good row");
    EXPECT_EQ(t[1].EmulatorSet, Rows(1, 9));
    // Row 0 is not a catalogue row, POD code 256 does not fit a byte, 9-1 runs backwards, emulator
    // 16 lies past the sixteen bits of EmulatorSet, row 5 has no name and row 6 has letters in a
    // numeric field.
    for (int row : {0, 2, 3, 4, 5, 6}) EXPECT_TRUE(t[static_cast<size_t>(row)].Empty()) << row;
    // A name longer than twenty characters is cut, not refused, and a single emulator number gives
    // a one-bit set: 3 becomes Rows(3, 3), 0x0008.
    EXPECT_EQ(t[7].DisplayName, "A name longer than t");
    EXPECT_EQ(t[7].EmulatorSet, Rows(3, 3));
}

// Rows 1 to kEmulatorModelRows are available, with model codes 0 to 8 and then 16. Rows 0 and 11
// on either side are not available.
TEST(EmulatorModels, TenAvailableRows) {
    const EmulatorModelTable& t = EmulatorModels();
    const char* names[] = {"Y6/L", "Y6/T", "Y6/S", "Y3/L", "Y3/T", "Y3/S", "QD73", "QF73", "Q9", "Tora7000"};
    const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16};
    for (int row = 1; row <= kEmulatorModelRows; ++row) {
        EXPECT_EQ(t[static_cast<size_t>(row)].Available, 1);
        EXPECT_EQ(t[static_cast<size_t>(row)].Name, names[row - 1]);
        EXPECT_EQ(t[static_cast<size_t>(row)].ModelCode, codes[row - 1]);
    }
    EXPECT_EQ(t[0].Available, 0);
    EXPECT_EQ(t[11].Available, 0);
}

TEST(EmulatorModelName, EveryModelOfTheTableHasItsName) {
    struct Case {
        int code;
        const char* name;
    };
    // Codes 9, 17, 34 and 255 are not in the table and come back as the name of code 0. Codes 32
    // and 33 have names of their own that none of the ten table rows carries.
    const Case cases[] = {{0, "Y6/L"}, {1, "Y6/T"}, {2, "Y6/S"}, {3, "Y3/L"},  {4, "Y3/T"},     {5, "Y3/S"},
                          {6, "QD73"}, {7, "QF73"}, {8, "Q9"},   {9, "Y6/L"},  {16, "Tora7000"}, {17, "Y6/L"},
                          {32, "Q4/L"}, {33, "Q4/S"}, {34, "Y6/L"}, {255, "Y6/L"}};
    for (const Case& c : cases) EXPECT_EQ(EmulatorModelName(static_cast<uint8_t>(c.code)), c.name) << c.code;
    for (int row = 1; row <= kEmulatorModelRows; ++row)
        EXPECT_EQ(EmulatorModelName(EmulatorModels()[static_cast<size_t>(row)].ModelCode),
                  EmulatorModels()[static_cast<size_t>(row)].Name);
}

TEST(PodModelName, CatalogueTextsAndTheHooksPodForOthers) {
    const PodTable& t = PodCatalogue();
    // Codes 20, 22, 31 and 43 belong to rows 1, 3, 8 and 59 in the first test, so PodModelName
    // finds a row by its POD code.
    EXPECT_EQ(PodModelName(20), t[1].DisplayName);
    EXPECT_EQ(PodModelName(22), t[3].DisplayName);
    EXPECT_EQ(PodModelName(31), t[8].DisplayName);
    EXPECT_EQ(PodModelName(43), t[59].DisplayName);
    // Codes that no listed row carries, such as 0, 1, 23 and 255, fall back to row 2's text. Code
    // 21 gives the same text because it is row 2's own code.
    for (int code : {0, 1, 21, 23, 255}) EXPECT_EQ(PodModelName(static_cast<uint8_t>(code)), t[2].DisplayName) << code;
    EXPECT_NE(t[2].DisplayName, t[1].DisplayName);
}

TEST(FpgaImageKey, PrefixByEmulatorAndFlags) {
    struct Case {
        int family, index;
        bool lowVoltage, lUnderscore, secondFpga;
        const char* key;
    };
    // Traced: family 0 with index 0 to 2 gives Y6, with A added only for the second FPGA at index
    // 2. Indexes 3 and 4 give Y3 even at low voltage, and L_ with the underscore flag. Index 5
    // gives LY3S_ at low voltage alone and L_ with both flags. Indexes 6 and 7 give L_ at low
    // voltage, and 7 gives Y3 with only the second FPGA. Indexes 8 and 9 give the bare key or L_.
    // Index -1 and the family 1 and 2 cases give the bare key.
    const Case cases[] = {
        {0, 0, false, false, false, "Y6HK51"},  {0, 2, false, false, true, "Y6AHK51"},
        {0, 1, true, true, false, "Y6HK51"},    {0, 3, false, false, false, "Y3HK51"},
        {0, 7, false, false, true, "Y3HK51"},   {0, 5, true, false, false, "LY3S_HK51"},
        {0, 5, true, true, false, "L_HK51"},    {0, 4, false, true, false, "L_HK51"},
        {0, 6, true, false, false, "L_HK51"},   {0, 7, true, false, false, "L_HK51"},
        {0, 4, true, false, false, "Y3HK51"},   {0, 3, true, false, false, "Y3HK51"},
        {0, 8, true, false, false, "L_HK51"},   {0, 8, false, false, false, "HK51"},
        {0, 8, false, true, false, "L_HK51"},   {0, 9, false, false, false, "HK51"},
        {0, 9, false, true, false, "L_HK51"},   {0, -1, true, true, true, "HK51"},
        {2, 0, false, false, true, "HK51"},     {2, 9, true, true, true, "HK51"},
        {1, 4, false, false, false, "HK51"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FpgaImageKey("HK51", static_cast<uint8_t>(c.family), c.index,
                               {c.lowVoltage, c.lUnderscore, c.secondFpga}),
                  c.key)
            << c.family << " " << c.index << c.lowVoltage << c.lUnderscore << c.secondFpga;
    }
}

}  // namespace
}  // namespace rq
