// The emulator pipe seam on Windows: USBLNK.DLL loaded by full path from a folder on first use
// (never from DllMain), its two open functions looked up by name, the handles moved with
// WriteFile, ReadFile and CloseHandle. The library is not imported: without it the drivers load
// and every open answers kInvalidPipe.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/EmulatorPipes.h"

namespace platform {

namespace {

// Both take no arguments, so the calling convention the library was built with does not matter.
using OpenPipeFn = HANDLE (*)();

// The folder of the module that holds this code: the driver DLL, or the program it is linked into.
std::string OwnModuleFolder() {
    static const char anchor = 0;
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              &anchor, &module))
        return {};
    char path[MAX_PATH + 1] = {};
    DWORD n = ::GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::string full(path, n);
    size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

class Win32Pipes : public EmulatorPipes {
public:
    // An empty folder means the module's own, found on first use.
    explicit Win32Pipes(std::string folder, bool ownFolder) : folder_(std::move(folder)), ownFolder_(ownFolder) {}
    ~Win32Pipes() override {
        if (library_ && !ownFolder_) ::FreeLibrary(library_);
    }

    PipeHandle OpenWritePipe() override { return Open(openWrite_); }
    PipeHandle OpenReadPipe() override { return Open(openRead_); }

    bool Write(PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) override {
        DWORD n = 0;
        BOOL ok = ::WriteFile(reinterpret_cast<HANDLE>(h), data, length, &n, nullptr);
        written = n;
        return ok != FALSE;
    }

    bool Read(PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) override {
        DWORD n = 0;
        BOOL ok = ::ReadFile(reinterpret_cast<HANDLE>(h), data, length, &n, nullptr);
        got = n;
        return ok != FALSE;
    }

    void Close(PipeHandle h) override {
        if (h != kInvalidPipe) ::CloseHandle(reinterpret_cast<HANDLE>(h));
    }

private:
    PipeHandle Open(OpenPipeFn& fn) {
        std::call_once(loaded_, [this] { Load(); });
        if (fn == nullptr) return kInvalidPipe;
        HANDLE h = fn();
        if (h == INVALID_HANDLE_VALUE) return kInvalidPipe;
        return reinterpret_cast<PipeHandle>(h);
    }

    void Load() {
        std::string folder = ownFolder_ ? OwnModuleFolder() : folder_;
        if (folder.empty()) return;
        std::string path = folder + "\\USBLNK.DLL";
        // By full path only: the search order is never asked for a library of this name, and the
        // library's own dependencies are looked up beside it.
        library_ = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library_ == nullptr) return;
        openWrite_ = reinterpret_cast<OpenPipeFn>(reinterpret_cast<void*>(::GetProcAddress(library_, "openUSBfile_2")));
        openRead_ = reinterpret_cast<OpenPipeFn>(reinterpret_cast<void*>(::GetProcAddress(library_, "openUSBfile_3")));
    }

    std::string folder_;
    bool ownFolder_;
    std::once_flag loaded_;
    HMODULE library_ = nullptr;
    OpenPipeFn openWrite_ = nullptr;
    OpenPipeFn openRead_ = nullptr;
};

}  // namespace

EmulatorPipes& Win32EmulatorPipes() {
    static Win32Pipes pipes({}, true);
    return pipes;
}

std::unique_ptr<EmulatorPipes> Win32EmulatorPipesIn(const std::string& folder) {
    return std::make_unique<Win32Pipes>(folder, false);
}

}  // namespace platform
