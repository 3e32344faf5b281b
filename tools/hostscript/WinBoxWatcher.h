// The host stand-ins' watcher of message boxes on Windows: every visible top-level window of the
// process other than the host's own is read (its static texts) and closed, as a user who reads a
// box and presses its button would. Where the host asks for it, a driver's forms are told apart
// from its boxes: a window without a button is a progress window (each new caption is reported,
// the window is left alone), and one with controls other than texts and buttons is a modal form
// (its caption is reported, then it is confirmed or cancelled). Runs on a thread of its own.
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
    // Set to tell forms from boxes: a progress window's new captions, and a modal form's caption
    // (the form is then confirmed, as Enter does, while confirmations last, else closed).
    std::function<void(const std::string&)> onWait;
    std::function<void(const std::string&)> onDialog;
    long confirmations = 0;
    std::string lastWait;

    // The kinds of child window a top-level window holds.
    struct Children {
        bool button = false;
        bool other = false;  // anything but texts and buttons
    };
    static BOOL CALLBACK CollectKinds(HWND child, LPARAM param) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        auto* kinds = reinterpret_cast<Children*>(param);
        if (lstrcmpiA(cls, "Button") == 0)
            kinds->button = true;
        else if (lstrcmpiA(cls, "Static") != 0)
            kinds->other = true;
        return TRUE;
    }
    // A window's caption (UTF-8) without a message to its thread, which may be busy.
    static std::string Caption(HWND hwnd) {
        wchar_t text[512] = {};
        int n = InternalGetWindowText(hwnd, text, 512);
        if (n <= 0) return std::string();
        int size = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
        std::string out(size_t(size > 0 ? size : 0), '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, n, &out[0], size, nullptr, nullptr);
        return out;
    }
    // A form of the driver's (only when forms are told apart): reported and answered; false for a box.
    bool Form(HWND hwnd) {
        if (!onWait || !onDialog) return false;
        Children kinds;
        EnumChildWindows(hwnd, &BoxWatcher::CollectKinds, reinterpret_cast<LPARAM>(&kinds));
        if (!kinds.button) {
            std::string caption = Caption(hwnd);
            if (!caption.empty() && caption != lastWait) {
                onWait(caption);
                lastWait = caption;
            }
            return true;
        }
        if (!kinds.other) return false;
        seen.insert(hwnd);
        onDialog(Caption(hwnd));
        if (confirmations > 0) {
            --confirmations;
            PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
        } else {
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
        }
        return true;
    }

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
        if (self->Form(hwnd)) return TRUE;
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
