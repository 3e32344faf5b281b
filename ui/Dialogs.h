// The message boxes of the drivers and the installer.
#pragma once
#include <string>

#include "ui/Backend.h"

namespace ui {

// The error dialog: error type, a single "Yes" button.
void ErrorBox(Backend& backend, const std::string& text);
// The warning dialog: warning type, a single "Yes" button.
void WarningBox(Backend& backend, const std::string& text);
// An information dialog with a single OK button.
void InformationBox(Backend& backend, const std::string& text);
// The system's plain message box with one OK button (failed USB transfers show the system's
// error text in it). An empty caption gives the system's standard title.
void PlainBox(Backend& backend, const std::string& text, const std::string& caption = "");

// The standard titles of the kinds ("Error", "Warning", "Information").
const char* StandardCaption(BoxKind kind);

}  // namespace ui
