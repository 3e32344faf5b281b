/*
 * A stay-on-top progress window whose one gauge, ProgressBar1, is made with range 0 to 100 and is
 * set and read by that name.
 */
#include "link/ProgBar.h"

namespace tslink {

TProgForm::TProgForm(ui::Backend& backend) : ui::Form(backend, "ProgForm", "Waitting", {0, 0, 382, 17}) {
    SetStayOnTop(true);
    ui::Control& gauge = Add(ui::Kind::ProgressBar, "ProgressBar1", nullptr, {0, 0, 382, 17});
    gauge.SetRange(0, 100);
    gauge.SetPosition(0);
}

void TProgForm::SetProgress(int percent) { Ctl("ProgressBar1").SetPosition(percent); }

int TProgForm::Progress() const { return Ctl("ProgressBar1").Position(); }

}  // namespace tslink
