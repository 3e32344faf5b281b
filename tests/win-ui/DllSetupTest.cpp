// TS_ARM.dll as uVision opens its settings: DllUv3Cap with code 1 shows the setup dialog on real
// windows. The dialog is met when it becomes active, its title and controls are checked, and it
// is closed as by its close box: Cancel leaves the host's option buffer untouched.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/AgdiHost.h"

namespace {

using Uv3Cap = int32_t(AGDI_CDECL*)(uint32_t, tslink::TUvOptionsBlock*);

struct Seen {
    std::vector<std::string> titles;
    std::vector<std::string> children;
};
Seen g_seen;
HHOOK g_hook = nullptr;

BOOL CALLBACK CollectChild(HWND child, LPARAM) {
    char text[256] = {};
    GetWindowTextA(child, text, sizeof text);
    if (text[0]) g_seen.children.push_back(text);
    return TRUE;
}

// Every form or message box that becomes active on this thread: note it and close it as its
// close box does.
LRESULT CALLBACK WatchActivation(int code, WPARAM wp, LPARAM lp) {
    char cls[64] = {};
    if (code == HCBT_ACTIVATE) GetClassNameA(reinterpret_cast<HWND>(wp), cls, sizeof cls);
    if (std::strcmp(cls, "TsUiForm") == 0 || std::strcmp(cls, "#32770") == 0) {
        HWND hwnd = reinterpret_cast<HWND>(wp);
        char title[256] = {};
        GetWindowTextA(hwnd, title, sizeof title);
        g_seen.titles.push_back(title);
        EnumChildWindows(hwnd, CollectChild, 0);
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
    }
    return CallNextHookEx(g_hook, code, wp, lp);
}

TEST(DllSetup, DllUv3CapShowsTheSetupDialogAndCancelKeepsTheBuffer) {
    HMODULE dll = LoadLibraryA("TS_ARM.dll");
    ASSERT_NE(dll, nullptr);
    auto uv3Cap = reinterpret_cast<Uv3Cap>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUv3Cap")));
    ASSERT_NE(uv3Cap, nullptr);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "ts-dll-setup\\ARM\\BIN";
    static tslink::TUvOptionsBlock block{};
    char buffer[tslink::kOptionBufferSize] = " -O32768 -F1792 -WD3";
    char before[tslink::kOptionBufferSize];
    std::memcpy(before, buffer, sizeof buffer);
    block.toolPath = path.c_str();
    block.optionBuffer = buffer;
    block.crystal = 12000000;

    g_hook = SetWindowsHookExA(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    EXPECT_EQ(uv3Cap(1, &block), 0) << "closed without OK";
    UnhookWindowsHookEx(g_hook);

    EXPECT_EQ(g_seen.titles, std::vector<std::string>{"ARM Target Driver Setup"}) << "no other window or box";
    for (const char* caption : {"Tarq Tessel", "JTAG Device", "Automatic Detect", "Program Algorithm", "Browse...",
                                "OK", "Cancel", "Tessel not found"}) {
        bool found = false;
        for (const std::string& c : g_seen.children) found = found || c == caption;
        EXPECT_TRUE(found) << caption;
    }
    EXPECT_EQ(0, std::memcmp(before, buffer, sizeof buffer));
    EXPECT_EQ(uv3Cap(100, &block), 1);
}

}  // namespace
