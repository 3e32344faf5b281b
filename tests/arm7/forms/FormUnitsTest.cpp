// The display functions of the setup dialog and the form-only units: the folder chooser walks
// the mapped drives, the progress window clamps, the algorithm chooser reports its chosen row.

#include <gtest/gtest.h>

#include "link/forms/DirFormU.h"
#include "link/forms/ProgBar.h"
#include "tests/arm7/forms/DialogRig.h"

namespace {

namespace fs = std::filesystem;

TEST(Formatters, SerialVersionVoltageAndExtension) {
    // The low half-word appears as the last five decimal digits: 0x002D gives 00045 and 0xFFFF
    // gives 65535.
    EXPECT_EQ(tslink::FormatProbeSerial(0x0113002Du), "20070300045");
    EXPECT_EQ(tslink::FormatProbeSerial(0xFFFCFFFFu), "20211265535");
    EXPECT_EQ(tslink::FormatProbeSerial(0), "20060000000");
    // The high and low bytes each print as hex, with no leading zero on the high byte: 0x0F0A
    // becomes "VF.0A" and 0x0110 becomes "V1.10".
    EXPECT_EQ(tslink::FormatVersion(0x0110), "V1.10");
    EXPECT_EQ(tslink::FormatVersion(0x1234), "V12.34");
    EXPECT_EQ(tslink::FormatVersion(0x0F0A), "VF.0A");
    struct Volt {
        uint8_t byte;
        const char* text;
    };
    // 255 prints as a lower bound; the other bytes scale, with 128 giving twice the value of 64.
    for (Volt v : {Volt{64, "1.19V"}, Volt{255, ">= 4.75V"}, Volt{0, "0.00V"}, Volt{254, "4.71V"}, Volt{128, "2.38V"}}) {
        EXPECT_EQ(tslink::FormatTargetVoltage(v.byte), v.text) << int(v.byte);
    }
    struct Strip {
        const char* in;
        const char* out;
    };
    // Only a trailing ".FLX" in any letter case is removed. "FLX" without a dot and "A.FLX.BAK"
    // stay as they are, while ".FLX" alone becomes empty.
    for (Strip s : {Strip{"BOARD.FLX", "BOARD"}, Strip{"lower.flx", "lower"}, Strip{"Mixed.fLx", "Mixed"},
                    Strip{".FLX", ""}, Strip{"FLX", "FLX"}, Strip{"A.FLX.BAK", "A.FLX.BAK"}, Strip{"NOEXT", "NOEXT"}}) {
        EXPECT_EQ(tslink::StripFlxExtension(s.in), s.out) << s.in;
    }
}

// Every type outside 1 to 4, including -1 and 5 to 9, maps to 0 and to the first text, "Unknow",
// spelled as the table holds it.
TEST(Formatters, DeviceTypesOneToFourElseZero) {
    platform::FixedCodePage cp(1252);
    tslink::Messages messages(tslink::kArmMessageTable, cp);
    const char* texts[] = {"Unknow", "On-chip Flash", "Ext. Flash 8-bit", "Ext. Flash 16-bit", "Ext. Flash 32-bit"};
    for (int type = -1; type <= 9; ++type) {
        int expected = type >= 1 && type <= 4 ? type : 0;
        EXPECT_EQ(arm7::DeviceTypeValue(type), expected) << type;
        EXPECT_EQ(arm7::DeviceTypeText(messages, type), texts[expected]) << type;
    }
}

// Two scratch folders. Drives C and D map onto subfolders c and d inside them, which the folder
// creation below makes. C holds Keil\ARM\BIN, Keil\C51 and Tools; D holds Work.
struct DirRig {
    dialogtest::Scratch c, d;
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    tslink::TDirForm form{ui, files};
    DirRig() {
        files.MapDrive('C', c.root.string() + "/c");
        files.MapDrive('D', d.root.string() + "/d");
        fs::create_directories(c.root / "c" / "Keil" / "ARM" / "BIN");
        fs::create_directories(c.root / "c" / "Keil" / "C51");
        fs::create_directories(c.root / "c" / "Tools");
        fs::create_directories(d.root / "d" / "Work");
    }
};

TEST(DirForm, PresetFolderShowsItsParentsAndSubfolders) {
    DirRig rig;
    // The drive letter is raised to upper case, slashes become backslashes and the trailing
    // separator is dropped, while the folder's own case stays as given.
    rig.form.SetDirectory("c:/keil\\");
    EXPECT_EQ(rig.form.Directory(), "C:\\keil") << "the text as given, normalised";
    rig.form.SetDirectory("C:\\Keil");
    EXPECT_EQ(rig.form["SelectDir"].Caption(), "C:\\Keil");
    // The list holds the root, then each ancestor indented one space per level, then the chosen
    // folder's subfolders one level deeper. Index 1 selects " Keil" itself.
    EXPECT_EQ(rig.form["DirectoryListBox1"].Items(), (std::vector<std::string>{"C:\\", " Keil", "  ARM", "  C51"}));
    EXPECT_EQ(rig.form["DirectoryListBox1"].ItemIndex(), 1);
    EXPECT_EQ(rig.form["DriveComboBox1"].Items(), (std::vector<std::string>{"c:", "d:"}));
    EXPECT_EQ(rig.form["DriveComboBox1"].Text(), "c:");
}

TEST(DirForm, MissingFolderFallsBackToItsNearestParent) {
    struct Case {
        const char* preset;
        const char* shown;
    };
    // Each preset falls back to its nearest existing parent. An unmapped drive, a relative path
    // and an empty preset all land on C:\.
    const Case cases[] = {
        {"C:\\Keil\\ARM\\BIN\\Flash", "C:\\Keil\\ARM\\BIN"},
        {"C:\\Nothing\\Here", "C:\\"},
        {"Q:\\Unmapped", "C:\\"},
        {"relative\\path", "C:\\"},
        {"", "C:\\"},
    };
    for (const Case& c : cases) {
        DirRig rig;
        rig.form.SetDirectory(c.preset);
        EXPECT_EQ(rig.form.Directory(), c.shown) << c.preset;
    }
}

TEST(DirForm, TheUserWalksFoldersAndDrives) {
    DirRig rig;
    rig.form.SetDirectory("C:\\Keil\\ARM");
    rig.ui.Expect("DirForm", [](ui::User& u) {
        // Items are chosen by their indented text; three spaces mean depth 3 under C:\.
        u.Choose("DirectoryListBox1", "   BIN");
        EXPECT_EQ(u["SelectDir"].Caption(), "C:\\Keil\\ARM\\BIN");
        u.Choose("DirectoryListBox1", 0);
        EXPECT_EQ(u["SelectDir"].Caption(), "C:\\");
        // Switching to d: lists that drive's tree, and choosing " Work" leaves focus on the list,
        // so Enter confirms the form.
        u.Choose("DriveComboBox1", "d:").Choose("DirectoryListBox1", " Work");
        EXPECT_EQ(u.GetForm().Focused(), &u["DirectoryListBox1"]);
        u.PressEnter();
    });
    EXPECT_EQ(rig.form.ShowModal(), ui::mrOk);
    EXPECT_EQ(rig.form.Directory(), "D:\\Work");
}

TEST(DirForm, OkIsTheActiveControl) {
    DirRig rig;
    rig.ui.Expect("DirForm", [](ui::User& u) {
        EXPECT_EQ(u.GetForm().Focused(), &u["Okbtn"]);
        // Clicking Help leaves the form open; only Cancel ends it, with mrCancel.
        u.Click("Help").Cancel();
    });
    EXPECT_EQ(rig.form.ShowModal(), ui::mrCancel);
}

// Under code page 936 the file system names folders in GBK: the list and the label show them in
// UTF-8, and the folder chosen comes back in UTF-8 and is found again.
TEST(DirForm, GbkFolderNamesAreShownAndChosenInUtf8) {
    dialogtest::Scratch c;
    platform::MappedFiles files;
    files.MapDrive('C', c.root.string());
    const std::string gbk = "\xCB\xE3\xB7\xA8";          // the folder's name on disk, GBK
    const std::string utf8 = "\xE7\xAE\x97\xE6\xB3\x95";  // the same name in UTF-8
    fs::create_directories(c.root / "Keil" / gbk / "Flash");
    platform::FixedCodePage cp(936);
    ui::ScriptedBackend ui;
    tslink::TDirForm form{ui, files, cp};
    form.SetDirectory("C:\\Keil");
    // Under code page 936 the folder created with the GBK name is listed at depth 2 by its UTF-8
    // form.
    EXPECT_EQ(form["DirectoryListBox1"].Items(), (std::vector<std::string>{"C:\\", " Keil", "  " + utf8}));
    ui.Expect("DirForm", [&](ui::User& u) {
        u.Choose("DirectoryListBox1", "  " + utf8);
        EXPECT_EQ(u["SelectDir"].Caption(), "C:\\Keil\\" + utf8);
        EXPECT_EQ(u["DirectoryListBox1"].Items().back(), "   Flash");
        u.Ok();
    });
    EXPECT_EQ(form.ShowModal(), ui::mrOk);
    EXPECT_EQ(form.Directory(), "C:\\Keil\\" + utf8);
    // A preset in UTF-8 finds the folder again instead of falling back to a parent.
    form.SetDirectory("C:\\Keil\\" + utf8 + "\\Flash");
    // A UTF-8 preset is converted back to the on-disk name, so the deeper Flash folder is found.
    EXPECT_EQ(form.Directory(), "C:\\Keil\\" + utf8 + "\\Flash");
}

TEST(ProgForm, GaugeClampsToPercent) {
    ui::ScriptedBackend ui;
    tslink::TProgForm form(ui);
    // The caption text is checked exactly as the form sets it.
    EXPECT_EQ(form.Caption(), "Waitting");
    EXPECT_TRUE(form.StayOnTop());
    form.SetProgress(150);
    // Values above 100 clamp to 100 and values below 0 clamp to 0.
    EXPECT_EQ(form.Progress(), 100);
    form.SetProgress(-3);
    EXPECT_EQ(form.Progress(), 0);
}

TEST(ProgForm, StepsUnderACaption) {
    ui::ScriptedBackend ui;
    tslink::TProgForm form(ui);
    const ui::Control& gauge = form["ProgressBar1"];
    // ShowProgress takes a step count as the gauge's maximum and resets its position to 0.
    form.ShowProgress(65535, "Configure FPGA ...");
    EXPECT_EQ(form.Caption(), "Configure FPGA ...");
    EXPECT_EQ(gauge.Min(), 0);
    EXPECT_EQ(gauge.Max(), 65535);
    EXPECT_EQ(gauge.Position(), 0);
    form.StepProgress();
    form.StepProgress();
    EXPECT_EQ(gauge.Position(), 2);
    // With a maximum of 1, the second step leaves the position at 1.
    form.ShowProgress(1, "Check POD");
    form.StepProgress();
    form.StepProgress();
    EXPECT_EQ(gauge.Position(), 1);  // the gauge stops at its end
    // Closing clears the caption and rewinds the gauge.
    form.CloseProgress();
    EXPECT_EQ(form.Caption(), "");
    EXPECT_EQ(gauge.Position(), 0);
    // The percent interface still works after steps.
    form.SetProgress(40);
    EXPECT_EQ(form.Progress(), 40);
    // Setting a percent switches the gauge back to a maximum of 100.
    EXPECT_EQ(gauge.Max(), 100);
}

TEST(FlashAlgoFile, ChosenRowAndOkButton) {
    ui::ScriptedBackend ui;
    tslink::TfFlashAlgoFile form(ui);
    form.ClearRows();
    // Clearing keeps the grid at its fixed row count.
    EXPECT_EQ(form["AlgorithmGrid"].RowCount(), tslink::TfFlashAlgoFile::kGridRows);
    form.SetFileRows(0);
    // With no file rows, Add is disabled and the chosen row is 0.
    EXPECT_FALSE(form["bAdd"].Enabled());
    EXPECT_EQ(form.ChosenRow(), 0);
    form.SetRow(1, "A", "On-chip Flash");
    form.SetRow(2, "B", "On-chip Flash");
    form.SetFileRows(2);
    EXPECT_TRUE(form["bAdd"].Enabled());
    // Once rows exist, Add is enabled and the first data row, 1, is the chosen one.
    EXPECT_EQ(form.ChosenRow(), 1);
    EXPECT_EQ(form["AlgorithmGrid"].ColWidth(0), 192);
    EXPECT_EQ(form["AlgorithmGrid"].ColWidth(1), 179);
}

}  // namespace
