// uvhost on Windows: loads the driver DLL by name, resolves its exports and plays uVision's side
// with a real (message-only) host window. Message boxes the driver shows are read and closed by
// a watcher thread, as a user who reads them and presses their button would.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "tools/uvhost/UvHost.h"

namespace {

constexpr UINT kMessageNumber = WM_USER + 0x70;

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMessageNumber) {
        if (auto* host = uvhost::UvHost::Current()) host->OnWindowMessage(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct BoxWatcher {
    HWND hostWindow = nullptr;
    DWORD process = GetCurrentProcessId();
    std::atomic<bool> stop{false};
    std::set<HWND> seen;

    static BOOL CALLBACK CollectText(HWND child, LPARAM param) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0) {
            char text[1024] = {};
            GetWindowTextA(child, text, sizeof text);
            auto* out = reinterpret_cast<std::string*>(param);
            if (text[0]) *out += (out->empty() ? "" : " ") + std::string(text);
        }
        return TRUE;
    }

    static BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
        auto* self = reinterpret_cast<BoxWatcher*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != self->process || hwnd == self->hostWindow || !IsWindowVisible(hwnd)) return TRUE;
        if (self->seen.count(hwnd)) return TRUE;
        self->seen.insert(hwnd);
        std::string text;
        EnumChildWindows(hwnd, &BoxWatcher::CollectText, reinterpret_cast<LPARAM>(&text));
        if (auto* host = uvhost::UvHost::Current()) host->OnBox(platform::AnsiToUtf8(text, GetACP()));
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return TRUE;
    }

    void Run() {
        while (!stop) {
            EnumWindows(&BoxWatcher::Visit, reinterpret_cast<LPARAM>(this));
            Sleep(20);
        }
    }
};

// The drivers this build loads, with the name of each one's EnumUv export.
struct KnownDriver {
    const char* name;
    const char* enumUv;
};
const KnownDriver kKnownDrivers[] = {
    {"TS_ARM", "EnumUvARM7"},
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
    BoxWatcher watcher;
    watcher.hostWindow = window;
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
