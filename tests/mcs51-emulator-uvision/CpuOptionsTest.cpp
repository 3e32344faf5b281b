// The CPU option dialogs played by a scripted user: loading with its range corrections, what OK
// and Cancel leave in the settings, the dialogs that write at every click, the configuration
// labels, the oscillator codes, the boot-vector text and the region masks.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "mcs51-emulator-uvision/CPU_O01U.h"
#include "mcs51-emulator-uvision/CPU_O0BU.h"
#include "tests/mcs51-emulator-uvision/OptionsRig.h"

namespace rq::testing {
namespace {

using Pod7 = std::array<uint8_t, 7>;
using Config17 = std::array<uint8_t, 17>;

// Fixture over OptionsTest that opens a CPU option dialog for a POD row and plays a script in it.
// It also reads and writes the 7 POD option bytes and the 17 CPU configuration bytes of the
// settings directly.
class CpuOptions : public OptionsTest {
protected:
    // Runs the dialog of the POD row (and option kind, -1: the catalogue's) with the script.
    int Run(int podRow, const std::function<void(ui::User&)>& script, int kind = -1) {
        // The row is chosen before the dialog is created; the loaded-flag test makes the same
        // Choose call before CreateCpuOptionDialog.
        Choose(4, podRow);
        // A negative kind falls back to the catalogue entry of the row, so Run(1, script) opens
        // whatever kind row 1 lists.
        uint16_t optionKind = kind >= 0 ? static_cast<uint16_t>(kind) : pods[static_cast<size_t>(podRow)].OptionKind;
        std::unique_ptr<CpuOptionForm> dialog = CreateCpuOptionDialog(context, podRow, optionKind);
        EXPECT_NE(dialog, nullptr);
        // EXPECT_NE only records the failure, so this return keeps a null dialog from being used;
        // -1 never equals ui::mrOk.
        if (!dialog) return -1;
        // The script is registered under the dialog's name before ShowOptions, so it plays while
        // the dialog is shown. Its OK or Cancel becomes the returned modal result.
        ui.Expect(dialog->Name(), script);
        return dialog->ShowOptions();
    }
    // Exactly 7 bytes are copied. Brace-initialised arrays zero-fill missing elements, so
    // SetConfig({0x7B, 0x3E, 0x55}) also writes zeros to bytes 3 to 16.
    void SetPod(const Pod7& bytes) { std::copy(bytes.begin(), bytes.end(), settings.PodOptionBytes); }
    Pod7 Pod() const {
        Pod7 out;
        std::copy(settings.PodOptionBytes, settings.PodOptionBytes + 7, out.begin());
        return out;
    }
    void SetConfig(const Config17& bytes) { std::copy(bytes.begin(), bytes.end(), settings.CpuConfigBytes); }
    Config17 Config() const {
        Config17 out;
        std::copy(settings.CpuConfigBytes, settings.CpuConfigBytes + 17, out.begin());
        return out;
    }
};

// The label is the prefix, two upper-case hex digits with H, then eight bits most significant
// first with B; 0xA5 gives "A5H (10100101B)".
TEST(ConfigurationLabels, PrefixHexAndBits) {
    EXPECT_EQ(ConfigurationLabel("UCFG1: ", 0x7B), "UCFG1: 7BH (01111011B)");
    EXPECT_EQ(ConfigurationLabel("CCB2(201AH): ", 0x00), "CCB2(201AH): 00H (00000000B)");
    EXPECT_EQ(ConfigurationLabel("", 0xA5), "A5H (10100101B)");
}

// Every dialog shows caption 871 and the three buttons of the driver's texts.
TEST_F(CpuOptions, CaptionsOfEveryDialog) {
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(kind);
        // Kind 1 is opened on row 1, kind 10 on row 3 and every other kind on row 5; the kind is
        // passed explicitly, overriding the catalogue.
        int row = kind == 1 ? 1 : kind == 10 ? 3 : 5;
        std::vector<std::string> captions;
        Run(row, [&](ui::User& u) {
            captions = {u.GetForm().Caption(), u["OkBtn"].Caption(), u["Cancel"].Caption(), u["Help"].Caption()};
            u.Cancel();
        }, kind);
        EXPECT_EQ(captions, (std::vector<std::string>{"POD Setting", "OK", "Cancel", "Help"}));
    }
}

// ---------------------------------------------------------------- kind 1, POD row 1

TEST_F(CpuOptions, BondOutPodShowsAndCorrectsItsBytes) {
    // Each case holds the stored bytes, the bytes after loading has corrected them, the item index
    // shown by each group, and whether IRST is enabled.
    struct Case {
        Pod7 stored, corrected;
        std::array<int, 6> items;  // Speed, XTAL2, WDT, XDATAMemory, IRST, ORST
        bool irstEnabled;
    };
    // Out-of-range values in bytes 0 to 5 are reset to 0, while byte 6 is kept as it is; in case
    // 3, {2, 9, 3, 7, 3, 2} becomes zeros. XDATAMemory shows item 1 when byte 3 is 0 and item 0
    // when it is 1. IRST is disabled only while ORST (byte 5) is 1, as in case 2.
    const Case cases[] = {
        {{1, 0, 2, 1, 1, 0, 0xF0}, {1, 0, 2, 1, 1, 0, 0xF0}, {1, 0, 2, 0, 1, 0}, true},
        {{0, 1, 0, 0, 2, 1, 0x00}, {0, 1, 0, 0, 2, 1, 0x00}, {0, 1, 0, 1, 2, 1}, false},
        {{2, 9, 3, 7, 3, 2, 0x55}, {0, 0, 0, 0, 0, 0, 0x55}, {0, 0, 0, 1, 0, 0}, true},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0, 0xFF}, {0, 0, 0, 1, 0, 0}, true},
    };
    const char* groups[] = {"Speed", "XTAL2", "WDT", "XDATAMemory", "IRST", "ORST"};
    for (const Case& c : cases) {
        SetPod(c.stored);
        std::array<int, 6> items{};
        bool irst = false;
        std::vector<bool> checked;
        Run(1, [&](ui::User& u) {
            for (int i = 0; i < 6; ++i) items[static_cast<size_t>(i)] = u[groups[i]].ItemIndex();
            irst = u["IRST"].Enabled();
            for (int n = 0; n < 8; ++n) checked.push_back(u["D_D" + std::to_string(n)].Checked());
            EXPECT_FALSE(u["CODEMemory"].Visible());
            u.Cancel();
        });
        // Cancel follows no change, so any difference from the stored bytes comes from loading
        // alone.
        EXPECT_EQ(Pod(), c.corrected) << "Cancel keeps only the corrections";
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(irst, c.irstEnabled);
        // Box D_Dn is checked when bit n of byte 6 is clear; 0xF0 checks D_D0 to D_D3.
        for (int n = 0; n < 8; ++n) EXPECT_EQ(checked[static_cast<size_t>(n)], !((c.corrected[6] >> n) & 1)) << n;
    }
}

TEST_F(CpuOptions, BondOutPodWritesOnOk) {
    // With all eight peripheral bits set, all eight monitor boxes are visible, so the script can
    // uncheck each one.
    description.values[2] = 0xFF;
    SetPod({0, 0, 0, 1, 1, 0, 0x00});
    EXPECT_EQ(Run(1, [](ui::User& u) {
        // IRST is set to 2 before ORST 1 disables it, and it keeps that item, so byte 4 is 2 at
        // OK.
        u.Choose("Speed", 1).Choose("XTAL2", 1).Choose("WDT", 2).Choose("XDATAMemory", 1).Choose("IRST", 2);
        u.Choose("ORST", 1);
        EXPECT_FALSE(u["IRST"].Enabled());
        for (int n = 0; n < 8; ++n) u.Check("D_D" + std::to_string(n), false);
        u.Ok();
    }), ui::mrOk);
    // XDATAMemory item 1 stores 0 in byte 3, and the eight unchecked boxes set every bit of byte
    // 6.
    EXPECT_EQ(Pod(), (Pod7{1, 1, 2, 0, 2, 1, 0xFF}));

    // Back to resetting the CPU alone: IRST can be chosen again.
    EXPECT_EQ(Run(1, [](ui::User& u) { u.Choose("ORST", 0).Choose("IRST", 0).Check("D_D2", true).Ok(); }), ui::mrOk);
    EXPECT_EQ(Pod(), (Pod7{1, 1, 2, 0, 0, 0, 0xFB}));
}

// Only the peripherals the CPU has show their box; a hidden box keeps its bit.
TEST_F(CpuOptions, MonitorBoxesOfThePeripheralsTheCpuHas) {
    description.values[2] = 0x0F;
    // Bits 4 and 5 are set in the stored mask and belong to hidden boxes.
    SetPod({0, 0, 0, 0, 0, 0, 0x30});
    std::vector<bool> visible;
    Run(1, [&](ui::User& u) {
        for (int n = 0; n < 8; ++n) visible.push_back(u["D_D" + std::to_string(n)].Visible());
        EXPECT_EQ(u["D_D7"].Caption(), "");
        for (int n = 0; n < 4; ++n) u.Check("D_D" + std::to_string(n), false);
        // A hidden box cannot be clicked, and the rig reports that as a ScriptError.
        EXPECT_THROW(u.Click("D_D4"), ui::ScriptError);
        u.Ok();
    });
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true, true, false, false, false, false}));
    // The four unchecked visible boxes set bits 0 to 3, and the hidden bits keep their stored
    // value: 0x30 | 0x0F = 0x3F.
    EXPECT_EQ(settings.PodOptionBytes[6], 0x3F);
}

// ---------------------------------------------------------------- kinds 1/10 (rows 2, 3, 6-8), 2, 6-9

TEST_F(CpuOptions, TwoChoiceDialogsWriteOnOkOnly) {
    // Bytes set to 9 are ones the dialog does not touch, so they must come back unchanged. A kind
    // of -1 again means the kind of the catalogue.
    struct Case {
        const char* what;
        int podRow, kind;
        Pod7 stored;
        std::function<void(ui::User&)> change;
        Pod7 afterCancel, afterOk;
    };
    // How the items map to bytes, by case. XDATA, Speed and CODEMemory store their item index
    // directly. XDATAMemory stores the inverted item for kinds 7 and 8, but stores its item as it
    // is for kind 9 (item 1 gives byte 0 = 1). Out-of-range bytes are reset at load and stay reset
    // even after Cancel, as in {4, 2} becoming {0, 0}.
    const Case cases[] = {
        {"hooks POD", 2, -1, {1, 0, 9, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("XDATA", 0).Choose("XTAL2", 1); }, {1, 0, 9, 9, 9, 9, 9}, {0, 1, 9, 9, 9, 9, 9}},
        {"standard POD, bytes out of range", 3, -1, {4, 2, 9, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("XDATA", 1); }, {0, 0, 9, 9, 9, 9, 9}, {1, 0, 9, 9, 9, 9, 9}},
        {"kind 2 with the speed", 6, -1, {0, 1, 1, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("Speed", 0).Choose("XDATA", 1); }, {0, 1, 1, 9, 9, 9, 9}, {1, 1, 0, 9, 9, 9, 9}},
        {"kind 2, speed out of range", 6, -1, {0, 0, 5, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("Speed", 1); }, {0, 0, 0, 9, 9, 9, 9}, {0, 0, 1, 9, 9, 9, 9}},
        {"kind 6: program memory in byte 0", 5, 6, {1, 1, 9, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("CODEMemory", 0); }, {1, 1, 9, 9, 9, 9, 9}, {0, 1, 9, 9, 9, 9, 9}},
        {"kind 7: XDATA in byte 1, byte 0 kept", 5, 7, {1, 3, 9, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("XDATAMemory", 0); }, {1, 0, 9, 9, 9, 9, 9}, {1, 1, 9, 9, 9, 9, 9}},
        {"kind 8: both", 5, 8, {0, 1, 9, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("CODEMemory", 1).Choose("XDATAMemory", 1); }, {0, 1, 9, 9, 9, 9, 9},
         {1, 0, 9, 9, 9, 9, 9}},
        {"kind 9: external EE RAM", 5, 9, {0, 9, 9, 9, 9, 9, 9},
         [](ui::User& u) { u.Choose("XDATAMemory", 1); }, {0, 9, 9, 9, 9, 9, 9}, {1, 9, 9, 9, 9, 9, 9}},
        {"kind 9, out of range", 5, 9, {7, 9, 9, 9, 9, 9, 9}, [](ui::User&) {}, {0, 9, 9, 9, 9, 9, 9},
         {0, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts twice from the same stored bytes, once closed with Cancel and once with
        // OK.
        for (bool ok : {false, true}) {
            SetPod(c.stored);
            Run(c.podRow, [&](ui::User& u) {
                c.change(u);
                ok ? u.Ok() : u.Cancel();
            }, c.kind);
            EXPECT_EQ(Pod(), ok ? c.afterOk : c.afterCancel) << (ok ? "OK" : "Cancel");
        }
    }
}

TEST_F(CpuOptions, TwoChoiceDialogsShowTheirBytes) {
    SetPod({1, 1, 0, 0, 0, 0, 0});
    std::vector<int> items;
    Run(5, [&](ui::User& u) {
        items = {u["CODEMemory"].ItemIndex(), u["XDATAMemory"].ItemIndex()};
        u.Cancel();
    }, 8);
    // In kind 8, program memory shows its byte directly while XDATA shows it inverted.
    EXPECT_EQ(items, (std::vector<int>{1, 0})) << "program memory: item 1 when 1; XDATA: item 0 when 1";
    Run(6, [&](ui::User& u) {
        items = {u["XDATA"].ItemIndex(), u["XTAL2"].ItemIndex(), u["Speed"].ItemIndex()};
        u.Cancel();
    });
    // On row 6, XDATA shows byte 0, XTAL2 byte 1 and Speed byte 2.
    EXPECT_EQ(items, (std::vector<int>{1, 1, 0}));
}

// ---------------------------------------------------------------- kind 3

TEST_F(CpuOptions, SmallFlashCpuWritesAtEveryClick) {
    // UCFG1, UCFG2 and a third byte; the remaining bytes are zero-filled.
    SetConfig({0x7B, 0x3E, 0x55});
    settings.LowVoltage = 0;
    std::string label1, label2;
    int security = -1, oscillator = -1;
    Run(9, [&](ui::User& u) {
        security = u["RadioGroupSEC"].ItemIndex();
        oscillator = u["RadioGroupFOSC"].ItemIndex();
        label1 = u["LabelUCFG1"].Caption();
        // Byte 2 is still 0x55 after loading. The 0x00 it holds at the end was therefore written
        // by the clicks.
        EXPECT_EQ(settings.CpuConfigBytes[2], 0x55) << "loading writes nothing";
        // WDTE item 1 sets bit 7 of UCFG1, so 0x7B becomes 0xFB and the label follows at once.
        // Choosing item 0 clears the bit again, so UCFG1 ends at 0x7B.
        u.Choose("RadioGroupWDTE", 1);
        EXPECT_EQ(u["LabelUCFG1"].Caption(), "UCFG1: FBH (11111011B)");
        u.Choose("RadioGroupWDTE", 0);
        label2 = u["LabelUCFG2"].Caption();
        u.Cancel();
    });
    // The oscillator item is the low three bits of UCFG1 (0x7B & 7 = 3). Security item 3 belongs
    // to UCFG2 0xFF.
    EXPECT_EQ(security, 3) << "UCFG2 0x3E is brought to 0xFF";
    EXPECT_EQ(oscillator, 3);
    EXPECT_EQ(label1, "UCFG1: 7BH (01111011B)");
    EXPECT_EQ(label2, "UCFG2: FFH (11111111B)");
    EXPECT_EQ(Config()[0], 0x7B);
    EXPECT_EQ(Config()[1], 0xFF);
    EXPECT_EQ(Config()[2], 0x00);
    // Everything the clicks wrote, including LowVoltage going from 0 to 1, survives Cancel.
    EXPECT_EQ(settings.LowVoltage, 1);
}

TEST_F(CpuOptions, SmallFlashCpuBits) {
    struct Case {
        uint8_t ucfg1, ucfg2;
        std::function<void(ui::User&)> change;
        bool ok;
        uint8_t after1, after2;
    };
    // Traced bits: WDTE is 0x80, RPD with PRHI is 0x60, and BO25 with CLKR is 0x18. FOSC item 2
    // replaces the low bits, so 0xF8 becomes 0xFA. SEC item 0 gives UCFG2 0x3F. Codes 5 to 7 load
    // as item 4, which writes code 4. UCFG2 values 0x3F, 0x7F and 0xBF are kept, while 0x00
    // becomes 0xFF even with no click.
    const Case cases[] = {
        {0x7B, 0xFF, [](ui::User&) {}, false, 0x7B, 0xFF},
        {0x7B, 0xFF, [](ui::User&) {}, true, 0x7B, 0xFF},
        {0x00, 0x3F, [](ui::User& u) { u.Choose("RadioGroupWDTE", 1); }, false, 0x80, 0x3F},
        {0x00, 0x7F, [](ui::User& u) { u.Choose("RadioGroupRPD", 1).Choose("RadioGroupPRHI", 1); }, false, 0x60, 0x7F},
        {0x00, 0xBF, [](ui::User& u) { u.Choose("RadioGroupBO25", 1).Choose("RadioGroupCLKR", 1); }, true, 0x18, 0xBF},
        {0xF8, 0xFF, [](ui::User& u) { u.Choose("RadioGroupFOSC", 2).Choose("RadioGroupSEC", 0); }, false, 0xFA, 0x3F},
        {0x07, 0xFF, [](ui::User&) {}, true, 0x04, 0xFF},  // codes 5 to 7 show the last item
        {0x00, 0x00, [](ui::User&) {}, false, 0x00, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.ucfg1} << " " << int{c.ucfg2});
        SetConfig({c.ucfg1, c.ucfg2, 0x07});
        Run(9, [&](ui::User& u) {
            c.change(u);
            c.ok ? u.Ok() : u.Cancel();
        });
        EXPECT_EQ(Config()[0], c.after1);
        EXPECT_EQ(Config()[1], c.after2);
    }
}

// ---------------------------------------------------------------- kind 4

TEST_F(CpuOptions, BusCpuRegionMask) {
    // Bytes 3 to 6 hold one bit per 2 KB region: CheckBox n is bit (n-1)%8 of byte 3+(n-1)/8, so
    // CheckBox1 is 0000-07FF and CheckBox32 is F800-FFFF.
    SetConfig({0xD8, 0xDE, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0x77});
    std::string label1;
    Run(19, [&](ui::User& u) {
        for (int n = 2; n <= 31; ++n) u.Check("CheckBox" + std::to_string(n), false);
        EXPECT_EQ(u["CheckBox1"].Caption(), "0000 - 07FF");
        EXPECT_EQ(u["CheckBox32"].Caption(), "F800 - FFFF");
        label1 = u["Label1"].Caption();
        u.Ok();
    });
    const Config17 c = Config();
    EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 8),
              (std::vector<uint8_t>{0xD8, 0xDE, 0x42, 0x01, 0x00, 0x00, 0x80, 0x00}));
    EXPECT_EQ(label1, "CCB1(2018H): D8H (11011000B)");
}

// The region boxes have no click handler: Cancel after clicking only them keeps nothing, but a
// group clicked after them writes them too.
TEST_F(CpuOptions, BusCpuCancelKeepsWhatTheHandledClicksWrote) {
    const Config17 stored = {0xD8, 0xDE, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00};
    SetConfig(stored);
    Run(19, [](ui::User& u) { u.Check("CheckBox5", true).Cancel(); });
    EXPECT_EQ(Config(), stored);
    Run(19, [](ui::User& u) {
        // RadioGroup7 item 1 clears bit 7 of CCB1 (0xD8 to 0x58). Its click also stores the region
        // boxes: CheckBox5 is bit 4 of byte 3 and CheckBox17 is bit 0 of byte 5.
        u.Check("CheckBox5", true).Check("CheckBox17", true).Choose("RadioGroup7", 1);
        EXPECT_EQ(u["Label1"].Caption(), "CCB1(2018H): 58H (01011000B)");
        u.Cancel();
    });
    EXPECT_EQ(Config()[0], 0x58);
    EXPECT_EQ(Config()[3], 0x10);
    EXPECT_EQ(Config()[5], 0x01);
    // The two space boxes cannot be changed, and clicking them writes.
    SetConfig(stored);
    Run(19, [](ui::User& u) {
        // CheckBox33 stays unchecked and CheckBox34 stays checked whatever is clicked. Each click
        // writes CheckBox6 as 0x20 in byte 3.
        u.Check("CheckBox6", true).Click("CheckBox33").Click("CheckBox34");
        EXPECT_FALSE(u["CheckBox33"].Checked());
        EXPECT_TRUE(u["CheckBox34"].Checked());
        u.Cancel();
    });
    EXPECT_EQ(Config()[3], 0x20);
    SetConfig(stored);
    // A click on CheckBox35 writes the regions as well.
    Run(19, [](ui::User& u) { u.Check("CheckBox1", true).Click("CheckBox35").Cancel(); });
    EXPECT_EQ(Config()[3], 0x01);
}

// CCB1 and CCB2 from the groups (CCB2 starts from 0xD0), and the groups from them.
TEST_F(CpuOptions, BusCpuConfigurationBytes) {
    struct Case {
        std::array<int, 7> items;  // RadioGroup1 to RadioGroup7
        uint8_t ccb1, ccb2;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 0x00, 0xD6},  {{1, 1, 1, 3, 1, 1, 3}, 0xFF, 0xDA},
        {{0, 0, 2, 4, 0, 0, 0}, 0x02, 0xD4},  {{1, 0, 1, 2, 0, 1, 2}, 0xA3, 0xDA},
        {{0, 1, 0, 1, 1, 0, 1}, 0x5C, 0xD6},  {{0, 0, 1, 4, 0, 0, 0}, 0x02, 0xD0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.ccb1} << " " << int{c.ccb2});
        SetConfig({0x55, 0x55});
        Run(19, [&](ui::User& u) {
            for (int g = 0; g < 7; ++g) u.Choose("RadioGroup" + std::to_string(g + 1), c.items[static_cast<size_t>(g)]);
            u.Ok();
        });
        EXPECT_EQ(Config()[0], c.ccb1);
        EXPECT_EQ(Config()[1], c.ccb2);
        std::array<int, 7> shown{};
        Run(19, [&](ui::User& u) {
            for (int g = 0; g < 7; ++g) shown[static_cast<size_t>(g)] = u["RadioGroup" + std::to_string(g + 1)].ItemIndex();
            u.Cancel();
        });
        EXPECT_EQ(shown, c.items);
    }
}

// ---------------------------------------------------------------- kind 5

TEST_F(CpuOptions, FlashMicroWritesOnOkOnly) {
    for (bool ok : {false, true}) {
        SetConfig({0x09});
        settings.LowVoltage = 1;
        std::vector<int> shown;
        // Kind 5 reads UCFG1 and LowVoltage at load but writes only at OK. Byte 0x09 shows WDTE 0,
        // FOSC 1 and SEC 1.
        Run(36, [&](ui::User& u) {
            shown = {u["RadioGroupWDTE"].ItemIndex(), u["RadioGroupFOSC"].ItemIndex(), u["RadioGroupSEC"].ItemIndex(),
                     u["LVolt"].Checked()};
            u.Choose("RadioGroupWDTE", 1).Choose("RadioGroupFOSC", 2).Choose("RadioGroupSEC", 0).Check("LVolt", false);
            ok ? u.Ok() : u.Cancel();
        });
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, 1}));
        // WDTE 1, FOSC 2 and SEC 0 make 0x06 at OK; Cancel leaves 0x09 and LowVoltage 1.
        EXPECT_EQ(Config()[0], ok ? 0x06 : 0x09);
        EXPECT_EQ(settings.LowVoltage, ok ? 0 : 1);
    }
    // Only LowVoltage 1 shows LVolt checked, and a checked LVolt writes 1.
    settings.LowVoltage = 2;
    Run(36, [](ui::User& u) {
        EXPECT_FALSE(u["LVolt"].Checked());
        u.Check("LVolt", true).Ok();
    });
    EXPECT_EQ(settings.LowVoltage, 1);
}

// ---------------------------------------------------------------- kind 11

TEST(LpcFlashCodes, OscillatorCodesBothWays) {
    // Codes 0 to 5 map to items 5 to 0, and codes 6 and 7 repeat items 2 and 0. The reverse gives
    // 7 for item 0, so code 5 comes back as 7.
    const int itemOfCode[] = {5, 4, 3, 2, 1, 0, 2, 0};
    for (uint8_t code = 0; code < 8; ++code) EXPECT_EQ(OscillatorItem(code), itemOfCode[code]) << int{code};
    const uint8_t codeOfItem[] = {7, 4, 3, 2, 1, 0};
    for (int item = 0; item < 6; ++item) EXPECT_EQ(OscillatorCode(item), codeOfItem[item]) << item;
}

TEST(LpcFlashCodes, BootVectorText) {
    const struct {
        const char* text;
        uint8_t value;
    } parse[] = {{"1EH", 0x1E}, {"30", 0x1E}, {"2G5h", 0x25}, {"300", 0x2C}, {"", 0x00}, {"H", 0x00},
                 {"0A0H", 0xA0}, {"1FFh", 0xFF}, {"x7", 7}, {"99999999999999999999", 0xFF}, {"ffh", 0xFF}};
    for (const auto& c : parse) EXPECT_EQ(ParseBootVector(c.text), c.value) << c.text;
    const struct {
        uint8_t value;
        const char* text;
    } show[] = {{0x1E, "1EH"}, {0x00, "00H"}, {0x9F, "9FH"}, {0xA0, "0A0H"}, {0xFF, "0FFH"}};
    for (const auto& c : show) {
        EXPECT_EQ(BootVectorText(c.value), c.text);
        EXPECT_EQ(ParseBootVector(c.text), c.value) << c.text;
    }
}

TEST_F(CpuOptions, LpcFlashPodOscillatorAndLabels) {
    // UCFG1 code 0 maps to item 5, whose text is the one checked below.
    SetConfig({0x00, 0x02});
    std::string shown;
    Run(10, [&](ui::User& u) {
        ui::Control& osc = u["ROSC"];
        shown = osc.Items()[static_cast<size_t>(osc.ItemIndex())];
        EXPECT_EQ(u["LabelUCFG2"].Caption(), "UCFG2: 02H (00000010B)");
        // Item 1 maps to code 4 and is written at the click, so after Cancel UCFG1 holds 4 in its
        // low bits.
        u.Choose("ROSC", 1);
        EXPECT_EQ(u["LabelUCFG1"].Caption(), "UCFG1: 04H (00000100B)");
        u.Cancel();
    });
    EXPECT_EQ(shown, "High frequency crystall 4M-12M");
    EXPECT_EQ(Config()[0] & 7, 4);
}

// Every handled click rebuilds all 17 bytes from the controls: bytes 4 to 7 become 0 and the
// timer mask starts from 0xFF; Cancel keeps what the clicks wrote.
TEST_F(CpuOptions, LpcFlashPodWritesAtEveryClick) {
    // Bytes 4 to 7 are non-zero here so the test can show that they become 0.
    SetConfig({0x00, 0x00, 0x1E, 0x00, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    bool enabledBefore = true, enabledAfter = false;
    Run(10, [&](ui::User& u) {
        enabledBefore = u["BVE"].Enabled();
        // The boot vector field is disabled until BS is clicked.
        u.Click("BS");
        enabledAfter = u["BVE"].Enabled() && u["BVS"].Enabled();
        u.Type("BVE", "2G5h").Check("GEDIS0", true).Check("MOVCDIS7", true).Check("SPEDIS3", true);
        u.Choose("T0R", 0).Choose("RCCU", 1).Choose("RWTDE", 1).Choose("RWDSE", 1);
        u.Cancel();
    });
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    // The typed "2G5h" gives byte 2 = 0x25, and the timer mask byte goes from 0xFF to 0xEF.
    EXPECT_EQ(Config(), (Config17{0x90, 0x01, 0x25, 0x01, 0, 0, 0, 0, 0x04, 0, 0, 0x02, 0, 0, 0, 0x01, 0xEF}));
}

// OK without a change gives back the bytes the dialog opened with (those it writes at all).
TEST_F(CpuOptions, LpcFlashPodRoundTrip) {
    // Bytes 4 to 7 are zero in both cases because every write clears them; byte 2 0xA0 shows as
    // "0A0H".
    const Config17 cases[] = {
        {0xF3, 0x03, 0xA0, 0x01, 0, 0, 0, 0, 0x07, 0x05, 0x02, 0x00, 0x06, 0x01, 0x03, 0x04, 0xFF},
        {0x04, 0x00, 0x1E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAF},
    };
    for (const Config17& c : cases) {
        SetConfig(c);
        std::string vector;
        Run(10, [&](ui::User& u) {
            vector = u["BVE"].Text();
            u.Ok();
        });
        EXPECT_EQ(Config(), c);
        EXPECT_EQ(vector, BootVectorText(c[2]));
    }
}

// The loaded flag: applying before the dialog has loaded its controls writes nothing.
TEST_F(CpuOptions, NothingIsWrittenBeforeTheControlsAreLoaded) {
    // Each pair is a POD row and the kind that writes configuration bytes. The dialog is created
    // but never shown, so its controls are never loaded.
    for (auto [row, kind] : {std::pair{9, 3}, {19, 4}, {10, 11}, {36, 5}}) {
        SCOPED_TRACE(kind);
        SetConfig({0x12, 0x34, 0x56, 0x78});
        Choose(4, row);
        std::unique_ptr<CpuOptionForm> dialog = CreateCpuOptionDialog(context, row, static_cast<uint16_t>(kind));
        ASSERT_NE(dialog, nullptr);
        // Applying on an unloaded dialog must leave the zero-filled configuration bytes exactly as
        // stored.
        dialog->ApplyOptions();
        EXPECT_FALSE(dialog->Loaded());
        EXPECT_EQ(Config(), (Config17{0x12, 0x34, 0x56, 0x78}));
    }
}

}  // namespace
}  // namespace rq::testing
