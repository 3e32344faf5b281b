// The TOOLS.INI registration over the file's bytes.
#include "installer/DriverInstall.h"
#include "installer/ToolsIni.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace installer {
namespace {

// Copies byte for byte with no conversion, so "\xE4\xB8" stays two raw bytes in and out.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Str(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

const TKeilDriverEntry kTsArm = kArmDrivers[0];
const TKeilDriverEntry kRqDll = kC51Drivers[0];

// One table row. output is compared even when the result is not Added, so those rows expect
// RegisterDriver to return empty text.
struct Case {
    const char* name;
    std::string input;
    TKeilDriverEntry entry;
    bool patchCpuDll;
    RegisterResult result;
    // Empty for every result other than Added.
    std::string output;  // the new file when Added
};

// The line expected when the highest TDRV number in [ARM] is 4, so the new number is 5. The ARM
// text has a single space before the parenthesis, while the C51 lines below pad the file name with
// extra spaces.
const std::string kArmNew = "TDRV5=C:\\Keil\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")";
// 1000 characters, well beyond 255, so any fixed-length line buffer would cut it.
const std::string kLong(1000, 'x');

// In ArmExampleOfThePart, TDRV2 and TDRV3 appear only inside CPUDLL0, and the highest TDRV line is
// TDRV4. The new TDRV5 line therefore goes right after TDRV4 and before [C51], and ",TDRV5" is
// appended inside CPUDLL0's parenthesis.
const Case kCases[] = {
    {"ArmExampleOfThePart",
     "[UV2]\r\nORGANIZATION=\"x\"\r\n[ARM]\r\nPATH=\"C:\\Keil\\ARM\\\"\r\n"
     "CPUDLL0=SARM.DLL(TDRV1,TDRV2,TDRV3,TDRV4)\r\nTDRV1=BIN\\a.dll (\"a\")\r\nTDRV4=BIN\\b.dll (\"b\")\r\n"
     "[C51]\r\nTDRV1=x\r\n",
     kTsArm, true, RegisterResult::Added,
     "[UV2]\r\nORGANIZATION=\"x\"\r\n[ARM]\r\nPATH=\"C:\\Keil\\ARM\\\"\r\n"
     "CPUDLL0=SARM.DLL(TDRV1,TDRV2,TDRV3,TDRV4,TDRV5)\r\nTDRV1=BIN\\a.dll (\"a\")\r\nTDRV4=BIN\\b.dll (\"b\")\r\n" +
         kArmNew + "\r\n[C51]\r\nTDRV1=x\r\n"},
    {"C51TailIsByteExact", "[C51]\r\nTDRV2=BIN\\MON51.DLL (\"Monitor\")\r\n", kRqDll, false, RegisterResult::Added,
     "[C51]\r\nTDRV2=BIN\\MON51.DLL (\"Monitor\")\r\n"
     "TDRV3=C:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 Driver\")\r\n"},
    {"C166TailIsByteExact", "[C166]\r\nTDRV1=x\r\n", kC166Driver, false, RegisterResult::Added,
     "[C166]\r\nTDRV1=x\r\nTDRV2=C:\\Keil\\C166\\BIN\\TS_XC166.DLL (\"TARQ Tessel XC166 Driver\")\r\n"},
    {"AlreadyRegisteredInOtherCase", "[C51]\r\ntdrv3=c:\\keil\\c51\\bin\\rq_dll.dll (\"x\")\r\n", kRqDll, false,
     RegisterResult::AlreadyRegistered, ""},
    {"C166KeyHasNoExtension", "[C166]\r\nTDRV1=D:\\Other\\TS_XC166_OLD.DLL\r\n", kC166Driver, false,
     RegisterResult::AlreadyRegistered, ""},
    {"SectionWithoutDriverLine", "[C51]\r\nPATH=x\r\n", kRqDll, false, RegisterResult::NoDriverNumber, ""},
    {"OnlyDriverZero", "[C51]\r\nTDRV0=x\r\n", kRqDll, false, RegisterResult::NoDriverNumber, ""},
    {"HugeDriverNumber", "[C51]\r\nTDRV99999999999999999999=x\r\n", kRqDll, false, RegisterResult::NoDriverNumber, ""},
    {"SectionMissing", "[C166]\r\nTDRV1=x\r\n", kRqDll, false, RegisterResult::SectionMissing, ""},
    {"EmptyFile", "", kRqDll, false, RegisterResult::SectionMissing, ""},
    {"HeaderMustBeginTheLine", " [C51]\r\nTDRV1=x\r\n", kRqDll, false, RegisterResult::SectionMissing, ""},
    {"ArmadsIsNotArm", "[ARMADS]\r\nTDRV1=x\r\n", kTsArm, true, RegisterResult::SectionMissing, ""},
    {"NextHeaderEndsTheSearch", "[C51]\r\nPATH=x\r\n[C166]\r\nTDRV1=RQ_DLL.DLL\r\n", kRqDll, false,
     RegisterResult::NoDriverNumber, ""},
    {"LowerCaseHeaderMatches", "[c51]\r\nTDRV1=x\r\n", kRqDll, false, RegisterResult::Added,
     "[c51]\r\nTDRV1=x\r\nTDRV2=C:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 Driver\")\r\n"},
    {"EmptyLineAfterHeaderDoesNotEndSection", "[C51]\r\n\r\nTDRV1=x\r\n[A]\r\n", kRqDll, false,
     RegisterResult::Added,
     "[C51]\r\n\r\nTDRV1=x\r\nTDRV2=C:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 Driver\")\r\n[A]\r\n"},
    {"FirstOfTwoSectionsIsUsed", "[C51]\r\nPATH=x\r\n[C51]\r\nTDRV1=x\r\n", kRqDll, false,
     RegisterResult::NoDriverNumber, ""},
    {"HighestNumberAfterLastLine", "[C51]\r\nTDRV3=a\r\nTDRV7=b\r\nTDRV2=c\r\nX=1\r\n", kRqDll, false,
     RegisterResult::Added,
     "[C51]\r\nTDRV3=a\r\nTDRV7=b\r\nTDRV2=c\r\nTDRV8=C:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 "
     "Driver\")\r\nX=1\r\n"},
    {"DriverLineWithoutNumberIsStillTheLast", "[C51]\r\nTDRV4=a\r\nTDRV=b\r\n", kRqDll, false, RegisterResult::Added,
     "[C51]\r\nTDRV4=a\r\nTDRV=b\r\nTDRV5=C:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 Driver\")\r\n"},
    // The CPUDLL patch and its limits.
    {"CpuDllOnlyInCapitals", "[ARM]\r\ncpudll0=S(TDRV4)\r\nTDRV4=a\r\n", kTsArm, true, RegisterResult::Added,
     "[ARM]\r\ncpudll0=S(TDRV4)\r\nTDRV4=a\r\n" + kArmNew + "\r\n"},
    {"CpuDllWithoutParenthesisUnchanged", "[ARM]\r\nCPUDLL0=SARM.DLL\r\nTDRV4=a\r\n", kTsArm, true,
     RegisterResult::Added, "[ARM]\r\nCPUDLL0=SARM.DLL\r\nTDRV4=a\r\n" + kArmNew + "\r\n"},
    {"CpuDllFirstParenthesisOnly", "[ARM]\r\nCPUDLL1=S(TDRV4) (x)\r\nTDRV4=a\r\n", kTsArm, true,
     RegisterResult::Added, "[ARM]\r\nCPUDLL1=S(TDRV4,TDRV5) (x)\r\nTDRV4=a\r\n" + kArmNew + "\r\n"},
    {"CpuDllBelowLastDriverLineUnchanged", "[ARM]\r\nTDRV4=a\r\nCPUDLL0=S(TDRV4)\r\n", kTsArm, true,
     RegisterResult::Added, "[ARM]\r\nTDRV4=a\r\n" + kArmNew + "\r\nCPUDLL0=S(TDRV4)\r\n"},
    {"CpuDllOfOtherSectionUnchanged", "[KARM]\r\nCPUDLL0=K(TDRV1)\r\nTDRV1=k\r\n[ARM]\r\nTDRV4=a\r\n", kTsArm, true,
     RegisterResult::Added, "[KARM]\r\nCPUDLL0=K(TDRV1)\r\nTDRV1=k\r\n[ARM]\r\nTDRV4=a\r\n" + kArmNew + "\r\n"},
    {"CpuDllNotPatchedForC51", "[C51]\r\nCPUDLL0=S(TDRV1)\r\nTDRV1=a\r\n", kRqDll, false, RegisterResult::Added,
     "[C51]\r\nCPUDLL0=S(TDRV1)\r\nTDRV1=a\r\nTDRV2=C:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 "
     "Driver\")\r\n"},
    // Bytes and line endings that are not the engine's own are kept.
    {"LongLinesSurviveWhole", "[ARM]\r\nCPUDLL0=" + kLong + "(TDRV4)\r\nTDRV4=" + kLong + "\r\nX=" + kLong + "\r\n",
     kTsArm, true, RegisterResult::Added,
     "[ARM]\r\nCPUDLL0=" + kLong + "(TDRV4,TDRV5)\r\nTDRV4=" + kLong + "\r\n" + kArmNew + "\r\nX=" + kLong + "\r\n"},
    {"KeyBeyondFirst255CharactersIsFound", "[ARM]\r\nTDRV4=" + kLong + "TS_ARM.DLL\r\n", kTsArm, true,
     RegisterResult::AlreadyRegistered, ""},
    {"LineFeedFileGetsLineFeed", "[ARM]\nTDRV4=a\nX=\xE4\xB8\n", kTsArm, true, RegisterResult::Added,
     "[ARM]\nTDRV4=a\n" + kArmNew + "\nX=\xE4\xB8\n"},
    {"MixedEndingsKept", "[ARM]\r\nA=1\nTDRV4=a\nB=2\r\n", kTsArm, true, RegisterResult::Added,
     "[ARM]\r\nA=1\nTDRV4=a\n" + kArmNew + "\nB=2\r\n"},
    {"LastLineWithoutEnding", "[ARM]\r\nTDRV4=a", kTsArm, true, RegisterResult::Added,
     "[ARM]\r\nTDRV4=a\r\n" + kArmNew},
    {"LoneCarriageReturnIsPartOfTheLine", "[ARM]\r\nTDRV4=a\rb\r\n", kTsArm, true, RegisterResult::Added,
     "[ARM]\r\nTDRV4=a\rb\r\n" + kArmNew + "\r\n"},
};

class ToolsIniCases : public testing::TestWithParam<Case> {};

TEST_P(ToolsIniCases, RegistersAsSpecified) {
    const Case& c = GetParam();
    // Every row registers under the base path C:\Keil, which appears in full in each added line.
    ToolsIniEdit edit = RegisterDriver(Bytes(c.input), c.entry, "C:\\Keil", c.patchCpuDll);
    EXPECT_EQ(edit.result, c.result);
    // Checked for every result, which also pins down that a refusal returns no text.
    EXPECT_EQ(Str(edit.text), c.output);
    // Feeding the result back in tests that the added line is one RegisterDriver recognises as its
    // own key.
    if (edit.result == RegisterResult::Added) {
        // Registering the same driver again finds it and changes nothing.
        EXPECT_EQ(RegisterDriver(edit.text, c.entry, "C:\\Keil", c.patchCpuDll).result,
                  RegisterResult::AlreadyRegistered);
    }
}

// Test names come from the name field, so names must be unique and may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ToolsIniCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each registration reads the text from the one before it. Starting from TDRV1, the three C51
// drivers get 2, 3 and 4, each placed after the line just added and before [C166].
TEST(ToolsIni, RegistrationsInARowNumberConsecutively) {
    std::vector<uint8_t> text = Bytes("[C51]\r\nTDRV1=BIN\\MON51.DLL (\"Keil Monitor-51 Driver\")\r\n[C166]\r\n");
    for (const TKeilDriverEntry& e : kC51Drivers) {
        ToolsIniEdit edit = RegisterDriver(text, e, "D:\\Keil", false);
        ASSERT_EQ(edit.result, RegisterResult::Added);
        text = edit.text;
    }
    EXPECT_EQ(Str(text),
              "[C51]\r\nTDRV1=BIN\\MON51.DLL (\"Keil Monitor-51 Driver\")\r\n"
              "TDRV2=D:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 Driver\")\r\n"
              "TDRV3=D:\\Keil\\C51\\BIN\\TS_LPC950.DLL (\"TARQ Tessel LPC950 Driver\")\r\n"
              "TDRV4=D:\\Keil\\C51\\BIN\\TS_XC800.DLL  (\"TARQ Tessel XC800  Driver\")\r\n"
              "[C166]\r\n");
}

// Each section is numbered from its own highest driver: [ARM] from 1 gets 2 to 4, [ARMADS] from 2
// gets 3 to 5, and [KARM] from 6 gets 7 to 9. Each section's CPUDLL0 gains exactly those three
// numbers.
TEST(ToolsIni, NineArmRegistrationsPatchEachSectionsCpuDll) {
    std::vector<uint8_t> text = Bytes(
        "[ARM]\r\nCPUDLL0=SARM.DLL(TDRV1)\r\nTDRV1=a\r\n"
        "[ARMADS]\r\nCPUDLL0=SARMCM3.DLL(TDRV2)\r\nTDRV2=b\r\n"
        "[KARM]\r\nCPUDLL0=SKARM.DLL(TDRV6)\r\nTDRV6=c\r\n");
    for (const TKeilDriverEntry& e : kArmDrivers) {
        ToolsIniEdit edit = RegisterDriver(text, e, "C:\\Keil", true);
        // A failure names the section and key of the entry that failed.
        ASSERT_EQ(edit.result, RegisterResult::Added) << e.section << " " << e.dllKey;
        text = edit.text;
    }
    const std::string ts = " (\"TARQ Tessel ARM Driver\")", y6 = " (\"TARQ Y6 ARM Driver\")",
                      tora = " (\"TARQ TORA7000 ARM Driver\")";
    // Three lines numbered n, n+1 and n+2, in the order TS_ARM, Y6M_ARM, TORA7K_ARM.
    auto lines = [&](int n) {
        return "TDRV" + std::to_string(n) + "=C:\\Keil\\ARM\\BIN\\TS_ARM.DLL" + ts + "\r\nTDRV" +
               std::to_string(n + 1) + "=C:\\Keil\\ARM\\BIN\\Y6M_ARM.DLL" + y6 + "\r\nTDRV" +
               std::to_string(n + 2) + "=C:\\Keil\\ARM\\BIN\\TORA7K_ARM.DLL" + tora + "\r\n";
    };
    EXPECT_EQ(Str(text), "[ARM]\r\nCPUDLL0=SARM.DLL(TDRV1,TDRV2,TDRV3,TDRV4)\r\nTDRV1=a\r\n" + lines(2) +
                             "[ARMADS]\r\nCPUDLL0=SARMCM3.DLL(TDRV2,TDRV3,TDRV4,TDRV5)\r\nTDRV2=b\r\n" + lines(3) +
                             "[KARM]\r\nCPUDLL0=SKARM.DLL(TDRV6,TDRV7,TDRV8,TDRV9)\r\nTDRV6=c\r\n" + lines(7));
}

// A CR or LF in the base path would split the added line and could start a new section header such
// as [C51]. Control bytes like \x01 are refused as well, and in each case no text comes back.
TEST(ToolsIni, PathWithLineBreakIsRefused) {
    for (const char* path : {"C:\\Keil\r\n[C51]", "C:\\Keil\n", "C:\\K\x01"}) {
        ToolsIniEdit edit = RegisterDriver(Bytes("[C51]\r\nTDRV1=x\r\n"), kRqDll, path, false);
        EXPECT_EQ(edit.result, RegisterResult::BadPath);
        EXPECT_TRUE(edit.text.empty());
    }
}

}  // namespace
}  // namespace installer
