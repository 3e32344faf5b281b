// Windows paths mapped onto this machine's file system: "D:\\Keil\\ARM" with drive D mapped to
// /tmp/x becomes /tmp/x/Keil/ARM. Names are matched without regard to case, as Windows does.
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {
// ASCII-only comparison with case ignored; strings of different lengths are never equal.
bool IEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Finds an existing entry of dir whose name equals name without regard to case.
std::string ResolveComponent(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    // An exact match is tried first and kept even where other entries differ only in case. The
    // scan runs only when that fails, and stops quietly if the folder can't be read. A name with
    // no match comes back as given, so new files and folders keep the caller's spelling.
    if (fs::exists(dir / name, ec)) return name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (IEquals(entry, name)) return entry;
    }
    return name;
}
}  // namespace

void MappedFiles::MapDrive(char letter, const std::string& folder) {
    drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = folder;
}

std::string MappedFiles::HostPath(const std::string& windowsPath) const {
    // Only a path whose second character is a colon is mapped; "" or "Keil\\ARM" give an empty
    // result, which every caller below treats as failure.
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return {};
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])));
    auto it = drives_.find(letter);
    if (it == drives_.end()) return {};
    fs::path result(it->second);
    std::string rest = windowsPath.substr(2);
    std::string component;
    auto flush = [&] {
        // Empty components, from doubled or trailing separators, and "." add nothing.
        if (component.empty() || component == ".") {
        } else if (component == "..") {
            // ".." never climbs above the drive's folder: "D:\\..\\x" with D mapped to /tmp/x
            // gives /tmp/x/x.
            if (result != fs::path(it->second)) result = result.parent_path();
        } else {
            // Each component is resolved against the folder built so far, so the case-insensitive
            // lookup happens level by level.
            result /= ResolveComponent(result, component);
        }
        component.clear();
    };
    for (char c : rest) {
        if (c == '\\' || c == '/')
            flush();
        else
            component.push_back(c);
    }
    // The last component has no separator after it and is only added here.
    flush();
    return result.string();
}

std::string MappedFiles::WindowsPath(const std::string& hostPath) const {
    std::error_code ec;
    // Both paths are made canonical before the prefix test. The map is walked in ascending letter
    // order, so the first drive whose folder holds the path wins.
    fs::path p = fs::weakly_canonical(fs::path(hostPath), ec);
    for (const auto& [letter, folder] : drives_) {
        fs::path root = fs::weakly_canonical(fs::path(folder), ec);
        auto rel = p.lexically_relative(root);
        // An empty result (different roots) or a leading ".." means the path lies outside this
        // drive's folder.
        if (rel.empty() || *rel.begin() == "..") continue;
        std::string out(1, letter);
        out += ":";
        for (const auto& part : rel) {
            if (part == ".") continue;
            out += "\\" + part.string();
        }
        // The drive's folder itself gives a relative path of ".", which is skipped, so /tmp/x
        // becomes "D:" and then "D:\\".
        if (out.size() == 2) out += "\\";
        return out;
    }
    return {};
}

std::optional<std::vector<uint8_t>> MappedFiles::ReadAll(const std::string& path) {
    std::string host = HostPath(path);
    if (host.empty()) return std::nullopt;
    std::error_code ec;
    // Folders and missing paths give nullopt. An empty file gives an empty vector, because the
    // read is skipped when the size is zero.
    if (!fs::is_regular_file(host, ec)) return std::nullopt;
    std::ifstream in(host, std::ios::binary);
    if (!in) return std::nullopt;
    const auto size = fs::file_size(host, ec);
    if (ec) return std::nullopt;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return std::nullopt;
    return data;
}

std::optional<std::vector<uint8_t>> MappedFiles::ReadPart(const std::string& path, uint64_t offset, size_t length) {
    // The size is asked first, so only the requested part is read. For a 10-byte file, offset 8
    // and length 5 read 2 bytes; offset 10 or more gives an empty vector.
    const auto size = FileSize(path);
    if (!size) return std::nullopt;
    std::vector<uint8_t> data;
    if (offset >= *size) return data;
    data.resize(static_cast<size_t>(std::min<uint64_t>(length, *size - offset)));
    std::ifstream in(HostPath(path), std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return std::nullopt;
    if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return std::nullopt;
    return data;
}

std::optional<uint64_t> MappedFiles::FileSize(const std::string& path) {
    std::string host = HostPath(path);
    if (host.empty()) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(host, ec)) return std::nullopt;
    const auto size = fs::file_size(host, ec);
    if (ec) return std::nullopt;
    return static_cast<uint64_t>(size);
}

bool MappedFiles::WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
    std::string host = HostPath(path);
    if (host.empty()) return false;
    // Truncates an existing file. A missing parent folder makes the open fail, and the result is
    // false.
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool MappedFiles::Exists(const std::string& path) {
    std::string host = HostPath(path);
    std::error_code ec;
    return !host.empty() && fs::exists(host, ec);
}

bool MappedFiles::IsDirectory(const std::string& path) {
    std::string host = HostPath(path);
    std::error_code ec;
    return !host.empty() && fs::is_directory(host, ec);
}

std::vector<std::string> MappedFiles::List(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::string host = HostPath(folder);
    if (host.empty()) return names;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        if (WildcardMatch(pattern, name)) names.push_back(name);
    }
    // Matching ignores case but the sort compares bytes, so "B.txt" comes before "a.txt". An
    // iteration error ends the loop and returns the names found so far.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> MappedFiles::ListFolders(const std::string& folder) {
    std::vector<std::string> names;
    std::string host = HostPath(folder);
    if (host.empty()) return names;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool MappedFiles::Rename(const std::string& from, const std::string& to) {
    std::string a = HostPath(from), b = HostPath(to);
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    fs::rename(a, b, ec);
    return !ec;
}

bool MappedFiles::Remove(const std::string& path) {
    std::string host = HostPath(path);
    std::error_code ec;
    // False also when nothing was there to remove.
    return !host.empty() && fs::remove(host, ec);
}

bool MappedFiles::MakeFolder(const std::string& path) {
    std::string host = HostPath(path);
    std::error_code ec;
    if (host.empty()) return false;
    // Creates every missing parent. Success is judged by the folder existing afterwards, so a
    // folder that already exists counts as made.
    fs::create_directories(host, ec);
    return fs::is_directory(host, ec);
}

bool MappedFiles::DriveReady(char letter) {
    auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    std::error_code ec;
    // An unmapped letter is never ready; a mapped one is ready only while its folder is a
    // directory.
    return it != drives_.end() && fs::is_directory(it->second, ec);
}

Files& SystemFiles() {
    // The drive map is built once, on the first call, from TS_DRIVE_A to TS_DRIVE_Z; later changes
    // to the environment are not seen.
    static MappedFiles files = [] {
        MappedFiles f;
        for (char c = 'A'; c <= 'Z'; ++c) {
            std::string var = std::string("TS_DRIVE_") + c;
            if (const char* v = std::getenv(var.c_str())) f.MapDrive(c, v);
        }
        return f;
    }();
    return files;
}

}  // namespace platform
