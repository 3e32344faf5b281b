// Placer's main block: one window for the program's lifetime.
#include <windows.h>

#include <string>

#include "installer/DriverForm.h"
#include "installer/umessage.h"
#include "link/forms/DirFormU.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "ui/win32/Win32Backend.h"

namespace {

// The program's own file, in the ANSI code page as the file seam takes it.
std::string ProgramPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path;
}

int InstallerMain() {
    // Looking for the hosts on removable drives must never ask for a disk.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    platform::CodePage& codePage = platform::SystemCodePage();
    platform::Files& files = platform::SystemFiles();
    tslink::Messages messages(installer::PlacerMessageTable(), codePage);
    ui::Win32Backend backend(codePage);
    tslink::TDirForm dirForm(backend, files);
    installer::TDriverForm driverForm(backend, files, messages, dirForm, ProgramPath());
    driverForm.InitInstaller();
    driverForm.ShowModal();
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        return InstallerMain();
    } catch (...) {
        return 1;
    }
}
