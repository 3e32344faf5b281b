// TS_XC166's setup dialog played by a scripted user through DllUv3Cap, on the simulated probe and
// XC166 board: the algorithm rows and their compaction, the chooser, the row edits, the probe
// information, automatic and manual JTAG configuration, Cancel and OK.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "sim/ProbeSim.h"
#include "sim/xc166/Xc166Board.h"
#include "tests/common/RecordingHost.h"
#include "tools/flxwriter/FlxWriter.h"
#include "ui/ScriptedBackend.h"
#include "xc166-uvision/Xc166Driver.h"
#include "xc166-uvision/XcSetOptForm.h"

namespace {

namespace fs = std::filesystem;

// The tool path every DllUv3Cap call passes. The driver folder holding JTAG.INI is one level up.
constexpr const char* kUvPath = "C:\\Keil\\C166\\BIN";
// The folder that algorithm files are listed from. It is created empty for each test.
constexpr const char* kFlashDir = "C:\\Keil\\C166\\BIN\\Flash";

// Each rig has its own temporary folder mapped as drive C, so the Windows paths the driver uses
// land inside it. The probe is attached to the simulated board, and the setup dialog is installed
// on the driver.
struct DialogRig {
    fs::path root;
    sim::Xc166Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage;
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    hosttest::RecordingWindow window;
    // The driver reaches probe, clock, code page, files, UI and window only through these seams.
    // They are declared above it, so they exist when it is built.
    xc166::Xc166Driver driver{xc166::DriverSeams{probe, clock, codePage, files, ui, window}};
    xc166::Xc166SetupDialog setup{driver};

    tslink::TUvOptionsBlock block{};
    std::string path = kUvPath;
    char buffer[tslink::kOptionBufferSize];

    // cp picks the code page the captions are built for, and 936 gives the Chinese ones.
    explicit DialogRig(uint32_t cp = 1252) : codePage(cp) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("ts-xc166-setup-" + std::string(info->name()));
        // Cleared first so that files left by an earlier run of the same test cannot appear in the
        // chooser.
        fs::remove_all(root);
        fs::create_directories(root);
        files.MapDrive('C', root.string());
        fs::create_directories(Host(kFlashDir));
        probe.attach(&board);
        probe.SetIdentityWords(0x0113002Du, 0);  // model 1, 2007-03, number 45
        // The probe-information test expects this byte to show as 1.19V.
        probe.SetTargetVoltageByte(64);
        setup.Install();
    }
    ~DialogRig() {
        // Every scripted form must have been shown by the end. A leftover expectation means a
        // dialog step the test relied on never happened.
        EXPECT_EQ(ui.PendingScripts(), 0u) << "a form the test expected was not shown";
        // The error_code form of remove_all keeps a failed cleanup from throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path Host(const std::string& windowsPath) { return fs::path(files.HostPath(windowsPath)); }
    void WriteFile(const std::string& windowsPath, const std::string& bytes) {
        std::ofstream out(Host(windowsPath), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // An algorithm file in the Flash folder with this header.
    void Algorithm(const std::string& file, const std::string& description, int type, uint32_t base, uint32_t size) {
        // Only description, type, base and size vary, and the sector and segment lines are the
        // same for every file. Numbers go into the text in decimal, so 0x40000 is written as
        // 262144.
        std::string text = "description " + description + "\ntype " + std::to_string(type) + "\nbase " +
                           std::to_string(base) + "\nsize " + std::to_string(size) +
                           "\nsectors 128,0 -1,-1 0x2000,0 -1,-2\nsegment 0 0 header 0 600\n"
                           "segment 0 0x258 header 600 586\n";
        std::vector<uint8_t> bytes;
        std::string error;
        // A failed build stops only this helper, and the test goes on without the file.
        ASSERT_TRUE(flxwriter::BuildFlx(text, bytes, error)) << error;
        WriteFile(std::string(kFlashDir) + "\\" + file, std::string(bytes.begin(), bytes.end()));
    }
    void JtagIni(const std::string& text) { WriteFile("C:\\Keil\\C166\\JTAG.INI", text); }

    // DllUv3Cap code 1 as uVision calls it, the option buffer holding the string.
    int32_t OpenSetup(const std::string& options) {
        // Zeroed so that the copied string is terminated, which requires options to be shorter
        // than the buffer.
        std::fill(std::begin(buffer), std::end(buffer), '\0');
        std::copy(options.begin(), options.end(), buffer);
        // The block points at this rig's own path and buffer, which outlive the call. In these
        // tests DllUv3Cap returns 1 for OK and 0 for Cancel.
        block.toolPath = path.c_str();
        block.optionBuffer = buffer;
        return driver.DllUv3Cap(1, &block);
    }
    xc166::TSetOpt& SetOpt() { return setup.Dialog().SetOpt(); }
    const xc166::TDriverSettings& S() { return driver.Settings(); }
};

// Three algorithm files that load (one of a type above 5), one that does not.
void StandardFiles(DialogRig& rig) {
    rig.Algorithm("XC256.FLX", "Board Flash 256kB", 1, 0xC00000, 0x40000);
    rig.Algorithm("EXT16.FLX", "Ext 16-bit Mux", 5, 0x400000, 0x100000);
    // Type 9 is above 5 and is stored as 0 when the file is added.
    rig.Algorithm("odd.flx", "Odd Type Flash", 9, 0xC00000, 0x20000);
    // Plain text rather than a record file, so it never loads.
    rig.WriteFile(std::string(kFlashDir) + "\\BROKEN.FLX", "not a record file");
}

// Columns 0-3 of a grid row, where row 0 holds the headings.
std::vector<std::string> GridRow(ui::Form& form, int row) {
    ui::Control& g = form["AlgorithmGrid"];
    return {g.Cell(0, row), g.Cell(1, row), g.Cell(2, row), g.Cell(3, row)};
}

// The grid shows a heading row plus the two rows that load. The range end is start + size - 1, so
// 0xC00000 + 0x40000 - 1 = 0xC3FFFF, and the offset comes from -M. On OK the loaded rows move up,
// with EXT16 going from row 2 to row 1, and each takes its file's size and type. The GONE row
// stays at row 3.
TEST(Xc166SetupDialog, RowsThatLoadMoveUpAndOkStoresThemWithTheSizeOfTheirFiles) {
    DialogRig rig;
    StandardFiles(rig);
    // Row 0 and 2 load, row 1 is empty, row 3 names a missing file.
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        ui::Form& f = u.GetForm();
        ASSERT_EQ(f["AlgorithmGrid"].RowCount(), 3);
        EXPECT_EQ(GridRow(f, 0), (std::vector<std::string>{"Description", "Device Type", "Address Range", "Offset"}));
        EXPECT_EQ(GridRow(f, 1), (std::vector<std::string>{"Board Flash 256kB", "On-chip Flash",
                                                          "0xC00000 - 0xC3FFFF", "0x000010"}));
        EXPECT_EQ(GridRow(f, 2), (std::vector<std::string>{"Ext 16-bit Mux", "Ext. Flash 16-bit Mux",
                                                          "0x400000 - 0x4FFFFF", "0x000000"}));
        EXPECT_EQ(f["eStart"].Text(), "0xC00000");
        EXPECT_EQ(f["eSize"].Text(), "0x040000");
        u.Ok();
    });
    // -N0001000 gives row 0 a size that the file overrides. -J21 gives row 2 the value 1, which
    // EXT16's type 5 then replaces.
    ASSERT_EQ(rig.OpenSetup("-Q0\"XC256\" -L0C00000 -N0001000 -M0000010 -Q2\"EXT16\" -L2400000 -J21 "
                            "-Q3\"GONE\" -L3C00000"),
              1);
    const auto& r = rig.S().rows;
    EXPECT_EQ(r[0].name, "XC256");
    EXPECT_EQ(r[0].size, 0x40000) << "the file's size replaces the stored one";
    EXPECT_EQ(r[0].value, 1);
    EXPECT_EQ(r[1].name, "EXT16");
    EXPECT_EQ(r[1].size, 0x100000);
    EXPECT_EQ(r[1].value, 5);
    EXPECT_FALSE(r[2].Used());
    EXPECT_EQ(r[3].name, "GONE") << "a row that does not load stays where it was";
    const std::string stored = rig.buffer;
    EXPECT_NE(stored.find("-Q0\"XC256\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("-N0040000"), std::string::npos) << stored;
    EXPECT_NE(stored.find("-Q1\"EXT16\""), std::string::npos) << stored;
    // After compaction no row 2 is left to store.
    EXPECT_EQ(stored.find("-Q2"), std::string::npos) << stored;
}

// Scripts for the same form answer in turn: the first chooser picks "Odd Type Flash" and the
// second is escaped. A type above 5 shows as "Unknow". The added row becomes the selected one and
// fills the edits. When stored, the name loses its .flx extension and the type becomes 0.
TEST(Xc166SetupDialog, ChooserListsFilesThatLoadAndAddsTheChosenOne) {
    DialogRig rig;
    StandardFiles(rig);
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        EXPECT_EQ(u["AlgorithmGrid"].RowCount(), 1);
        EXPECT_FALSE(u["eStart"].Enabled());
        u.Click("bAdd");
        ui::Form& f = u.GetForm();
        EXPECT_EQ(GridRow(f, 1), (std::vector<std::string>{"Odd Type Flash", "Unknow", "0xC00000 - 0xC1FFFF",
                                                          "0x000000"}));
        EXPECT_EQ(f["AlgorithmGrid"].Row(), 1);
        EXPECT_EQ(f["eStart"].Text(), "0xC00000");
        EXPECT_EQ(f["eSize"].Text(), "0x020000");
        EXPECT_EQ(f["eOffset"].Text(), "0x000000");
        // The chooser cancelled: nothing changes.
        u.Click("bAdd");
        EXPECT_EQ(f["AlgorithmGrid"].RowCount(), 2);
        u.Ok();
    });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) {
        ui::Control& grid = u["AlgorithmGrid"];
        EXPECT_EQ(u.GetForm().Caption(), "Add Program Algorithm");
        ASSERT_EQ(grid.RowCount(), 4) << "three files load; BROKEN.FLX does not";
        std::vector<std::string> names;
        for (int row = 1; row < 4; ++row) names.push_back(grid.Cell(0, row));
        // The chooser's listing order is not fixed, so the names are sorted before comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Board Flash 256kB", "Ext 16-bit Mux", "Odd Type Flash"}));
        for (int row = 1; row < 4; ++row)
            if (grid.Cell(0, row) == "Odd Type Flash") u.SelectRow("AlgorithmGrid", row);
        u.Click("bAdd");
    });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) { u.PressEscape(); });
    ASSERT_EQ(rig.OpenSetup(""), 1);
    const xc166::TXcFlashRow& added = rig.S().rows[0];
    EXPECT_EQ(added.name, "odd") << "the extension goes in any letter case";
    EXPECT_EQ(added.value, 0) << "a type above 5 is stored as 0";
    EXPECT_EQ(added.start, 0xC00000);
    EXPECT_EQ(added.size, 0x20000);
    EXPECT_EQ(added.offset, 0);
    EXPECT_FALSE(rig.S().rows[1].Used());
}

// With only an unloadable file, the chooser lists no row and Add is disabled, so Cancel adds
// nothing.
TEST(Xc166SetupDialog, ChooserWithoutFilesOffersNoAdd) {
    DialogRig rig;
    rig.WriteFile(std::string(kFlashDir) + "\\BROKEN.FLX", "x");
    rig.ui.Expect("SetOpt", [](ui::User& u) { u.Click("bAdd").Ok(); });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) {
        EXPECT_EQ(u["AlgorithmGrid"].RowCount(), 1);
        EXPECT_FALSE(u["bAdd"].Enabled());
        u.Cancel();
    });
    ASSERT_EQ(rig.OpenSetup(""), 1);
    EXPECT_FALSE(rig.S().rows[0].Used());
}

// Sixteen rows fill the table: Add is no longer offered; removing one offers it again and moves
// the rows below up.
TEST(Xc166SetupDialog, SixteenRowsDisableAddAndRemoveMovesRowsUp) {
    DialogRig rig;
    StandardFiles(rig);
    std::string options;
    for (int i = 0; i < 16; ++i) {
        char row[64];
        // Rows alternate between XC256 and EXT16, with top byte i and start 0x1000 * i. For row 5,
        // -L5005000 keeps 0x5000.
        std::snprintf(row, sizeof row, "-Q%X\"%s\" -L%X%06X ", i, i % 2 ? "EXT16" : "XC256", i, 0x1000 * i);
        options += row;
    }
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        EXPECT_EQ(u["AlgorithmGrid"].RowCount(), 17);
        EXPECT_FALSE(u["bAdd"].Enabled());
        // Grid row 2 is record row 1 (EXT16 at 0x1000). Removing it brings XC256 at 0x2000 into
        // its place, shown as 0x002000 - 0x041FFF with the file's size of 0x40000.
        u.SelectRow("AlgorithmGrid", 2).Click("bRemove");
        EXPECT_TRUE(u["bAdd"].Enabled());
        EXPECT_EQ(u["AlgorithmGrid"].RowCount(), 16);
        EXPECT_EQ(u["AlgorithmGrid"].Cell(2, 2), "0x002000 - 0x041FFF");
        u.Ok();
    });
    ASSERT_EQ(rig.OpenSetup(options), 1);
    // After OK the rows below have moved up one: rows[14] holds the former row 15 (0xF000), and
    // row 15 is free.
    EXPECT_EQ(rig.S().rows[1].start, 0x2000);
    EXPECT_EQ(rig.S().rows[14].start, 0xF000);
    EXPECT_FALSE(rig.S().rows[15].Used());
}

// Start, Size and Offset parse their text (the old value stays when it is not a number) and are
// shown with six hex digits; a Start typed with eight digits is stored whole.
TEST(Xc166SetupDialog, RowEditsParseStoreWholeAndShowSixDigits) {
    struct Case {
        const char* edit;
        const char* text;
        int32_t expected;
        const char* shown;
        const char* rangeCell;  // column 2 or 3 of grid row 1 afterwards
    };
    // "0x12C00000" is stored whole but shown as its low six digits. "12ab" and "" are not numbers,
    // so they keep 0xC00000 and the file's 0x40000. The 0X prefix is accepted in upper case. "1 "
    // with a trailing space counts as no number, so the offset stays 0.
    const Case cases[] = {
        {"eStart", "0x12C00000", 0x12C00000, "0xC00000", "0xC00000 - 0xC3FFFF"},
        {"eStart", "12ab", 0xC00000, "0xC00000", "0xC00000 - 0xC3FFFF"},
        {"eSize", "0x20000", 0x20000, "0x020000", "0xC00000 - 0xC1FFFF"},
        {"eSize", "", 0x40000, "0x040000", "0xC00000 - 0xC3FFFF"},
        {"eOffset", "0X1f", 0x1F, "0x00001F", "0x00001F"},
        {"eOffset", "1 ", 0, "0x000000", "0x000000"},
    };
    for (const Case& c : cases) {
        DialogRig rig;
        StandardFiles(rig);
        rig.ui.Expect("SetOpt", [&](ui::User& u) {
            u.Type(c.edit, c.text).Leave();
            EXPECT_EQ(u[c.edit].Text(), c.shown) << c.edit << " '" << c.text << "'";
            // The grid shows Offset in column 3, and Start and Size together as the range in
            // column 2.
            int column = std::string(c.edit) == "eOffset" ? 3 : 2;
            EXPECT_EQ(u["AlgorithmGrid"].Cell(column, 1), c.rangeCell) << c.edit << " '" << c.text << "'";
            u.Ok();
        });
        ASSERT_EQ(rig.OpenSetup("-Q0\"XC256\" -L0C00000"), 1);
        const xc166::TXcFlashRow& r = rig.S().rows[0];
        int32_t got = std::string(c.edit) == "eStart" ? r.start : std::string(c.edit) == "eSize" ? r.size : r.offset;
        EXPECT_EQ(got, c.expected) << c.edit << " '" << c.text << "'";
    }
}

// Automatic detection disables the device edits and takes name and IR length from JTAG.INI;
// manual configuration keeps the device's own.
TEST(Xc166SetupDialog, AutomaticDetectionTakesTheDeviceFromJtagIni) {
    DialogRig rig;
    // The line gives an idcode, a name, a family and an IR length. Its idcode matches the chip the
    // probe reports, so its name and length are the ones used.
    rig.JtagIni("0x2018B083, XC167CI, XC166, 8\n");
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        EXPECT_EQ(u["JTAGSelect"].ItemIndex(), 0);
        for (const char* name : {"eIDCODE", "eDeviceName", "eIRLen"}) EXPECT_FALSE(u[name].Enabled()) << name;
        EXPECT_EQ(u["eIDCODE"].Text(), "0x2018B083");
        EXPECT_EQ(u["eDeviceName"].Text(), "XC167CI");
        EXPECT_EQ(u["eIRLen"].Text(), "8");
        // Switching to manual keeps the detected device, now editable.
        u.Choose("JTAGSelect", 1);
        EXPECT_TRUE(u["eIRLen"].Enabled());
        // "0x0A" is read as hex and shown in decimal as 10. "bad" leaves the 10 in place.
        u.Type("eDeviceName", "MINE").Type("eIRLen", "0x0A").Leave();
        EXPECT_EQ(u["eIRLen"].Text(), "10");
        u.Type("eIRLen", "bad").Leave();
        EXPECT_EQ(u["eIRLen"].Text(), "10");
        u.Ok();
    });
    // -O32768 selects automatic detection, so the project's own OLD and 3 are replaced by what
    // JTAG.INI gives.
    ASSERT_EQ(rig.OpenSetup("-O32768 -G00(\"OLD\") -I00(3)"), 1);
    const xc166::TXcManualDevice& d = rig.S().devices[0];
    EXPECT_EQ(d.idcode, 0x2018B083);
    EXPECT_EQ(d.name, "MINE");
    EXPECT_EQ(d.irLength, 10);
    // Choosing manual clears the automatic bit in the stored flags.
    EXPECT_EQ(rig.S().optionFlags & xc166::kOptAutoDetect, 0);
}

TEST(Xc166SetupDialog, AutomaticDetectionOfAnUnlistedChip) {
    DialogRig rig;
    // This idcode is not the chip's, so no name is found, and the edits show UNKONW CHIP and 0.
    rig.JtagIni("0x0F0F0F0F, OTHER, XC166, 5\n");
    rig.ui.Expect("SetOpt", [&](ui::User& u) {
        EXPECT_EQ(u["eDeviceName"].Text(), "UNKONW CHIP");
        EXPECT_EQ(u["eIRLen"].Text(), "0");
        EXPECT_FALSE(u["eDeviceName"].Enabled());
        // Disabled in automatic detection: their exit handlers change nothing.
        u["eDeviceName"].SetText("NEW");
        u["eIRLen"].SetText("7");
        // The script cannot type into disabled edits, so their exit handlers are called directly.
        rig.SetOpt().eDeviceNameExit();
        rig.SetOpt().eIRLenExit();
        EXPECT_EQ(rig.S().devices[0].name, "UNKONW CHIP");
        EXPECT_EQ(rig.S().devices[0].irLength, 0);
        u.Cancel();
    });
    // Cancel returns 0 and brings back the parsed OLD and 3.
    EXPECT_EQ(rig.OpenSetup("-O32768 -G00(\"OLD\") -I00(3)"), 0);
    EXPECT_EQ(rig.S().devices[0].name, "OLD") << "Cancel restores the record";
    EXPECT_EQ(rig.S().devices[0].irLength, 3);
}

// The probe box in its three states: no probe, a probe without a chip, a chip.
TEST(Xc166SetupDialog, ProbeInformationStates) {
    struct Case {
        const char* what;
        bool present;
        bool chip;
        const char* options;
        std::vector<std::string> shown;  // eModel eSerial eFirmware eTargetVolt eIDCODE eDeviceName eIRLen
    };
    // Without a probe the model edit says so and the other probe fields stay empty, and with
    // automatic detection the device fields are empty too. A probe without a chip shows "No chip
    // found" in place of the idcode. The serial is derived from the identity words.
    const Case cases[] = {
        {"no probe, manual", false, true, "-O0 -G00(\"XC167\") -I00(8)",
         {"Tessel not found", "", "", "", "", "XC167", "8"}},
        {"no probe, automatic", false, true, "-O32768 -G00(\"XC167\") -I00(8)",
         {"Tessel not found", "", "", "", "", "", ""}},
        {"no chip, manual", true, false, "-O0 -G00(\"XC167\") -I00(8)",
         {"", "20070300045", "", "1.19V", "No chip found", "XC167", "8"}},
        {"a chip, manual", true, true, "-O0 -G00(\"XC167\") -I00(8)",
         {"", "20070300045", "", "1.19V", "0x2018B083", "XC167", "8"}},
    };
    for (const Case& c : cases) {
        DialogRig rig;
        rig.probe.SetDevicePresent(c.present);
        // An idcode reply of 0 reads as no chip.
        if (!c.chip) rig.probe.SetIdcodeReply(0);
        std::vector<std::string> shown;
        rig.ui.Expect("SetOpt", [&](ui::User& u) {
            for (const char* name : {"eModel", "eSerial", "eFirmware", "eTargetVolt", "eIDCODE", "eDeviceName", "eIRLen"})
                shown.push_back(u[name].Text());
            u.Cancel();
        });
        EXPECT_EQ(rig.OpenSetup(c.options), 0) << c.what;
        ASSERT_EQ(shown.size(), 7u) << c.what;
        // The model text is only checked for being, or not being, the not-found message, and for
        // being non-empty when a probe answers.
        EXPECT_EQ(shown[0] == "Tessel not found", !c.present) << c.what << ": " << shown[0];
        if (c.present) {
            EXPECT_FALSE(shown[0].empty()) << c.what;
        }
        for (size_t i = 1; i < 7; ++i) {
            // The firmware text is only required to be non-empty when a probe answers.
            if (i == 2 && c.present) {
                EXPECT_FALSE(shown[i].empty()) << c.what;
                continue;
            }
            EXPECT_EQ(shown[i], c.shown[i]) << c.what << " field " << i;
        }
    }
}

// The check boxes and the radio group make the two flag words; bits no control shows are lost.
TEST(Xc166SetupDialog, OkBuildsTheFlagWordsFromTheControls) {
    DialogRig rig;
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        // The controls start checked because of the bits in -O3 and -F4352 (0x1100).
        EXPECT_TRUE(u["cCacheSFR"].Checked());
        EXPECT_TRUE(u["cErase"].Checked());
        u.Check("cIgnore", true).Check("cCacheSFR", false).Check("cErase", false).Check("cRun", true);
        u.Choose("eJTAGClock", "1M").Choose("eJTAGVolt", "3.3V");
        u.Ok();
    });
    ASSERT_EQ(rig.OpenSetup("-O3 -F4352"), 1);
    // Only the bits of the boxes left checked remain, and every other bit of -O3 and -F4352 is
    // gone.
    EXPECT_EQ(rig.S().optionFlags, xc166::kOptIgnoreCodeChange | xc166::kOptCacheMemory);
    EXPECT_EQ(rig.S().flashFlags, xc166::kFlashResetRun);
    // "1M" is clock index 6 and "3.3V" is voltage index 5.
    EXPECT_EQ(rig.S().probe.jtagClockIndex, 6u);
    EXPECT_EQ(rig.S().probe.jtagVoltageIndex, 5u);
    // The buffer holds exactly what BuildOptionString makes from the stored record.
    EXPECT_EQ(std::string(rig.buffer), xc166::BuildOptionString(rig.S()));
}

TEST(Xc166SetupDialog, CancelKeepsTheRecordAndTheBuffer) {
    DialogRig rig;
    StandardFiles(rig);
    // -F0x300 is written in hex here, and after Cancel the buffer must keep the string exactly as
    // spelled.
    const std::string options = "-O1 -F0x300 -Q0\"GONE\" -Q1\"XC256\" -N10001000";
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        // One edit of each kind is made before Cancel: a check box, a row start and a row removal.
        u.Check("cCacheMemory", false).Type("eStart", "0x1234").Leave().Click("bRemove");
        u.Cancel();
    });
    xc166::TDriverSettings before;
    xc166::ParseOptionString(before, kUvPath, options);
    ASSERT_EQ(rig.OpenSetup(options), 0);
    EXPECT_EQ(std::string(rig.buffer), options);
    // The connect made on opening fills the probe fields, model and mask even when the user
    // cancels, so these are copied before comparing.
    before.probe = rig.S().probe;  // the connect's results
    before.probeModel = rig.S().probeModel;
    before.modelMask = rig.S().modelMask;
    EXPECT_TRUE(rig.S() == before);
}

TEST(Xc166SetupDialog, ChineseCaptions) {
    // Code page 936 makes the dialog build its Chinese captions.
    DialogRig rig(936);
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        EXPECT_EQ(u.GetForm().Caption(), "Infineon XC16x 目标驱动设置");
        EXPECT_EQ(u["cIgnore"].Caption(), "忽略代码修改");
        EXPECT_EQ(u["AlgorithmGrid"].Cell(2, 0), "地址范围");
        u.Cancel();
    });
    EXPECT_EQ(rig.OpenSetup(""), 0);
}

// The connect writes the probe's model into the record.
TEST(Xc166SetupDialog, ConnectTakesTheProbeModel) {
    DialogRig rig;
    tslink::TUvOptionsBlock block{};
    std::snprintf(block.pathText, sizeof block.pathText, "%s", kUvPath);
    std::snprintf(block.optionText, sizeof block.optionText, "%s", "-O0 -G00(\"XC167\") -H00(2018B083) -I00(8)");
    // Code 2 fills the record from the path and options given as text, without the dialog. No
    // connect has run yet, so the model is still empty.
    rig.driver.EnumUv3167(&block, 2);
    ASSERT_TRUE(rig.S().probeModel.empty());
    ASSERT_EQ(rig.driver.AG_Init(tslink::kAgConnectGroup, nullptr), 0u);
    std::string model;
    int32_t mask = 0;
    // The expected model and mask are what SetProbeModel gives for model 1, the model the probe's
    // identity words carry.
    tslink::SetProbeModel(1, model, mask);
    EXPECT_EQ(rig.S().probeModel, model);
    EXPECT_EQ(rig.S().modelMask, mask);
}

}  // namespace
