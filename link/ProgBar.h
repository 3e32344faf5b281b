// The progress window: a stay-on-top dialog with one gauge.
#pragma once
#include "ui/Form.h"

namespace tslink {

class TProgForm : public ui::Form {
public:
    explicit TProgForm(ui::Backend& backend);
    // The gauge's position in percent (clamped to 0 .. 100).
    void SetProgress(int percent);
    int Progress() const;
};

}  // namespace tslink
