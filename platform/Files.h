// Files as the drivers and the installer reach them. Paths are Windows paths ("C:\\Keil\\ARM\\");
// the native implementation maps drive letters onto folders of this machine.
#pragma once
#include <cstddef>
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
    // At most length bytes of a file from offset (fewer where the file ends, none past its end);
    // nullopt when the file cannot be read. Reads only that part where the seam can.
    virtual std::optional<std::vector<uint8_t>> ReadPart(const std::string& path, uint64_t offset, size_t length) {
        auto all = ReadAll(path);
        if (!all) return std::nullopt;
        if (offset >= all->size()) return std::vector<uint8_t>();
        const size_t from = static_cast<size_t>(offset);
        const size_t n = length < all->size() - from ? length : all->size() - from;
        return std::vector<uint8_t>(all->begin() + static_cast<std::ptrdiff_t>(from),
                                    all->begin() + static_cast<std::ptrdiff_t>(from + n));
    }
    // The size of a plain file; nullopt when there is none (asked without reading it where the
    // seam can).
    virtual std::optional<uint64_t> FileSize(const std::string& path) {
        auto all = ReadAll(path);
        if (!all) return std::nullopt;
        return all->size();
    }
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
    std::optional<std::vector<uint8_t>> ReadPart(const std::string& path, uint64_t offset, size_t length) override;
    std::optional<uint64_t> FileSize(const std::string& path) override;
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
