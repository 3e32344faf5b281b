// TS_ARM.dll as uVision opens its settings, TS_ADS.dll as the RDI host does, TS_XC800.dll and
// TS_LPC950.dll (below): DllUv3Cap with code 1 shows the setup dialog on real
// windows. The dialog is met when it becomes active, its title and controls are checked, and it
// is closed as by its close box: Cancel leaves the host's option buffer untouched.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "platform/CodePage.h"
#include "tests/common/win32/WindowBitmap.h"
#include "tools/rdihost/ToolConfForward.h"

namespace {

using Uv3Cap = int32_t(AGDI_CDECL*)(uint32_t, tslink::TUvOptionsBlock*);

struct Seen {
    std::vector<std::string> titles;
    std::vector<std::string> children;
};
Seen g_seen;
HHOOK g_hook = nullptr;

// A form's window class: "TsUiForm" followed by the name of the module that shows it.
bool IsFormClass(const char* cls) { return std::strncmp(cls, "TsUiForm", 8) == 0; }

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
    if (IsFormClass(cls) || std::strcmp(cls, "#32770") == 0) {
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

// ---------------------------------------------------------------------------------------------
// TS_ADS.dll as the RDI host configures it: WinRDI_Config shows the setup dialog on real windows
// over a store reached through the test build's ToolConf.dll. A screenshot of the dialog lands in
// the working folder (ts-ads-config-<code page>.bmp); closed as by its close box, it writes nothing.

struct AdsStore {
    std::map<std::string, std::string> tags;
    int writes = 0;
};
AdsStore g_store;
HWND g_dialog = nullptr;
bool g_shot = false;
HHOOK g_adsHook = nullptr;
// The screenshot's name before the code page: the dialog of the test under way.
std::string g_shotName = "ts-ads-config-";

void CALLBACK ShotAndClose(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (!g_dialog) return;
    RedrawWindow(g_dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    g_shot = SaveWindowBitmap(g_dialog, g_shotName + std::to_string(GetACP()) + ".bmp");
    EnumChildWindows(g_dialog, CollectChild, 0);
    PostMessageA(g_dialog, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK WatchAdsDialog(int code, WPARAM wp, LPARAM lp) {
    char cls[64] = {};
    if (code == HCBT_ACTIVATE) GetClassNameA(reinterpret_cast<HWND>(wp), cls, sizeof cls);
    if (IsFormClass(cls) && !g_dialog) {
        g_dialog = reinterpret_cast<HWND>(wp);
        char title[256] = {};
        GetWindowTextA(g_dialog, title, sizeof title);
        g_seen.titles.push_back(title);
        SetTimer(nullptr, 0, 300, ShotAndClose);
    } else if (std::strcmp(cls, "#32770") == 0) {
        PostMessageA(reinterpret_cast<HWND>(wp), WM_CLOSE, 0, 0);
    }
    return CallNextHookEx(g_adsHook, code, wp, lp);
}

TEST(DllSetup, WinRdiConfigShowsTheSetupDialogAndItsCloseBoxWritesNothing) {
    HMODULE dll = LoadLibraryA("TS_ADS.dll");
    ASSERT_NE(dll, nullptr) << "TS_ADS.dll with the test build's ToolConf.dll beside it";
    using Config = int(__stdcall*)(void*, void*);
    using Description = const char*(__stdcall*)();
    auto config = reinterpret_cast<Config>(reinterpret_cast<void*>(GetProcAddress(dll, "WinRDI_Config")));
    auto description =
        reinterpret_cast<Description>(reinterpret_cast<void*>(GetProcAddress(dll, "WinRDI_Get_DLL_Description")));
    ASSERT_NE(config, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(std::string(description()), GetACP() == 936 ? platform::Utf8ToAnsi("Tarq Tessel ARM 驱动", 936)
                                                          : std::string("Tarq Tessel ARM Driver"));

    g_store.tags["TS_OPTION"] = "-O0 -H00(4F1F0F0F) -F512";
    rdihost::ToolConfForward forward{};
    forward.lookup = [](void* s, const char* tag) -> const char* {
        auto& tags = static_cast<AdsStore*>(s)->tags;
        auto it = tags.find(tag);
        return it == tags.end() ? nullptr : it->second.c_str();
    };
    forward.update = [](void* s, const char* tag, const char* value) {
        static_cast<AdsStore*>(s)->tags[tag] = value;
        ++static_cast<AdsStore*>(s)->writes;
    };
    forward.add = forward.update;
    forward.store = &g_store;

    g_seen = Seen{};
    g_adsHook = SetWindowsHookExA(WH_CBT, WatchAdsDialog, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_adsHook, nullptr);
    EXPECT_EQ(config(&forward, nullptr), 1);
    UnhookWindowsHookEx(g_adsHook);

    ASSERT_EQ(g_seen.titles.size(), 1u);
    EXPECT_TRUE(g_shot) << "the dialog's screenshot";
    EXPECT_EQ(g_store.writes, 0) << "closed without OK";
    EXPECT_EQ(g_store.tags["TS_OPTION"], "-O0 -H00(4F1F0F0F) -F512");
}

// ---------------------------------------------------------------------------------------------
// TS_XC800.dll and TS_LPC950.dll as uVision opens their settings: DllUv3Cap with code 1 shows the
// one 8051 setup dialog (no probe here) with the loading driver's captions in the code page in
// force; a screenshot lands in the working folder (<shot><code page>.bmp), and its close box
// leaves the host's option buffer untouched.

using CaptionPair = std::pair<const char*, const char*>;  // English, Chinese (UTF-8)

void Check8051SetupDialog(const char* dllName, const char* shotName, CaptionPair title,
                          const std::vector<CaptionPair>& captions) {
    HMODULE dll = LoadLibraryA(dllName);
    ASSERT_NE(dll, nullptr) << dllName;
    auto uv3Cap = reinterpret_cast<Uv3Cap>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUv3Cap")));
    ASSERT_NE(uv3Cap, nullptr);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "ts-dll-setup\\C51\\BIN";
    static tslink::TUvOptionsBlock block{};
    char buffer[tslink::kOptionBufferSize] = " -O32768 -F1792 -WD3";
    char before[tslink::kOptionBufferSize];
    std::memcpy(before, buffer, sizeof buffer);
    block.toolPath = path.c_str();
    block.optionBuffer = buffer;

    g_seen = Seen{};
    g_dialog = nullptr;
    g_shot = false;
    g_shotName = shotName;
    g_adsHook = SetWindowsHookExA(WH_CBT, WatchAdsDialog, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_adsHook, nullptr);
    EXPECT_EQ(uv3Cap(1, &block), 0) << "closed without OK";
    UnhookWindowsHookEx(g_adsHook);

    const bool chinese = GetACP() == 936;
    auto text = [&](const CaptionPair& c) {
        return chinese ? platform::Utf8ToAnsi(c.second, 936) : std::string(c.first);
    };
    EXPECT_EQ(g_seen.titles, std::vector<std::string>{text(title)});
    EXPECT_TRUE(g_shot) << "the dialog's screenshot";
    for (const auto& c : captions) {
        const std::string want = text(c);
        bool found = false;
        for (const std::string& seen : g_seen.children) found = found || seen == want;
        EXPECT_TRUE(found) << c.first;
    }
    EXPECT_EQ(0, std::memcmp(before, buffer, sizeof buffer));
    EXPECT_EQ(uv3Cap(2, &block), 8051);
}

const std::vector<CaptionPair> k8051Captions = {
    {"JTAG Device", "JTAG 器件"},        {"Automatic Detect", "自动检测"}, {"Cache XDATA", "缓存 XDATA"},
    {"Flash Download Option", "Flash 下载选项"}, {"Reset and Run", "复位并运行"}, {"OK", "确定"},
    {"Cancel", "取消"},
};

std::vector<CaptionPair> With(std::vector<CaptionPair> more) {
    more.insert(more.end(), k8051Captions.begin(), k8051Captions.end());
    return more;
}

// One host process, two drivers one after the other: TS_XC800 shows its dialog and is unloaded,
// then TS_LPC950 shows its own. Each driver's form windows belong to a class of its own module;
// the first driver's class goes with it, and the second dialog runs on the second driver's code.
struct FormClassSeen {
    std::string name;
    HINSTANCE module = nullptr;
};
FormClassSeen g_formClass;
HHOOK g_classHook = nullptr;

LRESULT CALLBACK NoteFormClass(int code, WPARAM wp, LPARAM lp) {
    char cls[64] = {};
    if (code == HCBT_ACTIVATE) GetClassNameA(reinterpret_cast<HWND>(wp), cls, sizeof cls);
    if (IsFormClass(cls)) {
        HWND hwnd = reinterpret_cast<HWND>(wp);
        g_formClass = {cls, reinterpret_cast<HINSTANCE>(GetClassLongPtrA(hwnd, GCLP_HMODULE))};
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
    } else if (std::strcmp(cls, "#32770") == 0) {
        PostMessageA(reinterpret_cast<HWND>(wp), WM_CLOSE, 0, 0);
    }
    return CallNextHookEx(g_classHook, code, wp, lp);
}

// Loads dllName, shows its setup dialog (closed by its close box) and answers the form's class.
FormClassSeen ShowSetupOf(const char* dllName, HMODULE& dll) {
    dll = LoadLibraryA(dllName);
    if (!dll) return {};
    auto uv3Cap = reinterpret_cast<Uv3Cap>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUv3Cap")));
    if (!uv3Cap) return {};
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "ts-dll-setup\\C51\\BIN";
    static tslink::TUvOptionsBlock block{};
    static char buffer[tslink::kOptionBufferSize];
    std::strcpy(buffer, " -O32768 -F1792 -WD3");
    block.toolPath = path.c_str();
    block.optionBuffer = buffer;
    g_formClass = {};
    g_classHook = SetWindowsHookExA(WH_CBT, NoteFormClass, nullptr, GetCurrentThreadId());
    EXPECT_EQ(uv3Cap(1, &block), 0) << dllName << " closed without OK";
    UnhookWindowsHookEx(g_classHook);
    return g_formClass;
}

TEST(DllSetup, ASecondDriversDialogAfterTheFirstDriverIsUnloaded) {
    if (GetModuleHandleA("TS_XC800.dll") || GetModuleHandleA("TS_LPC950.dll"))
        GTEST_SKIP() << "a driver is loaded already: run this test in a process of its own";
    HMODULE xc800 = nullptr;
    const FormClassSeen first = ShowSetupOf("TS_XC800.dll", xc800);
    ASSERT_NE(xc800, nullptr);
    EXPECT_EQ(first.module, xc800) << "the class belongs to the DLL, not to the host program";
    EXPECT_EQ(first.name, "TsUiForm-TS_XC800");
    ASSERT_TRUE(FreeLibrary(xc800));
    ASSERT_EQ(GetModuleHandleA("TS_XC800.dll"), nullptr) << "unloaded";
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetClassInfoExA(first.module, first.name.c_str(), &info)) << "the class went with its DLL";

    HMODULE lpc950 = nullptr;
    const FormClassSeen second = ShowSetupOf("TS_LPC950.dll", lpc950);
    ASSERT_NE(lpc950, nullptr);
    EXPECT_EQ(second.module, lpc950);
    EXPECT_EQ(second.name, "TsUiForm-TS_LPC950");
    EXPECT_TRUE(FreeLibrary(lpc950));
}

TEST(DllSetup, Xc800DllUv3CapShowsThe8051SetupDialog) {
    Check8051SetupDialog("TS_XC800.dll", "ts-xc800-setup-",
                         {"Infineon XC800 Target Driver Setup", "Infineon XC800 目标驱动设置"},
                         With({{"Tarq Tessel", "Tarq Tessel"}, {"Tessel not found", "未找到 Tessel"}}));
}

TEST(DllSetup, Lpc950DllUv3CapShowsThe8051SetupDialogWithItsCaptions) {
    Check8051SetupDialog("TS_LPC950.dll", "ts-lpc950-setup-",
                         {"NXP LPC95x Target Driver Setup", "NXP LPC95x 目标驱动设置"},
                         With({{"TWDI Volt", "TWDI 电压"}, {"TWDI SCLK", "TWDI 时钟"},
                               {"TWDI Configuration", "TWDI 配置"}}));
}

}  // namespace
