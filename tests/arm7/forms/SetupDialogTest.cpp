// The ARM7 setup dialog played by a scripted user: filling and compacting the algorithm rows,
// adding and removing rows, the chooser, the number edits, the probe information, automatic and
// manual JTAG configuration, Cancel and OK through DllUv3Cap.

#include <gtest/gtest.h>

#include <cstring>

#include "arm7-uvision/Arm7Driver.h"
#include "arm7-uvision/Arm7SetupDialog.h"
#include "tests/arm7/forms/DialogRig.h"

namespace {

using dialogtest::DialogRig;
using dialogtest::kFlashDir;
namespace fs = std::filesystem;

// Three algorithm files that load, one that does not.
void StandardFiles(DialogRig& rig) {
    // Four algorithm files go into the flash folder. Each Algorithm call gives the file name, the
    // device description, the device type, the start address and the size. Type 7 lies outside the
    // types the dialog names, and the tests count on that. BROKEN.FLX is written as raw bytes that
    // are no ELF image, so the chooser must leave it out.
    rig.Algorithm("BOARD.FLX", "Board Flash 256kB", 1, 0x00000000, 0x40000);
    rig.Algorithm("EXT16.FLX", "Ext 16-bit Flash", 3, 0x80000000, 0x100000);
    rig.Algorithm("odd.flx", "Odd Type Flash", 7, 0x20000000, 0x1000);
    rig.WriteFile(std::string(kFlashDir) + "\\BROKEN.FLX", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
}

// Returns the four cells of one grid row: description, device type, address range and offset. Cell
// takes the column first and then the row. Row 0 is the header, so data rows start at 1.
std::vector<std::string> GridRow(ui::Form& form, int row) {
    ui::Control& g = form["AlgorithmGrid"];
    return {g.Cell(0, row), g.Cell(1, row), g.Cell(2, row), g.Cell(3, row)};
}

TEST(SetupDialogFill, LoadedRowsMoveToTheFrontAndMissingFilesAreHidden) {
    DialogRig rig;
    StandardFiles(rig);
    // Row 0 names a missing file, row 1 is empty, rows 2 and 3 load, row 5 names a missing file.
    rig.Parse("-Q0\"MISSING\" -L000001000 -Q2\"BOARD\" -L200000000 -N200001000 -M200000010 -Q3\"EXT16\" "
              "-L380000000 -Q5\"GONE\" -L500001000");
    // FillSetupDialog compacts the record's rows. Each loaded row moves into the lowest free or
    // missing slot, so BOARD goes from slot 2 to slot 0 and EXT16 from slot 3 to slot 1.
    rig.SetOpt().FillSetupDialog();
    ui::Form& f = rig.SetOpt();
    // Three grid rows means the header plus the two rows whose files load. MISSING and GONE are
    // not shown.
    ASSERT_EQ(f["AlgorithmGrid"].RowCount(), 3);
    // The address range is start to start+size-1. The start 0 comes from -L2 and the size 0x40000
    // from the file, so the range ends at 0x3FFFF. The offset 0x10 comes from -M2.
    EXPECT_EQ(GridRow(f, 1), (std::vector<std::string>{"Board Flash 256kB", "On-chip Flash",
                                                      "0x00000000 - 0x0003FFFF", "0x00000010"}));
    // EXT16 starts at 0x80000000 with size 0x100000, so the range ends at 0x800FFFFF. No -M was
    // given for this row, so its offset is 0.
    EXPECT_EQ(GridRow(f, 2), (std::vector<std::string>{"Ext 16-bit Flash", "Ext. Flash 16-bit",
                                                      "0x80000000 - 0x800FFFFF", "0x00000000"}));
    const auto& r = rig.S().ranges;
    // The first loaded row took the missing row's slot; its size and type come from the file.
    EXPECT_EQ(r[0].name, "BOARD");
    // The size is 0x40000 from the file, not the 0x1000 that -N2 gave.
    EXPECT_EQ(r[0].size, 0x40000);
    EXPECT_EQ(r[0].value, 1);
    EXPECT_EQ(r[1].name, "EXT16");
    EXPECT_EQ(r[1].value, 3);
    EXPECT_FALSE(r[2].Used());
    EXPECT_FALSE(r[3].Used());
    // A missing row that nothing moved into stays where it was.
    EXPECT_EQ(r[5].name, "GONE");
    // The first data row is selected after the fill, so the row edits show BOARD's start and
    // offset.
    EXPECT_EQ(f["eStart"].Text(), "0x00000000");
    EXPECT_EQ(f["eOffset"].Text(), "0x00000010");
    EXPECT_TRUE(rig.SetOpt().Filled());
}

TEST(SetupDialogFill, RowsZeroAndTwoShowAsGridRowsOneAndTwo) {
    DialogRig rig;
    StandardFiles(rig);
    rig.Parse("-Q0\"BOARD\" -Q2\"EXT16\"");
    rig.SetOpt().FillSetupDialog();
    // Slots 0 and 2 give two data rows plus the header. EXT16 is compacted from slot 2 into slot
    // 1.
    EXPECT_EQ(rig.SetOpt()["AlgorithmGrid"].RowCount(), 3);
    EXPECT_EQ(rig.S().ranges[0].name, "BOARD");
    EXPECT_EQ(rig.S().ranges[1].name, "EXT16");
    EXPECT_FALSE(rig.S().ranges[2].Used());
}

TEST(SetupDialogFill, NoRowsDisablesTheRowEdits) {
    DialogRig rig;
    rig.Parse("");
    rig.SetOpt().FillSetupDialog();
    ui::Form& f = rig.SetOpt();
    // With no rows the grid keeps only its header row. Every row edit and Remove is disabled, and
    // the start edit is blank. Add stays enabled so a first row can be added.
    EXPECT_EQ(f["AlgorithmGrid"].RowCount(), 1);
    for (const char* name : {"bRemove", "eStart", "eSize", "eOffset", "sStart"}) {
        EXPECT_FALSE(f[name].Enabled()) << name;
    }
    EXPECT_EQ(f["eStart"].Text(), "");
    EXPECT_TRUE(f["bAdd"].Enabled());
}

TEST(SetupDialogFill, OutOfRangeIndexesAreShownAndStoredAsTheirDefaults) {
    DialogRig rig;
    // Each index is out of range for its list. The voltage list has 7 entries, the clock list 10
    // and the endian list 2.
    rig.Parse("-WC9 -WD12 -WE7");
    rig.SetOpt().FillSetupDialog();
    // Out-of-range values are replaced by defaults in the record itself, not only on screen. The
    // defaults are voltage 0 (Target Voltage), clock 2 (8M) and endian 1.
    EXPECT_EQ(rig.S().probe.jtagVoltageIndex, 0u);
    EXPECT_EQ(rig.S().probe.jtagClockIndex, 2u);
    EXPECT_EQ(rig.S().endian, 1);
    EXPECT_EQ(rig.SetOpt()["eJTAGVolt"].Text(), "Target Voltage");
    EXPECT_EQ(rig.SetOpt()["eJTAGClock"].Text(), "8M");
}

// The row edits parse their text: blanks before a number, "0x" for hexadecimal; anything else
// keeps the old value and shows it again.
TEST(SetupDialogEdits, NumberEditsParseOrKeepTheOldValue) {
    struct Case {
        const char* edit;
        const char* text;
        int32_t expected;
        const char* shown;
    };
    // Worked cases, traced against BOARD's row. Its start and offset are 0 and its size is
    // 0x40000. "4096" is read as decimal and shown as 0x00001000. "0X1f" shows that the prefix
    // accepts a capital X. "12ab", "0x", "" and "1 " (a trailing blank) are rejected, so the old
    // value stays.
    const Case cases[] = {
        {"eStart", "  0x1000", 0x1000, "0x00001000"}, {"eStart", "12ab", 0, "0x00000000"},
        {"eStart", "0x", 0, "0x00000000"},            {"eStart", "4096", 4096, "0x00001000"},
        {"eSize", "0x20000", 0x20000, "0x00020000"},  {"eSize", "", 0x40000, "0x00040000"},
        {"eOffset", "0X1f", 0x1F, "0x0000001F"},      {"eOffset", "1 ", 0, "0x00000000"},
    };
    // Each case gets a fresh rig, so a value left by one case cannot leak into the next.
    for (const Case& c : cases) {
        DialogRig rig;
        StandardFiles(rig);
        rig.Parse("-Q0\"BOARD\"");
        rig.SetOpt().FillSetupDialog();
        // The script runs while ShowModal is inside the SetOpt form. Leave moves focus off the
        // edit, and that is when the typed text is parsed and shown again.
        rig.ui.Expect("SetOpt", [&](ui::User& u) {
            u.Type(c.edit, c.text).Leave();
            EXPECT_EQ(u[c.edit].Text(), c.shown) << c.edit << " '" << c.text << "'";
            u.Cancel();
        });
        // ShowModal is called directly here, without OpenSetup. Values written into the record on
        // Leave are still there after Cancel.
        rig.SetOpt().ShowModal();
        const arm7::TFlashRange& r = rig.S().ranges[0];
        // Picks the record field that matches the edit under test.
        int32_t got = std::string(c.edit) == "eStart" ? r.start : std::string(c.edit) == "eSize" ? r.size : r.offset;
        EXPECT_EQ(got, c.expected) << c.edit << " '" << c.text << "'";
    }
}

TEST(SetupDialogEdits, RowEditsRedrawTheirCells) {
    DialogRig rig;
    StandardFiles(rig);
    rig.Parse("-Q0\"BOARD\"");
    rig.SetOpt().FillSetupDialog();
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        u.Type("eStart", "0x100").Type("eSize", "0x100").Type("eOffset", "0x8").Leave();
        u.Cancel();
    });
    rig.SetOpt().ShowModal();
    // A start of 0x100 and a size of 0x100 give the range 0x100 to 0x100+0x100-1, which is 0x1FF.
    // The cell is redrawn from the record after the edits.
    EXPECT_EQ(GridRow(rig.SetOpt(), 1)[2], "0x00000100 - 0x000001FF");
    EXPECT_EQ(GridRow(rig.SetOpt(), 1)[3], "0x00000008");
}

TEST(SetupDialogEdits, RamCrystalAndFolderEdits) {
    DialogRig rig;
    rig.Parse("");
    rig.SetOpt().FillSetupDialog();
    // The defaults with no options: the algorithm RAM starts at 0x10000000, and the crystal is
    // shown in decimal.
    EXPECT_EQ(rig.SetOpt()["eAStart"].Text(), "0x10000000");
    EXPECT_EQ(rig.SetOpt()["eXtal"].Text(), "10000000");
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        // "0xB71B00" is read as hexadecimal, which is 12000000. It is then shown in decimal as the
        // crystal value. "junk" is rejected, so the RAM size keeps its old value 0x800.
        u.Type("eAStart", "0x40000000").Type("eASize", "junk").Type("eXtal", "0xB71B00");
        u.Type("eAlgoDirectory", "D:\\Algorithms").Leave();
        EXPECT_EQ(u["eASize"].Text(), "0x00000800");
        EXPECT_EQ(u["eXtal"].Text(), "12000000");
        u.Cancel();
    });
    // The edits are written into the record even though the script ends with Cancel, because
    // ShowModal is called directly.
    rig.SetOpt().ShowModal();
    EXPECT_EQ(rig.S().algoRamStart, 0x40000000);
    EXPECT_EQ(rig.S().algoRamSize, 0x800);
    EXPECT_EQ(rig.S().crystal, 12000000);
    EXPECT_EQ(rig.S().algorithmDir, "D:\\Algorithms");
}

TEST(SetupDialogChooser, ListsOnlyLoadableFilesAndAddsTheChosenOne) {
    DialogRig rig;
    StandardFiles(rig);
    rig.Parse("-Q0\"BOARD\"");
    rig.SetOpt().FillSetupDialog();
    // Clicking Add opens the chooser modally. The fFlashAlgoFile script below runs inside that
    // click, and Ok on SetOpt comes after it.
    rig.ui.Expect("SetOpt", [](ui::User& u) { u.Click("bAdd").Ok(); });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) {
        ui::Control& grid = u["AlgorithmGrid"];
        // Four rows are the header plus the three files that load.
        EXPECT_EQ(grid.RowCount(), 4) << "three files load; BROKEN.FLX does not";
        EXPECT_EQ(grid.Cell(0, 1), "Board Flash 256kB");
        EXPECT_EQ(grid.Cell(0, 2), "Ext 16-bit Flash");
        EXPECT_EQ(grid.Cell(0, 3), "Odd Type Flash");
        // The type column shows "Unknow" for type 7. The stored type is 0.
        EXPECT_EQ(grid.Cell(1, 3), "Unknow") << "a type above 4 shows as 0";
        EXPECT_EQ(u.GetForm().Caption(), "Add Program Algorithm");
        // Selecting row 3 and clicking the chooser's Add closes it and adds "odd.flx".
        u.SelectRow("AlgorithmGrid", 3).Click("bAdd");
    });
    rig.SetOpt().ShowModal();
    // BOARD holds slot 0, so the added file takes slot 1. Its start and size are copied from the
    // file, and its offset starts at 0.
    const arm7::TFlashRange& added = rig.S().ranges[1];
    // The name is stored without its lower-case ".flx", just as ".FLX" is stripped from the other
    // names.
    EXPECT_EQ(added.name, "odd") << "the extension goes in any letter case";
    EXPECT_EQ(added.value, 0) << "a type above 4 is stored as 0";
    EXPECT_EQ(added.start, 0x20000000);
    EXPECT_EQ(added.size, 0x1000);
    EXPECT_EQ(added.offset, 0);
    EXPECT_EQ(GridRow(rig.SetOpt(), 2),
              (std::vector<std::string>{"Odd Type Flash", "Unknow", "0x20000000 - 0x20000FFF", "0x00000000"}));
    // The new row becomes the selection, and the row edits show its values.
    EXPECT_EQ(rig.SetOpt()["AlgorithmGrid"].Row(), 2);
    EXPECT_EQ(rig.SetOpt()["eStart"].Text(), "0x20000000");
}

// The list keeps the first 255 names in order and leaves out names a row could not keep (more
// than 40 characters before the extension).
TEST(SetupDialogChooser, ListKeepsTheFirst255StorableNames) {
    DialogRig rig;
    rig.Parse("");
    // 300 names A000.FLX to A299.FLX. Each file holds a single zero byte.
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%03d.FLX", i);
        rig.WriteFile(std::string(kFlashDir) + "\\" + name, {0});
    }
    // The name has 41 characters before the extension, which is one more than a row can keep, so
    // it must be dropped.
    rig.WriteFile(std::string(kFlashDir) + "\\" + std::string(41, 'B') + ".FLX", {0});
    // The name has exactly 40 characters, so it is kept. Its lower-case extension is kept too.
    rig.WriteFile(std::string(kFlashDir) + "\\" + std::string(40, '0') + ".flx", {0});
    // ListAlgorithmFiles collects names only. These one-byte files are listed although none is a
    // loadable algorithm.
    rig.SetOpt().ListAlgorithmFiles();
    const auto& names = rig.SetOpt().AlgorithmFiles();
    // 255 names: the 40-zero name, then A000 through A253, which is 1 + 254. A254 to A299 are past
    // the limit.
    ASSERT_EQ(names.size(), 255u);
    EXPECT_EQ(names[0], std::string(40, '0') + ".flx");
    EXPECT_EQ(names[1], "A000.FLX");
    EXPECT_EQ(names[254], "A253.FLX");
}

TEST(SetupDialogChooser, CancelOrAnEmptyFolderAddsNothing) {
    DialogRig rig;
    rig.Parse("");
    rig.SetOpt().FillSetupDialog();
    rig.ui.Expect("SetOpt", [&](ui::User& u) {
        // The first Add opens the chooser on an empty folder.
        u.Click("bAdd");
        // The file is written while SetOpt is open, so the second Add finds it.
        rig.Algorithm("BOARD.FLX", "Board", 1, 0, 0x40000);
        // Each Add opens its own chooser, and the chooser scripts are used in the order queued.
        // The first is cancelled and the second is closed with Escape.
        u.Click("bAdd").Cancel();
    });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) {
        // The chooser has no file row, so its Add stays disabled.
        EXPECT_FALSE(u["bAdd"].Enabled()) << "no file row, no OK";
        u.Cancel();
    });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) { u.PressEscape(); });
    rig.SetOpt().ShowModal();
    // Neither Cancel nor Escape adds a row, so only the header remains.
    EXPECT_EQ(rig.SetOpt()["AlgorithmGrid"].RowCount(), 1);
    EXPECT_FALSE(rig.S().ranges[0].Used());
}

TEST(SetupDialogChooser, ASeventeenthRowCannotBeAdded) {
    DialogRig rig;
    rig.Algorithm("BOARD.FLX", "Board", 1, 0, 0x40000);
    std::string options;
    // Fifteen options, -Q0 through -QE, all name BOARD. This fills slots 0 to 14.
    for (int i = 0; i < 15; ++i) options += " -Q" + std::string(1, "0123456789ABCDEF"[i]) + "\"BOARD\"";
    rig.Parse(options);
    rig.SetOpt().FillSetupDialog();
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        EXPECT_TRUE(u["bAdd"].Enabled());
        u.Click("bAdd");
        // Fifteen rows plus the added one plus the header make 17 grid rows. Sixteen is the most
        // the list can hold.
        EXPECT_EQ(u["AlgorithmGrid"].RowCount(), 17);
        EXPECT_FALSE(u["bAdd"].Enabled()) << "16 rows shown";
        // The scripted user refuses to click a disabled button and throws ScriptError, so no
        // second chooser is opened.
        EXPECT_THROW(u.Click("bAdd"), ui::ScriptError);
        // Removing any row drops the count back to 15, and Add is enabled again.
        u.SelectRow("AlgorithmGrid", 4).Click("bRemove");
        EXPECT_TRUE(u["bAdd"].Enabled());
        u.Cancel();
    });
    // Exactly one chooser script is queued. PendingScripts of 0 below shows it was used and that
    // no other chooser opened.
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) { u.Ok(); });
    rig.SetOpt().ShowModal();
    EXPECT_EQ(rig.ui.PendingScripts(), 0u);
    // One row was added and one removed, so slots 0 to 14 are filled and slot 15 is free.
    EXPECT_EQ(rig.S().ranges[14].name, "BOARD");
    EXPECT_FALSE(rig.S().ranges[15].Used());
}

TEST(SetupDialogRows, RemoveMovesTheLaterRowsUp) {
    DialogRig rig;
    StandardFiles(rig);
    // -M2 gives the third row, odd, an offset of 0x20.
    rig.Parse("-Q0\"BOARD\" -Q1\"EXT16\" -Q2\"odd\" -M200000020");
    rig.SetOpt().FillSetupDialog();
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        // Grid row 2 is EXT16. Removing it moves odd up into grid row 2, and odd stays selected.
        u.SelectRow("AlgorithmGrid", 2).Click("bRemove");
        EXPECT_EQ(u["AlgorithmGrid"].RowCount(), 3);
        EXPECT_EQ(u["AlgorithmGrid"].Cell(0, 2), "Odd Type Flash");
        EXPECT_EQ(u["eOffset"].Text(), "0x00000020") << "the row now selected is shown";
        // Two more removes empty the list. The row edits then go disabled and blank, as they do
        // after a fill with no rows.
        u.Click("bRemove").Click("bRemove");
        EXPECT_FALSE(u["bRemove"].Enabled());
        EXPECT_EQ(u["eStart"].Text(), "");
        u.Cancel();
    });
    rig.SetOpt().ShowModal();
    // Called directly, ShowModal keeps the removals after Cancel, so no slot is used.
    for (const auto& r : rig.S().ranges) EXPECT_FALSE(r.Used());
}

TEST(SetupDialogRows, RemoveOfTheMiddleRowKeepsTheOthersInOrder) {
    DialogRig rig;
    StandardFiles(rig);
    rig.Parse("-Q0\"BOARD\" -Q1\"EXT16\" -Q2\"odd\" -M200000020");
    rig.SetOpt().FillSetupDialog();
    rig.ui.Expect("SetOpt", [](ui::User& u) { u.SelectRow("AlgorithmGrid", 2).Click("bRemove").Cancel(); });
    rig.SetOpt().ShowModal();
    EXPECT_EQ(rig.S().ranges[0].name, "BOARD");
    // odd moves from slot 2 to slot 1 and takes its -M2 offset of 0x20 with it.
    EXPECT_EQ(rig.S().ranges[1].name, "odd");
    EXPECT_EQ(rig.S().ranges[1].offset, 0x20);
    EXPECT_FALSE(rig.S().ranges[2].Used());
}

// What the probe box and the device box show after the connect of DllUv3Cap.
TEST(SetupDialogProbe, ProbeInformationStates) {
    struct Case {
        const char* name;
        bool probePresent;
        bool target;
        const char* model;
        const char* serial;
        const char* idcode;
        const char* deviceName;
        const char* deviceType;
    };
    const Case cases[] = {
        {"no probe", false, true, "Tessel not found", "", "", "", ""},
        {"no IDCODE", true, false, "Tessel/Kappa", "20070300045", "No chip found", "", ""},
        {"IDCODE found", true, true, "Tessel/Kappa", "20070300045", "0x4F1F0F0F", "Board ARM7", "ARM7TDMI-S"},
    };
    for (const Case& c : cases) {
        DialogRig rig;
        // JTAG.INI lines are read as IDCODE, name, type and a last field. This line supplies the
        // device name and type of the IDCODE case.
        rig.JtagIni("0x0F1F0F0F, Board ARM7, ARM7TDMI-S, 0\n");
        // SetDevicePresent decides whether the connect finds a probe at all.
        rig.probe.SetDevicePresent(c.probePresent);
        // Detaching the core leaves the probe present but without a target, which gives the "No
        // chip found" case.
        if (!c.target) rig.probe.attach(nullptr);
        DialogRig::UvHost host;
        rig.ui.Expect("SetOpt", [&](ui::User& u) {
            EXPECT_EQ(u["eModel"].Text(), c.model) << c.name;
            EXPECT_EQ(u["eSerial"].Text(), c.serial) << c.name;
            EXPECT_EQ(u["eIDCODE"].Text(), c.idcode) << c.name;
            EXPECT_EQ(u["eDeviceName"].Text(), c.deviceName) << c.name;
            EXPECT_EQ(u["eDeviceType"].Text(), c.deviceType) << c.name;
            if (c.probePresent) {
                // With a probe present, the firmware text begins with "V", the software shows
                // V1.00 and the target voltage 1.19V. Without one, the voltage box stays blank.
                EXPECT_EQ(u["eFirmware"].Text().substr(0, 1), "V") << c.name;
                EXPECT_EQ(u["eSoftware"].Text(), "V1.00") << c.name;
                EXPECT_EQ(u["eTargetVolt"].Text(), "1.19V") << c.name;
            } else {
                EXPECT_EQ(u["eTargetVolt"].Text(), "") << c.name;
            }
            u.Cancel();
        });
        // OpenSetup goes through the host entry. It returns 0 when the script ends with Cancel.
        EXPECT_EQ(rig.OpenSetup(host, "-O32768"), 0) << c.name;
    }
}

TEST(SetupDialogProbe, UnknownIdcodeShowsUnknownChip) {
    DialogRig rig;
    // The only JTAG.INI entry does not match the IDCODE the probe reports, so the device is shown
    // as "UNKONW CHIP" and its type box stays blank.
    rig.JtagIni("0x12345671, Other, ARM920T, 0\n");
    DialogRig::UvHost host;
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        EXPECT_EQ(u["eDeviceName"].Text(), "UNKONW CHIP");
        EXPECT_EQ(u["eDeviceType"].Text(), "");
        u.Ok();
    });
    // OK returns 1 and stores the reported IDCODE, the unknown-chip name and type 0 in device
    // entry 0.
    EXPECT_EQ(rig.OpenSetup(host, "-O32768"), 1);
    EXPECT_EQ(rig.S().devices[0].idcode, 0x4F1F0F0F);
    EXPECT_EQ(rig.S().devices[0].name, "UNKONW CHIP");
    EXPECT_EQ(rig.S().devices[0].type, 0);
}

TEST(SetupDialogJtag, AutomaticConfigurationLocksTheDeviceBoxes) {
    DialogRig rig;
    DialogRig::UvHost host;
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        // Index 0 of JTAGSelect is Automatic Detect. In that mode the three device boxes are
        // disabled.
        EXPECT_EQ(u["JTAGSelect"].ItemIndex(), 0);
        EXPECT_FALSE(u["eDeviceName"].Enabled());
        EXPECT_FALSE(u["eDeviceType"].Enabled());
        EXPECT_FALSE(u["eIDCODE"].Enabled());
        // The scripted user cannot type into a disabled edit.
        EXPECT_THROW(u.Type("eDeviceName", "X"), ui::ScriptError);
        u.Cancel();
    });
    rig.OpenSetup(host, "-O32768");
}

// Switching to manual configuration reconnects to the probe; the typed device goes into manual
// entry 0 and OK writes it into the option string.
TEST(SetupDialogJtag, ManualConfigurationReconnectsAndTakesTheTypedDevice) {
    DialogRig rig;
    rig.JtagIni("0x0F1F0F0F, Board ARM7, ARM7TDMI-S, 0\n");
    DialogRig::UvHost host;
    size_t opensBefore = 0;
    rig.ui.Expect("SetOpt", [&](ui::User& u) {
        // Opens counts the probe connects. It is read inside the dialog, after the first connect,
        // so only the reconnect is measured.
        opensBefore = rig.probe.Opens();
        // Choosing index 1, Manual Configuration, reconnects and enables the device boxes.
        u.Choose("JTAGSelect", 1);
        EXPECT_GT(rig.probe.Opens(), opensBefore) << "the probe was connected again";
        EXPECT_TRUE(u["eDeviceName"].Enabled());
        // "arm920t" is typed in lower case and still resolves to type 132. 132 is 0x84, which is
        // written as -D00(00000084).
        u.Type("eDeviceName", "My Board").Type("eDeviceType", "arm920t").Leave();
        u.Ok();
    });
    // 32771 is 0x8003. The expected 3 is that value without 0x8000.
    ASSERT_EQ(rig.OpenSetup(host, "-O32771"), 1);
    EXPECT_EQ(rig.S().optionFlags, 3) << "automatic detection off, both cache bits kept";
    EXPECT_EQ(rig.S().devices[0].name, "My Board");
    EXPECT_EQ(rig.S().devices[0].type, 132);
    std::string written = host.buffer;
    // The option string written into the host buffer carries the new flags, the typed name in -G00
    // and the type in hexadecimal in -D00.
    EXPECT_NE(written.find(" -O3 "), std::string::npos) << written;
    EXPECT_NE(written.find("-G00(\"My Board\")"), std::string::npos) << written;
    EXPECT_NE(written.find("-D00(00000084)"), std::string::npos) << written;
}

TEST(SetupDialogJtag, ReadIdcodeButtonReconnects) {
    DialogRig rig;
    // The probe is absent at the first connect, so the dialog opens with "Tessel not found".
    rig.probe.SetDevicePresent(false);
    DialogRig::UvHost host;
    rig.ui.Expect("SetOpt", [&](ui::User& u) {
        EXPECT_EQ(u["eModel"].Text(), "Tessel not found");
        rig.probe.SetDevicePresent(true);
        // Read ID CODE connects again. The probe has been made present by now, so the model and
        // IDCODE boxes are refilled.
        u.Click("bReadIDCODE");
        EXPECT_EQ(u["eIDCODE"].Text(), "0x4F1F0F0F");
        EXPECT_EQ(u["eModel"].Text(), "Tessel/Kappa");
        u.Cancel();
    });
    rig.OpenSetup(host, "-O32768");
}

TEST(SetupDialogHost, CancelRestoresTheRecordAndLeavesTheBufferUntouched) {
    DialogRig rig;
    StandardFiles(rig);
    // Several options that the script changes: the erase choice, verify, the clock, a removed row,
    // the crystal, and endian through the Advanced dialog.
    const std::string options = " -O1 -F1792 -Q0\"EXT16\" -Q1\"BOARD\" -WD3 -WC5";
    DialogRig::UvHost host;
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        u.Choose("EraseSelect", 2).Check("cVerify", false).Choose("eJTAGClock", 0);
        u.SelectRow("AlgorithmGrid", 1).Click("bRemove");
        u.Type("eXtal", "5").Click("bAdvanced");
        u.Cancel();
    });
    // OK in the Advanced dialog sets endian 1. The outer Cancel must still undo it.
    rig.ui.Expect("AdvancedForm", [](ui::User& u) { u.Choose("eEndian", 1).Ok(); });
    char before[tslink::kOptionBufferSize];
    // The copy is zero-filled past the options. The memcmp over the full buffer size then also
    // shows that the bytes past the terminator are untouched.
    std::fill(std::begin(before), std::end(before), '\0');
    std::copy(options.begin(), options.end(), before);
    // Cancel returns 0 and leaves the host buffer byte for byte as it was.
    EXPECT_EQ(rig.OpenSetup(host, options), 0);
    EXPECT_EQ(0, std::memcmp(before, host.buffer, sizeof before));

    arm7::TDriverSettings expected;
    // A fresh parse of the same options, with the same crystal default and tool path, is the
    // record that Cancel must restore.
    arm7::ParseOptionString(expected, 10000000, dialogtest::kUvPath, options);
    arm7::TDriverSettings got = rig.S();
    // The connect's findings are not part of the record the host keeps.
    got.probe.firmwareVersion = expected.probe.firmwareVersion;
    got.probe.softwareVersion = expected.probe.softwareVersion;
    got.probe.targetIdcode = expected.probe.targetIdcode;
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(rig.S().endian, 0);
}

TEST(SetupDialogHost, OkBuildsTheOptionString) {
    DialogRig rig;
    StandardFiles(rig);
    // The folder must exist on the mapped drive so that the directory dialog can step into it.
    fs::create_directories(rig.Host("C:\\Algos\\Mine"));
    DialogRig::UvHost host;
    rig.ui.Expect("SetOpt", [](ui::User& u) {
        u.Check("cCacheMemory", true).Check("cCacheCode", true);
        u.Choose("EraseSelect", 1).Check("cProgram", true).Check("cVerify", false).Check("cRun", true);
        u.Check("cVerifyDownload", true);
        // The chosen entries are "3.3V", index 5 of the voltage list, and "4M", index 4 of the
        // clock list.
        u.Choose("eJTAGVolt", "3.3V").Choose("eJTAGClock", "4M");
        u.Type("eXtal", "12000000").Type("eAStart", "0x40000000").Type("eASize", "0x1000");
        // Add opens the chooser. The new BOARD row becomes the selection, so the offset typed next
        // applies to it.
        u.Click("bAdd");
        u.Type("eOffset", "0x100");
        u.Click("bAdvanced");
        u.Click("DirBtn");
        u.Ok();
    });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) { u.SelectRow("AlgorithmGrid", 1).Ok(); });
    rig.ui.Expect("AdvancedForm", [](ui::User& u) {
        // The Advanced caption is the device name followed by " Setting". No JTAG.INI entry
        // matched, so the name is the unknown-chip text.
        EXPECT_EQ(u.GetForm().Caption(), "UNKONW CHIP Setting");
        EXPECT_EQ(u["eEndian"].Text(), "LittleEndian");
        u.Choose("eEndian", "BigEndian").Ok();
    });
    rig.ui.Expect("DirForm", [](ui::User& u) {
        EXPECT_EQ(u.GetForm().Caption(), "Algorithm directory");
        // The directory dialog opens on the folder the algorithm-directory edit holds.
        EXPECT_EQ(u["SelectDir"].Caption(), "C:\\Keil\\ARM\\BIN\\Flash");
        // Entry 0 goes up to the drive root. Deeper entries are written with one more leading
        // blank per level, as " Algos" and "  Mine" show.
        u.Choose("DirectoryListBox1", 0);  // up to C:\ ...
        u.Choose("DirectoryListBox1", " Algos").Choose("DirectoryListBox1", "  Mine");
        u.Ok();
    });
    // The options start with -F9, but the flash flags written back do not share a bit with 9. The
    // flags are rebuilt from the dialog's controls.
    ASSERT_EQ(rig.OpenSetup(host, "-O32768 -F9"), 1);
    arm7::TDriverSettings back;
    // The written buffer is parsed back so that each setting can be checked on its own.
    arm7::ParseOptionString(back, 10000000, dialogtest::kUvPath, host.buffer);
    // 0x8003 is the 0x8000 from -O32768 plus 3, with both cache boxes checked.
    EXPECT_EQ(back.optionFlags, 0x8003);
    EXPECT_EQ(back.flashFlags, 0x1000 | 0x200 | 0x800 | 0x2000);
    EXPECT_EQ(back.probe.jtagVoltageIndex, 5u);
    EXPECT_EQ(back.probe.jtagClockIndex, 4u);
    EXPECT_EQ(back.crystal, 12000000);
    EXPECT_EQ(back.algoRamStart, 0x40000000);
    EXPECT_EQ(back.algoRamSize, 0x1000);
    EXPECT_EQ(back.endian, 1);
    EXPECT_EQ(back.algorithmDir, "C:\\Algos\\Mine");
    EXPECT_EQ(back.ranges[0].name, "BOARD");
    EXPECT_EQ(back.ranges[0].offset, 0x100);
    // The size 0x40000 was taken from the chosen file, and the typed offset 0x100 stayed with the
    // row.
    EXPECT_EQ(back.ranges[0].size, 0x40000);
    // The host buffer holds exactly the option string built from the record.
    EXPECT_EQ(std::string(host.buffer), arm7::BuildOptionString(rig.S()));
}

TEST(SetupDialogCaptions, ChineseUnderCodePage936) {
    // The rig is built under code page 936, so captions come from that code page's message table.
    DialogRig rig(936);
    rig.Parse("");
    rig.SetOpt().FillSetupDialog();
    // Message 100 is the form caption, 109 the first voltage entry and 138 the header of the
    // grid's offset column.
    EXPECT_EQ(rig.SetOpt().Caption(), rig.messages.MessageText(100));
    EXPECT_NE(rig.SetOpt().Caption(), "ARM Target Driver Setup");
    EXPECT_EQ(rig.SetOpt()["eJTAGVolt"].Items()[0], rig.messages.MessageText(109));
    EXPECT_EQ(rig.SetOpt()["AlgorithmGrid"].Cell(3, 0), rig.messages.MessageText(138));
}

// Under code page 936 the record, the host's option string, JTAG.INI and the algorithm files
// hold GBK; the dialog shows UTF-8 and writes GBK back.
TEST(SetupDialogCaptions, GbkTextsOfTheRecordAndFilesAreShownInUtf8) {
    // Each pair holds the same text in GBK and in UTF-8. The record and the files use the GBK
    // form, and the controls show the UTF-8 form.
    const std::string boardGbk = "\xBF\xAA\xB7\xA2\xB0\xE5", boardUtf8 = "\xE5\xBC\x80\xE5\x8F\x91\xE6\x9D\xBF";
    const std::string flashGbk = "\xC9\xC1\xB4\xE6", flashUtf8 = "\xE9\x97\xAA\xE5\xAD\x98";
    const std::string dirGbk = "\xCB\xE3\xB7\xA8", dirUtf8 = "\xE7\xAE\x97\xE6\xB3\x95";
    const std::string mineGbk = "\xCE\xD2\xB5\xC4\xB0\xE5", mineUtf8 = "\xE6\x88\x91\xE7\x9A\x84\xE6\x9D\xBF";
    DialogRig rig(936);
    rig.JtagIni("0x0F1F0F0F, " + boardGbk + ", ARM7TDMI-S, 0\n");
    rig.Algorithm("BOARD.FLX", flashGbk, 1, 0, 0x40000);
    // The GBK folder name is created on the mapped drive so that the directory dialog can list it.
    fs::create_directories(rig.Host("C:\\Keil\\" + dirGbk));
    DialogRig::UvHost host;
    rig.ui.Expect("SetOpt", [&](ui::User& u) {
        EXPECT_EQ(u["eDeviceName"].Text(), boardUtf8) << "the JTAG.INI name";
        EXPECT_EQ(u["AlgorithmGrid"].Cell(0, 1), flashUtf8) << "the algorithm's device name";
        EXPECT_EQ(u["eAlgoDirectory"].Text(), std::string(kFlashDir));
        // The DirForm script runs inside this click. The edit shows the UTF-8 path only after that
        // dialog's OK.
        u.Click("DirBtn");
        EXPECT_EQ(u["eAlgoDirectory"].Text(), "C:\\Keil\\" + dirUtf8);
        // Switching to manual configuration enables the name box. The name is typed in UTF-8.
        u.Choose("JTAGSelect", 1).Type("eDeviceName", mineUtf8).Leave().Ok();
    });
    rig.ui.Expect("DirForm", [&](ui::User& u) {
        u.Choose("DirectoryListBox1", 0).Choose("DirectoryListBox1", " Keil");
        u.Choose("DirectoryListBox1", "  " + dirUtf8).Ok();
    });
    // The algorithm row comes from -Q0 in the options passed to OpenSetup. Its device description
    // is read from the GBK file.
    ASSERT_EQ(rig.OpenSetup(host, "-O32768 -Q0\"BOARD\""), 1);
    // The record holds the folder and the device name converted back to GBK.
    EXPECT_EQ(rig.S().algorithmDir, "C:\\Keil\\" + dirGbk);
    EXPECT_EQ(rig.S().devices[0].name, mineGbk);
    std::string written = host.buffer;
    // The option string carries the folder in -WP and the name in -G00, both in GBK.
    EXPECT_NE(written.find("-WP\"C:\\Keil\\" + dirGbk + "\""), std::string::npos) << written;
    EXPECT_NE(written.find("-G00(\"" + mineGbk + "\")"), std::string::npos) << written;
}

TEST(SetupDialogCaptions, EveryControlHasItsEnglishCaption) {
    DialogRig rig;
    rig.Parse("");
    rig.SetOpt().FillSetupDialog();
    ui::Form& f = rig.SetOpt();
    EXPECT_EQ(f.Caption(), "ARM Target Driver Setup");
    EXPECT_EQ(f["Tessel"].Caption(), "Tarq Tessel");
    EXPECT_EQ(f["JTAGSelect"].Items(), (std::vector<std::string>{"Automatic Detect", "Manual Configuration"}));
    EXPECT_EQ(f["EraseSelect"].Items(),
              (std::vector<std::string>{"Erase Full Chip", "Erase Sector", "Do not Erase"}));
    EXPECT_EQ(f["cVerifyDownload"].Caption(), "Verify Code Download");
    EXPECT_EQ(f["Xtal"].Caption(), "Xtal when programing (Hz)");
    EXPECT_EQ(f["DirBtn"].Caption(), "Browse...");
    // The device-type list has 29 entries.
    EXPECT_EQ(f["eDeviceType"].Items().size(), 29u);
    // The clock list ends with "100K", its slowest entry.
    EXPECT_EQ(f["eJTAGClock"].Items().back(), "100K");
}

// Each control's caption as the English message table gives it, and the captions of the three
// small dialogs as they are set when they are used.
TEST(SetupDialogCaptions, EveryCaptionOfTheFourDialogs) {
    DialogRig rig;
    StandardFiles(rig);
    rig.Parse("-Q0\"BOARD\"");
    rig.SetOpt().FillSetupDialog();
    struct Caption {
        const char* control;
        const char* text;
    };
    const Caption setOpt[] = {
        {"Tessel", "Tarq Tessel"}, {"sModel", "Model"}, {"sSerial", "Serial No"}, {"sFirmware", "Firmware"},
        {"sSoftware", "Software"}, {"sTargetVolt", "Target Volt"}, {"sJTAGVolt", "JTAG Volt"},
        {"sJTAGTCK", "JTAG TCK"}, {"JTAGDevice", "JTAG Device"}, {"sIDCODE", "ID CODE"},
        {"sDeviceName", "Device Name"}, {"sDeviceType", "Device Type"}, {"bAdvanced", "Advanced"},
        {"JTAGSelect", "JTAG Configuration"}, {"bReadIDCODE", "Read ID CODE"}, {"CacheOption", "Cache Option"},
        {"cCacheMemory", "Cache Memory"}, {"cCacheCode", "Cache Code"}, {"FlashOption", "Flash Download Option"},
        {"EraseSelect", "Erase select"}, {"cProgram", "Program"}, {"cVerify", "Verify"}, {"cRun", "Reset and Run"},
        {"cVerifyDownload", "Verify Code Download"}, {"ProgramAlgorithm", "Program Algorithm"},
        {"AlgoDirectory", "Algorithm directory"}, {"DirBtn", "Browse..."}, {"RAMAlgo", "RAM for Algorithm"},
        {"AStart", "Start:"}, {"ASize", "Size:"}, {"Xtal", "Xtal when programing (Hz)"}, {"bAdd", "Add"},
        {"bRemove", "Remove"}, {"sStart", "Start:"}, {"sSize", "Size:"}, {"sOffset", "Offset:"}, {"OKBtn", "OK"},
        {"Cancel", "Cancel"}, {"Help", "Help"},
    };
    ui::Form& f = rig.SetOpt();
    for (const Caption& c : setOpt) EXPECT_EQ(f[c.control].Caption(), c.text) << c.control;
    for (int col = 0; col < 4; ++col) {
        const char* headers[] = {"Description", "Device Type", "Address Range", "Offset"};
        EXPECT_EQ(f["AlgorithmGrid"].Cell(col, 0), headers[col]);
    }
    EXPECT_EQ(f["eJTAGVolt"].Items(), (std::vector<std::string>{"Target Voltage", "1.2V", "1.5V", "1.8V", "2.5V",
                                                                 "3.3V", "5.0V"}));
    EXPECT_EQ(f["eJTAGClock"].Items(), (std::vector<std::string>{"24M", "12M", "8M", "6M", "4M", "2M", "1M", "500K",
                                                                  "200K", "100K"}));

    // Each click opens one small dialog in turn: the chooser, then the directory dialog, then the
    // Advanced dialog. Each one is cancelled by its own script.
    rig.ui.Expect("SetOpt", [](ui::User& u) { u.Click("bAdd").Click("DirBtn").Click("bAdvanced").Cancel(); });
    rig.ui.Expect("fFlashAlgoFile", [](ui::User& u) {
        ui::Form& a = u.GetForm();
        EXPECT_EQ(a.Caption(), "Add Program Algorithm");
        EXPECT_EQ(a["ProgramAlgorithm"].Caption(), "Program Algorithm");
        EXPECT_EQ(a["AlgorithmGrid"].Cell(0, 0), "Description");
        EXPECT_EQ(a["AlgorithmGrid"].Cell(1, 0), "Device Type");
        EXPECT_EQ(a["bAdd"].Caption(), "Add");
        EXPECT_EQ(a["bCancel"].Caption(), "Cancel");
        // The chooser's Add is the default button.
        EXPECT_TRUE(a["bAdd"].IsDefault());
        u.Cancel();
    });
    rig.ui.Expect("DirForm", [](ui::User& u) {
        ui::Form& d = u.GetForm();
        EXPECT_EQ(d.Caption(), "Algorithm directory");
        // The directory dialog is preset with the folder in the algorithm-directory edit.
        EXPECT_EQ(d["SelectDir"].Caption(), kFlashDir) << "preset with the edit's folder";
        EXPECT_EQ(d["Okbtn"].Caption(), "OK");
        EXPECT_EQ(d["Cancel"].Caption(), "Cancel");
        EXPECT_EQ(d["Help"].Caption(), "Help");
        // Focus starts on the directory dialog's OK button.
        EXPECT_EQ(d.Focused(), &d["Okbtn"]);
        u.Cancel();
    });
    rig.ui.Expect("AdvancedForm", [](ui::User& u) {
        ui::Form& a = u.GetForm();
        // Device entry 0 has no name, so the caption takes the display name of its type.
        EXPECT_EQ(a.Caption(), "ARM7TDMI-S Setting") << "the JTAG.INI-less device: its type's display name";
        EXPECT_EQ(a["sEndian"].Caption(), "Endian");
        EXPECT_EQ(a["eEndian"].Items(), (std::vector<std::string>{"LittleEndian", "BigEndian"}));
        EXPECT_EQ(a["OKBtn"].Caption(), "OK");
        EXPECT_EQ(a["Cancel"].Caption(), "Cancel");
        EXPECT_EQ(a["Help"].Caption(), "Help");
        u.Cancel();
    });
    // Clearing the name and setting the type gives the Advanced caption checked above.
    rig.unit.settings.devices[0].name.clear();
    rig.unit.settings.devices[0].type = tslink::ChipIdByName("ARM7TDMI-S");
    rig.SetOpt().ShowModal();
    // ShownForms lists the forms in the order they were opened.
    EXPECT_EQ(rig.ui.ShownForms(),
              (std::vector<std::string>{"SetOpt", "fFlashAlgoFile", "DirForm", "AdvancedForm"}));
}

}  // namespace

namespace {

// The driver object's DllUv3Cap shows the dialog once it is installed.
TEST(SetupDialogDriver, DllUv3CapShowsTheDialog) {
    dialogtest::Scratch scratch;
    platform::MappedFiles files;
    // Drive C is mapped into the scratch folder. The flash folder is created there so the dialog
    // can list algorithms.
    files.MapDrive('C', scratch.root.string());
    fs::create_directories(files.HostPath(dialogtest::kFlashDir));
    // Code page 1252 gives the English captions.
    platform::FixedCodePage cp(1252);
    ui::ScriptedBackend ui;
    sim::ProbeSimulator probe;
    sim::ScriptedArm7 core;
    // The simulated core is attached, so the connect reads an IDCODE.
    probe.attach(&core);
    platform::FakeClock clock;
    platform::QuietHostWindow window;
    arm7::Arm7Driver driver(arm7::DriverSeams{probe, clock, cp, files, ui, window});
    arm7::Arm7SetupDialog setup(driver);
    // Install lets the driver's DllUv3Cap open the setup dialog.
    setup.Install();

    std::string path = dialogtest::kUvPath;
    // The buffer holds the options the host passes in. The dialog writes its result back into the
    // same buffer.
    char buffer[tslink::kOptionBufferSize] = " -O32768 -F1792";
    tslink::TUvOptionsBlock block{};
    block.toolPath = path.c_str();
    block.optionBuffer = buffer;
    ui.Expect("SetOpt", [](ui::User& u) {
        EXPECT_EQ(u["eIDCODE"].Text(), "0x4F1F0F0F");
        u.Choose("EraseSelect", 2).Ok();
    });
    // DllUv3Cap with 1 and the options block opens only SetOpt. It returns 1 after OK.
    EXPECT_EQ(driver.DllUv3Cap(1, &block), 1);
    EXPECT_EQ(ui.ShownForms(), std::vector<std::string>{"SetOpt"});
    arm7::TDriverSettings back;
    arm7::ParseOptionString(back, 10000000, path, buffer);
    // 1792 is 0x700. With the third erase entry chosen, the flags written back are 0x600.
    EXPECT_EQ(back.flashFlags, 0x600);
}

}  // namespace
