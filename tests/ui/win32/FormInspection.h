// What the Windows-side form tests check of a form shown on real windows: every control of the
// model has its window, of the right class, with its caption and items in the ANSI code page, each
// caption fits its control, group frames show the face colour; then a screenshot of the form is
// saved (BMP, turned into PNG by the script that runs the tests).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "ui/Form.h"
#include "ui/win32/Win32Backend.h"
#include "tests/common/win32/WindowBitmap.h"

namespace winui {

// Set from the command line: the folder of the screenshots and the code page the run stands for.
extern std::string g_shots;
extern uint32_t g_codePage;

inline std::string ClassOf(HWND h) {
    char name[64] = {};
    GetClassNameA(h, name, sizeof name);
    return name;
}

inline std::string TextOf(HWND h) {
    char text[1024] = {};
    GetWindowTextA(h, text, sizeof text);
    return text;
}

inline const char* ClassFor(ui::Kind kind) {
    switch (kind) {
        case ui::Kind::Label:
        case ui::Kind::Panel:
        case ui::Kind::TabSheet:
            return "Static";
        case ui::Kind::Edit:
        case ui::Kind::Memo:
            return "Edit";
        case ui::Kind::ComboBox:
        case ui::Kind::DropDownList:
            return "ComboBox";
        case ui::Kind::ListBox:
            return "ListBox";
        case ui::Kind::StringGrid:
            return "SysListView32";
        case ui::Kind::ProgressBar:
            return "msctls_progress32";
        case ui::Kind::PageControl:
            return "SysTabControl32";
        default:
            return "Button";
    }
}

inline bool HasCaption(ui::Kind kind) {
    return kind == ui::Kind::Label || kind == ui::Kind::Button || kind == ui::Kind::CheckBox ||
           kind == ui::Kind::GroupBox || kind == ui::Kind::RadioGroup;
}

// The width the text takes in the control's font.
inline int TextWidth(HWND h, const std::string& ansi) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(h, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(dc, ansi.c_str(), static_cast<int>(ansi.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return extent.cx;
}

inline int ClientWidth(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    return r.right;
}

// Checks the shown form and saves its screenshot as SHOTS\CODEPAGE-NAME.bmp (NAME: shotName, or the
// form's name).
inline void InspectForm(ui::Win32Backend& backend, ui::Form& form, uint32_t codePage, const std::string& shots,
                        const std::string& shotName = "") {
    auto Ansi = [codePage](const std::string& utf8) { return platform::Utf8ToAnsi(utf8, codePage); };
    HWND hwnd = static_cast<HWND>(backend.WindowOf(form));
    ASSERT_NE(hwnd, nullptr) << form.Name();
    EXPECT_TRUE(IsWindowVisible(hwnd)) << form.Name();
    EXPECT_EQ(TextOf(hwnd), Ansi(form.Caption())) << form.Name();
    for (auto& c : form.Controls()) {
        HWND h = static_cast<HWND>(backend.WindowOf(*c));
        ASSERT_NE(h, nullptr) << form.Name() << "." << c->Name();
        EXPECT_EQ(ClassOf(h), ClassFor(c->GetKind())) << form.Name() << "." << c->Name();
        EXPECT_EQ(IsWindowVisible(h) != 0, c->Visible()) << form.Name() << "." << c->Name();
        if (HasCaption(c->GetKind())) {
            EXPECT_EQ(TextOf(h), Ansi(c->Caption())) << form.Name() << "." << c->Name();
        }
        if (c->GetKind() == ui::Kind::Edit) {
            EXPECT_EQ(TextOf(h), Ansi(c->Text())) << c->Name();
        }
        if (c->GetKind() == ui::Kind::RadioGroup) {
            std::vector<void*> items = backend.ItemWindowsOf(*c);
            ASSERT_EQ(items.size(), c->Items().size()) << c->Name();
            for (size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(TextOf(static_cast<HWND>(items[i])), Ansi(c->Items()[i])) << c->Name() << i;
                bool checked = SendMessageA(static_cast<HWND>(items[i]), BM_GETCHECK, 0, 0) == BST_CHECKED;
                EXPECT_EQ(checked, static_cast<int>(i) == c->ItemIndex()) << c->Name() << i;
            }
        }
        if (c->GetKind() == ui::Kind::StringGrid) {
            for (int col = 0; col < c->ColCount(); ++col) {
                char text[256] = {};
                LVCOLUMNA lc{};
                lc.mask = LVCF_TEXT;
                lc.pszText = text;
                lc.cchTextMax = sizeof text;
                SendMessageA(h, LVM_GETCOLUMNA, col, reinterpret_cast<LPARAM>(&lc));
                EXPECT_EQ(std::string(text), Ansi(c->Cell(col, 0))) << c->Name() << col;
            }
            EXPECT_EQ(ListView_GetItemCount(h), c->RowCount() - c->FixedRows()) << c->Name();
        }
        if (c->GetKind() == ui::Kind::CheckBox) {
            bool checked = SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
            EXPECT_EQ(checked, c->Checked()) << c->Name();
        }
        // Each caption fits its control: a check box's or radio item's box takes its own room on
        // the left, a frame's title sits between its corners.
        const std::string where = form.Name() + "." + c->Name();
        if (c->GetKind() == ui::Kind::Label || c->GetKind() == ui::Kind::CheckBox ||
            c->GetKind() == ui::Kind::Button) {
            int room = ClientWidth(h) - (c->GetKind() == ui::Kind::CheckBox ? 18 : c->GetKind() == ui::Kind::Button ? 6 : 0);
            EXPECT_LE(TextWidth(h, Ansi(c->Caption())), room) << where << " \"" << c->Caption() << "\"";
        }
        if (c->GetKind() == ui::Kind::GroupBox || c->GetKind() == ui::Kind::RadioGroup) {
            EXPECT_LE(TextWidth(h, Ansi(c->Caption())), ClientWidth(h) - 16) << where << " \"" << c->Caption() << "\"";
        }
        if (c->GetKind() == ui::Kind::RadioGroup) {
            std::vector<void*> items = backend.ItemWindowsOf(*c);
            for (size_t i = 0; i < items.size() && i < c->Items().size(); ++i) {
                HWND item = static_cast<HWND>(items[i]);
                EXPECT_LE(TextWidth(item, Ansi(c->Items()[i])), ClientWidth(item) - 18)
                    << where << " item " << i << " \"" << c->Items()[i] << "\"";
            }
        }
        if (c->GetKind() == ui::Kind::PageControl) {
            // One tab per page with the page's caption; the shown page lies below the tabs.
            std::vector<ui::Control*> pages = form.ChildrenOf(c.get());
            ASSERT_EQ(TabCtrl_GetItemCount(h), static_cast<int>(pages.size())) << where;
            RECT tab{};
            TabCtrl_GetItemRect(h, 0, &tab);
            for (size_t i = 0; i < pages.size(); ++i) {
                char text[256] = {};
                TCITEMA item{};
                item.mask = TCIF_TEXT;
                item.pszText = text;
                item.cchTextMax = sizeof text;
                SendMessageA(h, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
                EXPECT_EQ(std::string(text), Ansi(pages[i]->Caption())) << where << " tab " << i;
                HWND page = static_cast<HWND>(backend.WindowOf(*pages[i]));
                RECT r{};
                GetWindowRect(page, &r);
                MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
                EXPECT_GE(r.top, tab.bottom) << where << " page " << i;
                EXPECT_EQ(TextOf(page), "") << where << " page " << i;
            }
        }
        if (c->GetKind() == ui::Kind::ListBox) {
            ASSERT_EQ(SendMessageA(h, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(c->Items().size())) << c->Name();
            for (size_t i = 0; i < c->Items().size(); ++i) {
                char text[512] = {};
                SendMessageA(h, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                EXPECT_EQ(std::string(text), Ansi(c->Items()[i])) << c->Name() << i;
            }
        }
        if ((c->GetKind() == ui::Kind::GroupBox || c->GetKind() == ui::Kind::RadioGroup) && IsWindowVisible(h)) {
            // Inside the frame, clear of the border and of the controls it holds, the face
            // colour shows (not black).
            RECT r;
            GetClientRect(h, &r);
            POINT inside{4, r.bottom - 6};
            ClientToScreen(h, &inside);
            HDC screen = GetDC(nullptr);
            COLORREF pixel = GetPixel(screen, inside.x, inside.y);
            ReleaseDC(nullptr, screen);
            EXPECT_EQ(pixel, GetSysColor(COLOR_BTNFACE)) << form.Name() << "." << c->Name();
        }
    }
    std::string path = shots + "\\" + std::to_string(codePage) + "-" + (shotName.empty() ? form.Name() : shotName) + ".bmp";
    EXPECT_TRUE(SaveWindowBitmap(hwnd, path)) << path;
}

}  // namespace winui
