// The file seam on Windows: the real file system through the ANSI file calls.
#include <windows.h>

#include <algorithm>

#include "platform/Files.h"

namespace platform {

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
    // A backslash is added only when the folder does not already end in either separator. An empty
    // folder yields the name alone. For example, ("C:\\data", "a.bin") gives "C:\\data\\a.bin" and
    // ("", "*") gives "*".
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

// Fills data from the file's position on, in pieces of at most 1 MB; false when a read fails or the
// file ends first.
bool ReadWhole(HANDLE h, std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        // Each request is capped at 1u << 20, which is 1,048,576 bytes, so the count always fits a
        // DWORD.
        DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
        // Zero bytes read means the file ended before the vector filled. Returning false here also
        // keeps the loop from spinning forever.
        if (::ReadFile(h, data.data() + done, want, &got, nullptr) == FALSE || got == 0) return false;
        done += got;
    }
    return true;
}

// Every entry of a folder, with whether it is a folder itself; "." and ".." left out.
std::vector<std::pair<std::string, bool>> Entries(const std::string& folder) {
    std::vector<std::pair<std::string, bool>> out;
    WIN32_FIND_DATAA fd;
    // An unreadable or missing folder gives an empty list rather than an error.
    HANDLE find = ::FindFirstFileA(Joined(folder, "*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        std::string name = fd.cFileName;
        // In a do-while, continue jumps to the condition, so FindNextFileA still moves past "."
        // and "..".
        if (name == "." || name == "..") continue;
        out.emplace_back(name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (::FindNextFileA(find, &fd));
    ::FindClose(find);
    return out;
}

class Win32Files : public Files {
public:
    // The handle is closed on every path once it is open. A failed size query, a short read or a
    // file too large all give nullopt.
    std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override {
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::nullopt;
        std::vector<uint8_t> data;
        LARGE_INTEGER size;
        // Files of 0x40000000 bytes (1,073,741,824) or more are refused before the vector is
        // allocated.
        bool ok = ::GetFileSizeEx(h, &size) != FALSE && size.QuadPart < 0x40000000;
        if (ok) {
            data.resize(static_cast<size_t>(size.QuadPart));
            ok = ReadWhole(h, data);
        }
        ::CloseHandle(h);
        if (!ok) return std::nullopt;
        return data;
    }

    // The length is clipped to what is left after offset. For example, size 100, offset 90 and
    // length 50 read 10 bytes. An offset at or past the end returns an empty vector, not nullopt,
    // because ok stays true.
    std::optional<std::vector<uint8_t>> ReadPart(const std::string& path, uint64_t offset, size_t length) override {
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::nullopt;
        std::vector<uint8_t> data;
        LARGE_INTEGER size;
        bool ok = ::GetFileSizeEx(h, &size) != FALSE && size.QuadPart >= 0;
        if (ok && offset < static_cast<uint64_t>(size.QuadPart)) {
            data.resize(static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(size.QuadPart) - offset)));
            LARGE_INTEGER at;
            at.QuadPart = static_cast<LONGLONG>(offset);
            ok = ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != FALSE;
            ok = ok && ReadWhole(h, data);
        }
        ::CloseHandle(h);
        if (!ok) return std::nullopt;
        return data;
    }

    // A folder gives nullopt. The 64-bit size is joined from the high and low halves.
    std::optional<uint64_t> FileSize(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a) ||
            (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return std::nullopt;
        return static_cast<uint64_t>(a.nFileSizeHigh) << 32 | a.nFileSizeLow;
    }

    bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) override {
        // CREATE_ALWAYS truncates or creates the file, and share mode 0 keeps others out while it
        // is written.
        HANDLE h =
            ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        size_t done = 0;
        bool ok = true;
        while (ok && done < data.size()) {
            DWORD put = 0;
            DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
            // A write that reports zero bytes counts as a failure, so the loop cannot spin.
            ok = ::WriteFile(h, data.data() + done, want, &put, nullptr) != FALSE && put > 0;
            done += put;
        }
        // CloseHandle is called first so the handle closes even after a failed write. The result
        // is true only when every write and the close succeed.
        ok = ::CloseHandle(h) != FALSE && ok;
        return ok;
    }

    bool Exists(const std::string& path) override {
        return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    bool IsDirectory(const std::string& path) override {
        DWORD a = ::GetFileAttributesA(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    // Returns only files whose names match pattern through WildcardMatch. They are sorted in
    // std::string order, which is byte-wise and case-sensitive.
    std::vector<std::string> List(const std::string& folder, const std::string& pattern) override {
        std::vector<std::string> names;
        for (const auto& [name, isFolder] : Entries(folder))
            if (!isFolder && WildcardMatch(pattern, name)) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> ListFolders(const std::string& folder) override {
        std::vector<std::string> names;
        for (const auto& [name, isFolder] : Entries(folder))
            if (isFolder) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }

    bool Rename(const std::string& from, const std::string& to) override {
        // An existing target is replaced. MOVEFILE_COPY_ALLOWED lets the move cross volumes by
        // copying and then deleting.
        return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
    }

    bool Remove(const std::string& path) override {
        // Folders go through RemoveDirectoryA, which removes only empty ones. Everything else goes
        // through DeleteFileA.
        if (IsDirectory(path)) return ::RemoveDirectoryA(path.c_str()) != FALSE;
        return ::DeleteFileA(path.c_str()) != FALSE;
    }

    bool MakeFolder(const std::string& path) override {
        // Creates the missing folders along the path, as the native seam does.
        std::string partial;
        // At each separator and at the end, the prefix gathered so far is created unless it is
        // already a folder. A bare drive such as "C:" and an empty prefix are skipped. For
        // example, "C:\\a\\b" tries "C:\\a", then "C:\\a\\b". Single CreateDirectoryA results are
        // not checked: only the final IsDirectory decides.
        for (size_t i = 0; i <= path.size(); ++i) {
            if (i == path.size() || path[i] == '\\' || path[i] == '/') {
                if (!partial.empty() && !(partial.size() == 2 && partial[1] == ':') && !IsDirectory(partial))
                    ::CreateDirectoryA(partial.c_str(), nullptr);
            }
            if (i < path.size()) partial.push_back(path[i]);
        }
        return IsDirectory(path);
    }

    bool DriveReady(char letter) override {
        // A removable drive without a medium must not raise the system's "no disk" box.
        UINT old = ::SetErrorMode(SEM_FAILCRITICALERRORS);
        // Builds the root of the drive, for example 'D' gives "D:\\". The drive is ready when its
        // volume information can be read, and the old error mode is put back either way.
        char root[4] = {letter, ':', '\\', '\0'};
        DWORD serial = 0, maxName = 0, flags = 0;
        BOOL ok = ::GetVolumeInformationA(root, nullptr, 0, &serial, &maxName, &flags, nullptr, 0);
        ::SetErrorMode(old);
        return ok != FALSE;
    }
};

}  // namespace

Files& SystemFiles() {
    // One instance is created on first use and shared after that.
    static Win32Files files;
    return files;
}

}  // namespace platform
