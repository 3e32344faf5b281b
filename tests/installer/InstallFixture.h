// A machine for the installer: drive letters mapped onto a temporary tree, a Keil uVision
// installation, an ARM ADS installation and the installer's own folder full of dummy files.
#pragma once
#include "installer/DriverInstall.h"
#include "installer/umessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace installer::testing {

namespace fs = std::filesystem;

// The file seam with injected failures, recording every path it is asked about.
class FaultyFiles : public platform::Files {
public:
    // Every call is forwarded to inner, which must outlive this object; the fixture declares
    // mapped_ before files_, so the reference binds to a member that is already constructed.
    explicit FaultyFiles(platform::Files& inner) : inner_(inner) {}
    // Tests replace these predicates to choose which paths fail. By default no path fails, so the
    // seam behaves exactly like inner.
    std::function<bool(const std::string&)> failWrite = [](const std::string&) { return false; };
    // Asked only with the destination of a rename, never its source; see Rename.
    std::function<bool(const std::string&)> failRename = [](const std::string&) { return false; };
    // Writes only the first half of the data to these paths, then reports failure or, when
    // claimSuccess is set, success.
    std::function<bool(const std::string&)> shortWrite = [](const std::string&) { return false; };
    // Matters only for paths that shortWrite picks. Any other write reports its real outcome.
    bool claimSuccess = false;
    // Every path handed to any call, in call order and with duplicates kept. A rename records its
    // source and then its destination. DriveReady records nothing, since it takes only a letter.
    std::vector<std::string> paths;

    // The comma operator runs Seen before forwarding, so a path is recorded even when the inner
    // call fails.
    std::optional<std::vector<uint8_t>> ReadAll(const std::string& p) override { return Seen(p), inner_.ReadAll(p); }
    bool WriteAll(const std::string& p, const std::vector<uint8_t>& d) override {
        Seen(p);
        // shortWrite is checked before failWrite, so a path that both pick gets the half write.
        // The half is rounded down: 15 bytes leave 7 on disk, and 1 byte leaves an empty file. The
        // inner write's own result is ignored.
        if (shortWrite(p)) {
            inner_.WriteAll(p, std::vector<uint8_t>(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2)));
            return claimSuccess;
        }
        // When failWrite picks the path, the inner write is skipped, so the file on disk keeps its
        // old content.
        return !failWrite(p) && inner_.WriteAll(p, d);
    }
    bool Exists(const std::string& p) override { return Seen(p), inner_.Exists(p); }
    bool IsDirectory(const std::string& p) override { return Seen(p), inner_.IsDirectory(p); }
    std::vector<std::string> List(const std::string& f, const std::string& pat) override {
        return Seen(f), inner_.List(f, pat);
    }
    std::vector<std::string> ListFolders(const std::string& f) override { return Seen(f), inner_.ListFolders(f); }
    bool Rename(const std::string& a, const std::string& b) override {
        Seen(a), Seen(b);
        // An injected failure returns before the inner rename, so neither file moves.
        return !failRename(b) && inner_.Rename(a, b);
    }
    bool Remove(const std::string& p) override { return Seen(p), inner_.Remove(p); }
    bool MakeFolder(const std::string& p) override { return Seen(p), inner_.MakeFolder(p); }
    bool DriveReady(char letter) override { return inner_.DriveReady(letter); }

private:
    void Seen(const std::string& p) { paths.push_back(p); }
    platform::Files& inner_;
};

// Stands in for the installer window. The paths, tick boxes and log are public, so a test can set
// or read them directly.
class FakeView : public InstallerView {
public:
    std::string keil, ads;
    // Indexed by the HostKind value cast to int, so only kinds numbered 0 to 3 fit.
    bool ticked[4] = {false, false, false, false};
    // Lines in the order they were added. ClearLog empties the whole list.
    std::vector<std::string> log;

    std::string KeilPathText() override { return keil; }
    void SetKeilPathText(const std::string& t) override { keil = t; }
    std::string AdsPathText() override { return ads; }
    void SetAdsPathText(const std::string& t) override { ads = t; }
    bool Ticked(HostKind k) override { return ticked[static_cast<int>(k)]; }
    void SetTicked(HostKind k, bool t) override { ticked[static_cast<int>(k)] = t; }
    void ClearLog() override { log.clear(); }
    void AddLogLine(const std::string& t) override { log.push_back(t); }
};

// Every file below a folder: relative path -> content.
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Keys use forward slashes relative to root, such as "d/Keil/TOOLS.INI", the same form that
    // Write and Read take. Folders are skipped, so an empty folder leaves no trace.
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        // Binary mode keeps the CRLF pairs, so snapshots compare byte for byte.
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), root).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Built once on first call and shared by all tests. SetUp copies each name into s/Placer with the
// text "contents of " followed by the name.
inline const std::vector<std::string>& DeliveredFiles() {
    static const std::vector<std::string> names = {
        "RQ.MDB",     "RQ.FMD",      "USBLNK.DLL",     "RQ_DLL.DLL", "TS_LPC950.DLL", "TS_XC800.DLL",
        "JTAG.INI",   "TS_XC166.DLL", "TS_ARM.DLL",    "Y6M_ARM.DLL", "TORA7K_ARM.DLL", "TS_ADS.DLL",
        "Y6M_ADS.DLL", "TORA7K_ADS.DLL"};
    return names;
}

// Every line ends in CRLF. It holds a C51 and a C166 section with a highest driver number, plus
// three sections whose CPUDLL0 lists refer to TDRV numbers.
inline const char* kToolsIniText =
    "[UV2]\r\nORGANIZATION=\"Fixture\"\r\n"
    "[C51]\r\nPATH=\"D:\\Keil\\C51\\\"\r\nTDRV1=BIN\\MON51.DLL (\"Keil Monitor-51 Driver\")\r\n"
    "[C166]\r\nPATH=\"D:\\Keil\\C166\\\"\r\nTDRV3=BIN\\MON166.DLL (\"Keil Monitor-166 Driver\")\r\n"
    "[ARM]\r\nCPUDLL0=SARM.DLL(TDRV1)\r\nTDRV1=BIN\\UL2ARM.DLL (\"ULINK2 ARM Debugger\")\r\n"
    "[ARMADS]\r\nCPUDLL0=SARMCM3.DLL(TDRV1)\r\nTDRV1=BIN\\UL2CM3.DLL (\"ULINK2 Cortex Debugger\")\r\n"
    "[KARM]\r\nTDRV6=BIN\\UL2ARM.DLL (\"ULINK2 ARM Debugger\")\r\n";

class InstallFixture : public ::testing::Test {
protected:
    // Each test gets its own root named suite.test under the test temp folder. Removing it first
    // keeps files left by an aborted earlier run out of the test.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(::testing::TempDir()) / "installer" / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(root_);
        // Folders exist only for c, d, f and s, and E: is never mapped.
        for (const char* d : {"c", "d", "f", "s"}) fs::create_directories(root_ / d);
        // C: holds no Keil, D: and F: both do, E: has no medium; the installer runs from S:.
        for (char letter : {'C', 'D', 'F', 'S'})
            mapped_.MapDrive(letter, (root_ / std::string(1, char(letter - 'A' + 'a'))).string());
        // The order matters here: MakeKeil writes a minimal TOOLS.INI on D:, and the next Write
        // replaces it with kToolsIniText, while F: keeps the minimal one.
        MakeKeil("d");
        MakeKeil("f");
        Write("d/Keil/TOOLS.INI", kToolsIniText);
        Write("f/Program Files/ARM/ADSv1_2/BIN/axd.exe", "axd");
        for (const std::string& name : DeliveredFiles()) Write("s/Placer/" + name, "contents of " + name);
        // Points the installer at S:\Placer, where the delivered files were just written.
        install_.SetProgramPath("S:\\Placer\\Placer.exe");
    }
    void TearDown() override { fs::remove_all(root_); }

    void MakeKeil(const std::string& drive) {
        // A C51 section with a single TDRV1 line, so a registration there would add TDRV2.
        Write(drive + "/Keil/TOOLS.INI", "[C51]\r\nTDRV1=x\r\n");
        Write(drive + "/Keil/C51/BIN/C51.EXE", "c51");
        Write(drive + "/Keil/C166/BIN/C166.EXE", "c166");
        Write(drive + "/Keil/ARM/BIN/UL2ARM.dll", "ul2arm");
        // Only two of uVision's five folders.
        fs::create_directories(root_ / drive / "Keil/uV3");
        fs::create_directories(root_ / drive / "Keil/uV4");
    }
    // Creates any missing parent folders and replaces a file that already exists.
    void Write(const std::string& rel, const std::string& content) {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << content;
    }
    // A missing file yields an empty string, because the failed stream reads nothing.
    std::string Read(const std::string& rel) {
        std::ifstream in(root_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Keil on D:, ADS on F:, as the installer finds them.
    void UseHosts() {
        // These are drive-letter paths that the installer resolves through mapped_.
        view_.keil = "D:\\Keil";
        view_.ads = "F:\\Program Files\\ARM\\ADSv1_2";
    }
    // Sets the box directly rather than through SetTicked, as a user tick would.
    void Tick(HostKind kind) { view_.ticked[static_cast<int>(kind)] = true; }
    std::string Msg(uint16_t n) { return messages_.MessageText(n); }

    // Members are constructed in declaration order. Each later member takes references to earlier
    // ones, so reordering them would bind references to unconstructed objects.
    fs::path root_;
    platform::MappedFiles mapped_;
    FaultyFiles files_{mapped_};
    platform::FixedCodePage codePage_{1252};
    tslink::Messages messages_{PlacerMessageTable(), codePage_};
    FakeView view_;
    // The installer reaches the disk only through files_, the faulty seam, so every path it
    // touches lands in files_.paths and every injected failure reaches it.
    DriverInstall install_{files_, messages_, view_};
};

}  // namespace installer::testing
