// The ARM7 option string: defaults, the switch grammar, the writer, and parse/build round trips.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arm7-uvision/SetOptU.h"
#include "link/common/OptionCodec.h"

using arm7::BuildOptionString;
using arm7::ParseOptionString;
using arm7::TDriverSettings;

namespace {

// The host path given to every parse; the record's driver and algorithm directories are derived
// from it.
const char kPath[] = "C:\\Keil\\ARM\\BIN";
// What BuildOptionString writes for a record parsed from empty text: every scalar switch at its
// default, no device or row switches, and -WP holding kPath with \Flash appended.
const char kDefaultString[] =
    " -O0 -F9 -U\"\" -C0 -B\"\" -WR10000000 -WP\"C:\\Keil\\ARM\\BIN\\Flash\" -WH0000 -WS0000"
    " -WD6 -WC0 -WE0 -AB10000000 -AS00000800";

// Parses into a fresh record and returns it, copying the parser's notes on refused switches out
// when asked. The crystal defaults to 12000000 so the empty case can check that it passes through.
TDriverSettings Parsed(const std::string& text, int32_t crystal = 12000000,
                       std::vector<std::string>* notes = nullptr) {
    TDriverSettings s;
    auto n = ParseOptionString(s, crystal, kPath, text);
    if (notes) *notes = n;
    return s;
}

// A named parse case: Parsed receives text and crystal, check asserts on the resulting record, and
// name becomes the test's name.
struct ParseCase {
    const char* name;
    std::string text;
    int32_t crystal;
    std::function<void(const TDriverSettings&)> check;
};

class ParseOptionStringCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptionStringCases, GivesTheRecord) {
    const ParseCase& c = GetParam();
    c.check(Parsed(c.text, c.crystal));
}

const ParseCase kParseCases[] = {
    {"EmptyGivesDefaults", "", 12000000,
     [](const TDriverSettings& s) {
         // driverDir is uvPath with its last backslash part dropped, and every row starts unused.
         EXPECT_EQ(s.optionFlags, 0);
         EXPECT_EQ(s.flashFlags, 9);
         EXPECT_EQ(s.probe.jtagClockIndex, 6u);
         EXPECT_EQ(s.probe.jtagVoltageIndex, 0u);
         EXPECT_EQ(s.endian, 0);
         EXPECT_EQ(s.algoRamStart, 0x10000000);
         EXPECT_EQ(s.algoRamSize, 0x800);
         EXPECT_EQ(s.crystal, 12000000);
         EXPECT_EQ(s.uvPath, "C:\\Keil\\ARM\\BIN");
         EXPECT_EQ(s.driverDir, "C:\\Keil\\ARM");
         EXPECT_EQ(s.algorithmDir, "C:\\Keil\\ARM\\BIN\\Flash");
         for (const auto& r : s.ranges) EXPECT_FALSE(r.Used());
     }},
    {"SmallCrystalBecomesTenMegahertz", "", 500,
     [](const TDriverSettings& s) { EXPECT_EQ(s.crystal, 10000000); }},
    {"NegativeCrystalBecomesTenMegahertz", "", -5,
     [](const TDriverSettings& s) { EXPECT_EQ(s.crystal, 10000000); }},
    {"LowerCaseSwitches", "-wd3 -wc5 -o3 -f1792", 0,
     [](const TDriverSettings& s) {
         // Switch letters match in any case: -WD sets the JTAG clock index, -WC the voltage index.
         EXPECT_EQ(s.probe.jtagClockIndex, 3u);
         EXPECT_EQ(s.probe.jtagVoltageIndex, 5u);
         EXPECT_EQ(s.optionFlags, 3);
         EXPECT_EQ(s.flashFlags, 1792);
     }},
    {"BlanksAfterHyphen", "-   O32771 -  W D2", 0,
     [](const TDriverSettings& s) {
         // Blanks between the hyphen and the first letter are skipped, so "-   O32771" still sets
         // optionFlags.
         EXPECT_EQ(s.optionFlags, 32771);
         // the second letter follows the first directly; " " is no switch letter
         EXPECT_EQ(s.probe.jtagClockIndex, 6u);
     }},
    {"HexEndsAtABlankOrPunctuation", "-L010000000,-N000040000)", 0,
     [](const TDriverSettings& s) {
         // A hex value ends at a comma or a closing parenthesis. -L0 and -N0 give row 0's start
         // and size from the digits after the row digit.
         EXPECT_EQ(s.ranges[0].start, 0x10000000);
         EXPECT_EQ(s.ranges[0].size, 0x40000);
     }},
    {"HexRunningIntoLettersIsNoNumber", "-L010000000xyz -N000040000", 0,
     [](const TDriverSettings& s) {
         // Letters after the digits make the whole -L value no number, so row 0's start stays 0
         // while the next switch still reads.
         EXPECT_EQ(s.ranges[0].start, 0);
         EXPECT_EQ(s.ranges[0].size, 0x40000);
     }},
    {"RowValuePair", "-J2A", 0, [](const TDriverSettings& s) { EXPECT_EQ(s.ranges[2].value, 10); }},
    {"RowValuePairNotHexIsIgnored", "-J2x -J31", 0,
     [](const TDriverSettings& s) {
         // -J takes a row digit and then one hex digit: -J2x is refused and leaves row 2 at 0,
         // while -J31 sets row 3 to 1.
         EXPECT_EQ(s.ranges[0].value, 0);
         EXPECT_EQ(s.ranges[2].value, 0);
         EXPECT_EQ(s.ranges[3].value, 1);
     }},
    {"EndianAnyNonZeroIsBig", "-WE7", 0, [](const TDriverSettings& s) { EXPECT_EQ(s.endian, 1); }},
    {"ValuesThatAreNoNumberKeepTheDefaults", "-O3 -Ox5 -F", 0,
     [](const TDriverSettings& s) {
         // -Ox5 and a bare -F are no numbers, so the earlier -O3 stands and flashFlags keeps its
         // default 9.
         EXPECT_EQ(s.optionFlags, 3);
         EXPECT_EQ(s.flashFlags, 9);
     }},
    {"UnknownLettersAndSecondLettersSkipped", "-Z99 -WX5 -AQ7 -X\"-F5\" -O4", 0,
     [](const TDriverSettings& s) {
         // -Z, -WX and -AQ have no reader and are passed over together with their values; -O4
         // still reads.
         EXPECT_EQ(s.optionFlags, 4);
         // the unknown -X has no text reader; its quoted "-F5" is read as a switch
         EXPECT_EQ(s.flashFlags, 5);
     }},
    {"ManualDevice", "-G00(\"LPC2148\") -H00(4F1F0F0F) -D00(00000081) -P00(00000004)", 0,
     [](const TDriverSettings& s) {
         // -G, -H, -D and -P take a two-digit hex device index and a value in parentheses: a
         // quoted name for -G, hex for the others.
         EXPECT_EQ(s.devices[0].name, "LPC2148");
         EXPECT_EQ(static_cast<uint32_t>(s.devices[0].idcode), 0x4F1F0F0Fu);
         EXPECT_EQ(s.devices[0].type, 0x81);
         EXPECT_EQ(s.devices[0].fourth, 4);
     }},
    {"ManualDeviceIndexAboveEightIgnored", "-G09(\"x\") -H09(1) -HFF(2) -H08(3) -G08(\"last\")", 0,
     [](const TDriverSettings& s) {
         // Device indexes run from 00 to 08: 09 and FF are ignored, and 08 fills the ninth and
         // last slot.
         EXPECT_EQ(s.devices[8].idcode, 3);
         EXPECT_EQ(s.devices[8].name, "last");
         for (size_t i = 0; i < 8; ++i) EXPECT_EQ(s.devices[i].idcode, 0) << i;
     }},
    {"NamesKeepFortyCharacters", "-G01(\"" + std::string(60, 'n') + "\") -Q3\"" + std::string(50, 'q') + "\" -O1",
     0,
     [](const TDriverSettings& s) {
         // Device and row names keep their first 40 characters. The rest of the quoted text is
         // still consumed, so the -O1 after it reads.
         EXPECT_EQ(s.devices[1].name, std::string(40, 'n'));
         EXPECT_EQ(s.ranges[3].name, std::string(40, 'q'));
         EXPECT_EQ(s.optionFlags, 1);
     }},
    {"TextsKeep255Characters", "-U\"" + std::string(300, 'u') + "\" -C7", 0,
     [](const TDriverSettings& s) {
         // The probe model keeps 255 characters and its tail is consumed, so -C7 reads.
         EXPECT_EQ(s.probeModel.size(), 255u);
         EXPECT_EQ(s.cValue, 7);
     }},
    {"AlgorithmNameMustBePlainFileName",
     "-Q0\"..\\..\\Windows\\evil\" -Q1\"C:x\" -Q2\"sub/x\" -Q3\"LPC2000_256\" -Q4\"a..b\"", 0,
     [](const TDriverSettings& s) {
         // An algorithm name with a backslash, a colon, a slash or two dots in a row is refused
         // and stays empty; a plain name is kept.
         EXPECT_EQ(s.ranges[0].name, "");
         EXPECT_EQ(s.ranges[1].name, "");
         EXPECT_EQ(s.ranges[2].name, "");
         EXPECT_EQ(s.ranges[3].name, "LPC2000_256");
         EXPECT_EQ(s.ranges[4].name, "");
     }},
    {"MissingQuoteDoesNotSwallowNextSwitch", "-U Tessel -B\"keep\"", 0,
     [](const TDriverSettings& s) {
         // -U without a quote is refused on its own, so the quoted text after it still belongs to
         // -B.
         EXPECT_EQ(s.probeModel, "");
         EXPECT_EQ(s.bText, "keep");
     }},
    {"MissingParenthesisDoesNotSwallowNextSwitch", "-H00 -D00(00000080)", 0,
     [](const TDriverSettings& s) {
         // -H00 without a parenthesis is refused, and -D00 right after it still reads.
         EXPECT_EQ(s.devices[0].idcode, 0);
         EXPECT_EQ(s.devices[0].type, 0x80);
     }},
    {"ScanEndsAtNul", std::string("-O1\0-F5", 7), 0,
     [](const TDriverSettings& s) {
         // An embedded NUL ends the scan, so -F5 is never seen and flashFlags keeps 9.
         EXPECT_EQ(s.optionFlags, 1);
         EXPECT_EQ(s.flashFlags, 9);
     }},
    {"ScanEndsAfter1023Characters", std::string(1017, ' ') + "-WD3 -WC4", 0,
     [](const TDriverSettings& s) {
         // "-WD3" takes characters 1017 to 1020; of "-WC4" only the "-" (1022) is scanned
         EXPECT_EQ(s.probe.jtagClockIndex, 3u);
         // Only the first 1023 characters are scanned, so -WC4 is cut after its hyphen and the
         // voltage index keeps 0.
         EXPECT_EQ(s.probe.jtagVoltageIndex, 0u);
     }},
    {"VersionsAndRam", "-WH1A2b -WS00FF -ABfeed0000 -AS4000", 0,
     [](const TDriverSettings& s) {
         // -WH and -WS take hex digits in either case. -AB and -AS give the algorithm RAM start
         // and size in hex, and 0xFEED0000 is compared through a cast because the field is signed.
         EXPECT_EQ(s.probe.firmwareVersion, 0x1A2Bu);
         EXPECT_EQ(s.probe.softwareVersion, 0xFFu);
         EXPECT_EQ(static_cast<uint32_t>(s.algoRamStart), 0xFEED0000u);
         EXPECT_EQ(s.algoRamSize, 0x4000);
     }},
};

INSTANTIATE_TEST_SUITE_P(Arm7, ParseOptionStringCases, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no backslash there is no directory to drop, so driverDir stays empty, while algorithmDir is
// still uvPath plus \Flash.
TEST(ParseOptionString, PathWithoutBackslashLeavesDriverDirEmpty) {
    TDriverSettings s;
    ParseOptionString(s, 0, "KEIL", "");
    EXPECT_EQ(s.uvPath, "KEIL");
    EXPECT_EQ(s.driverDir, "");
    EXPECT_EQ(s.algorithmDir, "KEIL\\Flash");
}

// Every parse resets all switch fields first, so the names from the first parse vanish.
// targetIdcode and modelMask are not switch fields and survive.
TEST(ParseOptionString, ResetsEverySwitchButKeepsConnectResults) {
    TDriverSettings s = Parsed("-O5 -G00(\"dev\") -Q0\"algo\" -U\"model\"");
    s.probe.targetIdcode = 0x4F1F0F0F;
    s.modelMask = 8;
    ParseOptionString(s, 0, kPath, "-O1");
    EXPECT_EQ(s.optionFlags, 1);
    EXPECT_EQ(s.devices[0].name, "");
    EXPECT_EQ(s.ranges[0].name, "");
    EXPECT_EQ(s.probeModel, "");
    EXPECT_EQ(s.probe.targetIdcode, 0x4F1F0F0F);
    EXPECT_EQ(s.modelMask, 8);
}

// Notes list each refused switch as written, in scan order. Device index 0C is beyond 08, a name
// holds a backslash, -U and -G02 lack quotes, and -Jzz has no hex digit. -G01 with a blank before
// its parenthesis is accepted.
TEST(ParseOptionString, RefusedValuesAreNamedInTheNotes) {
    std::vector<std::string> notes;
    Parsed("-H0C(5) -Q0\"a\\b\" -O1 -U x -Jzz -G01 (\"ok\") -G02(x)", 0, &notes);
    const std::vector<std::string> expected = {"-H0C(5)", "-Q0\"a\\b\"", "-U", "-Jzz", "-G02(x)"};
    EXPECT_EQ(notes, expected);
}

// ---------------------------------------------------------------------------------------------

TEST(BuildOptionString, DefaultRecordGivesTheDefaultString) {
    EXPECT_EQ(BuildOptionString(Parsed("", 0)), kDefaultString);
}

// Devices are written only when set beyond the fourth number, and rows only when used, each in
// index order with hex indexes. Device switches come before rows, then the -W and -A switches. Row
// 0 counts as used by its offset of -1 alone, written after the row digit as FFFFFFFF; row 11 is
// written as B.
TEST(BuildOptionString, WritesUsedDevicesAndRowsOnly) {
    TDriverSettings s = Parsed("", 0);
    s.devices[2].name = "ARM7";
    s.devices[2].idcode = static_cast<int32_t>(0x4F1F0F0F);
    s.devices[2].type = 128;
    s.devices[5].fourth = 9;   // the fourth number alone does not make a device
    s.ranges[11].start = 0x40000;
    s.ranges[11].value = 1;
    s.ranges[0].offset = -1;
    std::string built = BuildOptionString(s);
    std::string expected =
        " -O0 -F9 -U\"\" -C0 -B\"\""
        " -G02(\"ARM7\") -H02(4F1F0F0F) -D02(00000080) -P02(00000000)"
        " -Q0\"\" -J00 -L000000000 -N000000000 -M0FFFFFFFF"
        " -QB\"\" -JB1 -LB00040000 -NB00000000 -MB00000000"
        " -WR10000000 -WP\"C:\\Keil\\ARM\\BIN\\Flash\" -WH0000 -WS0000 -WD6 -WC0 -WE0"
        " -AB10000000 -AS00000800";
    EXPECT_EQ(built, expected);
}

// Texts holding quotes, parentheses or switch-like words must parse back to the same texts without
// adding switches. optionFlags, flashFlags and row 2 stay at their defaults, and a second build
// matches the first.
TEST(BuildOptionString, QuotesAndParenthesesInTextsDoNotChangeTheParse) {
    TDriverSettings s = Parsed("", 0);
    s.probeModel = "Tessel \"ALL\" (x) -F5";
    s.bText = "\"";
    s.devices[0].name = "a\")(\" -O7";
    s.ranges[1].name = "x\"-Q2\"y";
    s.algorithmDir = "C:\\Keil (old)\\\"Flash\"";
    std::string built = BuildOptionString(s);
    TDriverSettings back = Parsed(built, 0);
    EXPECT_EQ(back.probeModel, s.probeModel);
    EXPECT_EQ(back.bText, s.bText);
    EXPECT_EQ(back.devices[0].name, s.devices[0].name);
    EXPECT_EQ(back.ranges[1].name, s.ranges[1].name);
    EXPECT_EQ(back.ranges[2], arm7::TFlashRange{});
    EXPECT_EQ(back.algorithmDir, s.algorithmDir);
    EXPECT_EQ(back.optionFlags, 0);
    EXPECT_EQ(back.flashFlags, 9);
    EXPECT_EQ(BuildOptionString(back), built);
}

// With a host buffer, BuildOptionString returns true after storing the string. A string over 1023
// characters makes it return false with every byte of the buffer unchanged.
TEST(BuildOptionString, HostBufferGetsStringOrStaysUntouched) {
    std::vector<char> buffer(tslink::kOptionBufferSize, 'x');
    TDriverSettings s = Parsed("", 0);
    ASSERT_TRUE(BuildOptionString(s, buffer.data()));
    EXPECT_EQ(std::string(buffer.data()), kDefaultString);
    EXPECT_EQ(buffer[1022], '\0');

    // Every text at its longest: far beyond 1023 characters.
    TDriverSettings big = s;
    big.probeModel = std::string(255, 'm');
    big.bText = std::string(255, 'b');
    big.algorithmDir = std::string(255, 'p');
    for (auto& d : big.devices) d.name = std::string(40, 'd');
    for (auto& r : big.ranges) r.name = std::string(40, 'r');
    ASSERT_GT(BuildOptionString(big).size(), 1023u);
    std::vector<char> before = buffer;
    EXPECT_FALSE(BuildOptionString(big, buffer.data()));
    EXPECT_EQ(buffer, before);
}

// A buffer of kOptionBufferSize takes 1023 characters plus the NUL. 1024 characters are refused,
// and the earlier content, still 'a', stays.
TEST(BuildOptionString, StringOfExactly1023CharactersFits) {
    std::vector<char> buffer(tslink::kOptionBufferSize, 'x');
    EXPECT_TRUE(tslink::StoreOptionString(std::string(1023, 'a'), buffer.data(), buffer.size()));
    EXPECT_EQ(buffer[1023], '\0');
    EXPECT_FALSE(tslink::StoreOptionString(std::string(1024, 'a'), buffer.data(), buffer.size()));
    EXPECT_EQ(buffer[0], 'a');
}

// ---------------------------------------------------------------------------------------------
// Random records: what the writer writes, the parser reads back into a record that the writer
// turns into the same string.

std::string RandomText(std::mt19937& rng, size_t maxLength, bool fileName) {
    // The file-name alphabet leaves out the backslash, colon, dot, comma and quote, so algorithm
    // names pass the parser's plain-name check. The other alphabet keeps them to exercise the
    // writer's quoting.
    static const char kAny[] = "abcXYZ019 -_\"()\\:.,'%";
    static const char kFile[] = "abcXYZ019 -_()'%";
    const char* alphabet = fileName ? kFile : kAny;
    size_t n = std::strlen(alphabet);
    // Lengths run up to five characters past the field's limit, so the parser's cut is exercised
    // too.
    std::uniform_int_distribution<size_t> len(0, maxLength + 5);
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    std::string out;
    for (size_t i = len(rng); i > 0; --i) out.push_back(alphabet[pick(rng)]);
    return out;
}

int32_t RandomNumber(std::mt19937& rng) {
    // One case in three each: zero, a small value, or a full 32-bit pattern that may be negative
    // as int32_t.
    switch (rng() % 3) {
        case 0: return 0;
        case 1: return static_cast<int32_t>(rng() % 16);
        default: return static_cast<int32_t>(rng());
    }
}

TDriverSettings RandomRecord(std::mt19937& rng) {
    // Starts from the parsed defaults, so fields left alone keep their real defaults; each device
    // and row is skipped on half of the draws and may stay unused.
    TDriverSettings s = Parsed("", 0);
    s.optionFlags = RandomNumber(rng);
    s.flashFlags = RandomNumber(rng);
    s.probeModel = RandomText(rng, 255, false);
    s.cValue = RandomNumber(rng);
    s.bText = RandomText(rng, 60, false);
    for (auto& d : s.devices) {
        if (rng() % 2) continue;
        d.name = RandomText(rng, 40, false);
        d.idcode = RandomNumber(rng);
        d.type = RandomNumber(rng);
        d.fourth = RandomNumber(rng);
    }
    for (auto& r : s.ranges) {
        if (rng() % 2) continue;
        r.name = RandomText(rng, 40, true);
        r.value = static_cast<int16_t>(RandomNumber(rng));
        r.start = RandomNumber(rng);
        r.size = RandomNumber(rng);
        r.offset = RandomNumber(rng);
    }
    s.crystal = RandomNumber(rng);
    s.algorithmDir = RandomText(rng, 60, false);
    s.probe.firmwareVersion = static_cast<uint32_t>(RandomNumber(rng));
    s.probe.softwareVersion = static_cast<uint32_t>(RandomNumber(rng));
    s.probe.jtagClockIndex = static_cast<uint32_t>(RandomNumber(rng));
    s.probe.jtagVoltageIndex = static_cast<uint32_t>(RandomNumber(rng));
    s.endian = RandomNumber(rng);
    s.algoRamStart = RandomNumber(rng);
    s.algoRamSize = RandomNumber(rng);
    return s;
}

TEST(OptionStringRoundTrip, ParseThenBuildGivesTheWrittenString) {
    // A fixed seed makes any failing record index reproducible.
    std::mt19937 rng(20261214);
    for (int i = 0; i < 2000; ++i) {
        TDriverSettings s = RandomRecord(rng);
        std::string built = BuildOptionString(s);
        if (built.size() > 1023) continue;  // the host's buffer would not take it
        TDriverSettings back = Parsed(built, 0);
        ASSERT_EQ(BuildOptionString(back), built) << "record " << i;
        // The values that fit their switch come back unchanged.
        ASSERT_EQ(back.optionFlags, s.optionFlags);
        ASSERT_EQ(back.crystal, s.crystal);
        ASSERT_EQ(back.algoRamStart, s.algoRamStart);
        ASSERT_EQ(back.probeModel, s.probeModel.substr(0, 255));
        ASSERT_EQ(back.ranges[7].name, s.ranges[7].name.substr(0, 40));
        ASSERT_EQ(back.ranges[7].start, s.ranges[7].start);
    }
}

// ---------------------------------------------------------------------------------------------
// The codec with another driver's switch set: an IR length of one hex digit in a group and rows
// written as six hex digits.

struct OtherRecord {
    // A record for a second switch set, with three devices and two rows; the codec reaches each
    // field only through FieldOf.
    int32_t flags = 0;
    std::array<std::string, 3> names;
    std::array<int16_t, 3> irLength{};
    std::array<int32_t, 2> start{};
};

// Each entry gives the switch letters, the value form and a field accessor. The third number is
// the count of hex digits written: one for -I, six for -L. -G has 40 in the next slot.
const tslink::OptSwitch kOtherSwitches[] = {
    {"O", tslink::OptForm::Decimal, 0, 0, tslink::OptGroup::None, false, false,
     &tslink::FieldOf<OtherRecord, &OtherRecord::flags>},
    {"G", tslink::OptForm::ByteIndexText, 0, 40, tslink::OptGroup::Device, true, false,
     &tslink::FieldOf<OtherRecord, &OtherRecord::names>},
    {"I", tslink::OptForm::ByteIndexHex, 1, 0, tslink::OptGroup::Device, true, false,
     &tslink::FieldOf<OtherRecord, &OtherRecord::irLength>},
    {"L", tslink::OptForm::DigitIndexHex, 6, 0, tslink::OptGroup::Row, true, false,
     &tslink::FieldOf<OtherRecord, &OtherRecord::start>},
};
// Four switches; the 3 and 2 match the record's device and row arrays.
const tslink::OptSwitchSet kOtherSet{kOtherSwitches, 4, 3, 2};

TEST(OptionCodec, ServesAnotherSwitchSet) {
    OtherRecord r;
    std::vector<std::string> notes;
    // -I03 is beyond the three devices and is noted. -L0FFC00000 keeps the low 24 bits, 0xC00000.
    tslink::ParseOptions(kOtherSet, &r, "-O3 -I03(8) -I01(A) -L1C00000 -L0FFC00000 -G02(\"x\")", &notes);
    EXPECT_EQ(r.flags, 3);
    EXPECT_EQ(r.irLength[1], 10);
    EXPECT_EQ(r.names[2], "x");
    EXPECT_EQ(r.start[1], 0xC00000);
    // Row addresses of six hex digits: a number with a top byte keeps its low 24 bits.
    EXPECT_EQ(r.start[0], 0xC00000);
    EXPECT_EQ(notes, (std::vector<std::string>{"-I03(8)"}));
    // Each used device's switches are written together in set order. Device 1 is used through
    // -I01, so it gets an empty -G01. Device 2 is used through its name, so -I02(0) is written
    // too. Rows follow, as the row digit and six hex digits.
    EXPECT_EQ(tslink::BuildOptions(kOtherSet, &r), " -O3 -G01(\"\") -I01(A) -G02(\"x\") -I02(0) -L0C00000 -L1C00000");
}

// Numbers as the codec reads them: a value is taken only when it is a number and fits its field
// (the integer, and the hex digits the switch is written with; a row's address: 32 bits, of which
// it keeps the low 24); otherwise the field keeps what it had and the switch is named as written.
TEST(OptionCodec, ANumberThatIsNoneOrDoesNotFitIsNamedAndNeverReadAsAnother) {
    // Worked cases: 4294967295 fits 32 bits and reads as -1, and twenty digits with leading zeros
    // still give 1. -L11000000 keeps the low 24 bits of 0x1000000, which is 0. -L1AB123456 gives
    // 0x123456, while nine digits overflow and are refused. -I00(10) has two digits where one is
    // written. Blanks inside the parentheses are skipped, so ( B ) gives 11, and a tab, comma or
    // quote ends a value.
    struct Case {
        const char* text;
        int32_t flags;   // -O, decimal into 32 bits (7 before)
        int16_t ir0;     // -I00(...), hex into 16 bits with one hex digit written (5 before)
        int32_t start1;  // -L1..., hex of up to 32 bits, six digits kept (0x123 before)
        std::vector<std::string> notes;
    } cases[] = {
        {"-O4294967295 -I00(F) -L1FFFFFF", -1, 15, 0xFFFFFF, {}},
        {"-O99999999999999999999", 7, 5, 0x123, {"-O99999999999999999999"}},
        {"-O4294967296", 7, 5, 0x123, {"-O4294967296"}},
        {"-O00000000000000000001", 1, 5, 0x123, {}},
        {"-I00(10) -L11000000", 7, 5, 0, {"-I00(10)"}},
        {"-L1AB123456 -L1123456789", 7, 5, 0x123456, {"-L1123456789"}},
        {"-I00(ZZZZZZZZ) -I00() -I00(1 2) -I00(A", 7, 5, 0x123, {"-I00(ZZZZZZZZ)", "-I00()", "-I00(1 2)", "-I00(A"}},
        {"-I00( B ) -O0x10", 7, 11, 0x123, {"-O0x10"}},
        {"-O -L1 -O3", 3, 5, 0x123, {"-O", "-L1"}},
        {"-O12abc -O-5 -L1ABCDEFG", 7, 5, 0x123, {"-O12abc", "-O", "-L1ABCDEFG"}},
        {"-O5.5 -O6_", 7, 5, 0x123, {"-O5.5", "-O6_"}},
        {"-O8\t-O9,-L1AB\"", 9, 5, 0xAB, {}},
    };
    // Each case starts from the presets 7, 5 and 0x123, so a refused value shows up as its preset
    // unchanged.
    for (const Case& c : cases) {
        OtherRecord r;
        r.flags = 7;
        r.irLength[0] = 5;
        r.start[1] = 0x123;
        std::vector<std::string> notes;
        tslink::ParseOptions(kOtherSet, &r, c.text, &notes);
        EXPECT_EQ(r.flags, c.flags) << c.text;
        EXPECT_EQ(r.irLength[0], c.ir0) << c.text;
        EXPECT_EQ(r.start[1], c.start1) << c.text;
        EXPECT_EQ(notes, c.notes) << c.text;
    }
}

}  // namespace
