// The progress window: a stay-on-top dialog with one gauge. The ARM7 driver moves it in percent;
// the 8051 emulator driver gives it a caption and a number of steps and steps it.
#pragma once
#include <cstdint>
#include <string>

#include "ui/Form.h"

namespace tslink {

// A progress display counted in steps, as the emulator driver's procedures drive it.
class ProgressSteps {
public:
    virtual ~ProgressSteps() = default;
    // The caption and a gauge from 0 to steps, at 0.
    virtual void ShowProgress(uint16_t steps, const std::string& caption) = 0;
    // The gauge one step on (it stops at its end).
    virtual void StepProgress() = 0;
    // No caption, the gauge at 0.
    virtual void CloseProgress() = 0;
};

class TProgForm : public ui::Form, public ProgressSteps {
public:
    explicit TProgForm(ui::Backend& backend);
    // The gauge's position in percent (clamped to 0 .. 100).
    void SetProgress(int percent);
    int Progress() const;

    void ShowProgress(uint16_t steps, const std::string& caption) override;
    void StepProgress() override;
    void CloseProgress() override;
};

}  // namespace tslink
