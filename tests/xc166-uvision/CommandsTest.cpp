// The XC166 target commands on the probe core, the XC166 JTAG.INI reader and the 24-bit number
// formats.
#include <gtest/gtest.h>

#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBXC1662.h"
#include "tests/sim/xc166/BoardRig.h"

namespace {

using xc166test::BoardRig;

// Chains the board simulator through the probe, USB and USBU2 layers to the XC166 commands; the
// constructor connects and then clears the record, so each test's Requests() holds only its own
// exchanges.
struct XcCommandsRig {
    sim::Xc166Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    tslink::USBCypress usb{probe, clock};
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2{usb, clock, settings, tslink::Xc166ProbeProfile()};
    tslink::USBXC1662 xc{u2};
    XcCommandsRig() {
        probe.attach(&board);
        EXPECT_EQ(xc.ConnectAndReadIdcode(), int32_t(sim::Xc166Board::kIdcode));
        probe.ResetRecord();
    }
};

TEST(Xc166Commands, BlocksMoveTheirWordsWithTheExactLengths) {
    XcCommandsRig rig;
    std::vector<uint16_t> words(255);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(0x1000 + i);
    uint8_t out = 0;
    // The longest write runs on into the shift area: a 515-byte request.
    EXPECT_EQ(rig.xc.XcWriteBlock(0xE00000, words.data(), 255, out), 0);
    EXPECT_EQ(out, 255);
    ASSERT_EQ(rig.probe.Requests().size(), 1u);
    // 515 bytes is 5 bytes more than the 510 bytes that 255 words carry, the same 5 bytes a read
    // request has below.
    EXPECT_EQ(rig.probe.Requests()[0].size(), 515u);
    uint16_t back[32] = {};
    uint32_t count = 0;
    EXPECT_EQ(rig.xc.XcReadBlock(0xE00000, back, 32, count), 0);
    EXPECT_EQ(count, 32u);
    EXPECT_EQ(back[31], 0x1000 + 31);
    // A read request carries no data, so it stays at 5 bytes whatever the word count.
    EXPECT_EQ(rig.probe.Requests().back().size(), 5u);
    // Too many words for one reply or one request: refused without an exchange.
    rig.probe.ResetRecord();
    // 128 words to read and 256 to write are over the limits: both return 1 without sending, and
    // the link error stays clear.
    EXPECT_EQ(rig.xc.XcReadBlock(0xE00000, back, 128, count), 1);
    EXPECT_EQ(rig.xc.XcWriteBlock(0xE00000, words.data(), 256, out), 1);
    EXPECT_TRUE(rig.probe.Requests().empty());
    EXPECT_FALSE(rig.xc.ProbeLinkError());
}

TEST(Xc166Commands, AShortReplyLatchesTheLinkAndCommandsAnswerTheirFailureValues) {
    XcCommandsRig rig;
    uint16_t words[32] = {};
    uint32_t count = 0;
    rig.probe.AdjustNextReply(34, -1);  // 64 bytes where 65 are due
    EXPECT_EQ(rig.xc.XcReadBlock(0xE00000, words, 32, count), 1);
    // After the short reply the error stays latched; the record is cleared so the checks below
    // show that nothing more is sent.
    EXPECT_TRUE(rig.xc.ProbeLinkError());
    rig.probe.ResetRecord();
    uint16_t value = 0x5A5A;
    uint32_t pc = 0x123456;
    // Commands that fail return 1 and leave their output variables unchanged (0x5A5A and 0x123456
    // survive), while 44 and 45 answer 0.
    EXPECT_EQ(rig.xc.XcReadWord(0xE00000, value), 1);
    EXPECT_EQ(value, 0x5A5A);
    EXPECT_EQ(rig.xc.XcWriteWord(0xE00000, 1), 1);
    EXPECT_EQ(rig.xc.XcReadPc(pc), 1);
    EXPECT_EQ(pc, 0x123456u);
    EXPECT_EQ(rig.xc.XcCommand43(value), 1);
    EXPECT_EQ(rig.xc.XcPrepareOcds(), 1);
    EXPECT_EQ(rig.xc.XcCommand44(), 0);
    EXPECT_EQ(rig.xc.XcCommand45(), 0);
    EXPECT_TRUE(rig.probe.Requests().empty());
}

TEST(Xc166Commands, TheRunIndicatorIsProbeRegister9) {
    XcCommandsRig rig;
    rig.xc.SetRunIndicator(true);
    rig.xc.SetRunIndicator(false);
    auto requests = rig.probe.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Each request is {3, 9, value}: turning the indicator on writes 0x00 and turning it off
    // writes 0x02.
    EXPECT_EQ(requests[0], (std::vector<uint8_t>{3, 9, 0x00}));
    EXPECT_EQ(requests[1], (std::vector<uint8_t>{3, 9, 0x02}));
}

TEST(Xc166JtagIni, LinesAreReadByTheXc166Rules) {
    struct Case {
        const char* line;
        bool good;
        int32_t family;
        uint32_t fourth;
    } cases[] = {
        {"0x0018B083, XC167, XC166, 8", true, tslink::kXcFamilyXC166, 8},
        {"0x0018B083, XC167, xc166, 8", true, tslink::kXcFamilyXC166, 8},
        {"0x1013E083, XC866, XC800, 8, 0x10", true, tslink::kXcFamilyXC800, 8},
        {"4F1F0F0F, ARM7, ARM, 4", false, 0, 0},
        {"0x4F1F0F0F, ARM7, arm, 4 ", true, tslink::kXcFamilyARM, 4},
        {"0x0018B083, XC167, XC2000, 8", false, 0, 0},
        {"0x0018B083, XC167, XC166, 8, 1Z", false, 0, 0},
        {"0x0018B083, XC167, XC166, 0x1G", false, 0, 0},
        {"; a remark", false, 0, 0},
    };
    // Rejected lines: an IDCODE without 0x, the unknown family XC2000, bad hex digits and a
    // remark; the family name matches in any case, and a trailing space or a fifth field is
    // accepted.
    for (const Case& c : cases) {
        tslink::TJtagDevice d;
        EXPECT_EQ(tslink::ParseXcJtagIniLine(c.line, d), c.good) << c.line;
        if (!c.good) continue;
        EXPECT_EQ(d.family, c.family) << c.line;
        EXPECT_EQ(d.fourth, c.fourth) << c.line;
    }
}

TEST(Xc166JtagIni, TheExactIdcodeComesFirstThenTheMaskedOneAndAThousandAtMost) {
    std::string text = "0x0018B083, any version, XC166, 8\n0x2018B083, version 2, XC166, 9\n";
    for (int i = 0; i < 1000; ++i) text += "0x00000" + std::to_string(100 + i) + ", filler, XC800, 8\n";
    tslink::JtagDeviceList list;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // 1002 good lines are offered and the count stops at 1000.
    EXPECT_EQ(list.LoadJtagIniText(bytes, &tslink::ParseXcJtagIniLine), 1000u);
    EXPECT_EQ(list.FindJtagDevice(0x2018B083), 2u);
    EXPECT_EQ(list.FindJtagDevice(0x3018B083), 1u);
    EXPECT_EQ(list.FindJtagDevice(0x00001099), 0u);  // the 1001st good line is not kept
}

TEST(Xc166Formats, AddressesAreSixDigits) {
    // Only the low 24 bits are shown, as six digits: 0xABC00000 gives C00000, and 0x1E00010 gives
    // 0xE00010.
    EXPECT_EQ(tslink::HexAddress24(0xABC00000), "C00000");
    EXPECT_EQ(tslink::FormatHex0x24(0x1E00010), "0xE00010");
    EXPECT_EQ(tslink::FormatDecimal(-80167), "-80167");
}

}  // namespace
