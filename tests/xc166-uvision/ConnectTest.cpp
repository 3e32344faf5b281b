// TS_XC166's connect: the identification messages, the initialisation sequence on both OCDS
// paths, and the register block it leaves.
#include <gtest/gtest.h>

#include "tests/xc166-uvision/XcRig.h"
#include "xc166-uvision/Xc166Messages.h"

namespace {

using namespace xc166test;

// A failing case must return 1, show its own message last and send no command; a connect that
// succeeds shows no box and sends only "U $\r".
TEST(Xc166Connect, EachFailureShowsItsMessageAndFails) {
    // The JTAG.INI lines of the automatic cases are in a folder of their own.
    char dir[] = "/tmp/xc166-jtag-XXXXXX";
    // Each JTAG.INI is written in its own subfolder, one level above the BIN folder the case
    // passes as its path, with slashes turned into backslashes before use.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string root = dir;
    auto writeIni = [&](const std::string& sub, const std::string& text) {
        std::string folder = root + "/" + sub;
        ASSERT_EQ(system(("mkdir -p '" + folder + "/BIN'").c_str()), 0);
        FILE* f = fopen((folder + "/JTAG.INI").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    };
    writeIni("known", "0x0018B083, XC167, XC166, 8\n");
    writeIni("arm", "0x0018B083, something, ARM, 4\n");
    // "none" lists only a different IDCODE, so the chip is unknown; "arm" has the right IDCODE
    // under the ARM family; "missing" has no file and gets the same message as an unknown chip.
    writeIni("none", "0x4F1F0F0F, ARM7TDMI, ARM, 4\n");
    auto uv = [&](const std::string& sub) { return "C:" + root + "/" + sub + "/BIN"; };

    struct Case {
        const char* what;
        std::string options, uvPath;
        bool noProbe;
        bool noIdcode;
        uint16_t message;  // 0: connects
    } cases[] = {
        {"no probe", kManualOptions, uv("known"), true, false, xc166::kMsgNoProbe},
        {"no IDCODE", kManualOptions, uv("known"), false, true, xc166::kMsgNoChip},
        {"automatic, found by the masked search", "-O32768", uv("known"), false, false, 0},
        {"automatic, unknown chip", "-O32768", uv("none"), false, false, xc166::kMsgUnknownChip},
        {"automatic, not an XC16x", "-O32768", uv("arm"), false, false, xc166::kMsgNoXc16x},
        {"automatic, no JTAG.INI", "-O32768", uv("missing"), false, false, xc166::kMsgUnknownChip},
        {"manual, IDCODE matches", kManualOptions, uv("known"), false, false, 0},
        {"manual, IDCODE differs", "-O0 -H00(0018B083)", uv("known"), false, false, xc166::kMsgIdcodeMismatch},
    };
    for (const Case& c : cases) {
        std::string path = c.uvPath;
        for (char& ch : path)
            if (ch == '/') ch = '\\';
        XcRig rig(c.options, path);
        if (c.noProbe) rig.probe.SetDevicePresent(false);
        if (c.noIdcode) rig.probe.SetIdcodeReply(0);
        const uint32_t result = rig.Connect();
        EXPECT_EQ(result, c.message ? 1u : 0u) << c.what;
        std::vector<std::string> boxes = rig.ui.Boxes();
        if (c.message) {
            ASSERT_FALSE(boxes.empty()) << c.what;
            EXPECT_EQ(boxes.back(), rig.driver.Messages().MessageText(c.message)) << c.what;
            EXPECT_TRUE(rig.commands.empty()) << c.what;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
            EXPECT_EQ(rig.commands, std::vector<std::string>{"U $\r"}) << c.what;
        }
    }
    ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

// The connect's initialisation, exchange by exchange, after the IDCODE.
std::vector<std::string> InitTrace(uint16_t ocdsVersion) {
    XcRig rig;
    rig.board.SetOcdsVersion(ocdsVersion);
    rig.Forget();
    EXPECT_EQ(rig.Connect(), 0u);
    std::vector<std::string> trace = Trace(rig.TargetRequests());
    return trace;
}

// The register read after command 41, followed by the tail that both OCDS paths share.
const std::vector<std::string> kRegisterRead = {
    "39",        "rd FF10",     "blk FE0C x4", "blk FC00 x16", "blk FE00 x4", "blk FFDA x3",
    "blk F000 x6", "blk FF08 x3", "blk FE5C x2",
};
const std::vector<std::string> kTail = {
    "rd F0FC", "wr F0F4=0001", "wr F0F2=0000", "rd F0FC", "rd F0FC", "rd F0FC",
    "wr F0F4=0001", "wr F0F2=0000", "rd EE00", "rd F0FC",
};

// Builds the full trace: the four opening commands, the version-specific reset part, the F0FA
// write with command 41, the register read and the tail.
std::vector<std::string> Expected(const std::vector<std::string>& reset) {
    std::vector<std::string> e = {"36", "44", "39", "43"};
    e.insert(e.end(), reset.begin(), reset.end());
    for (const char* s : {"blk F0FA x1", "wr F0FA=8800", "rd F0FC", "41"}) e.push_back(s);
    e.insert(e.end(), kRegisterRead.begin(), kRegisterRead.end());
    e.insert(e.end(), kTail.begin(), kTail.end());
    return e;
}

TEST(Xc166Connect, InitialisationFollowsTheOcdsVersion) {
    // OCDS version 0x410 resets with 37, 38, 44, 39 and 45; version 0x420 uses two 42 commands
    // before 45.
    EXPECT_EQ(InitTrace(0x0410), Expected({"37", "38", "44", "39", "45"}));
    // The 0x420 path sends no 37 and no 38.
    EXPECT_EQ(InitTrace(0x0420), Expected({"42(C3)", "42(80)", "45"}));
}

TEST(Xc166Connect, ResetShowsTheChipsRegistersAndUnassembles) {
    XcRig rig;
    ASSERT_EQ(rig.Connect(), 0u);
    // After connect both the PC and the host's PC variable hold 0xC00000, and DPP3 reads 3.
    EXPECT_EQ(rig.Pc(), 0xC00000u);
    EXPECT_EQ(rig.pcVariable, 0xC00000u);
    EXPECT_EQ(rig.Reg(xc166::kRegDpp0 + 3), 3u);
    // The registers change on the target; a reset reads them again rather than keeping the copy.
    rig.board.SetR(4, 0x4444);
    rig.board.SetPc(0xE00010);
    rig.commands.clear();
    // R4 is read fresh as 0x4444, but the PC returns to 0xC00000 rather than keeping the board's
    // 0xE00010, and the only command sent is the unassemble.
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgReset, nullptr), 0u);
    EXPECT_EQ(rig.Reg(xc166::kRegR0 + 4), 0x4444u);
    EXPECT_EQ(rig.Pc(), 0xC00000u);
    EXPECT_EQ(rig.commands, std::vector<std::string>{"U $\r"});
}

TEST(Xc166Messages, TheLinkErrorIsGbkUnder936AndEnglishOtherwise) {
    platform::FixedCodePage western(1252), chinese(936);
    tslink::Messages english(xc166::kXcMessageTable, western), gbk(xc166::kXcMessageTable, chinese);
    // Code page 1252 gives the English text and 936 the GBK bytes; a code with no entry, such as
    // 999, gives "undefined error".
    EXPECT_EQ(english.MessageTextAnsi(xc166::kMsgLinkError), "JTAG Communcation error");
    // "JTAG 通信错误" in GBK.
    EXPECT_EQ(gbk.MessageTextAnsi(xc166::kMsgLinkError), "JTAG \xCD\xA8\xD0\xC5\xB4\xED\xCE\xF3");
    EXPECT_EQ(english.MessageText(4), "Only 4 hardware breakpoint supported");
    EXPECT_EQ(english.MessageText(3), "UNKONW CHIP");
    EXPECT_EQ(english.MessageText(999), "undefined error");
}

TEST(Xc166Connect, FeatureQueriesAnswerZeroAndSetupCodesTheirValues) {
    XcRig rig;
    // Feature codes 0x201 to 0x207 each answer 0; capability query 2 and EnumUv3167 with code 2
    // return 80167, but EnumUv3167 returns 0 when the block is null.
    for (uint32_t code = 0x201; code <= 0x207; ++code) EXPECT_EQ(rig.driver.AG_Init(code, nullptr), 0u);
    EXPECT_EQ(rig.driver.DllUv3Cap(2, nullptr), 80167);
    EXPECT_EQ(rig.driver.DllUv3Cap(100, nullptr), 1);
    EXPECT_EQ(rig.driver.DllUv3Cap(109, nullptr), 1);
    EXPECT_EQ(rig.driver.DllUv3Cap(3, nullptr), 0);
    tslink::TUvOptionsBlock block{};
    EXPECT_EQ(rig.driver.EnumUv3167(&block, 2), 80167);
    EXPECT_EQ(rig.driver.EnumUv3167(&block, 1), 0);
    EXPECT_EQ(rig.driver.EnumUv3167(nullptr, 2), 0);
}

}  // namespace
