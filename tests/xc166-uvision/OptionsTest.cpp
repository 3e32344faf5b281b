// TS_XC166's option string: the switch set, the defaults, the string built back, and
// DllUv3Cap's OK and Cancel.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "tests/common/SetupOptionStrings.h"
#include "tests/xc166-uvision/XcRig.h"

namespace {

using namespace xc166test;
using xc166::TDriverSettings;

// One string carries every switch the parser reads, plus -Zfoo, and each field is checked. The
// second character picks the row or device: -J2A gives row 2 the hex value A = 10, -I03(8) gives
// device 3 an IR length of 8, and -N040000 gives row 0 the size 0x40000. driverDir is the tool
// path with its last folder dropped.
TEST(Xc166Options, SwitchesSetTheirFields) {
    TDriverSettings s;
    const std::vector<std::string> ignored = xc166::ParseOptionString(
        s, "C:\\Keil\\C166\\BIN",
        "-O32775 -I03(8) -J2A -G01(\"XC164\") -H01(1018B083) -Q0\"XC16x_256\" -L0AAC00000 -L1AAC00000 -L1C00000 "
        "-N040000 -M0100 -WH1A2 -WS100 -WD5 -WC3 -U\"model\" -C7 -B\"b\" -Zfoo");
    EXPECT_EQ(s.optionFlags, 32775);
    EXPECT_EQ(s.flashFlags, 9);  // no -F: 9, not the start-up 0x700
    EXPECT_EQ(s.devices[3].irLength, 8);
    EXPECT_EQ(s.rows[2].value, 10);
    EXPECT_EQ(s.devices[1].name, "XC164");
    EXPECT_EQ(uint32_t(s.devices[1].idcode), 0x1018B083u);
    EXPECT_EQ(s.rows[0].name, "XC16x_256");
    // A row's start with a top byte keeps its low 24 bits.
    EXPECT_EQ(s.rows[0].start, 0xC00000);
    EXPECT_EQ(s.rows[1].start, 0xC00000);
    // No switch in the string is reported as ignored, -Zfoo included.
    EXPECT_TRUE(ignored.empty());
    EXPECT_EQ(s.rows[0].size, 0x40000);
    EXPECT_EQ(s.probe.firmwareVersion, 0x1A2u);
    EXPECT_EQ(s.probe.jtagClockIndex, 5u);
    EXPECT_EQ(s.probe.jtagVoltageIndex, 3u);
    EXPECT_EQ(s.uvPath, "C:\\Keil\\C166\\BIN");
    EXPECT_EQ(s.driverDir, "C:\\Keil\\C166");
    // Each built switch starts with a space, so a search with the leading space matches whole
    // switches. Row 1 keeps its second -L, written back without a top byte.
    const std::string built = xc166::BuildOptionString(s);
    EXPECT_NE(built.find(" -L1C00000"), std::string::npos) << built;
    EXPECT_NE(built.find(" -I03(8)"), std::string::npos) << built;
    EXPECT_NE(built.find(" -J2A"), std::string::npos) << built;
}

// InitSettings alone leaves the start-up flash flags. Parsing even an empty string replaces them
// with the parse defaults: flash 9, clock index 2, voltage index 0. The built string lists the
// default switches in a fixed order, with versions as four hex digits.
TEST(Xc166Options, DefaultsAndStartUpValues) {
    TDriverSettings s;
    xc166::InitSettings(s);
    EXPECT_EQ(s.flashFlags, 0x700);
    xc166::ParseOptionString(s, "C:\\X", "");
    EXPECT_EQ(s.flashFlags, 9);
    EXPECT_EQ(s.probe.jtagClockIndex, 2u);
    EXPECT_EQ(s.probe.jtagVoltageIndex, 0u);
    EXPECT_EQ(xc166::BuildOptionString(s), " -O0 -F9 -U\"\" -C0 -B\"\" -WH0000 -WS0000 -WD2 -WC0");
}

TEST(Xc166Options, IrLengthsAboveFifteenSurviveASave) {
    for (int ir : {0x10, 0xABC, 0x7FFF}) {
        TDriverSettings s;
        xc166::ParseOptionString(s, "C:\\X", "-H00(1) -I00(" + std::to_string(ir) + ")");
        // The length is written straight into the record after the parse, so only the build and
        // the parse of the built string are under test. A length such as 0x7FFF must come back
        // whole.
        s.devices[0].irLength = int16_t(ir);
        TDriverSettings back;
        xc166::ParseOptionString(back, "C:\\X", xc166::BuildOptionString(s));
        EXPECT_EQ(back.devices[0].irLength, ir);
    }
}

// Random records built back and parsed again come back whole (24-bit row values, 16-bit
// versions, names as the switches keep them).
TEST(Xc166Options, RandomRecordsSurviveBuildAndParse) {
    // A fixed seed makes the 400 rounds the same on every run, so a failing record can be
    // reproduced.
    std::mt19937 random(166);
    // Returns 0 to max upper-case letters, so an empty name is one of the cases.
    auto name = [&](size_t max) {
        std::string n;
        size_t len = random() % (max + 1);
        for (size_t i = 0; i < len; ++i) n += char('A' + random() % 26);
        return n;
    };
    for (int round = 0; round < 400; ++round) {
        TDriverSettings s;
        xc166::ParseOptionString(s, "C:\\Keil\\C166\\BIN", "");
        // The masks keep each value within what its switch carries: optionFlags only in bits 0-2
        // and 15, flashFlags only in bits 8-11.
        s.optionFlags = int32_t(random() & 0x8007);
        s.flashFlags = int32_t(random() & 0xF00);
        s.cValue = int32_t(random() % 1000);
        s.probeModel = name(20);
        for (auto& d : s.devices)
            if (random() % 4 == 0) d = {name(40), int32_t(random()), int16_t(random() & 0x7FFF)};
        for (auto& r : s.rows)
            if (random() % 5 == 0)
                r = {name(30), int16_t(random() % 16), int32_t(random() & 0xFFFFFF), int32_t(random() & 0xFFFFFF),
                     int32_t(random() & 0xFFFFFF)};
        s.probe.firmwareVersion = random() & 0xFFFF;
        s.probe.softwareVersion = random() & 0xFFFF;
        s.probe.jtagClockIndex = random() % 10;
        s.probe.jtagVoltageIndex = random() % 7;
        const std::string built = xc166::BuildOptionString(s);
        // Filled with 'x' so that a store which writes nothing leaves a buffer equal to a fresh
        // one.
        std::vector<char> buffer(tslink::kOptionBufferSize, 'x');
        // The comparison uses >= because the terminator takes a byte too, so a string of exactly
        // the buffer's size is refused.
        if (built.size() >= tslink::kOptionBufferSize) {
            // More than the host's buffer holds: not stored at all, rather than cut.
            EXPECT_FALSE(xc166::StoreOptionString(s, buffer.data()));
            EXPECT_EQ(buffer, std::vector<char>(tslink::kOptionBufferSize, 'x'));
            continue;
        }
        ASSERT_TRUE(xc166::StoreOptionString(s, buffer.data()));
        TDriverSettings back;
        xc166::ParseOptionString(back, "C:\\Keil\\C166\\BIN", buffer.data());
        // The whole record is compared, so any field the build drops or the parse misreads fails
        // the round and prints the string.
        EXPECT_TRUE(back == s) << built;

    }
}

// When shown, it changes flashFlags to 0x300 and device 0's name, then answers with the flag given
// at construction. ConnectAndReadIdcode does nothing, so no probe is reached.
class AnsweringDialog : public tslink::SetupDialogPort<TDriverSettings> {
public:
    explicit AnsweringDialog(bool ok) : ok_(ok) {}
    void ConnectAndReadIdcode(TDriverSettings&) override {}
    bool ShowModal(TDriverSettings& s) override {
        s.flashFlags = 0x300;
        s.devices[0].name = "changed";
        return ok_;
    }

private:
    bool ok_;
};

// With OK, DllUv3Cap returns 1 and rewrites the buffer from the changed record, where 0x300
// appears as -F768. With Cancel it returns 0 and leaves every buffer byte as it was. The record
// also goes back to the parsed project (1792 = 0x700, empty name) in spite of the dialog's
// changes.
TEST(Xc166Options, DllUv3CapBuildsOnOkAndLeavesEverythingOnCancel) {
    for (bool ok : {true, false}) {
        XcRig rig;
        AnsweringDialog dialog(ok);
        rig.driver.Extensions().setupDialog = [&] { return &dialog; };
        std::vector<char> buffer(tslink::kOptionBufferSize, 'x');
        std::string project = "-O0 -F1792 -H00(2018B083)";
        std::copy(project.begin(), project.end(), buffer.begin());
        // Only the project string and its terminator are written. The bytes after them stay 'x',
        // so any write by a cancelled call shows in the comparison.
        buffer[project.size()] = 0;
        const std::vector<char> before = buffer;
        tslink::TUvOptionsBlock block{};
        char path[] = "C:\\Keil\\C166\\BIN";
        block.toolPath = path;
        block.optionBuffer = buffer.data();
        EXPECT_EQ(rig.driver.DllUv3Cap(1, &block), ok ? 1 : 0);
        if (ok) {
            EXPECT_EQ(std::string(buffer.data()).substr(0, 12), " -O0 -F768 -");
            EXPECT_EQ(rig.driver.Settings().devices[0].name, "changed");
        } else {
            EXPECT_EQ(buffer, before);
            EXPECT_EQ(rig.driver.Settings().flashFlags, 1792);
            EXPECT_EQ(rig.driver.Settings().devices[0].name, "");
        }
    }
}

// Values that are no number or do not fit are named in a box and keep their defaults; a project
// string longer than the host's buffer is kept (tests/common/SetupOptionStrings.h).
TEST(Xc166Options, IgnoredAndOverLongStringsAreSaidAndNeverStoredCut) {
    // The shared checks get a factory, so each check starts from a fresh rig.
    hosttest::CheckSetupOptionStrings([] { return std::make_unique<XcRig>(); }, "C:\\Keil\\C166\\BIN");
}

}  // namespace
