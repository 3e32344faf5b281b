/*
 * Puts the library's forms on the screen as Win32 windows. Each shown form gets a FormWindows that
 * creates the top-level window and one child window per control, observes the form so that model
 * changes are copied into the windows by Sync, and turns window notifications back into the form's
 * User* calls through Command and Notify. The syncing flag keeps the notifications raised by that
 * copying from coming back as user input. ShowModal runs its own message loop until the form has a
 * modal result, then gives the owner window back and rethrows any exception a handler threw.
 * ShowBox builds message dialogs as forms of their own.
 */
#include "ui/win32/Win32Backend.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "ui/Dialogs.h"

namespace ui {

namespace {

const char kFormClass[] = "TsUiForm";
// Posted once by ShowModal after the window is shown; FormMessage answers it by painting
// everything and then calling OnShown.
const UINT kShownMessage = WM_APP + 1;

// Windows that hold other controls pass their children's notifications up to the form window.
LRESULT CALLBACK ContainerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        // Child controls report to their direct parent, so without this the notifications of
        // controls inside a group box or panel would stop at the container and never reach Command
        // or Notify.
        case WM_CTLCOLORLISTBOX: return SendMessageA(GetAncestor(hwnd, GA_ROOT), msg, wp, lp);
        case WM_ERASEBKGND: {
            // Frames draw only their border and title; what lies inside is the form's face.
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        default: return DefSubclassProc(hwnd, msg, wp, lp);
    }
}

// Containers get WS_CLIPCHILDREN and the ContainerProc subclass in CreateControl.
bool IsContainer(Kind k) {
    return k == Kind::GroupBox || k == Kind::Panel || k == Kind::RadioGroup || k == Kind::PageControl ||
           k == Kind::TabSheet;
}

}  // namespace

// Pairs one Form with its windows while it is shown. The backend's shown_ map owns it, and its
// destructor destroys the windows, so Forget removing it from the map is what takes a form off the
// screen.
struct Win32Backend::FormWindows : FormObserver {
    Win32Backend& backend;
    Form& form;
    HWND hwnd = nullptr;
    // The window that was active when ShowModal began; the form window is created owned by it.
    HWND owner = nullptr;
    HFONT font = nullptr;
    const char* icon = nullptr;  // the message dialog's system icon
    std::exception_ptr failure;  // what a handler threw
    // True while this code itself writes to the windows; Command and Notify ignore every
    // notification meanwhile.
    bool syncing = false;
    // Control-to-window pairs in creation order, searched linearly in both directions.
    std::vector<std::pair<Control*, HWND>> windows;
    std::vector<std::pair<Control*, std::vector<HWND>>> items;  // radio group items

    FormWindows(Win32Backend& b, Form& f) : backend(b), form(f) {}
    ~FormWindows() override { Destroy(); }
    FormWindows(const FormWindows&) = delete;
    FormWindows& operator=(const FormWindows&) = delete;

    std::string Ansi(const std::string& utf8) const { return platform::Utf8ToAnsi(utf8, backend.codePage_.GetACP()); }
    std::string Utf8(const std::string& ansi) const { return platform::AnsiToUtf8(ansi, backend.codePage_.GetACP()); }

    HWND Window(const Control* c) const {
        for (auto& [ctl, h] : windows) {
            if (ctl == c) return h;
        }
        return nullptr;
    }
    std::vector<HWND>* Items(const Control* c) {
        for (auto& [ctl, v] : items) {
            if (ctl == c) return &v;
        }
        return nullptr;
    }
    // Finds the control from its own window or from one of its radio item windows. item is set
    // only in the second case, so callers start it at -1.
    Control* ControlOf(HWND h, int* item) {
        for (auto& [ctl, w] : windows) {
            if (w == h) return ctl;
        }
        for (auto& [ctl, v] : items) {
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i] == h) {
                    *item = static_cast<int>(i);
                    return ctl;
                }
            }
        }
        return nullptr;
    }

    // The form window and its controls; false when the system gave no window.
    bool Create();
    void CreateControl(Control& c);
    void MakeRadioItems(Control& c);
    void MakeTabs(Control& c, HWND h);
    void Sync(Control& c);
    void SyncGrid(Control& c, HWND h);
    void SyncCombo(Control& c, HWND h);
    // The previous syncing value is restored rather than cleared, so a change reported while
    // Create is still syncing does not end that syncing early.
    void ControlChanged(Control& c) override {
        if (!hwnd) return;
        bool was = syncing;
        syncing = true;
        Sync(c);
        syncing = was;
    }
    void FormChanged(Form& f) override {
        if (hwnd) SetWindowTextA(hwnd, Ansi(f.Caption()).c_str());
    }
    LRESULT Command(HWND from, WORD id, WORD code);
    LRESULT Notify(NMHDR* n);
    void Destroy();
};

namespace {

LRESULT FormMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// No exception may cross the system's frames: a handler that throws closes its form, and
// ShowModal throws the exception again once the form is gone.
LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The first exception is kept for ShowModal and later ones are dropped; setting mrCancel ends
    // ShowModal's loop.
    try {
        return FormMessage(hwnd, msg, wp, lp);
    } catch (...) {
        auto* fw = reinterpret_cast<Win32Backend::FormWindows*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // A throw before WM_NCCREATE stored the pointer has no form to report to.
        if (!fw) return 0;
        if (!fw->failure) fw->failure = std::current_exception();
        fw->form.SetModalResult(mrCancel);
        return 0;
    }
}

LRESULT FormMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* fw = reinterpret_cast<Win32Backend::FormWindows*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // lpCreateParams is the FormWindows that Create passed to CreateWindowExA; storing it here
    // lets every later message find its form.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!fw) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_COMMAND: return fw->Command(reinterpret_cast<HWND>(lp), LOWORD(wp), HIWORD(wp));
        case WM_NOTIFY: return fw->Notify(reinterpret_cast<NMHDR*>(lp));
        // The close box goes through the form as a user action instead of destroying the window
        // directly.
        case WM_CLOSE: fw->form.UserClose(); return 0;
        case DM_GETDEFID: return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case kShownMessage:
            // Everything is painted and flushed before OnShown runs, so the callback sees the form
            // fully drawn.
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
            if (fw->backend.OnShown) fw->backend.OnShown(fw->form);
            return 0;
        default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// The module this code is linked into: a driver's DLL, or the program itself.
HINSTANCE OwnModule() {
    // Asks, without adding a reference, for the module that holds FormProc's code; if that fails,
    // the program's own module is used.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&FormProc), &module))
        return GetModuleHandleA(nullptr);
    return module;
}

// The form windows' class of this module. Every driver DLL links its own copy of this code: each
// registers the class under its own instance with a name of its own ("TsUiForm-" and the DLL's
// name; the program itself keeps "TsUiForm"), so that the forms of two drivers in one host never
// run each other's window procedure, and takes it away when the DLL is unloaded (the object is
// destroyed at the DLL's detach), before the procedure goes with the DLL.
class FormClass {
public:
    FormClass() = default;
    FormClass(const FormClass&) = delete;
    FormClass& operator=(const FormClass&) = delete;
    // Unregistering needs the same name and instance the class was registered with.
    ~FormClass() {
        if (atom_) UnregisterClassA(name_.c_str(), instance_);
    }

    // Registers the class at the first call; false when the system refused it.
    bool Register() {
        // Registration happens once per module; later calls return true at once.
        if (atom_) return true;
        INITCOMMONCONTROLSEX icc{sizeof(icc),
                                 ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        instance_ = OwnModule();
        name_ = kFormClass;
        // A module named e.g. C:\drivers\reader.dll gets the class name "TsUiForm-reader".
        if (instance_ != GetModuleHandleA(nullptr)) name_ += "-" + ModuleName(instance_);
        WNDCLASSA wc{};
        wc.lpfnWndProc = FormProc;
        wc.hInstance = instance_;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // An hbrBackground value of COLOR_BTNFACE + 1 paints the background in the system's button
        // face colour.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = name_.c_str();
        atom_ = RegisterClassA(&wc);
        return atom_ != 0;
    }
    const char* Name() const { return name_.c_str(); }
    HINSTANCE Instance() const { return instance_; }

private:
    // The module's file name without its folder and extension.
    static std::string ModuleName(HINSTANCE module) {
        char path[MAX_PATH] = {};
        DWORD n = GetModuleFileNameA(module, path, sizeof path);
        // A path that fills the whole buffer may be cut off, so it counts as empty.
        std::string name(path, n < sizeof path ? n : 0);
        // With no separator, find_last_of gives npos and npos + 1 wraps to 0, keeping the whole
        // name; a name without a dot is likewise kept whole.
        name = name.substr(name.find_last_of("\\/:") + 1);
        return name.substr(0, name.rfind('.'));
    }

    ATOM atom_ = 0;
    HINSTANCE instance_ = nullptr;
    std::string name_;
};

// Built when the module is loaded, so that it goes after every form and backend of the module.
FormClass g_formClass;

}  // namespace

// The order matters: every control window is created before any Sync, syncing stays true while
// they are filled, and the form starts observing only once all windows exist.
bool Win32Backend::FormWindows::Create() {
    if (!g_formClass.Register()) return false;
    const Bounds& b = form.GetBounds();
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | (form.StayOnTop() ? WS_EX_TOPMOST : 0);
    RECT r{0, 0, b.width, b.height};
    // The form's bounds give the client area; w and h are the outer size including frame and
    // caption.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = b.left, y = b.top;
    // Centring uses the whole screen, e.g. a 400 wide window on a 1920 wide screen goes to x =
    // 760.
    if (form.Centred()) {
        x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }
    hwnd = CreateWindowExA(exStyle, g_formClass.Name(), Ansi(form.Caption()).c_str(), style, x, y, w, h, owner, nullptr,
                           g_formClass.Instance(), this);
    if (!hwnd) return false;
    font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    syncing = true;
    // Sync of a page control shows or hides its pages' windows, so every window has to exist
    // before the first Sync.
    for (auto& c : form.Controls()) CreateControl(*c);
    for (auto& c : form.Controls()) Sync(*c);
    // icon is set only for message dialogs; it sits at the top left, where MessageDialog's label
    // leaves room by starting at x 58.
    if (icon) {
        HWND image = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON, 14, 14, 32, 32, hwnd, nullptr,
                                     g_formClass.Instance(), nullptr);
        SendMessageA(image, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon)), 0);
    }
    syncing = false;
    form.SetObserver(this);
    return true;
}

void Win32Backend::FormWindows::CreateControl(Control& c) {
    const Bounds& b = c.GetBounds();
    // Parents are looked up among the windows already made, so a parent control must come before
    // its children in Controls(); when its window is not found, the form window is the parent.
    HWND parent = c.Parent() ? Window(c.Parent()) : hwnd;
    if (!parent) parent = hwnd;
    const char* cls = "STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    int height = b.height;
    switch (c.GetKind()) {
        case Kind::Label: style |= SS_LEFT | SS_NOPREFIX; break;
        case Kind::Edit:
            cls = "EDIT";
            style |= WS_TABSTOP | ES_AUTOHSCROLL;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::Memo:
            cls = "EDIT";
            style |= WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::ComboBox:
            cls = "COMBOBOX";
            style |= WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
            // A combo box's window height includes its drop-down list, so it is 200 here and in
            // Sync instead of the model's height.
            height = 200;
            break;
        case Kind::DropDownList:
            cls = "COMBOBOX";
            style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
            height = 200;
            break;
        case Kind::CheckBox:
            cls = "BUTTON";
            style |= WS_TABSTOP | BS_CHECKBOX | BS_NOTIFY;
            break;
        case Kind::Button:
            cls = "BUTTON";
            style |= WS_TABSTOP | BS_NOTIFY | (c.IsDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case Kind::GroupBox:
        case Kind::RadioGroup:
            cls = "BUTTON";
            style |= BS_GROUPBOX;
            break;
        case Kind::Panel:
        case Kind::TabSheet: style |= SS_NOTIFY; break;
        case Kind::ListBox:
            cls = "LISTBOX";
            style |= WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::StringGrid:
            cls = WC_LISTVIEWA;
            style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::ProgressBar: cls = PROGRESS_CLASSA; break;
        case Kind::PageControl:
            cls = WC_TABCONTROLA;
            style |= WS_TABSTOP | WS_CLIPSIBLINGS;
            break;
    }
    // The page's model bounds are overwritten with the page control's display area in the page
    // control's own coordinates; without the tab window the whole page control area is used.
    if (c.GetKind() == Kind::TabSheet && c.Parent()) {
        // A page fills its page control below the tabs.
        HWND tab = Window(c.Parent());
        RECT r{0, 0, c.Parent()->GetBounds().width, c.Parent()->GetBounds().height};
        if (tab) TabCtrl_AdjustRect(tab, FALSE, &r);
        c.SetBounds({r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    const Bounds& nb = c.GetBounds();
    if (IsContainer(c.GetKind())) style |= WS_CLIPCHILDREN;
    // Control ids count up from 100 in creation order.
    HWND h = CreateWindowExA(exStyle, cls, "", style, nb.left, nb.top, nb.width, height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + windows.size())),
                             g_formClass.Instance(), nullptr);
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (c.GetKind() == Kind::StringGrid) {
        ListView_SetExtendedListViewStyle(h, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    }
    if (IsContainer(c.GetKind())) SetWindowSubclass(h, ContainerProc, 1, 0);
    // The tabs are there before the pages are placed below them.
    if (c.GetKind() == Kind::PageControl) MakeTabs(c, h);
    windows.emplace_back(&c, h);
    // A radio group starts with no item windows; MakeRadioItems makes the buttons at its first
    // Sync.
    if (c.GetKind() == Kind::RadioGroup) items.emplace_back(&c, std::vector<HWND>());
}

// One tab per page of the page control, with the page's caption.
void Win32Backend::FormWindows::MakeTabs(Control& c, HWND h) {
    // All tabs are rebuilt on every call, in ChildrenOf's order, so tab i stands for page i.
    TabCtrl_DeleteAllItems(h);
    int i = 0;
    for (Control* page : form.ChildrenOf(&c)) {
        std::string text = Ansi(page->Caption());
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(text.c_str());
        SendMessageA(h, TCM_INSERTITEMA, i++, reinterpret_cast<LPARAM>(&item));
    }
}

void Win32Backend::FormWindows::MakeRadioItems(Control& c) {
    std::vector<HWND>* v = Items(&c);
    HWND group = Window(&c);
    if (!v || !group) return;
    // Buttons are remade only when the item count changes; new texts with the same count are set
    // by Sync.
    if (v->size() == c.Items().size()) return;
    for (HWND h : *v) DestroyWindow(h);
    v->clear();
    const Bounds& b = c.GetBounds();
    int n = static_cast<int>(c.Items().size());
    // Items are spread over the group below its caption: with height 100 and 4 items, room is 76
    // and step is 19; a small group still gets 16 per item.
    int top = 18, room = b.height - top - 6;
    int step = n > 0 ? std::max(16, room / n) : 16;
    for (int i = 0; i < n; ++i) {
        HWND h = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON | BS_NOTIFY, 10,
                                 top + i * step, b.width - 18, 17, group, nullptr, g_formClass.Instance(), nullptr);
        SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        v->push_back(h);
    }
}

// The first fixed row becomes the column titles and fixed rows are not listed, so list item i is
// grid row FixedRows() + i.
void Win32Backend::FormWindows::SyncGrid(Control& c, HWND h) {
    HWND header = ListView_GetHeader(h);
    int have = header ? Header_GetItemCount(header) : 0;
    while (have > c.ColCount()) ListView_DeleteColumn(h, --have);
    for (int col = 0; col < c.ColCount(); ++col) {
        std::string title = c.FixedRows() > 0 ? Ansi(c.Cell(col, 0)) : "";
        LVCOLUMNA lc{};
        lc.mask = LVCF_TEXT | LVCF_WIDTH;
        lc.cx = c.ColWidth(col);
        lc.pszText = const_cast<char*>(title.c_str());
        if (col < have) {
            SendMessageA(h, LVM_SETCOLUMNA, col, reinterpret_cast<LPARAM>(&lc));
        } else {
            SendMessageA(h, LVM_INSERTCOLUMNA, col, reinterpret_cast<LPARAM>(&lc));
        }
    }
    // The rows are rebuilt from scratch on every Sync.
    ListView_DeleteAllItems(h);
    for (int row = c.FixedRows(); row < c.RowCount(); ++row) {
        int item = row - c.FixedRows();
        for (int col = 0; col < c.ColCount(); ++col) {
            std::string text = Ansi(c.Cell(col, row));
            LVITEMA it{};
            it.mask = LVIF_TEXT;
            it.iItem = item;
            it.iSubItem = col;
            it.pszText = const_cast<char*>(text.c_str());
            // The first column's text inserts the item; the other columns set its subitems.
            SendMessageA(h, col == 0 ? LVM_INSERTITEMA : LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        }
    }
    // With one fixed row and Row() 3, list item 2 is selected; a row among the fixed rows gives a
    // negative index and selects nothing.
    int selected = c.Row() - c.FixedRows();
    if (selected >= 0 && c.RowCount() > c.FixedRows()) {
        ListView_SetItemState(h, selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

// Touches the window only where it differs from the model: rebuilding the list or setting the
// text while the user types into the box would move the caret to the start and select the text.
void Win32Backend::FormWindows::SyncCombo(Control& c, HWND h) {
    bool sameItems = SendMessageA(h, CB_GETCOUNT, 0, 0) == static_cast<LRESULT>(c.Items().size());
    for (size_t i = 0; sameItems && i < c.Items().size(); ++i) {
        std::string want = Ansi(c.Items()[i]);
        LRESULT length = SendMessageA(h, CB_GETLBTEXTLEN, i, 0);
        std::string have(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        if (length > 0) SendMessageA(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&have[0]));
        // A negative CB_GETLBTEXTLEN counts as a difference, so the list is rebuilt.
        sameItems = length >= 0 && have == want;
    }
    if (!sameItems) {
        SendMessageA(h, CB_RESETCONTENT, 0, 0);
        for (auto& item : c.Items()) SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Ansi(item).c_str()));
    }
    // A drop-down list has no free text, so only its selection is matched to ItemIndex.
    if (c.GetKind() == Kind::DropDownList) {
        if (!sameItems || SendMessageA(h, CB_GETCURSEL, 0, 0) != c.ItemIndex()) {
            SendMessageA(h, CB_SETCURSEL, c.ItemIndex(), 0);
        }
        return;
    }
    std::string want = Ansi(c.Text());
    char buf[4096];
    GetWindowTextA(h, buf, sizeof buf);
    // When the window's text already matches the model, nothing is touched and the caret stays
    // where the user left it.
    if (sameItems && want == buf) return;
    // Selecting a matching item also sets the edit text; without one, the selection is cleared and
    // the text set directly.
    if (c.ItemIndex() >= 0) {
        SendMessageA(h, CB_SETCURSEL, c.ItemIndex(), 0);
    } else {
        SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetWindowTextA(h, want.c_str());
    }
}

// Copies one control's model state into its window. Create calls it for every control and
// ControlChanged for one, both with syncing set.
void Win32Backend::FormWindows::Sync(Control& c) {
    HWND h = Window(&c);
    if (!h) return;
    const Bounds& b = c.GetBounds();
    bool isCombo = c.GetKind() == Kind::ComboBox || c.GetKind() == Kind::DropDownList;
    // MoveWindow does not repaint here; the InvalidateRect at the end repaints once.
    MoveWindow(h, b.left, b.top, b.width, isCombo ? 200 : b.height, FALSE);
    switch (c.GetKind()) {
        case Kind::TabSheet: break;  // its caption is its page control's tab
        case Kind::Label:
        case Kind::Button:
        case Kind::GroupBox:
        case Kind::Panel:
            SetWindowTextA(h, Ansi(c.Caption()).c_str());
            if (c.GetKind() == Kind::Button) {
                // Only the default push style is swapped, so the button's other style bits stay.
                LONG_PTR st = GetWindowLongPtrA(h, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_DEFPUSHBUTTON);
                SetWindowLongPtrA(h, GWL_STYLE, st | (c.IsDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
            }
            break;
        case Kind::CheckBox:
            SetWindowTextA(h, Ansi(c.Caption()).c_str());
            SendMessageA(h, BM_SETCHECK, c.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case Kind::RadioGroup: {
            SetWindowTextA(h, Ansi(c.Caption()).c_str());
            MakeRadioItems(c);
            std::vector<HWND>* v = Items(&c);
            for (size_t i = 0; v && i < v->size(); ++i) {
                SetWindowTextA((*v)[i], Ansi(c.Items()[i]).c_str());
                SendMessageA((*v)[i], BM_SETCHECK, static_cast<int>(i) == c.ItemIndex() ? BST_CHECKED : BST_UNCHECKED,
                             0);
                EnableWindow((*v)[i], c.Enabled());
            }
            break;
        }
        case Kind::Edit:
        case Kind::Memo: {
            std::string want = Ansi(c.Text());
            char buf[4096];
            GetWindowTextA(h, buf, sizeof buf);
            // Text is written only when it differs, which keeps the caret of a box being typed
            // into; text longer than the buffer never compares equal and is written each time.
            if (want != buf) SetWindowTextA(h, want.c_str());
            SendMessageA(h, EM_SETREADONLY, c.ReadOnly(), 0);
            break;
        }
        case Kind::ComboBox:
        case Kind::DropDownList: SyncCombo(c, h); break;
        case Kind::ListBox:
            // Unlike combo boxes, a list box is rebuilt on every Sync.
            SendMessageA(h, LB_RESETCONTENT, 0, 0);
            for (auto& item : c.Items()) SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Ansi(item).c_str()));
            SendMessageA(h, LB_SETCURSEL, c.ItemIndex(), 0);
            break;
        case Kind::StringGrid: SyncGrid(c, h); break;
        case Kind::ProgressBar:
            SendMessageA(h, PBM_SETRANGE32, c.Min(), c.Max());
            SendMessageA(h, PBM_SETPOS, c.Position(), 0);
            break;
        case Kind::PageControl: {
            MakeTabs(c, h);
            for (Control* page : form.ChildrenOf(&c)) {
                HWND pw = Window(page);
                // A page is shown only when it is active and visible; the general ShowWindow at
                // the end skips tab sheets so that this stays in force.
                if (pw) ShowWindow(pw, page == c.ActivePage() && page->Visible() ? SW_SHOW : SW_HIDE);
            }
            // A negative ItemIndex selects the first tab.
            TabCtrl_SetCurSel(h, std::max(0, c.ItemIndex()));
            break;
        }
    }
    EnableWindow(h, c.Enabled());
    if (c.GetKind() != Kind::TabSheet) ShowWindow(h, c.Visible() ? SW_SHOW : SW_HIDE);
    InvalidateRect(h, nullptr, TRUE);
}

// Turns control notifications into the form's User* calls. Comparisons with the model's text,
// index or row drop notifications that only echo a value already there.
LRESULT Win32Backend::FormWindows::Command(HWND from, WORD id, WORD code) {
    if (syncing) return 0;
    // A command without a control window comes from the keyboard handling of IsDialogMessageA:
    // IDOK is Enter and IDCANCEL is Escape.
    if (!from) {
        if (id == IDOK) form.UserEnter();
        if (id == IDCANCEL) form.UserEscape();
        return 0;
    }
    int item = -1;
    Control* c = ControlOf(from, &item);
    if (!c) return 0;
    char buf[4096];
    switch (c->GetKind()) {
        case Kind::Edit:
        case Kind::Memo:
            if (code == EN_SETFOCUS) form.UserFocus(c);
            if (code == EN_CHANGE) {
                GetWindowTextA(from, buf, sizeof buf);
                std::string text = Utf8(buf);
                if (text != c->Text()) form.UserType(*c, text);
            }
            break;
        case Kind::ComboBox:
        case Kind::DropDownList:
            if (code == CBN_SETFOCUS) form.UserFocus(c);
            if (code == CBN_SELCHANGE) {
                int index = static_cast<int>(SendMessageA(from, CB_GETCURSEL, 0, 0));
                if (index != c->ItemIndex()) form.UserChoose(*c, index);
            }
            if (code == CBN_EDITCHANGE) {
                GetWindowTextA(from, buf, sizeof buf);
                // Every edit notification of a combo box passes as typing, without comparing it
                // with the model's text.
                form.UserType(*c, Utf8(buf));
            }
            break;
        case Kind::ListBox:
            if (code == LBN_SETFOCUS) form.UserFocus(c);
            if (code == LBN_SELCHANGE) form.UserChoose(*c, static_cast<int>(SendMessageA(from, LB_GETCURSEL, 0, 0)));
            if (code == LBN_DBLCLK) form.UserDoubleClick(*c);
            break;
        case Kind::CheckBox:
        case Kind::Button:
            if (code == BN_SETFOCUS) form.UserFocus(c);
            if (code == BN_CLICKED) form.UserClick(*c);
            break;
        case Kind::RadioGroup:
            if (code == BN_SETFOCUS) form.UserFocus(c);
            // item is the index of the radio button clicked; clicking the one already chosen does
            // nothing.
            if (code == BN_CLICKED && item >= 0 && item != c->ItemIndex()) form.UserChoose(*c, item);
            break;
        default: break;
    }
    return 0;
}

LRESULT Win32Backend::FormWindows::Notify(NMHDR* n) {
    if (syncing || !n) return 0;
    int item = -1;
    Control* c = ControlOf(n->hwndFrom, &item);
    if (!c) return 0;
    if (c->GetKind() == Kind::StringGrid) {
        if (n->code == NM_SETFOCUS) form.UserFocus(c);
        if (n->code == LVN_ITEMCHANGED) {
            auto* lv = reinterpret_cast<NMLISTVIEW*>(n);
            // Only a newly gained selection counts; the lost selection of the old item arrives as
            // its own LVN_ITEMCHANGED and is skipped here.
            if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED)) {
                // List items exclude the fixed rows, so they are added back: item 0 with one fixed
                // row is row 1.
                int row = lv->iItem + c->FixedRows();
                if (row != c->Row()) form.UserSelectRow(*c, row);
            }
        }
    }
    if (c->GetKind() == Kind::PageControl && n->code == TCN_SELCHANGE) {
        // The tab index is chosen as the item, matching tab i to page i from MakeTabs.
        form.UserChoose(*c, TabCtrl_GetCurSel(n->hwndFrom));
    }
    return 0;
}

void Win32Backend::FormWindows::Destroy() {
    // The observer is cleared first, so no model change reaches windows being destroyed;
    // destroying the form window also destroys its child windows.
    form.SetObserver(nullptr);
    if (hwnd) DestroyWindow(hwnd);
    hwnd = nullptr;
    windows.clear();
    items.clear();
}

Win32Backend::Win32Backend(platform::CodePage& codePage) : codePage_(codePage) {}

Win32Backend::~Win32Backend() = default;

void Win32Backend::Forget(const Form& form) {
    auto it = shown_.find(&form);
    if (it == shown_.end()) return;
    // The entry leaves the map before the FormWindows is destroyed at the end of this scope.
    std::unique_ptr<FormWindows> gone = std::move(it->second);
    shown_.erase(it);
}

int Win32Backend::ShowModal(Form& form) {
    // The window active now becomes the owner: it is disabled while the form runs and gets the
    // activation back afterwards.
    HWND owner = GetActiveWindow();
    auto owned = std::make_unique<FormWindows>(*this, form);
    FormWindows* fw = owned.get();
    // nextIcon_ serves exactly one ShowModal: ShowBox sets it just before showing its dialog, and
    // it is cleared here.
    fw->icon = nextIcon_;
    nextIcon_ = nullptr;
    fw->owner = owner;
    shown_[&form] = std::move(owned);
    // However the form ends (closed, or an exception on the way), the host's window is usable
    // again before the form's windows go, and it gets the activation back.
    struct Restore {
        Win32Backend& backend;
        const Form& form;
        HWND owner;
        bool disabled = false;
        ~Restore() {
            if (disabled) EnableWindow(owner, TRUE);
            backend.Forget(form);
            if (owner) SetActiveWindow(owner);
        }
    } restore{*this, form, owner};
    // A form that cannot be put on the screen ends as if it was cancelled.
    if (!fw->Create()) return mrCancel;
    if (owner) {
        EnableWindow(owner, FALSE);
        restore.disabled = true;
    }
    ShowWindow(fw->hwnd, SW_SHOW);
    UpdateWindow(fw->hwnd);
    form.Activated();
    if (Control* focus = form.Focused()) {
        if (HWND h = fw->Window(focus)) {
            // syncing keeps this SetFocus's own focus notifications from counting as the user
            // moving the focus.
            fw->syncing = true;
            SetFocus(h);
            fw->syncing = false;
        }
    }
    // Posted rather than sent, so OnShown runs from the loop below after the first paint.
    PostMessageA(fw->hwnd, kShownMessage, 0, 0);
    MSG msg;
    // The loop ends only when something sets a modal result: a handler, the close box, FormProc's
    // catch, or a failed GetMessageA.
    while (form.ModalResult() == mrNone) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // GetMessageA gives 0 on WM_QUIT and -1 on error; the quit is posted again so that an
            // outer loop ends too, and the form ends cancelled.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            form.SetModalResult(mrCancel);
            break;
        }
        // IsDialogMessageA gives the form dialog keyboard handling: Tab moves between WS_TABSTOP
        // controls, and Enter and Escape arrive as IDOK and IDCANCEL commands.
        if (!IsDialogMessageA(fw->hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    int result = form.ModalResult();
    // The exception is copied out because Restore destroys the FormWindows that holds it when this
    // function leaves.
    std::exception_ptr failure = fw->failure;
    if (failure) std::rethrow_exception(failure);
    return result;
}

void Win32Backend::Show(Form& form) {
    // A form already shown, modally or not, is left as it is.
    if (shown_.count(&form)) return;
    auto owned = std::make_unique<FormWindows>(*this, form);
    // A form whose windows could not be made is not kept in shown_.
    if (!owned->Create()) return;
    FormWindows* fw = owned.get();
    shown_[&form] = std::move(owned);
    // SW_SHOWNOACTIVATE leaves the activation where it was.
    ShowWindow(fw->hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(fw->hwnd);
}

void Win32Backend::Hide(Form& form) { Forget(form); }

void Win32Backend::ProcessMessages() {
    MSG msg;
    // Only pending messages are handled before returning; a WM_QUIT met here is posted again for
    // the outer loop.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

namespace {

struct BoxChoice {
    const char* caption;
    int result;
};

// The first choice becomes MessageDialog's default button; any button set not listed gets a single
// OK.
std::vector<BoxChoice> ChoicesOf(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Yes: return {{"&Yes", mrYes}};
        case BoxButtons::YesNo: return {{"&Yes", mrYes}, {"&No", mrNo}};
        case BoxButtons::OkCancel: return {{"OK", mrOk}, {"Cancel", mrCancel}};
        case BoxButtons::Ok: break;
    }
    return {{"OK", mrOk}};
}

// The class library's message dialog, built as a form of our own: an icon, the text and the
// buttons asked for. textWidth/textHeight: the text's measured size.
class MessageDialog : public Form {
public:
    MessageDialog(Backend& b, BoxButtons buttons, const std::string& caption, const std::string& text, int textWidth,
                  int textHeight)
        : Form(b, "MessageDlg", caption, SizeFor(buttons, textWidth, textHeight)) {
        std::vector<BoxChoice> choices = ChoicesOf(buttons);
        // Buttons are 75 wide and placed 83 apart, so the row is n * 83 - 8 wide: two buttons take
        // 158.
        int buttonsWidth = static_cast<int>(choices.size()) * 83 - 8;
        Add(Kind::Label, "Message", nullptr, {58, 16, textWidth, textHeight}, text);
        // The button row is centred: a 276 wide dialog with two buttons starts it at x = 59.
        int x = (GetBounds().width - buttonsWidth) / 2;
        for (size_t i = 0; i < choices.size(); ++i) {
            Control& button = Add(Kind::Button, "Button" + std::to_string(i), nullptr,
                                  {x + static_cast<int>(i) * 83, GetBounds().height - 37, 75, 25}, choices[i].caption);
            button.SetButtonResult(choices[i].result);
            if (i == 0) {
                button.SetDefault(true);
                SetActiveControl(&button);
            }
            // The cancel button is the only button of a one-button box, and otherwise No or
            // Cancel, so Escape in a YesNo box gives mrNo.
            if (choices.size() == 1 || choices[i].result == mrNo || choices[i].result == mrCancel) {
                button.SetCancel(true);
            }
        }
        SetStayOnTop(true);
    }

private:
    static Bounds SizeFor(BoxButtons buttons, int textWidth, int textHeight) {
        int buttonsWidth = static_cast<int>(ChoicesOf(buttons).size()) * 83 - 8;
        // The width fits the text beside the icon or the button row, and the height fits the text
        // (at least 32) plus the button strip: 200x30 text with YesNo gives 276x106.
        return {0, 0, std::max(textWidth + 76, buttonsWidth + 30), std::max(textHeight, 32) + 74};
    }
};

LPCSTR IconOf(BoxKind kind) {
    switch (kind) {
        case BoxKind::Error: return IDI_HAND;
        case BoxKind::Warning: return IDI_EXCLAMATION;
        default: return IDI_ASTERISK;
    }
}

}  // namespace

int Win32Backend::ShowBox(BoxKind kind, BoxButtons buttons, const std::string& caption, const std::string& text) {
    // A set OnMessageBox hook answers every box and no window is shown.
    if (OnMessageBox) return OnMessageBox(kind, buttons, caption, text);
    uint32_t cp = codePage_.GetACP();
    std::string title = caption.empty() ? StandardCaption(kind) : caption;
    std::string ansiText = platform::Utf8ToAnsi(text, cp);
    // Plain boxes use the system's MessageBoxA, where BoxButtons::Yes shows an OK button; the
    // system's ids are mapped back to modal results, with every other id as mrOk.
    if (kind == BoxKind::Plain) {
        UINT type = buttons == BoxButtons::OkCancel ? MB_OKCANCEL : (buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK);
        int r = MessageBoxA(GetActiveWindow(), ansiText.c_str(), platform::Utf8ToAnsi(title, cp).c_str(),
                            type | MB_TASKMODAL);
        return r == IDYES ? mrYes : r == IDNO ? mrNo : r == IDCANCEL ? mrCancel : mrOk;
    }
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, 360, 0};
    // With DT_CALCRECT, DrawTextA only measures, wrapping the text at a width of 360 with the font
    // the dialog's controls use, and sets r to the size needed.
    DrawTextA(dc, ansiText.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    MessageDialog dialog(*this, buttons, title, text, r.right - r.left + 4, r.bottom - r.top + 2);
    // Set after the dialog is built and just before it is shown, so this backend's next ShowModal
    // takes the icon.
    nextIcon_ = IconOf(kind);
    return dialog.ShowModal();
}

void* Win32Backend::WindowOf(const Form& form) const {
    auto it = shown_.find(&form);
    // nullptr when the form has no windows at the moment.
    return it == shown_.end() ? nullptr : it->second->hwnd;
}

void* Win32Backend::WindowOf(const Control& control) const {
    auto it = shown_.find(&control.Owner());
    return it == shown_.end() ? nullptr : it->second->Window(&control);
}

// Only radio groups have item windows; the list is empty for other controls and for forms not on
// the screen.
std::vector<void*> Win32Backend::ItemWindowsOf(const Control& control) const {
    std::vector<void*> out;
    auto it = shown_.find(&control.Owner());
    if (it == shown_.end()) return out;
    if (std::vector<HWND>* v = it->second->Items(&control)) out.assign(v->begin(), v->end());
    return out;
}

}  // namespace ui
