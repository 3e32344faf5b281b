// What every CPU option dialog shares: caption 871, the OK, Cancel and Help buttons, the flow of
// showing (captions, loading, modal show, applying unless Cancel), the loaded flag that keeps the
// loading from writing, and the configuration labels.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "mcs51-emulator-uvision/OptionContext.h"
#include "ui/Form.h"

namespace rq {

// prefix, the byte as two upper-case hexadecimal digits, "H (", its eight bits, "B)":
// ConfigurationLabel("UCFG1: ", 0x7B) is "UCFG1: 7BH (01111011B)".
std::string ConfigurationLabel(const std::string& prefix, uint8_t value);

class CpuOptionForm : public ui::Form {
public:
    // Clears the loaded flag, sets the captions, loads the controls from the settings (bringing
    // stored values into range first), sets the loaded flag, shows the form modally and, unless
    // the result is Cancel, applies. Returns the modal result.
    virtual int ShowOptions();
    // Builds the bytes from the controls into the settings; nothing while the loaded flag is clear.
    void ApplyOptions();
    bool Loaded() const { return loaded_; }

protected:
    // clientWidth x clientHeight: the form's client area; the buttons sit along its bottom.
    CpuOptionForm(OptionContext& context, const std::string& name, int clientWidth, int clientHeight);

    virtual void SetOptionCaptions() = 0;
    virtual void LoadOptions() = 0;
    virtual void StoreOptions() = 0;
    // After every apply (configuration labels, enabling).
    virtual void Refresh() {}

    // A radio group; clicking one of its items applies when applyOnClick is set.
    ui::Control& AddRadio(const std::string& name, ui::Control* parent, ui::Bounds bounds, bool applyOnClick);
    // The group's caption and item texts from message numbers.
    void SetRadioTexts(const std::string& name, uint16_t caption, std::initializer_list<uint16_t> items);
    int Item(const std::string& name) const { return Ctl(name).ItemIndex(); }
    // The chosen item as a byte value (0 when none is chosen).
    uint8_t ItemValue(const std::string& name) const { return static_cast<uint8_t>(Item(name) < 0 ? 0 : Item(name)); }
    bool Checked(const std::string& name) const { return Ctl(name).Checked(); }
    std::string Msg(uint16_t number) const { return context_.messages.MessageText(number); }
    TDskSettings& S() const { return context_.settings; }

    OptionContext& context_;

private:
    bool loaded_ = false;
};

}  // namespace rq
