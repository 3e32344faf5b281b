// uvhost on Windows: loads the driver DLL (by name, or by path from the Keil tree), resolves its
// exports and plays uVision's side with a real (message-only) host window. Message boxes the
// driver shows are read and closed by a watcher thread, as a user who reads them and presses
// their button would.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "mcs51-emulator-uvision/DataFolder.h"
#include "platform/CodePage.h"
#include "tools/uvhost/UvHost.h"
#include "tools/hostscript/WinBoxWatcher.h"

namespace {

constexpr UINT kMessageNumber = WM_USER + 0x70;

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMessageNumber) {
        if (auto* host = uvhost::UvHost::Current()) host->OnWindowMessage(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The drivers this build loads, with the name of each one's EnumUv export. A Keil-tree driver is
// loaded by path from the C51\BIN folder beside the host program's folder (--uv-path, UV4), where
// its data files and USBLNK.DLL are; it shows its forms (progress windows and modal dialogs), and
// its EnumUv answer at the start is printed.
struct KnownDriver {
    const char* name;
    const char* enumUv;
    bool keilTree;
};
const KnownDriver kKnownDrivers[] = {
    {"TS_ARM", "EnumUvARM7", false},
    {"TS_XC166", "EnumUv3167", false},
    {"TS_XC800", "EnumUv351", false},
    {"TS_LPC950", "EnumUv351", false},
    {"RQ_DLL", "EnumUv351", true},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> known;
    for (const KnownDriver& d : kKnownDrivers) known.push_back(d.name);
    uvhost::Options options;
    std::string error;
    if (!uvhost::StartUp(std::vector<std::string>(argv + 1, argv + argc), known, options, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    if (options.help) {
        std::cout << uvhost::HelpText("");
        return 0;
    }
    const KnownDriver* driver = nullptr;
    for (const KnownDriver& d : kKnownDrivers)
        if (options.driver == d.name) driver = &d;
    const char* enumUv = driver->enumUv;

    char full[MAX_PATH] = {};
    DWORD fullLength = GetFullPathNameA(options.uvPath.c_str(), MAX_PATH, full, nullptr);
    if (fullLength == 0 || fullLength >= MAX_PATH) {
        std::cerr << "uvhost: no folder " << options.uvPath << '\n';
        return 1;
    }
    options.hostUvPath = full;

    std::string name = options.driver + ".dll";
    std::string file = name;
    if (driver->keilTree) {
        // The folder the driver reads its data from: the one the host program UV4.EXE has.
        std::string uv4 = options.hostUvPath;
        while (!uv4.empty() && uv4.back() == '\\') uv4.pop_back();
        const std::string bin = rq::DataFolderOf(uv4 + "\\UV4.EXE");
        if (bin.empty()) {
            std::cerr << "uvhost: no Keil folder above " << options.hostUvPath << '\n';
            return 1;
        }
        file = bin + name;
        // The test build's USBLNK.DLL beside the driver serves the simulated RQ emulator.
        const std::string setup = "kind=rq" + (options.emulator.empty() ? std::string() : "," + options.emulator);
        SetEnvironmentVariableA("TS_EMULATOR", setup.c_str());
    }
    HMODULE dll = driver->keilTree ? LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                   : LoadLibraryA(file.c_str());
    if (!dll) {
        std::cerr << "uvhost: cannot load " << file << '\n';
        return 1;
    }
    const tslink::AgdiExportNames names = tslink::ExportNames(enumUv);
    FARPROC procs[12];
    for (size_t i = 0; i < 12; ++i) {
        procs[i] = GetProcAddress(dll, names.names[i]);
        if (!procs[i]) {
            std::cerr << "uvhost: " << name << " does not export " << names.names[i] << '\n';
            return 1;
        }
    }
    uvhost::Platform platform;
    void** slots = reinterpret_cast<void**>(&platform.exports);
    static_assert(sizeof(platform.exports) == 12 * sizeof(void*), "one slot per export");
    for (size_t i = 0; i < 12; ++i) slots[i] = reinterpret_cast<void*>(procs[i]);

    WNDCLASSA wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "uvhostWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("uvhostWindow", "uvhost", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    platform.window = reinterpret_cast<uintptr_t>(window);
    platform.messageNumber = kMessageNumber;
    platform.codePage = GetACP();
    platform.printEnum = driver->keilTree;
    platform.waitBeforeStop = [](uint32_t ms, const std::atomic<bool>& goDone) {
        for (uint32_t waited = 0; waited < ms && !goDone; waited += 10) Sleep(10);
    };
    platform.pump = [] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };

    std::cout << "driver: " << name << " (" << 12 << " exports)\n";
    uvhost::BoxWatcher watcher;
    watcher.hostWindow = window;
    watcher.onBox = [](const std::string& text) {
        if (auto* host = uvhost::UvHost::Current()) host->OnBox(text);
    };
    if (driver->keilTree) {
        auto line = [](const std::string& text) {
            if (auto* host = uvhost::UvHost::Current()) host->Line(text);
        };
        watcher.onWait = [line](const std::string& caption) { line("wait: " + caption); };
        watcher.onDialog = [line](const std::string& caption) { line("dialog: " + caption); };
        watcher.confirmations = options.dialogOk;
    }
    std::thread watching([&] { watcher.Run(); });

    int status = 1;
    {
        uvhost::UvHost host(options, platform, std::cout);
        host.Start();
        status = host.RunScript(options.script);
        platform.pump();
    }
    watcher.stop = true;
    watching.join();
    return status;
}
