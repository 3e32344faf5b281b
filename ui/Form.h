// The form layer: a model of forms and their controls, shown by a backend (scripted for the
// tests, real windows on Windows). Texts are UTF-8 in the model; a backend converts them at its
// own boundary.
//
// Setting a value from code never fires a handler. Handlers run only for the user's actions,
// which a backend reports through the Form::User... calls below.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Backend;
class Form;

enum class Kind {
    Label,
    Edit,
    ComboBox,      // an edit with a drop-down list of items
    DropDownList,  // a combo box whose text is always one of its items
    CheckBox,
    RadioGroup,  // a framed group of radio items; ItemIndex is the chosen one
    GroupBox,
    Panel,
    Button,
    ListBox,
    StringGrid,  // fixed header row(s), whole-row selection
    Memo,        // multi-line text; Items are its lines
    ProgressBar,
    PageControl,  // its pages are the TabSheet controls placed on it
    TabSheet,
};

// The class library's modal results.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// Position and size in pixels, relative to the parent control (or the form's client area).
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Kind GetKind() const { return kind_; }
    Control* Parent() const { return parent_; }
    Form& Owner() const { return owner_; }
    const Bounds& GetBounds() const { return bounds_; }
    void SetBounds(const Bounds& b);

    // Label, button, check box, group box, radio group, panel and tab sheet captions.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // Edit, combo box and memo text (a memo's text is its lines joined by CR LF).
    std::string Text() const;
    void SetText(const std::string& text);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Enabled and visible, and so are all its parents: the user can reach it.
    bool Usable() const;
    // Read-only edits and memos show their text but the user cannot type into them.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // Items of combo boxes, list boxes, radio groups and memos (a memo's lines).
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(const std::vector<std::string>& items);
    void AddItem(const std::string& item);
    void SetItem(int index, const std::string& item);
    void ClearItems();
    // -1 for none. Combo boxes show the chosen item's text; an index out of range chooses none,
    // except in a radio group, where an index beyond the last item chooses the last.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    // Index of the item equal to the text, -1 when none.
    int IndexOfItem(const std::string& text) const;
    // Page controls: ItemIndex is the active page among its TabSheet children (-1 counts as the
    // first); controls on the other pages cannot be reached.
    Control* ActivePage() const;
    // What ItemIndex ranges over: the items, or a page control's pages.
    int ChoiceCount() const;

    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    // Buttons: the modal result a click gives the form (mrNone: the button does not close it),
    // the default button (Enter) and the cancel button (Escape).
    int ButtonResult() const { return modalResult_; }
    void SetButtonResult(int result);
    bool IsDefault() const { return default_; }
    void SetDefault(bool isDefault);
    bool IsCancel() const { return cancel_; }
    void SetCancel(bool isCancel);

    // String grid. Cells outside the grid read as empty; writing one there does nothing.
    int ColCount() const { return colCount_; }
    void SetColCount(int count);
    int RowCount() const { return static_cast<int>(cells_.size()); }
    void SetRowCount(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);
    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    // The selected row (the grid's Row).
    int Row() const { return row_; }
    void SetRow(int row);

    // Progress bar.
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetRange(int min, int max);
    void SetPosition(int position);

    // The handlers the form's unit assigns (OnClick, OnChange, OnExit, OnEnter, OnDblClick).
    std::function<void()> OnClick;
    std::function<void()> OnChange;
    std::function<void()> OnExit;
    std::function<void()> OnEnter;
    std::function<void()> OnDblClick;

    // Whether the user can give this control the focus (edits, combos, buttons, ...).
    bool Focusable() const;

private:
    friend class Form;
    Control(Form& owner, Control* parent, Kind kind, std::string name, Bounds bounds, std::string caption);
    void Changed();
    int ChoiceIndex(int index) const;

    Form& owner_;
    Control* parent_;
    Kind kind_;
    std::string name_;
    Bounds bounds_;
    std::string caption_;
    std::string text_;
    bool enabled_ = true;
    bool visible_ = true;
    bool readOnly_ = false;
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    bool checked_ = false;
    int modalResult_ = mrNone;
    bool default_ = false;
    bool cancel_ = false;
    int colCount_ = 0;
    int fixedRows_ = 0;
    std::vector<std::vector<std::string>> cells_;
    std::vector<int> colWidths_;
    int row_ = 0;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

// Told of every change of a form's model while the form is shown (the Win32 backend mirrors it
// into the windows).
class FormObserver {
public:
    virtual ~FormObserver() = default;
    virtual void ControlChanged(Control& control) = 0;
    virtual void FormChanged(Form& form) = 0;
};

class Form {
public:
    // name: the form object's name ("SetOpt"); bounds: the client area's size (left/top give
    // the position on the screen when the form is not centred).
    Form(Backend& backend, std::string name, std::string caption, Bounds bounds);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    Backend& GetBackend() const { return backend_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const Bounds& GetBounds() const { return bounds_; }
    bool StayOnTop() const { return stayOnTop_; }
    void SetStayOnTop(bool stayOnTop) { stayOnTop_ = stayOnTop; }
    bool Centred() const { return centred_; }
    void SetCentred(bool centred) { centred_ = centred; }

    // Adds a control; the form owns it. parent null: placed on the form itself. Names are unique
    // within a form.
    Control& Add(Kind kind, const std::string& name, Control* parent, Bounds bounds, const std::string& caption = "");
    // A button that closes the form with result: an mrOk button is the default button (Enter),
    // an mrCancel button the cancel button (Escape); mrNone: a button that does not close.
    Control& AddButton(const std::string& name, Control* parent, Bounds bounds, const std::string& caption,
                       int result = mrNone);
    // The control of that name; throws std::out_of_range when there is none.
    Control& operator[](const std::string& name) const;
    Control* Find(const std::string& name) const;
    // In the order they were added (parents before their children).
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
    std::vector<Control*> ChildrenOf(const Control* parent) const;

    // The control that gets the focus when the form is shown.
    Control* ActiveControl() const { return activeControl_; }
    void SetActiveControl(Control* control) { activeControl_ = control; }
    // The control that has the focus while the form is shown.
    Control* Focused() const { return focused_; }

    // Shows the form modally through the backend; returns the modal result (mrCancel when the
    // user closes the window).
    int ShowModal();
    // Shows and hides the form without waiting (progress windows).
    void Show();
    void Hide();
    bool Showing() const { return showing_; }
    // Non-zero once the form is to close. Setting it from a handler closes a modal form.
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }

    // Runs when a shown form becomes active.
    std::function<void()> OnActivate;

    // --- The user's actions; backends call these. Each returns false, doing nothing, when the
    // control cannot be reached (disabled, hidden, read-only for typing, wrong kind).
    // Moves the focus: the control that had it gets its OnExit, the new one its OnEnter.
    // nullptr takes the focus away from every control.
    bool UserFocus(Control* control);
    // Focuses an edit, combo box or memo and replaces its text, as typing does (OnChange).
    bool UserType(Control& control, const std::string& text);
    // A click: focuses the control when it takes focus, toggles a check box, fires OnClick; a
    // button with a modal result then closes the form with it.
    bool UserClick(Control& control);
    bool UserDoubleClick(Control& control);
    // Chooses an item of a combo box, drop-down list, list box, radio group or a page of a page
    // control (combos and page controls: OnChange,
    // list boxes and radio groups: OnClick; choosing the radio item already chosen does nothing).
    bool UserChoose(Control& control, int index);
    // Selects a grid row (whole-row selection) and fires OnClick.
    bool UserSelectRow(Control& control, int row);
    // Enter and Escape: the default or the cancel button is clicked; without a cancel button
    // Escape closes the form with mrCancel.
    bool UserEnter();
    bool UserEscape();
    // The window's close box: mrCancel.
    void UserClose();
    // The backend shows the form: the focus goes to the active control, then OnActivate.
    void Activated();

    void SetObserver(FormObserver* observer) { observer_ = observer; }
    FormObserver* Observer() const { return observer_; }

protected:
    Control& Ctl(const std::string& name) const { return (*this)[name]; }

private:
    friend class Control;
    void Closing(int result);
    void NotifyChanged(Control& control);

    Backend& backend_;
    std::string name_;
    std::string caption_;
    Bounds bounds_;
    bool stayOnTop_ = false;
    bool centred_ = true;
    std::vector<std::unique_ptr<Control>> controls_;
    Control* activeControl_ = nullptr;
    Control* focused_ = nullptr;
    int modalResult_ = mrNone;
    bool showing_ = false;
    FormObserver* observer_ = nullptr;
};

}  // namespace ui
