// DllUv3Cap and EnumUvARM7 over a host's options block, and the settings part of the start-up.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arm7-uvision/SetOptU.h"
#include "link/forms/SetupDialogPort.h"

using arm7::DllUv3CapImpl;
using arm7::EnumUvARM7Impl;
using arm7::SettingsUnit;
using arm7::TDriverSettings;

namespace {

// The dialog as a test double: it records what it was shown and answers OK or Cancel after
// letting the test edit the record.
class FakeSetupDialog : public tslink::SetupDialogPort<TDriverSettings> {
public:
    // The value ShowModal returns; false plays the user's Cancel.
    bool answerOk = true;
    // Optional hook run on the live record after it was copied into shown, so a test decides what
    // the dialog hands back.
    std::function<void(TDriverSettings&)> edit;
    // Counted per call; the Cancel test expects one connect for each of its two Cap calls.
    int connects = 0;
    int shows = 0;
    // Copy of the record as ShowModal received it, before edit ran; this is what the user would
    // have seen.
    TDriverSettings shown;

    // Writes a fixed nonzero IDCODE, so a test can tell whether the connect's read survived (OK)
    // or was dropped with the snapshot (Cancel leaves 0).
    void ConnectAndReadIdcode(TDriverSettings& s) override {
        ++connects;
        s.probe.targetIdcode = 0x4F1F0F0F;
    }
    // Copy first, edit second: shown must hold the record the dialog was opened with, not the
    // user's changes.
    bool ShowModal(TDriverSettings& s) override {
        ++shows;
        shown = s;
        if (edit) edit(s);
        return answerOk;
    }
};

// A host's options block with its own option buffer, as uVision hands it over.
struct HostBlock {
    // The block's toolPath and optionBuffer point into path and buffer of this same object, so a
    // HostBlock must outlive every call that is given block.get().
    std::unique_ptr<tslink::TUvOptionsBlock> block = std::make_unique<tslink::TUvOptionsBlock>();
    // Zero-filled, so options shorter than kOptionBufferSize end in a NUL, and Buffer() stops at
    // the first one.
    std::vector<char> buffer = std::vector<char>(tslink::kOptionBufferSize, '\0');
    std::string path = "C:\\Keil\\ARM\\BIN";

    explicit HostBlock(const std::string& options) {
        // Zeroes the whole block, so the inline pathText and optionText start empty and every
        // field not set below reads 0.
        std::memset(block.get(), 0, sizeof *block);
        block->toolPath = path.c_str();
        block->optionBuffer = buffer.data();
        // Copies the text without its terminator; the zero-filled buffer supplies it.
        std::memcpy(buffer.data(), options.data(), options.size());
        // The dialog is expected to see this crystal (OkWritesTheRebuiltString checks
        // shown.crystal).
        block->crystal = 12000000;
    }
    std::string Buffer() const { return std::string(buffer.data()); }
};

// Each test gets a fresh unit at its start-up values, a fresh fake dialog and an empty list of box
// texts.
class SetupEntry : public ::testing::Test {
protected:
    // These start-up values are what StartUpValues checks and what later tests compare against to
    // show that nothing was parsed.
    SetupEntry() { arm7::InitDriverState(unit); }
    // DllUv3Cap with the too-long box, the ignored switches' box when its text is given; the boxes
    // are recorded in errors.
    int32_t Cap(uint32_t code, tslink::TUvOptionsBlock* block, const std::string& ignoredText = {},
                uint32_t hostCodePage = 1252) {
        // The too-long text is always set; the ignored text only when a test passes one, so
        // without it the ignored-switch box never appears.
        tslink::SetupBoxes boxes;
        boxes.tooLong = "too long";
        if (!ignoredText.empty()) boxes.ignored = ignoredText;
        // The code page the host's bytes are in; 1252 unless a test passes another, such as 936.
        boxes.hostCodePage = hostCodePage;
        // Box texts are collected in errors instead of being shown, one entry per box.
        return DllUv3CapImpl(code, block, unit, dialog, boxes, [this](const std::string& text) { errors.push_back(text); });
    }
    SettingsUnit unit;
    FakeSetupDialog dialog;
    std::vector<std::string> errors;
};

// The chip list holds 29 entries numbered 1 to 29; only the first and last are checked.
TEST_F(SetupEntry, StartUpValues) {
    EXPECT_EQ(unit.settings.flashFlags, 0x700);
    EXPECT_EQ(unit.chips.count, 29);
    EXPECT_EQ(unit.chips.indexes[0], 1);
    EXPECT_EQ(unit.chips.indexes[28], 29);
}

// Query codes must answer from the table without parsing the host string or opening the dialog.
TEST_F(SetupEntry, QueryCodesAnswerWithoutDialog) {
    struct Case {
        uint32_t code;
        int32_t result;
    };
    // 100 and 109 answer 1, 2 answers 7, and 0, 3, 111 and the largest code answer 0.
    const Case cases[] = {{100, 1}, {109, 1}, {2, 7}, {0, 0}, {3, 0}, {111, 0}, {0xFFFFFFFF, 0}};
    HostBlock host("-O1");
    for (const Case& c : cases) {
        EXPECT_EQ(Cap(c.code, host.block.get()), c.result) << c.code;
    }
    EXPECT_EQ(dialog.shows, 0);
    // 0x700 is the start-up value, so the host's "-O1" was not read by any of these codes.
    EXPECT_EQ(unit.settings.flashFlags, 0x700);  // nothing parsed
}

// Codes 1 and 110 both open the setup; each round uses a new HostBlock but the same unit and
// dialog.
TEST_F(SetupEntry, CancelReturnsZeroAndLeavesEverythingAsBefore) {
    for (uint32_t code : {1u, 110u}) {
        HostBlock host(" -O1 -F512 -WD3");
        // Copies the whole buffer, bytes past the NUL included, so any write at all would show.
        std::vector<char> before = host.buffer;
        dialog.answerOk = false;
        // The edit changes a flag and a range name, so a Cancel that kept any part of the edit
        // would fail the checks below.
        dialog.edit = [](TDriverSettings& s) {
            s.optionFlags = 0x8000;
            s.ranges[0].name = "changed";
        };
        EXPECT_EQ(Cap(code, host.block.get()), 0);
        EXPECT_EQ(host.buffer, before);
        // 1 is what "-O1" parses to: the settings hold the parsed project, neither the edit nor
        // the start-up value.
        EXPECT_EQ(unit.settings.optionFlags, 1);
        EXPECT_EQ(unit.settings.ranges[0].name, "");
        // the record is the project's, as parsed before the dialog (the IDCODE read for the
        // dialog goes with the snapshot)
        EXPECT_EQ(unit.settings.probe.targetIdcode, 0);
    }
    // One connect per setup, although each Cancel dropped what that connect read.
    EXPECT_EQ(dialog.connects, 2);
}

TEST_F(SetupEntry, OkWritesTheRebuiltString) {
    HostBlock host(" -O1 -F512");
    // Clock index 2 shows up in the rebuilt string as " -WD2 ".
    dialog.edit = [](TDriverSettings& s) { s.probe.jtagClockIndex = 2; };
    EXPECT_EQ(Cap(1, host.block.get()), 1);
    // the dialog was shown the parsed project with the probe read
    EXPECT_EQ(dialog.shown.optionFlags, 1);
    EXPECT_EQ(dialog.shown.crystal, 12000000);
    EXPECT_EQ(dialog.shown.probe.targetIdcode, 0x4F1F0F0F);
    // The buffer is the complete string rebuilt from the settings after OK.
    EXPECT_EQ(host.Buffer(), arm7::BuildOptionString(unit.settings));
    EXPECT_NE(host.Buffer().find(" -WD2 "), std::string::npos);
    // On OK the IDCODE read by the connect stays in the settings, unlike on Cancel.
    EXPECT_EQ(unit.settings.probe.targetIdcode, 0x4F1F0F0F);
}

TEST_F(SetupEntry, TooLongStringKeepsTheProjectStringAndSaysSo) {
    HostBlock host(" -O1");
    std::vector<char> before = host.buffer;
    dialog.edit = [](TDriverSettings& s) {
        // Forty-character names for every range plus a 255-character bText make the rebuilt string
        // longer than the host's buffer.
        for (auto& r : s.ranges) r.name = std::string(40, 'r');
        s.bText = std::string(255, 'b');
    };
    // Cap answers 0, shows the too-long box once and leaves the buffer byte for byte as it was.
    EXPECT_EQ(Cap(1, host.block.get()), 0);
    EXPECT_EQ(host.buffer, before);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "too long");
    // The settings go back to the parsed project, as on Cancel.
    EXPECT_EQ(unit.settings.ranges[0].name, "");
}

TEST_F(SetupEntry, IgnoredSwitchesAreShownBeforeTheDialog) {
    // The box lists the set-aside switches in order after the given prefix, separated by one
    // space.
    HostBlock host(" -O1 -G0A(\"x\") -Q1\"..\\up\"");
    dialog.answerOk = false;
    EXPECT_EQ(Cap(1, host.block.get()), 0);
    // The first call passes no ignored text, so no box appears although the same switches are
    // present.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Cap(1, host.block.get(), "Ignored: "), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Ignored: -G0A(\"x\") -Q1\"..\\up\"");
    // The dialog opens on both calls, with or without the box.
    EXPECT_EQ(dialog.shows, 2);
}

TEST_F(SetupEntry, IgnoredSwitchesFromAChineseHostAreShownAsOurText) {
    // "..\算法" in GBK, as uVision hands it over under code page 936.
    HostBlock host(" -Q1\"..\\\xCB\xE3\xB7\xA8\"");
    dialog.answerOk = false;
    // Code page 936 tells the conversion how to read the host bytes, so the box carries the
    // converted characters instead of the raw bytes.
    EXPECT_EQ(Cap(1, host.block.get(), "Ignored: ", 936), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Ignored: -Q1\"..\\\u7B97\u6CD5\"");
}

// A null block and a block whose pointers are null both answer 0 without parsing anything.
TEST_F(SetupEntry, NilBlockOrBufferIsRefused) {
    EXPECT_EQ(Cap(1, nullptr), 0);
    EXPECT_EQ(EnumUvARM7Impl(nullptr, 2, unit), 0);
    HostBlock host(" -O1");
    host.block->toolPath = nullptr;
    host.block->optionBuffer = nullptr;
    EXPECT_EQ(Cap(1, host.block.get()), 0);
    // uvPath stays empty, so nothing was taken from the refused block.
    EXPECT_EQ(unit.settings.uvPath, "");
}

// Enum reads the inline pathText and optionText, not the optionBuffer: the buffer holds "-O99",
// yet optionFlags comes out 3.
TEST_F(SetupEntry, EnumReadsTheInlineTexts) {
    HostBlock host(" -O99");
    std::strcpy(host.block->pathText, "D:\\Tools\\ARM\\BIN");
    std::strcpy(host.block->optionText, " -O3 -WD4");
    host.block->crystal = 999;
    // Code 1 answers 0 and leaves the start-up flags; code 2 answers 7 and parses.
    EXPECT_EQ(EnumUvARM7Impl(host.block.get(), 1, unit), 0);
    EXPECT_EQ(unit.settings.flashFlags, 0x700);
    EXPECT_EQ(EnumUvARM7Impl(host.block.get(), 2, unit), 7);
    EXPECT_EQ(unit.settings.optionFlags, 3);
    EXPECT_EQ(unit.settings.flashFlags, 9);
    EXPECT_EQ(unit.settings.probe.jtagClockIndex, 4u);
    // The last path component is cut off: "D:\Tools\ARM\BIN" gives "D:\Tools\ARM".
    EXPECT_EQ(unit.settings.driverDir, "D:\\Tools\\ARM");
    // The block's crystal of 999 is not what ends up in the settings.
    EXPECT_EQ(unit.settings.crystal, 10000000);
}

// Both inline fields are filled to the end with no NUL: the path read stops after 255 characters
// and the options still parse.
TEST_F(SetupEntry, EnumInlineTextsWithoutNulStayInsideTheBlock) {
    HostBlock host("");
    std::memset(host.block->pathText, 'p', sizeof host.block->pathText);
    std::memset(host.block->optionText, ' ', sizeof host.block->optionText);
    std::memcpy(host.block->optionText, "-O2", 3);
    EXPECT_EQ(EnumUvARM7Impl(host.block.get(), 2, unit), 7);
    EXPECT_EQ(unit.settings.uvPath, std::string(255, 'p'));
    EXPECT_EQ(unit.settings.optionFlags, 2);
}

// The plain setup takes the record as it stands, after the driver's connect when it has one; the
// setup over any port restores the record on Cancel, what the connect read included.
TEST(SetupPorts, ThePlainSetupTakesTheRecordAsItStands) {
    // Each row starts from idcode -1 and options " -O1" and compares against these.
    struct Record {
        int32_t idcode = -1;
        std::string options = " -O1";
    };
    // Its connect writes an IDCODE different from the plain connect's, and its ShowModal edits the
    // options before cancelling.
    struct Cancelling : tslink::SetupDialogPort<Record> {
        void ConnectAndReadIdcode(Record& r) override { r.idcode = 0x10122083; }
        bool ShowModal(Record& r) override {
            r.options = " -O7";
            return false;
        }
    };
    // The rows expect -1 and " -O1" after a Cancel, so RunSetup restores both the dialog's edit
    // and the connect's read.
    const struct {
        const char* what;
        bool withConnect;
        bool cancelling;
        bool ok;
        int32_t idcode;
        const char* options;
    } rows[] = {
        {"plain, no connect (the 8051 drivers)", false, false, true, -1, " -O1"},
        {"plain with the probe's connect (TS_ARM, TS_XC166)", true, false, true, 0x4F1F0F0F, " -O1"},
        {"a dialog's Cancel", false, true, false, -1, " -O1"},
    };
    for (const auto& r : rows) {
        Record record;
        // A default-constructed Connect stands for a setup without a connect, as in the first row.
        tslink::PlainSetup<Record> plain(r.withConnect ? tslink::PlainSetup<Record>::Connect([](Record& s) {
            s.idcode = 0x4F1F0F0F;
        })
                                                       : tslink::PlainSetup<Record>::Connect());
        Cancelling cancelling;
        // The rows show that DialogOrPlain runs the dialog when the pointer is non-null and the
        // plain setup otherwise.
        EXPECT_EQ(tslink::RunSetup(tslink::DialogOrPlain(r.cancelling ? &cancelling : nullptr, plain), record), r.ok)
            << r.what;
        EXPECT_EQ(record.idcode, r.idcode) << r.what;
        EXPECT_EQ(record.options, r.options) << r.what;
    }
}

}  // namespace
