// The installer's logic on a fixture machine: finding the hosts, checking a chosen host, and the
// four install steps with their copies, TOOLS.INI registrations and log lines.
#include "InstallFixture.h"

#include <algorithm>

namespace installer::testing {
namespace {

using Files = std::map<std::string, std::string>;

// The files an install added or changed.
Files Changes(const Files& before, const Files& after) {
    // Only paths in after are looked at, so a file that the install removed would not show up
    // here.
    Files changed;
    for (const auto& [path, content] : after) {
        auto it = before.find(path);
        if (it == before.end() || it->second != content) changed[path] = content;
    }
    return changed;
}

TEST_F(InstallFixture, FindsKeilOnTheFirstDriveAndAdsWhereItIs) {
    install_.FindHosts();
    EXPECT_EQ(view_.keil, "D:\\Keil");
    EXPECT_EQ(view_.ads, "F:\\Program Files\\ARM\\ADSv1_2");
    // E: has no medium: no path on it is ever asked about.
    for (const std::string& p : files_.paths) EXPECT_NE(p[0], 'E') << p;
}

TEST_F(InstallFixture, HostsNotFoundShowTheirMessages) {
    fs::remove_all(root_ / "d/Keil");
    fs::remove_all(root_ / "f");
    install_.FindHosts();
    EXPECT_EQ(view_.keil, "Install Keil software first");
    EXPECT_EQ(view_.ads, "Install ARM ADS software first");
}

TEST_F(InstallFixture, CheckTrimsThePathAndKeepsTheBoxTickedWhenAllIsThere) {
    UseHosts();
    // Trailing blanks are added to the Keil box; the check trims them in the view before looking
    // for files.
    view_.keil += "   ";
    for (HostKind k : {HostKind::C51, HostKind::C166, HostKind::Arm, HostKind::Ads}) {
        Tick(k);
        install_.CheckHostInstall(k);
        EXPECT_TRUE(view_.Ticked(k));
    }
    EXPECT_EQ(view_.keil, "D:\\Keil");
    EXPECT_TRUE(view_.log.empty());
}

TEST_F(InstallFixture, CheckReportsAMissingDataFileAndUnticks) {
    UseHosts();
    fs::remove(root_ / "s/Placer/RQ.FMD");
    Tick(HostKind::C51);
    Tick(HostKind::C166);
    install_.CheckHostInstall(HostKind::C51);
    install_.CheckHostInstall(HostKind::C166);
    EXPECT_EQ(view_.log, std::vector<std::string>{"File not found: RQ.FMD"});
    EXPECT_FALSE(view_.Ticked(HostKind::C51));
    // Only the C51 check needs RQ.FMD, so C166 stays ticked and the log holds one line.
    EXPECT_TRUE(view_.Ticked(HostKind::C166));
}

TEST_F(InstallFixture, CheckReportsAMissingHost) {
    struct Row {
        HostKind kind;
        const char* removed;
        const char* line;
    } rows[] = {
        {HostKind::C51, "d/Keil/C51/BIN/C51.EXE", "C51: Keil software not found, Install Keil software first"},
        {HostKind::C166, "d/Keil/TOOLS.INI", "C166: Keil software not found, Install Keil software first"},
        {HostKind::Arm, "d/Keil/ARM/BIN/UL2ARM.dll", "ARM: Keil software not found, Install Keil software first"},
        {HostKind::Ads, "f/Program Files/ARM/ADSv1_2/BIN/axd.exe",
         "ARM ADS software not found, Install ARM ADS software first"},
    };
    // Each row removes one file the check needs and restores it at the end, so the next row starts
    // from a complete tree; the log is cleared so each row sees only its own line.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.removed);
        UseHosts();
        std::string saved = Read(r.removed);
        fs::remove(root_ / r.removed);
        view_.log.clear();
        Tick(r.kind);
        install_.CheckHostInstall(r.kind);
        EXPECT_EQ(view_.log, std::vector<std::string>{r.line});
        EXPECT_FALSE(view_.Ticked(r.kind));
        Write(r.removed, saved);
    }
    // The path box still shows the "not found" text: that is no folder, and the check says so.
    view_.keil = "Install Keil software first";
    view_.log.clear();
    install_.CheckHostInstall(HostKind::C51);
    EXPECT_EQ(view_.log, std::vector<std::string>{"C51: Keil software not found, Install Keil software first"});
}

struct StepCase {
    const char* name;
    HostKind kind;
    std::vector<std::string> copies;  // relative to the fixture root
    const char* line;
};

// Each step lists the paths it must copy, relative to the fixture root; every source file in the
// fixture holds "contents of" followed by its own name, and the ADS line is spelled as message 154
// gives it.
const std::vector<StepCase> kSteps = {
    {"C51", HostKind::C51,
     {"d/Keil/uV3/RQ.MDB", "d/Keil/uV3/RQ.FMD", "d/Keil/uV3/USBLNK.DLL", "d/Keil/uV4/RQ.MDB", "d/Keil/uV4/RQ.FMD",
      "d/Keil/uV4/USBLNK.DLL", "d/Keil/C51/BIN/RQ.MDB", "d/Keil/C51/BIN/RQ.FMD", "d/Keil/C51/BIN/USBLNK.DLL",
      "d/Keil/C51/BIN/RQ_DLL.DLL", "d/Keil/C51/BIN/TS_LPC950.DLL", "d/Keil/C51/BIN/TS_XC800.DLL",
      "d/Keil/JTAG.INI"},
     "C51: KEIL Driver installed"},
    {"C166", HostKind::C166, {"d/Keil/C166/BIN/TS_XC166.DLL", "d/Keil/JTAG.INI"}, "C166: KEIL Driver installed"},
    {"ARM", HostKind::Arm,
     {"d/Keil/uV3/USBLNK.DLL", "d/Keil/uV4/USBLNK.DLL", "d/Keil/ARM/BIN/USBLNK.DLL", "d/Keil/JTAG.INI",
      "d/Keil/ARM/BIN/TS_ARM.DLL", "d/Keil/ARM/BIN/Y6M_ARM.DLL", "d/Keil/ARM/BIN/TORA7K_ARM.DLL"},
     "ARM: KEIL Driver installed"},
    {"ADS", HostKind::Ads,
     {"f/Program Files/ARM/ADSv1_2/BIN/USBLNK.DLL", "f/Program Files/ARM/ADSv1_2/BIN/JTAG.INI",
      "f/Program Files/ARM/ADSv1_2/BIN/TS_ADS.DLL", "f/Program Files/ARM/ADSv1_2/BIN/Y6M_ADS.DLL",
      "f/Program Files/ARM/ADSv1_2/BIN/TORA7K_ADS.DLL"},
     "ADS Devier installed"},
};

TEST_F(InstallFixture, EachStepCopiesExactlyItsFiles) {
    for (const StepCase& step : kSteps) {
        SCOPED_TRACE(step.name);
        UseHosts();
        // All boxes are unticked so that InstallClick runs only this step.
        std::fill(std::begin(view_.ticked), std::end(view_.ticked), false);
        Tick(step.kind);
        Files before = Snapshot(root_);
        install_.InstallClick();
        EXPECT_EQ(view_.log, std::vector<std::string>{step.line});
        Files changed = Changes(before, Snapshot(root_));
        bool registers = step.kind != HostKind::Ads;
        // erase returns how many entries it removed: the three Keil steps must change TOOLS.INI
        // and ADS must not touch it, and what is left must be exactly the copies.
        EXPECT_EQ(changed.erase("d/Keil/TOOLS.INI"), registers ? 1u : 0u);
        Files expected;
        for (const std::string& path : step.copies)
            expected[path] = "contents of " + path.substr(path.rfind('/') + 1);
        EXPECT_EQ(changed, expected);
        // Leave the tree as it was for the next step.
        for (const auto& [path, content] : changed) fs::remove(root_ / path);
        Write("d/Keil/TOOLS.INI", kToolsIniText);
    }
}

TEST_F(InstallFixture, AllStepsRegisterTheDriversInToolsIni) {
    UseHosts();
    for (HostKind k : {HostKind::C51, HostKind::C166, HostKind::Arm, HostKind::Ads}) Tick(k);
    install_.InstallClick();
    EXPECT_EQ(view_.log, (std::vector<std::string>{"C51: KEIL Driver installed", "C166: KEIL Driver installed",
                                                   "ARM: KEIL Driver installed", "ADS Devier installed"}));
    // Existing lines are kept and each section's new driver lines continue after its last driver
    // number: [C51]'s TDRV1 gives TDRV2 to TDRV4, [C166]'s TDRV3 gives TDRV4, [KARM]'s TDRV6 gives
    // TDRV7 to TDRV9; lines end in CRLF.
    EXPECT_EQ(Read("d/Keil/TOOLS.INI"),
              "[UV2]\r\nORGANIZATION=\"Fixture\"\r\n"
              "[C51]\r\nPATH=\"D:\\Keil\\C51\\\"\r\nTDRV1=BIN\\MON51.DLL (\"Keil Monitor-51 Driver\")\r\n"
              "TDRV2=D:\\Keil\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 Driver\")\r\n"
              "TDRV3=D:\\Keil\\C51\\BIN\\TS_LPC950.DLL (\"TARQ Tessel LPC950 Driver\")\r\n"
              "TDRV4=D:\\Keil\\C51\\BIN\\TS_XC800.DLL  (\"TARQ Tessel XC800  Driver\")\r\n"
              "[C166]\r\nPATH=\"D:\\Keil\\C166\\\"\r\nTDRV3=BIN\\MON166.DLL (\"Keil Monitor-166 Driver\")\r\n"
              "TDRV4=D:\\Keil\\C166\\BIN\\TS_XC166.DLL (\"TARQ Tessel XC166 Driver\")\r\n"
              "[ARM]\r\nCPUDLL0=SARM.DLL(TDRV1,TDRV2,TDRV3,TDRV4)\r\nTDRV1=BIN\\UL2ARM.DLL (\"ULINK2 ARM Debugger\")\r\n"
              "TDRV2=D:\\Keil\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")\r\n"
              "TDRV3=D:\\Keil\\ARM\\BIN\\Y6M_ARM.DLL (\"TARQ Y6 ARM Driver\")\r\n"
              "TDRV4=D:\\Keil\\ARM\\BIN\\TORA7K_ARM.DLL (\"TARQ TORA7000 ARM Driver\")\r\n"
              "[ARMADS]\r\nCPUDLL0=SARMCM3.DLL(TDRV1,TDRV2,TDRV3,TDRV4)\r\n"
              "TDRV1=BIN\\UL2CM3.DLL (\"ULINK2 Cortex Debugger\")\r\n"
              "TDRV2=D:\\Keil\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")\r\n"
              "TDRV3=D:\\Keil\\ARM\\BIN\\Y6M_ARM.DLL (\"TARQ Y6 ARM Driver\")\r\n"
              "TDRV4=D:\\Keil\\ARM\\BIN\\TORA7K_ARM.DLL (\"TARQ TORA7000 ARM Driver\")\r\n"
              "[KARM]\r\nTDRV6=BIN\\UL2ARM.DLL (\"ULINK2 ARM Debugger\")\r\n"
              "TDRV7=D:\\Keil\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")\r\n"
              "TDRV8=D:\\Keil\\ARM\\BIN\\Y6M_ARM.DLL (\"TARQ Y6 ARM Driver\")\r\n"
              "TDRV9=D:\\Keil\\ARM\\BIN\\TORA7K_ARM.DLL (\"TARQ TORA7000 ARM Driver\")\r\n");
    // The scratch file TMP, renamed into TOOLS.INI, no longer exists after a successful install.
    EXPECT_FALSE(fs::exists(root_ / "d/Keil/TMP"));
    // A second install finds every driver registered and leaves the file as it is.
    std::string once = Read("d/Keil/TOOLS.INI");
    install_.InstallClick();
    // InstallClick starts a fresh log each time, so four lines means each step ran and reported
    // success again.
    EXPECT_EQ(view_.log.size(), 4u);
    EXPECT_EQ(view_.log[0], "C51: KEIL Driver installed");
    EXPECT_EQ(Read("d/Keil/TOOLS.INI"), once);
}

// The scratch file that TOOLS.INI is rewritten through, in the Windows form of the fixture path.
bool IsScratch(const std::string& path) { return path == "D:\\Keil\\TMP"; }

// Each row breaks one stage of replacing TOOLS.INI: writing the scratch file, renaming it, or
// writing it short; the last row's short write even reports success and must still be caught. C51
// and C166 each log the failure, the file keeps its text and no scratch is left.
TEST_F(InstallFixture, FailedToolsIniWriteLeavesTheFileUnchanged) {
    struct Row {
        const char* name;
        std::function<void(FaultyFiles&)> inject;
    } rows[] = {
        {"scratch write", [](FaultyFiles& f) { f.failWrite = IsScratch; }},
        {"rename", [](FaultyFiles& f) { f.failRename = [](const std::string& p) { return p.find("TOOLS.INI") != std::string::npos; }; }},
        {"short write", [](FaultyFiles& f) { f.shortWrite = IsScratch; }},
        {"short write reported as success", [](FaultyFiles& f) {
             f.shortWrite = IsScratch;
             f.claimSuccess = true;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UseHosts();
        r.inject(files_);
        Tick(HostKind::C51);
        Tick(HostKind::C166);
        install_.InstallClick();
        EXPECT_EQ(Read("d/Keil/TOOLS.INI"), kToolsIniText);
        EXPECT_FALSE(fs::exists(root_ / "d/Keil/TMP"));
        EXPECT_EQ(view_.log, (std::vector<std::string>{"Can not modify KEIL\\TOOLS.INI, Install Driver failed",
                                                       "Can not modify KEIL\\TOOLS.INI, Install Driver failed"}));
        // The faults are cleared so that the next row injects only its own.
        files_.failWrite = files_.failRename = files_.shortWrite = [](const std::string&) { return false; };
        files_.claimSuccess = false;
    }
}

TEST_F(InstallFixture, ScratchFileBesideToolsIni) {
    UseHosts();
    Tick(HostKind::C166);
    // A scratch file left from an earlier run is replaced, and never put in place of TOOLS.INI.
    Write("d/Keil/TMP", "[C166]\r\nTDRV1=stale\r\n");
    // The stale scratch file must not be renamed over TOOLS.INI when writing the new one fails.
    files_.failWrite = IsScratch;
    install_.InstallClick();
    EXPECT_EQ(view_.log, std::vector<std::string>{"Can not modify KEIL\\TOOLS.INI, Install Driver failed"});
    EXPECT_EQ(Read("d/Keil/TOOLS.INI"), kToolsIniText);
    // A folder of that name is left alone, and so is TOOLS.INI.
    files_.failWrite = [](const std::string&) { return false; };
    fs::remove(root_ / "d/Keil/TMP");
    // A folder named TMP blocks the scratch file; the install fails and leaves the folder in
    // place.
    fs::create_directories(root_ / "d/Keil/TMP");
    install_.InstallClick();
    EXPECT_EQ(view_.log, std::vector<std::string>{"Can not modify KEIL\\TOOLS.INI, Install Driver failed"});
    EXPECT_TRUE(fs::is_directory(root_ / "d/Keil/TMP"));
    EXPECT_EQ(Read("d/Keil/TOOLS.INI"), kToolsIniText);
    // Otherwise the scratch file becomes TOOLS.INI.
    fs::remove(root_ / "d/Keil/TMP");
    install_.InstallClick();
    EXPECT_EQ(view_.log, std::vector<std::string>{"C166: KEIL Driver installed"});
    EXPECT_FALSE(fs::exists(root_ / "d/Keil/TMP"));
    EXPECT_NE(Read("d/Keil/TOOLS.INI").find("TDRV4=D:\\Keil\\C166\\BIN\\TS_XC166.DLL"), std::string::npos);
}

TEST_F(InstallFixture, AFailedC51StepDoesNotFailTheC166Step) {
    UseHosts();
    // In this file the C51 section cannot take the drivers while C166's can; each step registers
    // and logs on its own.
    Write("d/Keil/TOOLS.INI", "[C51]\r\nTDRV0=x\r\n[C166]\r\nTDRV1=y\r\n");
    Tick(HostKind::C51);
    Tick(HostKind::C166);
    install_.InstallClick();
    EXPECT_EQ(view_.log, (std::vector<std::string>{"Can not modify KEIL\\TOOLS.INI, Install Driver failed",
                                                   "C166: KEIL Driver installed"}));
}

TEST_F(InstallFixture, ArmAndAdsReportFailedCopies) {
    UseHosts();
    // The faults hit destination paths: ARM fails while copying TS_ARM.DLL, ADS while copying
    // JTAG.INI, and each step logs the path and then its own failure.
    files_.failWrite = [](const std::string& p) {
        return p == "D:\\Keil\\ARM\\BIN\\TS_ARM.DLL" || p.find("ADSv1_2\\BIN\\JTAG.INI") != std::string::npos;
    };
    Tick(HostKind::Arm);
    Tick(HostKind::Ads);
    install_.InstallClick();
    EXPECT_EQ(view_.log, (std::vector<std::string>{
                             "Can not copy file: D:\\Keil\\ARM\\BIN\\TS_ARM.DLL", "ARM: Install Driver failed",
                             "Can not copy file: F:\\Program Files\\ARM\\ADSv1_2\\BIN\\JTAG.INI",
                             "ADS: Install Driver failed"}));
}

TEST_F(InstallFixture, ASourceFileGoneAtInstallFailsTheStep) {
    UseHosts();
    // The source is removed from the installer's folder after the check stage could have passed,
    // so the step itself must notice it.
    fs::remove(root_ / "s/Placer/TORA7K_ADS.DLL");
    Tick(HostKind::Ads);
    install_.InstallClick();
    EXPECT_EQ(view_.log, (std::vector<std::string>{"File not found: TORA7K_ADS.DLL", "ADS: Install Driver failed"}));
}

TEST_F(InstallFixture, ArmRegistrationFailures) {
    const std::string failed = "Can not modify KEIL\\TOOLS.INI, Install Driver failed";
    const std::string installed = "ARM: KEIL Driver installed";
    // The tail of the TS_ARM line; the rows put the expected TDRV number in front of it.
    const std::string tsArm = "=D:\\Keil\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")\r\n";
    struct Row {
        const char* name;
        std::string toolsIni;
        std::string log;
        std::string after;  // TOOLS.INI afterwards
        const char* failWrite = nullptr;  // a path whose writes fail
    } rows[] = {
        {"all three sections", "[ARM]\r\nTDRV1=a\r\n[ARMADS]\r\nTDRV1=b\r\n[KARM]\r\nTDRV1=c\r\n", installed, ""},
        // The usual file: [ARM] only. It takes the drivers, and they are installed.
        {"only [ARM]", "[ARM]\r\nTDRV1=a\r\n", installed, "[ARM]\r\nTDRV1=a\r\nTDRV2" + tsArm},
        // A section missing from the file fails its own registrations only; the sections that
        // are there take the drivers.
        {"only [KARM]", "[KARM]\r\nTDRV2=k\r\n", installed, "[KARM]\r\nTDRV2=k\r\nTDRV3" + tsArm},
        {"no [ARMADS]", "[ARM]\r\nTDRV1=a\r\n[KARM]\r\nTDRV1=c\r\n", installed,
         "[ARM]\r\nTDRV1=a\r\nTDRV2" + tsArm},
        {"no ARM section at all", "[C51]\r\nTDRV1=x\r\n", failed, "[C51]\r\nTDRV1=x\r\n"},
        // A section that cannot take a new driver line.
        {"[ARMADS] without a driver line", "[ARM]\r\nTDRV1=a\r\n[ARMADS]\r\nPATH=x\r\n[KARM]\r\nTDRV1=c\r\n",
         installed, "[ARM]\r\nTDRV1=a\r\nTDRV2" + tsArm},
        {"the only section without a driver line", "[ARM]\r\nPATH=x\r\n", failed, "[ARM]\r\nPATH=x\r\n"},
        // TOOLS.INI cannot be written: nothing is registered, whatever the sections.
        {"TOOLS.INI not writable", "[ARM]\r\nTDRV1=a\r\n", failed, "[ARM]\r\nTDRV1=a\r\n", "D:\\Keil\\TMP"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UseHosts();
        Write("d/Keil/TOOLS.INI", r.toolsIni);
        std::string failWrite = r.failWrite ? r.failWrite : "";
        // The lambda keeps its own copy of the path, so it does not depend on the row's pointer.
        files_.failWrite = [failWrite](const std::string& p) { return p == failWrite; };
        Tick(HostKind::Arm);
        install_.InstallClick();
        EXPECT_EQ(view_.log, std::vector<std::string>{r.log});
        if (!r.after.empty()) {
            // Only the start of the file is compared, up to the row's expected text, which ends
            // with the first new line.
            EXPECT_EQ(Read("d/Keil/TOOLS.INI").substr(0, r.after.size()), r.after);
        }
        if (r.log == failed) {
            // A failed registration leaves TOOLS.INI byte for byte as it was.
            EXPECT_EQ(Read("d/Keil/TOOLS.INI"), r.toolsIni);
        }
    }
}

TEST_F(InstallFixture, UnusableFoldersAreRefusedBeforeAnyCopy) {
    // "D:\" plus 240 characters makes 243, which with what the install appends goes past the
    // length UsableFolder accepts.
    const std::string tooLong = "D:\\" + std::string(240, 'k');
    struct Row {
        const char* name;
        std::string keil;
        std::string program;
        std::string shown;
    } rows[] = {
        {"relative", "Keil", "S:\\Placer\\Placer.exe", "Keil"},
        {"drive relative", "D:Keil", "S:\\Placer\\Placer.exe", "D:Keil"},
        {"control characters", "D:\\Keil\r\n[C51]", "S:\\Placer\\Placer.exe", "D:\\Keil??[C51]"},
        {"too long", tooLong, "S:\\Placer\\Placer.exe", tooLong},
        {"wildcards", "D:\\Ke?l", "S:\\Placer\\Placer.exe", "D:\\Ke?l"},
        {"installer folder", "D:\\Keil", "Placer.exe", ""},
    };
    Files before = Snapshot(root_);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        view_.keil = r.keil;
        install_.SetProgramPath(r.program);
        Tick(HostKind::C51);
        install_.InstallClick();
        EXPECT_EQ(view_.log, (std::vector<std::string>{"Invalid folder: " + r.shown, "C51: Install Driver failed"}));
        // The tree is unchanged, so the folder was refused before anything was copied.
        EXPECT_EQ(Snapshot(root_), before);
    }
}

// appended is the length later joined to the folder; the two together may be at most 259
// characters: "C:\" plus 256 is 259 and passes with 0 but fails with 1, and "C:\" plus 233 plus 23
// is 259 and passes while 234 fails.
TEST(UsableFolder, Table) {
    struct Row {
        std::string folder;
        size_t appended;
        bool usable;
    } rows[] = {
        {"C:\\Keil", 23, true},
        {"c:\\Program Files\\ARM\\ADSv1_2", 19, true},
        {"\\\\server\\share\\Keil", 23, true},
        {"\\\\server", 23, false},
        {"\\\\.\\C:\\Keil", 23, false},
        {"", 0, false},
        {"Keil", 0, false},
        {"\\Keil", 0, false},
        {"C:Keil", 0, false},
        {"C:/Keil", 0, false},
        {"C:\\Keil\tX", 0, false},
        {"C:\\Ke|l", 0, false},
        {"C:\\Keil:stream", 0, false},
        {"C:\\" + std::string(256, 'k'), 0, true},
        {"C:\\" + std::string(256, 'k'), 1, false},
        {"C:\\" + std::string(233, 'k'), 23, true},
        {"C:\\" + std::string(234, 'k'), 23, false},
    };
    for (const Row& r : rows) EXPECT_EQ(UsableFolder(r.folder, r.appended), r.usable) << r.folder;
}

// With nothing ticked the tree must not change at all.
TEST_F(InstallFixture, NothingTickedAsksForADriver) {
    UseHosts();
    Files before = Snapshot(root_);
    install_.InstallClick();
    EXPECT_EQ(view_.log, std::vector<std::string>{"Please select driver to be installed"});
    EXPECT_EQ(Snapshot(root_), before);
}

TEST_F(InstallFixture, ChineseCodePageLogsChinese) {
    // The code page is set before the Messages object is built.
    codePage_.Set(936);
    tslink::Messages chinese(PlacerMessageTable(), codePage_);
    DriverInstall install(files_, chinese, view_);
    install.SetProgramPath("S:\\Placer\\Placer.exe");
    UseHosts();
    Tick(HostKind::C166);
    Tick(HostKind::Ads);
    install.InstallClick();
    EXPECT_EQ(view_.log,
              (std::vector<std::string>{"C166: KEIL 驱动已安装成功, 请重新启动 uVision , 在软件中选择相应的驱动程序",
                                        "ARM ADS 驱动已安装成功, 请重新启动 ARM ADS, 在软件中选择相应的驱动程序"}));
    view_.log.clear();
    install.InstallClick();
    std::fill(std::begin(view_.ticked), std::end(view_.ticked), false);
    install.InstallClick();
    // InstallClick clears the log before it runs, so only the last click's line remains.
    EXPECT_EQ(view_.log, std::vector<std::string>{"请选择要安装的驱动程序"});
}

TEST_F(InstallFixture, ChinesePathIsWrittenInTheAnsiCodePage) {
    codePage_.Set(936);
    tslink::Messages chinese(PlacerMessageTable(), codePage_);
    DriverInstall install(files_, chinese, view_);
    install.SetProgramPath("S:\\Placer\\Placer.exe");
    // The folder is renamed to its GBK bytes, two characters in four bytes; TOOLS.INI must hold
    // the same bytes, not UTF-8.
    const std::string gbk = platform::Utf8ToAnsi("软件", 936);
    ASSERT_EQ(gbk.size(), 4u);
    fs::rename(root_ / "d/Keil", root_ / "d" / gbk);
    view_.keil = "D:\\软件";
    Tick(HostKind::C166);
    install.InstallClick();
    ASSERT_EQ(view_.log.size(), 1u);
    // rfind at position 0 checks that the line starts with "C166: ".
    EXPECT_EQ(view_.log[0].rfind("C166: ", 0), 0u) << view_.log[0];
    std::string ini = Read("d/" + gbk + "/TOOLS.INI");
    EXPECT_NE(ini.find("TDRV4=D:\\" + gbk + "\\C166\\BIN\\TS_XC166.DLL (\"TARQ Tessel XC166 Driver\")\r\n"),
              std::string::npos)
        << ini;
    EXPECT_EQ(Read("d/" + gbk + "/C166/BIN/TS_XC166.DLL"), "contents of TS_XC166.DLL");
}

TEST(PathHelpers, TrimAndFolderOfFile) {
    EXPECT_EQ(TrimTrailingBlanks("C:\\Keil  "), "C:\\Keil");
    EXPECT_EQ(TrimTrailingBlanks("  C:\\Keil"), "  C:\\Keil");
    // PathOfFile keeps the trailing backslash; a drive-relative name gives the drive root, and a
    // bare name gives an empty string.
    EXPECT_EQ(PathOfFile("C:\\Tools\\Placer.exe"), "C:\\Tools\\");
    EXPECT_EQ(PathOfFile("C:Placer.exe"), "C:\\");
    EXPECT_EQ(PathOfFile("Placer.exe"), "");
}

TEST(PlacerMessages, TableAndDefault) {
    platform::FixedCodePage cp(1252);
    tslink::Messages m(PlacerMessageTable(), cp);
    EXPECT_EQ(m.MessageText(149), "Install Tarq emulator Driver");
    EXPECT_EQ(m.MessageText(154), "ADS Devier installed");
    EXPECT_EQ(m.MessageText(151), "Can not modify KEIL\\TOOLS.INI, Install Driver failed");
    // Numbers without an entry in the table give the default text.
    for (uint16_t n : {0, 136, 147, 148, 155, 159, 999}) EXPECT_EQ(m.MessageText(n), "undefined error") << n;
    cp.Set(936);
    tslink::Messages c(PlacerMessageTable(), cp);
    EXPECT_EQ(c.MessageText(144), "目标路径");
    // Under code page 936, number 155 has its own table text instead of the default.
    EXPECT_EQ(c.MessageText(155), "内部错误: 未定义错误");
}

}  // namespace
}  // namespace installer::testing
