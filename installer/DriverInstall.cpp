/*
 * Installs debugger drivers into Keil uVision and ARM ADS: it finds the hosts, checks a chosen
 * host and the source files, copies the driver files and adds TDRV lines to Keil's TOOLS.INI.
 * TrimPaths fills the shared keil_, ads_ and sourceDir_ from the window, so it runs first in
 * CheckHostInstall and InstallClick, and every later step reads those fields. InstallClick runs
 * one Install step per ticked box. Each step checks its folders with CheckFolders, copies through
 * CopyToKeilBin or CopyToAdsBin into CopyInto, and registers through Register, which edits the
 * text with RegisterDriver and swaps TOOLS.INI through a scratch file.
 */
#include "installer/DriverInstall.h"

#include <cctype>
#include <cstring>

#include "installer/umessage.h"

namespace installer {

// InstallC51 registers these under [C51]; RegisterDriver writes each as "TDRVn=" followed by the
// Keil folder and the tail, and skips one whose key already appears in a TDRV line of the section,
// compared case-insensitively.
const TKeilDriverEntry kC51Drivers[3] = {
    {"[C51]", "RQ_DLL.DLL", "\\C51\\BIN\\RQ_DLL.DLL    (\"TARQ Y series MCS51 Driver\")"},
    {"[C51]", "TS_LPC950.DLL", "\\C51\\BIN\\TS_LPC950.DLL (\"TARQ Tessel LPC950 Driver\")"},
    {"[C51]", "TS_XC800.DLL", "\\C51\\BIN\\TS_XC800.DLL  (\"TARQ Tessel XC800  Driver\")"},
};

// The key is matched as a substring of the section's TDRV lines, so any line containing TS_XC166
// counts as already registered.
const TKeilDriverEntry kC166Driver = {"[C166]", "TS_XC166", "\\C166\\BIN\\TS_XC166.DLL (\"TARQ Tessel XC166 Driver\")"};

// The three ARM drivers in [ARM], then in [ARMADS], then in [KARM].
const TKeilDriverEntry kArmDrivers[9] = {
    {"[ARM]", "TS_ARM.DLL", "\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")"},
    {"[ARM]", "Y6M_ARM.DLL", "\\ARM\\BIN\\Y6M_ARM.DLL (\"TARQ Y6 ARM Driver\")"},
    {"[ARM]", "TORA7K_ARM.DLL", "\\ARM\\BIN\\TORA7K_ARM.DLL (\"TARQ TORA7000 ARM Driver\")"},
    {"[ARMADS]", "TS_ARM.DLL", "\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")"},
    {"[ARMADS]", "Y6M_ARM.DLL", "\\ARM\\BIN\\Y6M_ARM.DLL (\"TARQ Y6 ARM Driver\")"},
    {"[ARMADS]", "TORA7K_ARM.DLL", "\\ARM\\BIN\\TORA7K_ARM.DLL (\"TARQ TORA7000 ARM Driver\")"},
    {"[KARM]", "TS_ARM.DLL", "\\ARM\\BIN\\TS_ARM.DLL (\"TARQ Tessel ARM Driver\")"},
    {"[KARM]", "Y6M_ARM.DLL", "\\ARM\\BIN\\Y6M_ARM.DLL (\"TARQ Y6 ARM Driver\")"},
    {"[KARM]", "TORA7K_ARM.DLL", "\\ARM\\BIN\\TORA7K_ARM.DLL (\"TARQ TORA7000 ARM Driver\")"},
};

namespace {

const char* const kToolsIni = "\\TOOLS.INI";
// Register writes the new TOOLS.INI here first and renames it over TOOLS.INI only after it reads
// back identical.
const char* const kToolsIniScratch = "\\TMP";  // the scratch file beside TOOLS.INI

// The longest texts appended to each folder.
constexpr size_t kKeilLongest = sizeof "\\ARM\\BIN\\TORA7K_ARM.DLL" - 1;
// Each limit is the length of the longest text joined to that folder: 23 for Keil, 19 for ADS and
// 14 for the source folder, which already ends in a backslash. With kMaxPathLength of 259, a Keil
// folder of 236 characters passes and one of 237 is refused.
constexpr size_t kAdsLongest = sizeof "\\BIN\\TORA7K_ADS.DLL" - 1;
constexpr size_t kSourceLongest = sizeof "TORA7K_ARM.DLL" - 1;

// Files each host kind takes from the installer's folder.
const std::vector<std::string>& RequiredFiles(HostKind kind) {
    // The files CheckHostInstall looks for in the source folder; the static lists are built on the
    // first call and shared after that.
    static const std::vector<std::string> c51 = {"RQ.MDB",   "RQ.FMD",        "USBLNK.DLL",  "RQ_DLL.DLL",
                                                 "JTAG.INI", "TS_LPC950.DLL", "TS_XC800.DLL"};
    static const std::vector<std::string> c166 = {"USBLNK.DLL", "JTAG.INI", "TS_XC166.DLL"};
    static const std::vector<std::string> arm = {"USBLNK.DLL", "JTAG.INI", "Y6M_ARM.DLL", "TS_ARM.DLL",
                                                 "TORA7K_ARM.DLL"};
    static const std::vector<std::string> ads = {"USBLNK.DLL", "JTAG.INI", "Y6M_ADS.DLL", "TS_ADS.DLL",
                                                 "TORA7K_ADS.DLL"};
    switch (kind) {
        case HostKind::C51: return c51;
        case HostKind::C166: return c166;
        case HostKind::Arm: return arm;
        case HostKind::Ads: break;
    }
    // The ADS list is also returned for any value outside the four kinds.
    return ads;
}

const char* LogPrefix(HostKind kind) {
    switch (kind) {
        case HostKind::C51: return "C51: ";
        case HostKind::C166: return "C166: ";
        case HostKind::Arm: return "ARM: ";
        case HostKind::Ads: break;
    }
    return "ADS: ";
}

// A text fit for one log line: control characters shown as '?'.
std::string Printable(const std::string& text) {
    // Bytes of 0x80 and above are kept, so UTF-8 text passes through unchanged.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

}  // namespace

// Only trailing spaces go, not tabs or leading blanks: "  C:\Keil  " becomes "  C:\Keil".
std::string TrimTrailingBlanks(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

// Only the last separator counts. "D:Placer.exe" gives "D:\", and "C:/x/Placer.exe" gives "C:/x\".
// A bare name gives an empty folder, which UsableFolder refuses.
std::string PathOfFile(const std::string& fileName) {
    size_t cut = fileName.find_last_of("\\/:");
    if (cut == std::string::npos) return {};
    std::string folder = fileName.substr(0, cut + 1);
    if (folder.back() == '/') folder.back() = '\\';
    if (folder.back() == ':') folder += '\\';
    return folder;
}

bool UsableFolder(const std::string& folder, size_t longestAppended) {
    if (folder.empty() || folder.size() + longestAppended > kMaxPathLength) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(folder[i]);
        // A zero byte is caught by the first test; strchr would otherwise match the string's
        // terminating zero and refuse it anyway, but for the wrong reason.
        if (c < 0x20 || c == 0x7F || std::strchr("<>\"|?*", c)) return false;
        if (c == ':' && i != 1) return false;
        if (c == '/') return false;
    }
    // A drive form such as "C:\Keil" is accepted here. "C:" alone, or "C:Keil", fails this test
    // and then the UNC test below.
    if (std::isalpha(static_cast<unsigned char>(folder[0])) && folder.size() >= 3 && folder[1] == ':' &&
        folder[2] == '\\')
        return true;
    // \\server\share
    if (folder.size() < 5 || folder.compare(0, 2, "\\\\") != 0) return false;
    // For "\\srv\share", shareAt is 5 and folder[6] is 's', so it is accepted. An empty server
    // ("\\\x"), a server named ".", an empty share or a share that begins with another backslash
    // is refused.
    size_t shareAt = folder.find('\\', 2);
    if (shareAt == std::string::npos || shareAt == 2 || shareAt + 1 >= folder.size()) return false;
    if (folder.compare(2, shareAt - 2, ".") == 0) return false;
    return folder[shareAt + 1] != '\\';
}

DriverInstall::DriverInstall(platform::Files& files, const tslink::Messages& messages, InstallerView& view)
    : files_(files), messages_(messages), view_(view) {}

void DriverInstall::SetProgramPath(const std::string& programPath) {
    programPath_ = programPath;
    sourceDir_ = PathOfFile(programPath);
}

void DriverInstall::FindHosts() {
    std::string keil, ads;
    // The first ready drive that has each host wins. Both paths are stored without a trailing
    // backslash, the form the code that appends "\\TOOLS.INI" and "\\BIN\\..." expects.
    for (char letter = 'C'; letter <= 'J'; ++letter) {
        // A drive without a medium is passed over before any path on it is touched.
        if (!files_.DriveReady(letter)) continue;
        std::string drive = std::string(1, letter) + ":\\";
        if (keil.empty() && files_.Exists(drive + "KEIL\\TOOLS.INI")) keil = drive + "Keil";
        if (ads.empty() && files_.Exists(drive + "Program Files\\ARM\\ADSv1_2\\BIN\\axd.exe"))
            ads = drive + "Program Files\\ARM\\ADSv1_2";
    }
    // When nothing is found, the box shows a message instead of a path.
    view_.SetKeilPathText(keil.empty() ? Text(kMsgInstallKeilFirst) : keil);
    view_.SetAdsPathText(ads.empty() ? Text(kMsgInstallAdsFirst) : ads);
}

// The boxes hold UTF-8; the file seam and TOOLS.INI take paths in the ANSI code page.
void DriverInstall::TrimPaths() {
    const std::string keil = TrimTrailingBlanks(view_.KeilPathText());
    const std::string ads = TrimTrailingBlanks(view_.AdsPathText());
    // The trimmed text is written back, so the boxes show exactly the folders the install will
    // use.
    view_.SetKeilPathText(keil);
    view_.SetAdsPathText(ads);
    keil_ = messages_.ToAnsi(keil);
    ads_ = messages_.ToAnsi(ads);
    // Recomputed on every call, so it always follows the program path.
    sourceDir_ = PathOfFile(programPath_);
}

std::string DriverInstall::Shown(const std::string& path) const {
    // The ANSI path is turned back into UTF-8 for the log, and control characters are masked so
    // that one path stays on one log line.
    return Printable(platform::AnsiToUtf8(path, messages_.CodePageInForce()));
}

bool DriverInstall::HostPresent(HostKind kind) {
    // ADS needs only BIN\AXD.EXE. Each Keil kind needs TOOLS.INI plus its own compiler or driver
    // file, and Arm takes the default branch.
    if (kind == HostKind::Ads) return UsableFolder(ads_, kAdsLongest) && files_.Exists(ads_ + "\\BIN\\AXD.EXE");
    if (!UsableFolder(keil_, kKeilLongest) || !files_.Exists(keil_ + kToolsIni)) return false;
    switch (kind) {
        case HostKind::C51: return files_.Exists(keil_ + "\\C51\\BIN\\C51.EXE");
        case HostKind::C166: return files_.Exists(keil_ + "\\C166\\BIN\\C166.EXE");
        default: return files_.Exists(keil_ + "\\ARM\\BIN\\UL2ARM.dll");
    }
}

void DriverInstall::CheckHostInstall(HostKind kind) {
    // TrimPaths comes first, so the check sees the box text as it is now, not as it was at
    // startup.
    TrimPaths();
    bool ok = HostPresent(kind);
    if (!ok) Log(kind == HostKind::Ads ? Text(kMsgAdsNotFound) : LogPrefix(kind) + Text(kMsgKeilNotFound));
    if (!UsableFolder(sourceDir_, kSourceLongest)) {
        Log(Text(kMsgInvalidPath) + Shown(sourceDir_));
        ok = false;
    } else {
        // Every missing file is logged, not just the first; the box is unticked once, after all
        // the checks.
        for (const std::string& name : RequiredFiles(kind)) {
            if (files_.Exists(sourceDir_ + name)) continue;
            Log(Text(kMsgFileNotFound) + name);
            ok = false;
        }
    }
    if (!ok) view_.SetTicked(kind, false);
}

bool DriverInstall::CopyInto(const std::string& name, const std::vector<std::string>& folders) {
    // The source is read once and then written to each folder. A failed write does not stop the
    // later folders from getting their copy.
    auto data = files_.ReadAll(sourceDir_ + name);
    if (!data) {
        Log(Text(kMsgFileNotFound) + name);
        return false;
    }
    bool ok = true;
    for (const std::string& folder : folders) {
        if (!files_.WriteAll(folder + name, *data)) {
            Log(Text(kMsgCannotCopy) + Shown(folder + name));
            ok = false;
        }
    }
    return ok;
}

// uVision's own folders that exist; a Keil installation has only some of them.
std::vector<std::string> DriverInstall::UvFolders() const {
    std::vector<std::string> folders;
    for (char n = '2'; n <= '6'; ++n) {
        std::string folder = keil_ + "\\uV" + n;
        if (files_.IsDirectory(folder)) folders.push_back(folder + "\\");
    }
    return folders;
}

bool DriverInstall::CopyToKeilRoot(const std::string& name) { return CopyInto(name, {keil_ + "\\"}); }

bool DriverInstall::CopyToAdsBin(const std::string& name) { return CopyInto(name, {ads_ + "\\BIN\\"}); }

bool DriverInstall::CopyToKeilBin(const std::string& name, const char* bin, AlsoTo also) {
    std::vector<std::string> folders;
    if (also != AlsoTo::None) folders = UvFolders();
    if (also == AlsoTo::RootAndUvFolders) folders.insert(folders.begin(), keil_ + "\\");
    folders.push_back(keil_ + bin);
    return CopyInto(name, folders);
}

bool DriverInstall::CopyToC51Bin(const std::string& name, bool alsoUvFolders) {
    return CopyToKeilBin(name, "\\C51\\BIN\\", alsoUvFolders ? AlsoTo::UvFolders : AlsoTo::None);
}

bool DriverInstall::CopyToArmBin(const std::string& name, bool alsoUvFolders) {
    return CopyToKeilBin(name, "\\ARM\\BIN\\", alsoUvFolders ? AlsoTo::UvFolders : AlsoTo::None);
}

bool DriverInstall::CopyToC51BinEx(const std::string& name, bool alsoRootAndUvFolders) {
    return CopyToKeilBin(name, "\\C51\\BIN\\", alsoRootAndUvFolders ? AlsoTo::RootAndUvFolders : AlsoTo::None);
}

bool DriverInstall::CopyToC166Bin(const std::string& name, bool alsoRootAndUvFolders) {
    return CopyToKeilBin(name, "\\C166\\BIN\\", alsoRootAndUvFolders ? AlsoTo::RootAndUvFolders : AlsoTo::None);
}

RegisterResult DriverInstall::Register(const TKeilDriverEntry& entry, bool patchCpuDll) {
    const std::string path = keil_ + kToolsIni;
    auto text = files_.ReadAll(path);
    // Nothing is written unless the edit result is Added. AlreadyRegistered, SectionMissing and
    // the other results leave TOOLS.INI untouched.
    if (!text) return RegisterResult::FileMissing;
    ToolsIniEdit edit = RegisterDriver(*text, entry, keil_, patchCpuDll);
    if (edit.result != RegisterResult::Added) return edit.result;
    // The new file is written beside TOOLS.INI, read back, and only then put in its place, so
    // TOOLS.INI is either the old file or the new one, whole.
    const std::string scratch = keil_ + kToolsIniScratch;
    // A folder of that name is the user's: it is neither written nor removed.
    if (files_.IsDirectory(scratch)) return RegisterResult::WriteFailed;
    auto written = files_.WriteAll(scratch, edit.text) ? files_.ReadAll(scratch) : std::nullopt;
    // On any failure, whether writing, reading back, a mismatch or the rename, the scratch file is
    // removed and TOOLS.INI is left as it was.
    if (!written || *written != edit.text || !files_.Rename(scratch, path)) {
        files_.Remove(scratch);
        return RegisterResult::WriteFailed;
    }
    return RegisterResult::Added;
}

RegisterResult DriverInstall::AddC51Driver(const char* dllKey, const char* tail) {
    return Register({"[C51]", dllKey, tail}, false);
}

RegisterResult DriverInstall::AddC166Driver() { return Register(kC166Driver, false); }

RegisterResult DriverInstall::AddKeilDriver(const char* section, const char* dllKey, const char* tail) {
    return Register({section, dllKey, tail}, true);
}

DriverInstall::StepOutcome DriverInstall::Outcome(bool copied, bool registered) {
    // Registration is judged first, so a step where both copying and registering failed reports
    // NotRegistered.
    if (!registered) return StepOutcome::NotRegistered;
    return copied ? StepOutcome::Installed : StepOutcome::Failed;
}

// The host folders a step writes below; a folder that is no proper absolute path is refused
// before anything is copied.
bool DriverInstall::CheckFolders(bool keil, bool ads) {
    bool ok = true;
    // Every bad folder is logged; the check does not stop at the first one.
    auto check = [&](const std::string& folder, size_t longest) {
        if (UsableFolder(folder, longest)) return;
        Log(Text(kMsgInvalidPath) + Shown(folder));
        ok = false;
    };
    check(sourceDir_, kSourceLongest);
    if (keil) check(keil_, kKeilLongest);
    if (ads) check(ads_, kAdsLongest);
    return ok;
}

DriverInstall::StepOutcome DriverInstall::InstallC51() {
    if (!CheckFolders(true, false)) return StepOutcome::Failed;
    bool copied = true;
    // The &= keeps the later copies going after one fails, so each file gets its try.
    for (const char* name : {"RQ.MDB", "RQ.FMD", "USBLNK.DLL"}) copied &= CopyToC51Bin(name, true);
    copied &= CopyToC51Bin("RQ_DLL.DLL", false);
    copied &= CopyToC51BinEx("TS_LPC950.DLL", false);
    copied &= CopyToC51BinEx("TS_XC800.DLL", false);
    copied &= CopyToKeilRoot("JTAG.INI");
    bool registered = true;
    // Register re-reads TOOLS.INI on each call, so each new line sees the one before it. If the
    // highest TDRV number is 5, the three drivers become TDRV6, TDRV7 and TDRV8.
    for (const TKeilDriverEntry& e : kC51Drivers) registered &= Succeeded(AddC51Driver(e.dllKey, e.tail));
    return Outcome(copied, registered);
}

DriverInstall::StepOutcome DriverInstall::InstallC166() {
    if (!CheckFolders(true, false)) return StepOutcome::Failed;
    bool copied = CopyToC166Bin("TS_XC166.DLL", false);
    copied &= CopyToKeilRoot("JTAG.INI");
    return Outcome(copied, Succeeded(AddC166Driver()));
}

DriverInstall::StepOutcome DriverInstall::InstallArm() {
    if (!CheckFolders(true, false)) return StepOutcome::Failed;
    bool copied = CopyToArmBin("USBLNK.DLL", true);
    copied &= CopyToKeilRoot("JTAG.INI");
    for (const char* name : {"TS_ARM.DLL", "Y6M_ARM.DLL", "TORA7K_ARM.DLL"}) copied &= CopyToArmBin(name, false);
    // All nine registrations run, section by section. Most TOOLS.INI files have [ARM] only: the
    // drivers are registered when at least one section took all three of them and TOOLS.INI
    // could be read and written each time.
    bool anySection = false;
    // A missing section counts only against that section, but a missing file or a failed write in
    // any section fails the whole registration. With only [ARM] present, [ARM] takes all three,
    // the other two return SectionMissing, and the result is still registered.
    bool fileFailed = false;
    for (const char* section : {"[ARM]", "[ARMADS]", "[KARM]"}) {
        bool took = true;
        for (const TKeilDriverEntry& e : kArmDrivers) {
            // The exact text of the section selects its three entries from the table.
            if (std::strcmp(e.section, section) != 0) continue;
            RegisterResult result = AddKeilDriver(e.section, e.dllKey, e.tail);
            took &= Succeeded(result);
            fileFailed |= result == RegisterResult::FileMissing || result == RegisterResult::WriteFailed;
        }
        anySection |= took;
    }
    return Outcome(copied, anySection && !fileFailed);
}

DriverInstall::StepOutcome DriverInstall::InstallAds() {
    if (!CheckFolders(false, true)) return StepOutcome::Failed;
    bool copied = true;
    for (const char* name : {"USBLNK.DLL", "JTAG.INI", "TS_ADS.DLL", "Y6M_ADS.DLL", "TORA7K_ADS.DLL"})
        copied &= CopyToAdsBin(name);
    // ADS has no TOOLS.INI step, so its outcome is never NotRegistered.
    return copied ? StepOutcome::Installed : StepOutcome::Failed;
}

void DriverInstall::InstallClick() {
    TrimPaths();
    view_.ClearLog();
    bool any = false;
    // The steps always run in this fixed order, whatever order the boxes were ticked in.
    for (HostKind kind : {HostKind::C51, HostKind::C166, HostKind::Arm, HostKind::Ads}) {
        if (!view_.Ticked(kind)) continue;
        any = true;
        // Failed is only the starting value; each of the four kinds replaces it in the switch.
        StepOutcome outcome = StepOutcome::Failed;
        switch (kind) {
            case HostKind::C51: outcome = InstallC51(); break;
            case HostKind::C166: outcome = InstallC166(); break;
            case HostKind::Arm: outcome = InstallArm(); break;
            case HostKind::Ads: outcome = InstallAds(); break;
        }
        // Each step reports its own outcome.
        if (outcome == StepOutcome::Installed)
            Log(kind == HostKind::Ads ? Text(kMsgAdsInstalled) : LogPrefix(kind) + Text(kMsgKeilInstalled));
        else if (outcome == StepOutcome::NotRegistered)
            Log(Text(kMsgToolsIniFailed));
        else
            Log(LogPrefix(kind) + Text(kMsgInstallFailed));
    }
    // The log was cleared above, so with no box ticked this is the only line it shows.
    if (!any) Log(Text(kMsgSelectDriver));
}

}  // namespace installer
