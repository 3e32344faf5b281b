// The host stand-ins' watcher of message boxes on Windows: every visible top-level window of the
// process other than the host's own is read (its static texts) and closed, as a user who reads a
// box and presses its button would. Runs on a thread of its own.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>

#include "platform/CodePage.h"

namespace uvhost {

struct BoxWatcher {
    HWND hostWindow = nullptr;
    DWORD process = GetCurrentProcessId();
    std::atomic<bool> stop{false};
    std::set<HWND> seen;
    // The box's text, UTF-8.
    std::function<void(const std::string&)> onBox;
    // Windows of these classes are left alone (the forms a test plays itself).
    std::set<std::string> ignoredClasses;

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
        char cls[64] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        if (self->ignoredClasses.count(cls)) return TRUE;
        self->seen.insert(hwnd);
        std::string text;
        EnumChildWindows(hwnd, &BoxWatcher::CollectText, reinterpret_cast<LPARAM>(&text));
        if (self->onBox) self->onBox(platform::AnsiToUtf8(text, GetACP()));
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

}  // namespace uvhost
