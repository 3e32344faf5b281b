// uvhost on Windows: loads the driver DLL by name, resolves its exports and plays uVision's side
// with a real (message-only) host window. Message boxes the driver shows are read and closed by
// a watcher thread, as a user who reads them and presses their button would.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "tools/uvhost/UvHost.h"
#include "tools/uvhost/WinBoxWatcher.h"

namespace {

constexpr UINT kMessageNumber = WM_USER + 0x70;

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMessageNumber) {
        if (auto* host = uvhost::UvHost::Current()) host->OnWindowMessage(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The drivers this build loads, with the name of each one's EnumUv export.
struct KnownDriver {
    const char* name;
    const char* enumUv;
};
const KnownDriver kKnownDrivers[] = {
    {"TS_ARM", "EnumUvARM7"},
    {"TS_XC166", "EnumUv3167"},
    {"TS_XC800", "EnumUv351"},
    {"TS_LPC950", "EnumUv351"},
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
    const char* enumUv = nullptr;
    for (const KnownDriver& d : kKnownDrivers)
        if (options.driver == d.name) enumUv = d.enumUv;
    std::string name = options.driver + ".dll";
    HMODULE dll = LoadLibraryA(name.c_str());
    if (!dll) {
        std::cerr << "uvhost: cannot load " << name << '\n';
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

    char full[MAX_PATH] = {};
    GetFullPathNameA(options.uvPath.c_str(), MAX_PATH, full, nullptr);
    options.hostUvPath = full;

    WNDCLASSA wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "uvhostWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("uvhostWindow", "uvhost", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    platform.window = reinterpret_cast<uintptr_t>(window);
    platform.messageNumber = kMessageNumber;
    platform.codePage = GetACP();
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
