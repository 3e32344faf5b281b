/*
 * Stay-on-top window with one progress gauge. SetProgress drives it in percent on a 0..100 range.
 * ShowProgress, StepProgress and CloseProgress drive it as a counted run of steps under a caption.
 */
#include "link/forms/ProgBar.h"

#include <algorithm>

namespace tslink {

TProgForm::TProgForm(ui::Backend& backend) : ui::Form(backend, "ProgForm", "Waitting", {0, 0, 382, 17}) {
    SetStayOnTop(true);
    ui::Control& gauge = Add(ui::Kind::ProgressBar, "ProgressBar1", nullptr, {0, 0, 382, 17});
    gauge.SetRange(0, 100);
    gauge.SetPosition(0);
}

void TProgForm::SetProgress(int percent) {
    ui::Control& gauge = Ctl("ProgressBar1");
    // The range is reset here because ShowProgress may have left a step range, such as 0..40, on
    // the gauge.
    gauge.SetRange(0, 100);
    gauge.SetPosition(percent);
}

int TProgForm::Progress() const { return Ctl("ProgressBar1").Position(); }

void TProgForm::ShowProgress(uint16_t steps, const std::string& caption) {
    SetCaption(caption);
    ui::Control& gauge = Ctl("ProgressBar1");
    gauge.SetRange(0, steps);
    gauge.SetPosition(0);
}

void TProgForm::StepProgress() {
    ui::Control& gauge = Ctl("ProgressBar1");
    // Stepping past the end holds the gauge at its maximum, so extra steps are harmless.
    gauge.SetPosition(std::min(gauge.Position() + 1, gauge.Max()));
}

void TProgForm::CloseProgress() {
    SetCaption("");
    Ctl("ProgressBar1").SetPosition(0);
}

}  // namespace tslink
