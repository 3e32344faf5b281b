/*
 * Keeps the state of each form and its controls and turns the user's actions, reported by a
 * backend, into handler calls. Every Control setter stores its value and then calls Changed, which
 * hands the control to the form's observer when one is set; setters never call the control's own
 * handlers. The Form owns its controls in adding order, finds them by a linear search on name and
 * tracks which one has the focus. The User... methods check the control's kind and reachability,
 * move the focus through UserFocus, change the value and only then fire OnClick, OnChange, OnExit
 * or OnEnter.
 */
#include "ui/Form.h"

#include <stdexcept>

#include "ui/Backend.h"

namespace ui {

// ---------------------------------------------------------------- Control

Control::Control(Form& owner, Control* parent, Kind kind, std::string name, Bounds bounds, std::string caption)
    : owner_(owner),
      parent_(parent),
      kind_(kind),
      name_(std::move(name)),
      bounds_(bounds),
      caption_(std::move(caption)) {}

// Every setter ends here after storing its value, so the observer always sees the new state.
void Control::Changed() { owner_.NotifyChanged(*this); }

void Control::SetBounds(const Bounds& b) {
    bounds_ = b;
    Changed();
}

void Control::SetCaption(const std::string& caption) {
    caption_ = caption;
    Changed();
}

// A memo keeps its text only as lines in items_; the joined form is rebuilt on each call, so a
// memo with no lines gives an empty string.
std::string Control::Text() const {
    if (kind_ != Kind::Memo) return text_;
    std::string joined;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) joined += "\r\n";
        joined += items_[i];
    }
    return joined;
}

void Control::SetText(const std::string& text) {
    // Splits on LF and drops one CR at each line end: "a\r\nb\r\n" gives the items "a" and "b", as
    // the empty piece after the last newline is not kept, while "a\n\nb" keeps its empty middle
    // line.
    if (kind_ == Kind::Memo) {
        items_.clear();
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (end == std::string::npos) {
                if (!line.empty()) items_.push_back(line);
                break;
            }
            items_.push_back(line);
            start = end + 1;
        }
    } else {
        text_ = text;
        // A combo box keeps any typed text and chooses the matching item or none; a drop-down list
        // with no matching item is left with empty text, so its text is one of its items or empty.
        if (kind_ == Kind::ComboBox || kind_ == Kind::DropDownList) {
            itemIndex_ = IndexOfItem(text);
            if (kind_ == Kind::DropDownList && itemIndex_ < 0) text_.clear();
        }
    }
    Changed();
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Changed();
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    Changed();
}

void Control::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Changed();
}

// Walks up through every parent: a control on a tab sheet that is not its page control's active
// page is unreachable even when all its own flags are set.
bool Control::Usable() const {
    for (const Control* c = this; c; c = c->parent_) {
        if (!c->enabled_ || !c->visible_) return false;
        if (c->kind_ == Kind::TabSheet && c->parent_ && c->parent_->kind_ == Kind::PageControl &&
            c->parent_->ActivePage() != c) {
            return false;
        }
    }
    return true;
}

Control* Control::ActivePage() const {
    if (kind_ != Kind::PageControl) return nullptr;
    std::vector<Control*> pages = owner_.ChildrenOf(this);
    if (pages.empty()) return nullptr;
    // An itemIndex_ of -1 or past the last page falls back to the first page, so a page control
    // with pages always has an active one.
    return pages[itemIndex_ >= 0 && itemIndex_ < static_cast<int>(pages.size()) ? itemIndex_ : 0];
}

int Control::ChoiceCount() const {
    if (kind_ == Kind::PageControl) return static_cast<int>(owner_.ChildrenOf(this).size());
    return static_cast<int>(items_.size());
}

// A radio group shows its last item for an index beyond it and none for an index below -1;
// the other kinds choose none for any index out of range.
int Control::ChoiceIndex(int index) const {
    if (kind_ == Kind::RadioGroup) {
        if (index >= ChoiceCount()) index = ChoiceCount() - 1;
        return index < -1 ? -1 : index;
    }
    return index < -1 || index >= ChoiceCount() ? -1 : index;
}

void Control::SetItems(const std::vector<std::string>& items) {
    items_ = items;
    // Re-checks the old index against the new list: a radio group with three items and index 5
    // gets index 2, while the other kinds drop it to -1.
    itemIndex_ = ChoiceIndex(itemIndex_);
    Changed();
}

void Control::AddItem(const std::string& item) {
    items_.push_back(item);
    Changed();
}

void Control::SetItem(int index, const std::string& item) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_[index] = item;
    if (index == itemIndex_ && (kind_ == Kind::ComboBox || kind_ == Kind::DropDownList)) text_ = item;
    Changed();
}

void Control::ClearItems() {
    items_.clear();
    itemIndex_ = -1;
    if (kind_ == Kind::DropDownList) text_.clear();
    Changed();
}

void Control::SetItemIndex(int index) {
    index = ChoiceIndex(index);
    itemIndex_ = index;
    // The index has passed ChoiceIndex, so it is -1 or within the items when items_ is read here.
    if (kind_ == Kind::ComboBox || kind_ == Kind::DropDownList) text_ = index >= 0 ? items_[index] : "";
    Changed();
}

int Control::IndexOfItem(const std::string& text) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == text) return static_cast<int>(i);
    }
    return -1;
}

void Control::SetChecked(bool checked) {
    checked_ = checked;
    Changed();
}

void Control::SetButtonResult(int result) {
    modalResult_ = result;
    Changed();
}

void Control::SetDefault(bool isDefault) {
    default_ = isDefault;
    Changed();
}

void Control::SetCancel(bool isCancel) {
    cancel_ = isCancel;
    Changed();
}

// Existing rows are cut or padded to the new width; new columns start with width 64 and kept
// columns keep theirs.
void Control::SetColCount(int count) {
    if (count < 0) count = 0;
    colCount_ = count;
    for (auto& row : cells_) row.resize(count);
    colWidths_.resize(count, 64);
    Changed();
}

void Control::SetRowCount(int count) {
    if (count < 0) count = 0;
    // New rows get colCount_ empty cells; a selected row that is cut off moves to the new last
    // row, or to 0 when the grid is emptied.
    cells_.resize(count, std::vector<std::string>(colCount_));
    if (row_ >= count) row_ = count > 0 ? count - 1 : 0;
    Changed();
}

void Control::SetFixedRows(int count) {
    fixedRows_ = count < 0 ? 0 : count;
    Changed();
}

std::string Control::Cell(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return "";
    return cells_[row][col];
}

void Control::SetCell(int col, int row, const std::string& text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return;
    cells_[row][col] = text;
    Changed();
}

int Control::ColWidth(int col) const {
    if (col < 0 || col >= static_cast<int>(colWidths_.size())) return 0;
    return colWidths_[col];
}

void Control::SetColWidth(int col, int width) {
    if (col < 0 || col >= static_cast<int>(colWidths_.size())) return;
    colWidths_[col] = width;
    Changed();
}

void Control::SetRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    row_ = row;
    Changed();
}

// A max below min is raised to min and the position is pulled into the new range: SetRange(10, 5)
// with position 0 leaves min 10, max 10 and position 10.
void Control::SetRange(int min, int max) {
    min_ = min;
    max_ = max < min ? min : max;
    if (position_ < min_) position_ = min_;
    if (position_ > max_) position_ = max_;
    Changed();
}

void Control::SetPosition(int position) {
    position_ = position < min_ ? min_ : (position > max_ ? max_ : position);
    Changed();
}

bool Control::Focusable() const {
    switch (kind_) {
        case Kind::Edit:
        case Kind::ComboBox:
        case Kind::DropDownList:
        case Kind::CheckBox:
        case Kind::RadioGroup:
        case Kind::Button:
        case Kind::ListBox:
        case Kind::StringGrid:
        case Kind::Memo:
        case Kind::PageControl: return true;
        default: return false;
    }
}

// ---------------------------------------------------------------- Form

Form::Form(Backend& backend, std::string name, std::string caption, Bounds bounds)
    : backend_(backend), name_(std::move(name)), caption_(std::move(caption)), bounds_(bounds) {}

Form::~Form() = default;

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (observer_) observer_->FormChanged(*this);
}

Control& Form::Add(Kind kind, const std::string& name, Control* parent, Bounds bounds, const std::string& caption) {
    // A duplicate name throws std::logic_error before anything is added; the form owns the new
    // control through controls_.
    if (Find(name)) throw std::logic_error("control " + name + " is already on form " + name_);
    controls_.emplace_back(new Control(*this, parent, kind, name, bounds, caption));
    return *controls_.back();
}

Control& Form::AddButton(const std::string& name, Control* parent, Bounds bounds, const std::string& caption,
                         int result) {
    Control& button = Add(Kind::Button, name, parent, bounds, caption);
    button.SetButtonResult(result);
    // Only mrOk makes a default button and only mrCancel a cancel button; any other result gives
    // neither.
    button.SetDefault(result == mrOk);
    button.SetCancel(result == mrCancel);
    return button;
}

Control& Form::operator[](const std::string& name) const {
    Control* c = Find(name);
    if (!c) throw std::out_of_range("form " + name_ + " has no control " + name);
    return *c;
}

Control* Form::Find(const std::string& name) const {
    for (auto& c : controls_) {
        if (c->Name() == name) return c.get();
    }
    return nullptr;
}

std::vector<Control*> Form::ChildrenOf(const Control* parent) const {
    std::vector<Control*> out;
    for (auto& c : controls_) {
        if (c->Parent() == parent) out.push_back(c.get());
    }
    return out;
}

// Resets the result and the focus before the backend runs; if the backend throws, showing_ and
// focused_ are cleared again before the exception passes on.
int Form::ShowModal() {
    modalResult_ = mrNone;
    focused_ = nullptr;
    showing_ = true;
    int result = mrCancel;
    try {
        result = backend_.ShowModal(*this);
    } catch (...) {
        showing_ = false;
        focused_ = nullptr;
        throw;
    }
    showing_ = false;
    focused_ = nullptr;
    modalResult_ = result;
    return result;
}

void Form::Show() {
    showing_ = true;
    backend_.Show(*this);
}

void Form::Hide() {
    backend_.Hide(*this);
    showing_ = false;
}

void Form::NotifyChanged(Control& control) {
    if (observer_) observer_->ControlChanged(control);
}

// focused_ changes before the old control's OnExit runs, and OnEnter runs only if no OnExit
// handler moved the focus elsewhere meanwhile; nullptr is always accepted.
bool Form::UserFocus(Control* control) {
    if (control == focused_) return true;
    if (control && (!control->Focusable() || !control->Usable())) return false;
    Control* previous = focused_;
    focused_ = control;
    if (previous && previous->OnExit) previous->OnExit();
    if (control && focused_ == control && control->OnEnter) control->OnEnter();
    return true;
}

bool Form::UserType(Control& control, const std::string& text) {
    Kind k = control.GetKind();
    if (k != Kind::Edit && k != Kind::ComboBox && k != Kind::Memo) return false;
    if (control.ReadOnly() || !UserFocus(&control)) return false;
    control.SetText(text);
    if (control.OnChange) control.OnChange();
    return true;
}

void Form::Closing(int result) {
    // A pending edit is committed before the form closes: its OnExit runs first.
    UserFocus(nullptr);
    modalResult_ = result;
}

bool Form::UserClick(Control& control) {
    if (!control.Usable()) return false;
    // Controls that take no focus, such as labels and panels, are clicked without moving the
    // current focus.
    if (control.Focusable() && !UserFocus(&control)) return false;
    // A handler of the edit left may have disabled the control.
    if (!control.Usable()) return true;
    if (control.GetKind() == Kind::CheckBox) control.SetChecked(!control.Checked());
    if (control.OnClick) control.OnClick();
    // The form closes only after OnClick has run, and Closing then commits the focused edit
    // through its OnExit.
    if (control.GetKind() == Kind::Button && control.ButtonResult() != mrNone) {
        Closing(control.ButtonResult());
    }
    return true;
}

bool Form::UserDoubleClick(Control& control) {
    if (!control.Usable()) return false;
    if (control.Focusable() && !UserFocus(&control)) return false;
    if (control.OnDblClick) control.OnDblClick();
    return true;
}

bool Form::UserChoose(Control& control, int index) {
    Kind k = control.GetKind();
    if (k != Kind::ComboBox && k != Kind::DropDownList && k != Kind::ListBox && k != Kind::RadioGroup &&
        k != Kind::PageControl) {
        return false;
    }
    // The index is checked against the real range first, so an out-of-range radio index returns
    // false instead of being clamped to the last item.
    if (index < 0 || index >= control.ChoiceCount()) return false;
    if (!control.Usable() || !UserFocus(&control)) return false;
    // A radio item that is already chosen stays as it is: no click.
    if (k == Kind::RadioGroup && index == control.ItemIndex()) return true;
    control.SetItemIndex(index);
    if (k == Kind::ComboBox || k == Kind::DropDownList || k == Kind::PageControl) {
        if (control.OnChange) control.OnChange();
    } else if (control.OnClick) {
        control.OnClick();
    }
    return true;
}

bool Form::UserSelectRow(Control& control, int row) {
    if (control.GetKind() != Kind::StringGrid) return false;
    // Fixed header rows cannot be selected: with one fixed row, row 0 returns false.
    if (row < control.FixedRows() || row >= control.RowCount()) return false;
    if (!control.Usable() || !UserFocus(&control)) return false;
    control.SetRow(row);
    if (control.OnClick) control.OnClick();
    return true;
}

bool Form::UserEnter() {
    for (auto& c : controls_) {
        // Only the first usable default button in adding order is clicked, and its result is
        // returned.
        if (c->GetKind() == Kind::Button && c->IsDefault() && c->Usable()) return UserClick(*c);
    }
    return false;
}

bool Form::UserEscape() {
    for (auto& c : controls_) {
        if (c->GetKind() == Kind::Button && c->IsCancel() && c->Usable()) return UserClick(*c);
    }
    // Without a usable cancel button, Escape closes with mrCancel and always reports success.
    UserClose();
    return true;
}

void Form::UserClose() { Closing(mrCancel); }

void Form::Activated() {
    // An active control that is now hidden or disabled leaves the focus as it was; OnActivate runs
    // either way.
    if (activeControl_ && activeControl_->Focusable() && activeControl_->Usable()) {
        focused_ = activeControl_;
    }
    if (OnActivate) OnActivate();
}

}  // namespace ui
