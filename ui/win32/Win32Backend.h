// Real windows for the forms (Windows builds only): a top-level window per form, a common
// control per control, laid out from the form's own coordinates. Texts go to the ANSI calls in
// the code page that the platform::CodePage seam names (GBK under 936).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace ui {

class Win32Backend : public Backend {
public:
    explicit Win32Backend(platform::CodePage& codePage);
    ~Win32Backend() override;

    int ShowModal(Form& form) override;
    void Show(Form& form) override;
    void Hide(Form& form) override;
    int ShowBox(BoxKind kind, BoxButtons buttons, const std::string& caption, const std::string& text) override;
    void ProcessMessages() override;

    // The window (HWND) of a shown form or of one of its controls; nullptr when not shown.
    void* WindowOf(const Form& form) const;
    void* WindowOf(const Control& control) const;
    // The windows of a radio group's items, in item order.
    std::vector<void*> ItemWindowsOf(const Control& control) const;

    // Called once a modal form is on the screen and painted (tests inspect and close it here).
    std::function<void(Form&)> OnShown;
    // Answers message boxes without showing them when set (tests).
    std::function<int(BoxKind, BoxButtons, const std::string&, const std::string&)> OnMessageBox;

    platform::CodePage& GetCodePage() const { return codePage_; }

    struct FormWindows;

private:
    // Destroys the windows of a shown form.
    void Forget(const Form& form);

    platform::CodePage& codePage_;
    std::map<const Form*, std::unique_ptr<FormWindows>> shown_;
    const char* nextIcon_ = nullptr;
};

}  // namespace ui
