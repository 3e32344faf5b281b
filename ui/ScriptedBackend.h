// A backend that plays a user from a script, for tests. Each time a form is shown modally the
// next script queued for that form's name runs against it; the script types, leaves, clicks,
// chooses and closes as a user would, and every handler runs as it would on the screen. Message
// boxes are recorded and answered.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Backend.h"
#include "ui/Form.h"

namespace ui {

// A script asked for something a user cannot do (a disabled control, a form nobody expected).
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user inside one shown form. Every call throws ScriptError when the user could not do it.
class User {
public:
    explicit User(Form& form) : form_(form) {}
    Form& GetForm() const { return form_; }
    Control& operator[](const std::string& name) const { return form_[name]; }

    // Focuses the control and replaces its text (edit, combo box, memo); the focus stays.
    User& Type(const std::string& control, const std::string& text);
    // Moves the focus away from the focused control (its OnExit runs).
    User& Leave();
    // Moves the focus to the control (the previous one's OnExit runs).
    User& Focus(const std::string& control);
    User& Click(const std::string& control);
    User& DoubleClick(const std::string& control);
    // Chooses an item by index or by its text.
    User& Choose(const std::string& control, int index);
    User& Choose(const std::string& control, const std::string& item);
    // Clicks a check box when its state differs.
    User& Check(const std::string& control, bool checked);
    User& SelectRow(const std::string& control, int row);
    // Enter (the default button), Escape (the cancel button), the close box.
    User& PressEnter();
    User& PressEscape();
    User& CloseWindow();
    // Clicks the button whose modal result is mrOk / mrCancel.
    User& Ok();
    User& Cancel();

private:
    Control& Reach(const std::string& name);
    Form& form_;
};

struct RecordedBox {
    BoxKind kind;
    BoxButtons buttons;
    std::string caption;
    std::string text;
};

class ScriptedBackend : public Backend {
public:
    using Script = std::function<void(User&)>;

    // Queues the script for the next modal showing of the form with this name.
    void Expect(const std::string& formName, Script script);
    // Scripts still waiting for their form.
    size_t PendingScripts() const;

    // Answers the next message box with this result (otherwise: its first button).
    void AnswerNextBox(int result);

    int ShowModal(Form& form) override;
    void Show(Form& form) override;
    void Hide(Form& form) override;
    int ShowBox(BoxKind kind, BoxButtons buttons, const std::string& caption, const std::string& text) override;

    const std::vector<RecordedBox>& Boxes() const { return boxes_; }
    void ClearBoxes() { boxes_.clear(); }
    // The names of the forms shown modally, in order.
    const std::vector<std::string>& ShownForms() const { return shown_; }

private:
    std::map<std::string, std::deque<Script>> scripts_;
    std::deque<int> answers_;
    std::vector<RecordedBox> boxes_;
    std::vector<std::string> shown_;
};

}  // namespace ui
