/*
 * Drives forms in tests without a screen. ShowModal takes the next script queued under the form's
 * name and runs it against a User, whose calls go to the form's own User* entry points, and then
 * returns the modal result the script left. Every User action first resolves its control through
 * Reach, so a missing, disabled or hidden control fails with a ScriptError naming the form, as
 * does an action the form refuses. Message boxes are recorded and answered from a queue, with a
 * default per button set.
 */
#include "ui/ScriptedBackend.h"

namespace ui {

namespace {

// Every failure message starts with the form's name, e.g. "Options: no control Path".
[[noreturn]] void Fail(const Form& form, const std::string& what) { throw ScriptError(form.Name() + ": " + what); }

}  // namespace

Control& User::Reach(const std::string& name) {
    Control* c = form_.Find(name);
    if (!c) Fail(form_, "no control " + name);
    // Usable is checked for every action, so no script can act on a control a user could not see
    // or use.
    if (!c->Usable()) Fail(form_, name + " cannot be reached (disabled or hidden)");
    return *c;
}

User& User::Type(const std::string& control, const std::string& text) {
    if (!form_.UserType(Reach(control), text)) Fail(form_, "cannot type into " + control);
    return *this;
}

User& User::Leave() {
    // Focusing nothing moves the focus away; UserFocus's result is not checked here, so Leave
    // never throws.
    form_.UserFocus(nullptr);
    return *this;
}

User& User::Focus(const std::string& control) {
    if (!form_.UserFocus(&Reach(control))) Fail(form_, control + " takes no focus");
    return *this;
}

User& User::Click(const std::string& control) {
    if (!form_.UserClick(Reach(control))) Fail(form_, "cannot click " + control);
    return *this;
}

User& User::DoubleClick(const std::string& control) {
    if (!form_.UserDoubleClick(Reach(control))) Fail(form_, "cannot double-click " + control);
    return *this;
}

User& User::Choose(const std::string& control, int index) {
    if (!form_.UserChoose(Reach(control), index)) {
        Fail(form_, "cannot choose item " + std::to_string(index) + " of " + control);
    }
    return *this;
}

User& User::Choose(const std::string& control, const std::string& item) {
    // An unknown item text fails here with its own message; otherwise the index overload reaches
    // the control again and asks the form to choose.
    int index = Reach(control).IndexOfItem(item);
    if (index < 0) Fail(form_, control + " has no item " + item);
    return Choose(control, index);
}

User& User::Check(const std::string& control, bool checked) {
    Control& c = Reach(control);
    if (c.GetKind() != Kind::CheckBox) Fail(form_, control + " is not a check box");
    // Only a differing state clicks, so Check("Save", true) on a box already checked runs no
    // handler.
    if (c.Checked() != checked) Click(control);
    return *this;
}

User& User::SelectRow(const std::string& control, int row) {
    if (!form_.UserSelectRow(Reach(control), row)) {
        Fail(form_, "cannot select row " + std::to_string(row) + " of " + control);
    }
    return *this;
}

User& User::PressEnter() {
    if (!form_.UserEnter()) Fail(form_, "no default button to press");
    return *this;
}

User& User::PressEscape() {
    // The results of UserEscape and UserClose are not checked, so these two never throw here.
    form_.UserEscape();
    return *this;
}

User& User::CloseWindow() {
    form_.UserClose();
    return *this;
}

namespace {

Control* ButtonWithResult(const Form& form, int result) {
    // The first visible button with that result is taken; a hidden one is skipped even when it
    // comes earlier.
    for (auto& c : form.Controls()) {
        if (c->GetKind() == Kind::Button && c->ButtonResult() == result && c->Visible()) return c.get();
    }
    return nullptr;
}

}  // namespace

User& User::Ok() {
    Control* b = ButtonWithResult(form_, mrOk);
    if (!b) Fail(form_, "no OK button");
    // Clicking by name goes through Reach again, so a visible but disabled OK button still fails.
    return Click(b->Name());
}

User& User::Cancel() {
    Control* b = ButtonWithResult(form_, mrCancel);
    if (!b) Fail(form_, "no Cancel button");
    return Click(b->Name());
}

void ScriptedBackend::Expect(const std::string& formName, Script script) {
    // Scripts queue per form name in order: two Expect calls for one name serve its first and
    // second showing.
    scripts_[formName].push_back(std::move(script));
}

size_t ScriptedBackend::PendingScripts() const {
    size_t n = 0;
    for (auto& [name, queue] : scripts_) n += queue.size();
    return n;
}

void ScriptedBackend::AnswerNextBox(int result) { answers_.push_back(result); }

int ScriptedBackend::ShowModal(Form& form) {
    shown_.push_back(form.Name());
    auto it = scripts_.find(form.Name());
    // An unexpected modal form fails, yet its name is already recorded in the list of shown forms.
    if (it == scripts_.end() || it->second.empty()) Fail(form, "shown, but no script expects it");
    Script script = std::move(it->second.front());
    it->second.pop_front();
    // The form is activated before the script acts on it.
    form.Activated();
    User user(form);
    script(user);
    // A script must leave a modal result behind; mrNone after it returns fails, naming the form.
    if (form.ModalResult() == mrNone) Fail(form, "the script left the form open");
    return form.ModalResult();
}

void ScriptedBackend::Show(Form&) {}

void ScriptedBackend::Hide(Form&) {}

int ScriptedBackend::ShowBox(BoxKind kind, BoxButtons buttons, const std::string& caption, const std::string& text) {
    boxes_.push_back({kind, buttons, caption, text});
    // Queued answers are used first, in order, whatever the box's buttons.
    if (!answers_.empty()) {
        int r = answers_.front();
        answers_.pop_front();
        return r;
    }
    // Without a queued answer, Yes and YesNo boxes give mrYes and every other button set gives
    // mrOk.
    switch (buttons) {
        case BoxButtons::Yes:
        case BoxButtons::YesNo: return mrYes;
        default: return mrOk;
    }
}

}  // namespace ui
