// Drives the real Placer window as a user would: starts Placer.exe, finds its window, ticks the
// four host boxes and presses Install with BM_CLICK, reads the log, saves a picture of the window,
// and closes it. Exit status 0 when every expectation held.
//   placer_gui_driver PLACER.EXE SCREENSHOT.BMP
//   placer_gui_driver --ready        (does nothing; used to prepare the Wine prefix)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Counts every failed expectation; main returns 1 rather than 0 when any were recorded, so a run
// reports all its failures instead of stopping at the first.
int failures = 0;

// Only logs and counts; it never aborts, so later steps still run after a failed expectation.
void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "placer_gui_driver: %s\n", what.c_str());
    ++failures;
}

// The text of a window of the other process (WM_GETTEXT: GetWindowText does not ask an edit
// control of another process for its text).
std::string TextOf(HWND h) {
    // Asks for the length first so the buffer can hold the text plus its terminator; for a
    // 7-character text the buffer is 8 bytes, WM_GETTEXT returns 7, and the resize drops the
    // terminator.
    LRESULT n = SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    LRESULT got = SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(got));
    return s;
}

std::string ClassOf(HWND h) {
    char name[64] = {};
    GetClassNameA(h, name, sizeof name);
    return name;
}

// EnumChildWindows visits children of children too, so controls nested in group boxes are found;
// the captureless lambda converts to a plain callback and reaches the vector through the LPARAM.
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

// Returns the first window, in enumeration order, whose text equals the caption exactly; a miss is
// recorded as a failure and yields null.
HWND ByText(HWND form, const std::string& text) {
    for (HWND h : Descendants(form))
        if (TextOf(h) == text) return h;
    Expect(false, "no control \"" + text + "\"");
    return nullptr;
}

// The edit inside a group box.
HWND EditIn(HWND group) {
    // The class name is compared without regard to case, and the first Edit found inside the group
    // is taken.
    for (HWND h : Descendants(group))
        if (lstrcmpiA(ClassOf(h).c_str(), "Edit") == 0) return h;
    Expect(false, "no edit in \"" + TextOf(group) + "\"");
    return nullptr;
}

HWND Memo(HWND form) {
    // Only a multi-line Edit qualifies, which keeps the single-line path boxes from being taken
    // for the log.
    for (HWND h : Descendants(form))
        if (lstrcmpiA(ClassOf(h).c_str(), "Edit") == 0 && (GetWindowLongA(h, GWL_STYLE) & ES_MULTILINE)) return h;
    Expect(false, "no log");
    return nullptr;
}

// Splits on CRLF only; a trailing CRLF adds no empty last line because the loop ends once start
// reaches the size, so "a\r\nb\r\n" gives {"a","b"} while "a\r\n\r\nb" gives {"a","","b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Copies the screen pixels under the window's rectangle, so the picture shows whatever is visible
// there, not the window's own drawing.
bool SaveBitmap(HWND form, const char* path) {
    RECT r;
    GetWindowRect(form, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The bitmap is put back out of the memory DC before GetDIBits, which needs it not selected
    // into a DC.
    SelectObject(mem, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = w;
    // A positive height makes GetDIBits write the rows bottom-up, the order a plain BMP file
    // stores them.
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Each 24-bit row is padded to a multiple of 4 bytes: a width of 101 gives 303 bytes, rounded
    // to 304.
    const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
    std::vector<char> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h));
    GetDIBits(mem, bmp, 0, static_cast<UINT>(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // A 24-bit image has no colour table, so the pixels start right after the two headers.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info, sizeof info, 1, f) == 1 &&
              std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // A failed close also counts as a failed save, even when every write succeeded.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // --ready is checked before the argument count, so it succeeds without a Placer path.
    if (argc == 2 && std::string(argv[1]) == "--ready") return 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: placer_gui_driver PLACER.EXE SCREENSHOT.BMP\n");
        return 2;
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The quoted path keeps spaces in it as one argument; CreateProcessA may write into the
    // command line, hence the mutable buffer.
    std::string command = std::string("\"") + argv[1] + "\"";
    if (!CreateProcessA(argv[1], &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "placer_gui_driver: cannot start %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    WaitForInputIdle(pi.hProcess, 60000);
    // The window appears once Placer has looked for the hosts; wait on the process meanwhile, so
    // an early exit ends the wait at once.
    HWND form = nullptr;
    // 600 tries with a 100 ms wait each bound the search to about a minute; the wait on the
    // process ends the loop at once if Placer exits before showing its window.
    for (int tries = 0; tries < 600 && !form; ++tries) {
        form = FindWindowA("TsUiForm", "Install Tarq emulator Driver");
        if (!form && WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
    }
    if (!form) {
        std::fprintf(stderr, "placer_gui_driver: no Placer window\n");
        // Placer is killed so a failed search leaves no process running.
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }

    HWND keil = EditIn(ByText(form, "Keil Directory"));
    HWND ads = EditIn(ByText(form, "ARM ADS Directory"));
    Expect(keil && TextOf(keil) == "D:\\Keil", "Keil path is \"" + TextOf(keil) + "\"");
    Expect(ads && TextOf(ads) == "E:\\Program Files\\ARM\\ADSv1_2", "ADS path is \"" + TextOf(ads) + "\"");
    HWND memo = Memo(form);

    for (const char* box : {"Install Keil C51 driver", "Install Keil C166 driver", "Install Keil ARM driver",
                            "Install ARM ADS driver"}) {
        HWND h = ByText(form, box);
        // Each box must start unticked and be ticked by exactly one simulated click.
        Expect(h && SendMessageA(h, BM_GETCHECK, 0, 0) == BST_UNCHECKED, std::string(box) + " ticked at start");
        SendMessageA(h, BM_CLICK, 0, 0);
        Expect(SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED, std::string(box) + " not ticked after the check");
    }
    // Ticking the boxes must not write anything to the log.
    Expect(memo && TextOf(memo).empty(), "the checks logged: " + TextOf(memo));

    // The log is read as soon as this send returns, with no wait, so the expectation below relies
    // on Install having finished by then.
    SendMessageA(ByText(form, "Install"), BM_CLICK, 0, 0);
    // One line per ticked box, in the order the boxes appear.
    const std::vector<std::string> expected = {"C51: KEIL Driver installed", "C166: KEIL Driver installed",
                                               "ARM: KEIL Driver installed", "ADS Devier installed"};
    Expect(Lines(TextOf(memo)) == expected, "log after Install: " + TextOf(memo));

    // Forces every control to repaint now, so the capture shows the updated log.
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Expect(SaveBitmap(form, argv[2]), std::string("cannot save ") + argv[2]);

    // Closes the window as its close box would, then allows up to a minute for a clean exit.
    PostMessageA(form, WM_CLOSE, 0, 0);
    Expect(WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0, "Placer did not close");
    // Starts at 1 so a failed GetExitCodeProcess reads as a failure, not as success.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    Expect(code == 0, "Placer exit code " + std::to_string(code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return failures == 0 ? 0 : 1;
}
