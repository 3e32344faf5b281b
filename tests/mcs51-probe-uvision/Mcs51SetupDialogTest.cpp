// The 8051 setup dialog through the scripted backend: the probe information's states with
// automatic detection and manual configuration, the option boxes to -O and -F, the flash rows
// checked against real record-format .FLX files and packed, Cancel restoring the whole record,
// OK writing the option string, and the captions from the loading driver's table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "link/probe/USBCypress.h"
#include "link/common/umessage.h"
#include "mcs51-probe-uvision/Mcs51SetOptForm.h"
#include "mcs51-probe-uvision/USBXc800.h"
#include "mcs51-probe-uvision/Xc800Messages.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "sim/ProbeSim.h"
#include "tests/mcs51-probe-uvision/SetupHost.h"
#include "tests/mcs51-probe-uvision/Xc800Rig.h"
#include "ui/ScriptedBackend.h"

namespace {

using namespace mcs51;

// The whole file is read as binary. A file that cannot be opened yields an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The rig wires the dialog to scripted controls and in-memory files. Its connect callback counts
// each connect and returns nextIdcode, and device lookup goes through FindXc800Device.
struct DialogRig : xc800test::SetupHost {
    ui::ScriptedBackend ui;
    platform::FixedCodePage codePage{1252};
    // Messages reads the code page on each lookup, so reassigning codePage between Opens changes
    // the captions shown.
    tslink::Messages messages{xc800::kXc800MessageTable, codePage, tslink::Messages::ReadCodePage::EachLookup};
    SettingsUnit unit;
    xc800test::MemoryFiles files;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    tslink::USBCypress usb{probe, clock};
    // The probe layer uses the record's own probe settings, so dialog edits to them are what a
    // connect would use.
    tslink::USBU2 u2{usb, clock, unit.settings.probe, xc800::Xc800ProbeProfile()};
    // The default IDCODE matches the JTAG.INI line written in the constructor.
    int32_t nextIdcode = 0x10122083;
    int connects = 0;
    SetOptContext context{ui,
                          messages,
                          unit,
                          files,
                          u2,
                          [this] {
                              ++connects;
                              return nextIdcode;
                          },
                          [](const tslink::JtagDeviceList& list, uint32_t idcode) {
                              xc800::Xc800Selection selection;
                              return xc800::FindXc800Device(list, idcode, selection);
                          }};
    Mcs51SetupDialog dialog{context};

    DialogRig() {
        InitDriverState(unit, tslink::BuildChipList({tslink::kFamilyXC16x, tslink::kFamilyXC800}));
        files.Put("C:\\Keil\\C51\\JTAG.INI", "0x10122083, XC886 24K, XC886, 8\n");
    }
    // Prepare fills the block and buffer from the option string, then code 1 runs the dialog with
    // the script. It answers 1 on OK and 0 on Cancel.
    int32_t Open(const std::string& options, ui::ScriptedBackend::Script script) {
        Prepare(ui, options, std::move(script));
        return DllUv3CapImpl(1, &block, unit, dialog);
    }
    TSetOpt51& Form() { return dialog.Form(); }
    std::string Text(const char* control) { return Form()[control].Text(); }
};

// Each case's options and IDCODE are expected to yield the texts in the IDCODE, name and type
// boxes. The boxes are enabled only in the -O0 cases with a manual device.
TEST(Mcs51SetupDialog, ProbeInformationStatesAndTheDeviceBoxes) {
    struct Case {
        const char* options;
        int32_t idcode;
        const char* eIDCODE;
        const char* name;
        const char* type;
        bool boxesEnabled;
    } cases[] = {
        {"-O32768", 0x10122083, "0x10122083", "XC886 24K", "XC886", false},
        {"-O32768", 0x10999083, "0x10999083", "UNKONW CHIP", "", false},
        {"-O0 -G00(\"MYPART\") -H00(10122083) -D00(4)", 0x10122083, "0x10122083", "MYPART", "XC866", true},
        {"-O0 -G00(\"MYPART\") -D00(5)", -1, "No chip found", "MYPART", "XC886", true},
        {"-O32768", -1, "No chip found", "", "", false},
        {"-O0 -G00(\"MYPART\") -D00(5)", 0, "", "MYPART", "XC886", true},
        {"-O32768", 0, "", "", "", false},
    };
    for (const Case& c : cases) {
        DialogRig rig;
        rig.nextIdcode = c.idcode;
        std::string eModel;
        // eModel is read inside the script because the form's text is captured while the dialog is
        // still open.
        rig.Open(c.options, [&](ui::User& user) {
            eModel = user["eModel"].Text();
            user.Cancel();
        });
        EXPECT_EQ(rig.Text("eIDCODE"), c.eIDCODE) << c.options << " " << c.idcode;
        EXPECT_EQ(rig.Text("eDeviceName"), c.name) << c.options << " " << c.idcode;
        EXPECT_EQ(rig.Text("eDeviceType"), c.type) << c.options << " " << c.idcode;
        EXPECT_EQ(rig.Form()["eDeviceName"].Enabled(), c.boxesEnabled) << c.options;
        // The model text is only checked for the cases where the connect returns 0.
        if (c.idcode == 0) {
            EXPECT_EQ(eModel, "Tessel not found");
        }
    }
}

TEST(Mcs51SetupDialog, AManualDeviceNameIsCutOnACharacterBoundary) {
    // Under code page 936 a name too long for its field loses whole characters, never half of one.
    std::string chinese;
    // The UTF-8 text is typed in, and the field keeps the code-page-936 bytes.
    for (int i = 0; i < 30; ++i) chinese += "\xE8\x8A\xAF";  // one two-byte GBK character each
    DialogRig rig;
    rig.codePage.Set(936);
    rig.Open("-O32768", [&](ui::User& user) {
        // Choosing JTAGSelect 1 enables the name box, as the JTAG-select test shows.
        user.Click("JTAGSelect").Choose("JTAGSelect", 1);
        user.Type("eDeviceName", "X" + chinese).Leave();
        user.Ok();
    });
    const std::string& name = rig.unit.settings.devices[0].name;
    EXPECT_EQ(name.size(), kNameText - 1);
    // Converted back from code page 936, the stored name is X plus the first 19 characters, 19 * 3
    // UTF-8 bytes.
    EXPECT_EQ(platform::AnsiToUtf8(name, 936), "X" + chinese.substr(0, 19 * 3));
}

TEST(Mcs51SetupDialog, BoxesToTheOptionWordsAndOkWritesTheOptionString) {
    DialogRig rig;
    const int32_t result = rig.Open("-O32768 -F0", [](ui::User& user) {
        user.Check("cCacheCode", true).Check("cCacheData", true).Check("cErase", true).Check("cVerify", true);
        user.Click("JTAGSelect").Choose("JTAGSelect", 1);
        user.Type("eDeviceName", "XC886CLM").Leave();
        user.Choose("eDeviceType", "XC886").Leave();
        user.Choose("eJTAGClock", 5);
        user.Ok();
    });
    EXPECT_EQ(result, 1);
    const TDriverSettings& s = rig.unit.settings;
    // The two cache boxes become -O5, and erase with verify becomes -F1280. The JTAG clock choice
    // of 5 appears as -WD5 in the built string.
    EXPECT_EQ(s.optionFlags, kOptCacheCode | kOptCacheIdata);
    EXPECT_EQ(s.flashFlags, kFlashErase | kFlashVerify);
    EXPECT_EQ(s.devices[0].name, "XC886CLM");
    EXPECT_EQ(s.devices[0].type, 5);
    EXPECT_EQ(std::string(rig.buffer.data()),
              " -O5 -F1280 -U\"UNKNOW\" -C0 -B\"\" -G00(\"XC886CLM\") -H00(00000000) -D00(00000005) -P00(00000000)"
              " -WH0000 -WS0000 -WD5 -WC0");
}

// Unlike the ARM and XC16x dialogs, the JTAG select does not connect again; Read IDCODE does.
TEST(Mcs51SetupDialog, TheJtagSelectReadsTheFormReadIdcodeConnects) {
    DialogRig rig;
    int connectsAtOpen = 0;
    rig.Open("-O32768", [&](ui::User& user) {
        // The count is taken inside the script, after the connect that opening made.
        connectsAtOpen = rig.connects;
        rig.nextIdcode = 0x0F1F0F0F;
        user.Choose("JTAGSelect", 1);
        EXPECT_EQ(rig.connects, connectsAtOpen);
        EXPECT_EQ(user["eIDCODE"].Text(), "0x10122083");
        EXPECT_TRUE(user["eDeviceName"].Enabled());
        user.Click("bReadIDCODE");
        EXPECT_EQ(rig.connects, connectsAtOpen + 1);
        EXPECT_EQ(user["eIDCODE"].Text(), "0x0F1F0F0F");
        user.Ok();
    });
    // OK after choosing JTAGSelect 1 leaves automatic detection off in the saved record.
    EXPECT_EQ(rig.unit.settings.optionFlags & kOptAutoDetect, 0);
}

TEST(Mcs51SetupDialog, CancelRestoresTheWholeRecordTheIdcodeIncluded) {
    DialogRig rig;
    rig.unit.settings.probe.targetIdcode = 0x1234;
    // EnumUv351 has set the record from the project; the dialog's connect reads another IDCODE.
    rig.nextIdcode = 0x10122083;
    const int32_t result = rig.Open("-O32768 -F1792 -WD3", [](ui::User& user) {
        user.Check("cRun", true).Check("cCacheXDATA", true).Choose("eJTAGVolt", 4);
        user.Click("bReadIDCODE");
        user.Cancel();
    });
    EXPECT_EQ(result, 0);
    // The two connects are the one made at open and the one made by Read IDCODE.
    EXPECT_EQ(rig.connects, 2);
    EXPECT_EQ(rig.unit.settings.optionFlags, 32768);
    EXPECT_EQ(rig.unit.settings.flashFlags, 1792);
    EXPECT_EQ(rig.unit.settings.probe.jtagVoltageIndex, 0u);
    // Cancel keeps the IDCODE from before the dialog, 0x1234, not the one the dialog read. The
    // buffer also stays as the host wrote it.
    EXPECT_EQ(rig.unit.settings.probe.targetIdcode, 0x1234);
    EXPECT_EQ(std::string(rig.buffer.data()), "-O32768 -F1792 -WD3");
}

TEST(Mcs51SetupDialog, FlashRowsAreCheckedAgainstTheirFlxFilesAndPacked) {
    DialogRig rig;
    // Real .FLX files are copied into the in-memory files at the path the dialog looks under.
    for (const char* name : {"XC256", "XC256_CHECKSUM", "XC256_TYPE4"})
        rig.files.files[std::string("C:\\Keil\\C51\\BIN\\Flash\\") + name + ".FLX"] =
            FileBytes(std::string(TS_XC166_FLASH_DIR) + "/" + name + ".FLX");
    // -L3001000 sets row 3's start; it is taken as the low 24 bits, 0x001000.
    rig.Open("-O32768 -Q0\"MISSING\" -Q1\"XC256\" -Q2\"XC256_CHECKSUM\" -Q3\"XC256_TYPE4\" -L3001000",
             [](ui::User& user) { user.Ok(); });
    const auto& rows = rig.unit.settings.rows;
    // MISSING has no file, so packing puts the first row that loads in its place.
    EXPECT_EQ(rows[0].name, "XC256");
    EXPECT_EQ(rows[0].value, 1);
    EXPECT_GT(rows[0].size, 0);
    EXPECT_EQ(rows[1].name, "XC256_TYPE4");
    EXPECT_EQ(rows[1].value, 4);
    // The start set for row 3 follows XC256_TYPE4 when that row moves to index 1.
    EXPECT_EQ(rows[1].start, 0x001000);
    // The row whose file does not load stays where it was; the missing one was overwritten.
    EXPECT_EQ(rows[2].name, "XC256_CHECKSUM");
    EXPECT_FALSE(rows[3].Used());
}

TEST(Mcs51SetupDialog, CaptionsComeFromTheTableInTheCodePageOfTheMoment) {
    DialogRig rig;
    rig.Open("-O32768", [](ui::User& user) { user.Ok(); });
    EXPECT_EQ(rig.Form().Caption(), "Infineon XC800 Target Driver Setup");
    EXPECT_EQ(rig.Form()["cCacheXDATA"].Caption(), "Cache XDATA");
    EXPECT_EQ(rig.Form()["eJTAGVolt"].Items()[0], "Target Voltage");
    // The second Open runs under code page 936, so the same table yields the Chinese captions.
    rig.codePage = platform::FixedCodePage(936);
    rig.Open("-O32768", [](ui::User& user) { user.Ok(); });
    EXPECT_EQ(rig.Form().Caption(), "Infineon XC800 目标驱动设置");
    EXPECT_EQ(rig.Form()["cErase"].Caption(), "擦除");
}

}  // namespace
