// The installer's logic: finding Keil uVision and ARM ADS, checking a chosen host, copying the
// driver files and registering the uVision drivers in TOOLS.INI. The window is reached through
// InstallerView, the files through platform::Files.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "installer/ToolsIni.h"
#include "link/common/umessage.h"
#include "platform/Files.h"

namespace installer {

enum class HostKind { C51 = 0, C166 = 1, Arm = 2, Ads = 3 };

// What the installer reads from and shows in its window. Texts are UTF-8.
class InstallerView {
public:
    virtual ~InstallerView() = default;
    virtual std::string KeilPathText() = 0;
    virtual void SetKeilPathText(const std::string& text) = 0;
    virtual std::string AdsPathText() = 0;
    virtual void SetAdsPathText(const std::string& text) = 0;
    virtual bool Ticked(HostKind kind) = 0;
    virtual void SetTicked(HostKind kind, bool ticked) = 0;
    virtual void ClearLog() = 0;
    virtual void AddLogLine(const std::string& text) = 0;
};

// The longest path the platform accepts (MAX_PATH less its terminating zero).
constexpr size_t kMaxPathLength = 259;

std::string TrimTrailingBlanks(const std::string& text);
// The folder of a file, with a trailing backslash ("C:\Tools\Placer.exe" -> "C:\Tools\").
std::string PathOfFile(const std::string& fileName);
// A folder the installer may write below: absolute ("X:\..." or "\\server\share..."), no
// control characters or characters Windows refuses in names, and short enough that the folder
// followed by longestAppended more characters is still a valid path.
bool UsableFolder(const std::string& folder, size_t longestAppended);

// The thirteen TOOLS.INI registrations in the order of the install.
extern const TKeilDriverEntry kC51Drivers[3];
extern const TKeilDriverEntry kC166Driver;
extern const TKeilDriverEntry kArmDrivers[9];

class DriverInstall {
public:
    DriverInstall(platform::Files& files, const tslink::Messages& messages, InstallerView& view);

    // The installer program's own path in the ANSI code page; SourceDir is its folder.
    void SetProgramPath(const std::string& programPath);
    const std::string& SourceDir() const { return sourceDir_; }

    // Looks for Keil and ARM ADS on drives C: to J: and fills the path boxes.
    void FindHosts();
    void CheckHostInstall(HostKind kind);
    void InstallClick();

    // One TOOLS.INI registration in <Keil>\TOOLS.INI.
    RegisterResult AddC51Driver(const char* dllKey, const char* tail);
    RegisterResult AddC166Driver();
    RegisterResult AddKeilDriver(const char* section, const char* dllKey, const char* tail);

    // Copy a file from SourceDir through the file seam (read once, written to each folder,
    // replacing what is there; a new file has normal attributes). False, with a log line, when
    // the source is missing or a copy failed. uVision's uV2 to uV6 folders that do not exist
    // are passed over.
    bool CopyToKeilRoot(const std::string& name);
    bool CopyToAdsBin(const std::string& name);
    bool CopyToC51Bin(const std::string& name, bool alsoUvFolders);
    bool CopyToArmBin(const std::string& name, bool alsoUvFolders);
    bool CopyToC51BinEx(const std::string& name, bool alsoRootAndUvFolders);
    bool CopyToC166Bin(const std::string& name, bool alsoRootAndUvFolders);

private:
    RegisterResult Register(const TKeilDriverEntry& entry, bool patchCpuDll);
    // Copies into the Keil folder followed by bin (a folder such as C51\BIN, written with its
    // backslashes around it); before it into uVision's folders, or into the Keil folder itself and
    // uVision's folders, when asked.
    enum class AlsoTo { None, UvFolders, RootAndUvFolders };
    bool CopyToKeilBin(const std::string& name, const char* bin, AlsoTo also);
    bool CopyInto(const std::string& name, const std::vector<std::string>& folders);
    std::vector<std::string> UvFolders() const;
    void TrimPaths();
    bool HostPresent(HostKind kind);
    enum class StepOutcome { Installed, NotRegistered, Failed };
    static StepOutcome Outcome(bool copied, bool registered);
    StepOutcome InstallC51();
    StepOutcome InstallC166();
    StepOutcome InstallArm();
    StepOutcome InstallAds();
    bool CheckFolders(bool keil, bool ads);
    std::string Shown(const std::string& path) const;  // a path for the log
    void Log(const std::string& text) { view_.AddLogLine(text); }
    std::string Text(uint16_t number) const { return messages_.MessageText(number); }

    platform::Files& files_;
    const tslink::Messages& messages_;
    InstallerView& view_;
    // Paths in the ANSI code page.
    std::string programPath_;
    std::string sourceDir_;
    std::string keil_;
    std::string ads_;
};

}  // namespace installer
