// The 8051 probe drivers' settings: defaults, the switch set, the option string the record makes,
// and the setup entry points (Cancel restores the whole record).
#include <gtest/gtest.h>

#include <string>

#include "mcs51-probe-uvision/Mcs51Settings.h"

namespace {

using namespace mcs51;

TEST(Mcs51Settings, DefaultsAndPaths) {
    TDriverSettings s;
    s.optionFlags = 5;
    s.probe.jtagClockIndex = 9;
    ParseOptionString(s, "C:\\Keil\\C51\\BIN", "");
    EXPECT_EQ(s.optionFlags, 0);
    EXPECT_EQ(s.flashFlags, kDefaultFlashFlags);
    EXPECT_EQ(s.probe.jtagClockIndex, 2u);
    EXPECT_EQ(s.probe.jtagVoltageIndex, 0u);
    EXPECT_EQ(s.uvPath, "C:\\Keil\\C51\\BIN");
    EXPECT_EQ(s.driverDir, "C:\\Keil\\C51");
}

TEST(Mcs51Settings, SwitchesReadAndWrittenBack) {
    struct Case {
        const char* text;
        const char* built;
    } cases[] = {
        {"-O32775 -F1792", " -O32775 -F1792 -U\"\" -C0 -B\"\" -WH0000 -WS0000 -WD2 -WC0"},
        // Manual devices and flash rows with nothing set are left out; a row's addresses are six
        // hex digits.
        {"-G00(\"XC886\") -H00(10122083) -D00(5) -Q1\"XC88X\" -J13 -L1000000 -N1006000 -M1000000",
         " -O0 -F9 -U\"\" -C0 -B\"\" -G00(\"XC886\") -H00(10122083) -D00(00000005) -P00(00000000)"
         " -Q1\"XC88X\" -J13 -L1000000 -N1006000 -M1000000 -WH0000 -WS0000 -WD2 -WC0"},
        // Switches of the ARM7 driver do not exist here; an unsafe algorithm name is left out.
        {"-WR8000000 -WE1 -AB10000000 -Q0\"..\\x\"", " -O0 -F9 -U\"\" -C0 -B\"\" -WH0000 -WS0000 -WD2 -WC0"},
        {"-WH1A2b -WS100 -WD7 -WC3", " -O0 -F9 -U\"\" -C0 -B\"\" -WH1A2B -WS0100 -WD7 -WC3"},
        // A row's address of more than six hex digits keeps its low 24 bits.
        {"-L312345678 -N3FF00A000",
         " -O0 -F9 -U\"\" -C0 -B\"\" -Q3\"\" -J30 -L3345678 -N300A000 -M3000000 -WH0000 -WS0000 -WD2 -WC0"},
        {"-L010000000", " -O0 -F9 -U\"\" -C0 -B\"\" -WH0000 -WS0000 -WD2 -WC0"},
    };
    for (const Case& c : cases) {
        TDriverSettings s;
        ParseOptionString(s, "C:\\Keil\\C51\\BIN", c.text);
        EXPECT_EQ(BuildOptionString(s), c.built) << c.text;
    }
}

TEST(Mcs51Settings, LongOptionStringsAreReadUpTo1023Characters) {
    // A switch that ends at character 1023 is read; one that starts after it is not.
    std::string text(1019, ' ');
    text += "-O7 -F1";  // -O7 within the first 1023 characters, "-F1" beyond them
    text += std::string(1500 - text.size(), ' ');
    TDriverSettings s;
    ParseOptionString(s, "", text);
    EXPECT_EQ(s.optionFlags, 7);
    EXPECT_EQ(s.flashFlags, kDefaultFlashFlags);
}

// A dialog stand-in: the connect writes an IDCODE, the user changes the record, then OK or Cancel.
struct ScriptedDialog : tslink::SetupDialogPort<TDriverSettings> {
    bool ok = true;
    void ConnectAndReadIdcode(TDriverSettings& s) override { s.probe.targetIdcode = 0x10122083; }
    bool ShowModal(TDriverSettings& s) override {
        s.optionFlags = 0x8004;
        s.rows[2].name = "XC88X";
        return ok;
    }
};

TEST(Mcs51Settings, SetupEntryPoints) {
    SettingsUnit unit;
    InitDriverState(unit, tslink::BuildChipList({tslink::kFamilyXC16x, tslink::kFamilyXC800}));
    EXPECT_EQ(unit.settings.flashFlags, kStartFlashFlags);
    EXPECT_GT(unit.chips.count, 0);

    ScriptedDialog dialog;
    tslink::TUvOptionsBlock block{};
    char path[] = "C:\\Keil\\C51\\BIN";
    std::vector<char> buffer(tslink::kOptionBufferSize, 'x');
    std::snprintf(buffer.data(), buffer.size(), "-O1 -WD5");
    block.toolPath = path;
    block.optionBuffer = buffer.data();
    // Cancel: the whole record as it was parsed, the IDCODE read during the dialog included.
    unit.settings.probe.targetIdcode = -1;
    dialog.ok = false;
    EXPECT_EQ(DllUv3CapImpl(1, &block, unit, dialog), 0);
    EXPECT_EQ(unit.settings.optionFlags, 1);
    EXPECT_EQ(unit.settings.probe.targetIdcode, -1);
    EXPECT_TRUE(unit.settings.rows[2].name.empty());
    EXPECT_EQ(std::string(buffer.data()), "-O1 -WD5");
    // OK: the option string rebuilt into the host's buffer.
    dialog.ok = true;
    EXPECT_EQ(DllUv3CapImpl(110, &block, unit, dialog), 1);
    EXPECT_EQ(std::string(buffer.data()),
              " -O32772 -F9 -U\"\" -C0 -B\"\" -Q2\"XC88X\" -J20 -L2000000 -N2000000 -M2000000 -WH0000 -WS0000 -WD5 -WC0");
    EXPECT_EQ(unit.settings.probe.targetIdcode, 0x10122083);
    // The other codes; a nil block.
    const struct {
        uint32_t code;
        int32_t answer;
    } others[] = {{100, 1}, {109, 1}, {2, 8051}, {3, 0}, {111, 0}};
    for (const auto& o : others) EXPECT_EQ(DllUv3CapImpl(o.code, &block, unit, dialog), o.answer) << o.code;
    EXPECT_EQ(DllUv3CapImpl(1, nullptr, unit, dialog), 0);
    // EnumUv351 parses the block's inline texts at code 2 only.
    std::snprintf(block.optionText, sizeof block.optionText, "-O2");
    EXPECT_EQ(EnumUv351Impl(&block, 1, unit), 0);
    EXPECT_EQ(EnumUv351Impl(&block, 2, unit), 8051);
    EXPECT_EQ(unit.settings.optionFlags, 2);
    EXPECT_EQ(EnumUv351Impl(nullptr, 2, unit), 0);
}

}  // namespace
