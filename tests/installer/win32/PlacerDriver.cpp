// Drives the real Placer window as a user would: starts Placer.exe, finds its window, ticks the
// four host boxes and presses Install with BM_CLICK, reads the log, saves a picture of the window,
// and closes it. Exit status 0 when every expectation held. Texts are compared in UTF-16, so the
// same checks hold whatever the ANSI code page; --chinese expects the texts of code page 936.
//   placer_gui_driver [--chinese] PLACER.EXE SCREENSHOT.BMP
//   placer_gui_driver --ready        (does nothing; used to prepare the Wine prefix)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/win32/WindowBitmap.h"

namespace {

int failures = 0;

// The window's texts in one language.
struct Texts {
    const wchar_t* window;
    const wchar_t* keilBox;
    const wchar_t* adsBox;
    const wchar_t* hostBoxes[4];
    const wchar_t* install;
    std::vector<std::wstring> log;  // after installing all four
};

const Texts kEnglish = {L"Install Tarq emulator Driver",
                        L"Keil Directory",
                        L"ARM ADS Directory",
                        {L"Install Keil C51 driver", L"Install Keil C166 driver", L"Install Keil ARM driver",
                         L"Install ARM ADS driver"},
                        L"Install",
                        {L"C51: KEIL Driver installed", L"C166: KEIL Driver installed", L"ARM: KEIL Driver installed",
                         L"ADS Devier installed"}};

const Texts kChinese = {L"安装Tarq仿真器驱动程序",
                        L"Keil 路径",
                        L"ARM ADS 路径",
                        {L"安装 Keil C51 驱动程序", L"安装 Keil C166 驱动程序", L"安装 Keil ARM 驱动程序",
                         L"安装 ARM ADS 驱动程序"},
                        L"安装",
                        {L"C51: KEIL 驱动已安装成功, 请重新启动 uVision , 在软件中选择相应的驱动程序",
                         L"C166: KEIL 驱动已安装成功, 请重新启动 uVision , 在软件中选择相应的驱动程序",
                         L"ARM: KEIL 驱动已安装成功, 请重新启动 uVision , 在软件中选择相应的驱动程序",
                         L"ARM ADS 驱动已安装成功, 请重新启动 ARM ADS, 在软件中选择相应的驱动程序"}};

// A text for the error output.
std::string Utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "placer_gui_driver: %s\n", what.c_str());
    ++failures;
}

// The text of a window of the other process (WM_GETTEXT: GetWindowText does not ask an edit
// control of another process for its text).
std::wstring TextOf(HWND h) {
    LRESULT n = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    LRESULT got = SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(got));
    return s;
}

std::string ClassOf(HWND h) {
    char name[64] = {};
    GetClassNameA(h, name, sizeof name);
    return name;
}

std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND ByText(HWND form, const std::wstring& text) {
    for (HWND h : Descendants(form))
        if (TextOf(h) == text) return h;
    Expect(false, "no control \"" + Utf8(text) + "\"");
    return nullptr;
}

// The edit inside a group box.
HWND EditIn(HWND group) {
    for (HWND h : Descendants(group))
        if (lstrcmpiA(ClassOf(h).c_str(), "Edit") == 0) return h;
    Expect(false, "no edit in \"" + Utf8(TextOf(group)) + "\"");
    return nullptr;
}

HWND Memo(HWND form) {
    for (HWND h : Descendants(form))
        if (lstrcmpiA(ClassOf(h).c_str(), "Edit") == 0 && (GetWindowLongA(h, GWL_STYLE) & ES_MULTILINE)) return h;
    Expect(false, "no log");
    return nullptr;
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}


}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--ready") return 0;
    const bool chinese = argc == 4 && std::string(argv[1]) == "--chinese";
    if (argc != 3 && !chinese) {
        std::fprintf(stderr, "usage: placer_gui_driver [--chinese] PLACER.EXE SCREENSHOT.BMP\n");
        return 2;
    }
    const Texts& texts = chinese ? kChinese : kEnglish;
    const char* placer = argv[argc - 2];
    const char* screenshot = argv[argc - 1];
    if (chinese) Expect(GetACP() == 936, "the ANSI code page is " + std::to_string(GetACP()) + ", not 936");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string command = std::string("\"") + placer + "\"";
    if (!CreateProcessA(placer, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "placer_gui_driver: cannot start %s (%lu)\n", placer, GetLastError());
        return 1;
    }
    WaitForInputIdle(pi.hProcess, 60000);
    // The window appears once Placer has looked for the hosts; wait on the process meanwhile, so
    // an early exit ends the wait at once.
    HWND form = nullptr;
    for (int tries = 0; tries < 600 && !form; ++tries) {
        form = FindWindowW(L"TsUiForm", texts.window);
        if (!form && WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
    }
    if (!form) {
        std::fprintf(stderr, "placer_gui_driver: no Placer window\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }

    HWND keil = EditIn(ByText(form, texts.keilBox));
    HWND ads = EditIn(ByText(form, texts.adsBox));
    Expect(keil && TextOf(keil) == L"D:\\Keil", "Keil path is \"" + Utf8(TextOf(keil)) + "\"");
    Expect(ads && TextOf(ads) == L"E:\\Program Files\\ARM\\ADSv1_2", "ADS path is \"" + Utf8(TextOf(ads)) + "\"");
    HWND memo = Memo(form);

    for (const wchar_t* box : texts.hostBoxes) {
        HWND h = ByText(form, box);
        Expect(h && SendMessageA(h, BM_GETCHECK, 0, 0) == BST_UNCHECKED, Utf8(box) + " ticked at start");
        SendMessageA(h, BM_CLICK, 0, 0);
        Expect(SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED, Utf8(box) + " not ticked after the check");
    }
    Expect(memo && TextOf(memo).empty(), "the checks logged: " + Utf8(TextOf(memo)));

    SendMessageA(ByText(form, texts.install), BM_CLICK, 0, 0);
    Expect(Lines(TextOf(memo)) == texts.log, "log after Install: " + Utf8(TextOf(memo)));

    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Expect(SaveWindowBitmap(form, screenshot), std::string("cannot save ") + screenshot);

    PostMessageA(form, WM_CLOSE, 0, 0);
    Expect(WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0, "Placer did not close");
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    Expect(code == 0, "Placer exit code " + std::to_string(code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return failures == 0 ? 0 : 1;
}
