// What shows forms and message boxes: the scripted backend in tests, real windows on Windows.
#pragma once
#include <string>

namespace ui {

class Form;

// The kinds of message box the drivers show.
enum class BoxKind {
    Error,        // the class library's message dialog, error type
    Warning,      // the same, warning type
    Information,  // the same, information type
    Plain,        // the system's plain message box
};

// The buttons a box offers.
enum class BoxButtons {
    Yes,  // a single "Yes" button (the drivers' error and warning dialogs)
    Ok,   // a single OK button
    YesNo,
    OkCancel,
};

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the form modally and returns when its modal result is set.
    virtual int ShowModal(Form& form) = 0;
    // Shows or hides a form without waiting.
    virtual void Show(Form& form) = 0;
    virtual void Hide(Form& form) = 0;
    // Shows a message box; returns the modal result of the button pressed (mrYes, mrOk, ...).
    // caption: UTF-8, empty for the kind's standard title.
    virtual int ShowBox(BoxKind kind, BoxButtons buttons, const std::string& caption, const std::string& text) = 0;
    // Lets a shown modeless form repaint (between steps of a long operation).
    virtual void ProcessMessages() {}
};

}  // namespace ui
