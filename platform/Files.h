// Files as the drivers and the installer reach them. Paths are Windows paths ("C:\\Keil\\ARM\\");
// the native implementation maps drive letters onto folders of this machine.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Files {
public:
    virtual ~Files() = default;
    virtual std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) = 0;
    virtual bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) = 0;
    virtual bool Exists(const std::string& path) = 0;
    virtual bool IsDirectory(const std::string& path) = 0;
    // Names (not paths) of the plain files in a folder whose names match a pattern of '*' and '?',
    // compared without regard to case; sorted.
    virtual std::vector<std::string> List(const std::string& folder, const std::string& pattern) = 0;
    virtual std::vector<std::string> ListFolders(const std::string& folder) = 0;
    // Replaces the destination if it exists.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    virtual bool Remove(const std::string& path) = 0;
    virtual bool MakeFolder(const std::string& path) = 0;
    // True when the drive ("C:") has a medium, asked without raising any system dialog.
    virtual bool DriveReady(char letter) = 0;
};

// Windows: the real file system. Native: drive letters mapped onto folders.
class MappedFiles : public Files {
public:
    // letter (upper case) -> folder of this machine
    void MapDrive(char letter, const std::string& folder);
    // Windows path -> host path; empty when the drive is not mapped or the path is not absolute.
    std::string HostPath(const std::string& windowsPath) const;
    // host path under a mapped drive -> Windows path ("" when under none).
    std::string WindowsPath(const std::string& hostPath) const;

    std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override;
    bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) override;
    bool Exists(const std::string& path) override;
    bool IsDirectory(const std::string& path) override;
    std::vector<std::string> List(const std::string& folder, const std::string& pattern) override;
    std::vector<std::string> ListFolders(const std::string& folder) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    bool MakeFolder(const std::string& path) override;
    bool DriveReady(char letter) override;

private:
    std::map<char, std::string> drives_;
};

// The process's file seam: MappedFiles natively (drives from TS_DRIVE_x variables), the Win32
// file system on Windows.
Files& SystemFiles();

// '*' and '?' matching without regard to ASCII case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace platform
