/*
 * Wraps Backend::ShowBox with the button set and title each kind of box uses: error and warning
 * boxes offer one Yes button, information and plain boxes one OK button, and the backend's
 * returned result is dropped.
 */
#include "ui/Dialogs.h"

namespace ui {

const char* StandardCaption(BoxKind kind) {
    switch (kind) {
        case BoxKind::Error: return "Error";
        case BoxKind::Warning: return "Warning";
        case BoxKind::Information: return "Information";
        case BoxKind::Plain: break;
    }
    // Plain has no title of its own, so it and any value outside the enum get "Error"; PlainBox
    // with an empty caption passes that title on.
    return "Error";
}

void ErrorBox(Backend& backend, const std::string& text) {
    backend.ShowBox(BoxKind::Error, BoxButtons::Yes, StandardCaption(BoxKind::Error), text);
}

void WarningBox(Backend& backend, const std::string& text) {
    backend.ShowBox(BoxKind::Warning, BoxButtons::Yes, StandardCaption(BoxKind::Warning), text);
}

void InformationBox(Backend& backend, const std::string& text) {
    backend.ShowBox(BoxKind::Information, BoxButtons::Ok, StandardCaption(BoxKind::Information), text);
}

void PlainBox(Backend& backend, const std::string& text, const std::string& caption) {
    backend.ShowBox(BoxKind::Plain, BoxButtons::Ok, caption.empty() ? StandardCaption(BoxKind::Plain) : caption, text);
}

}  // namespace ui
