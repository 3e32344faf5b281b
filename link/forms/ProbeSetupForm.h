// What the probe drivers' setup forms (TSetOpt of TS_ARM, TS_XC166 and the 8051 probe drivers)
// share over their settings record: the probe panel, the texts between the record's ANSI code page
// and the controls' UTF-8, the captions from the driver's message table, the JTAG select
// (automatic detection or manual configuration) with the device edits it enables, the check boxes
// tied to bits of the -O and -F words, the chip list, the manual device's edits, and the reconnect
// behind the JTAG select and the Read IDCODE button.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "link/forms/ProbePanel.h"
#include "link/probe/USBU2.h"
#include "link/common/umessage.h"
#include "ui/Form.h"

namespace tslink {

// The -O bit of automatic detection, the same in every probe driver's record.
constexpr int32_t kSetupAutoDetect = 0x8000;

class ProbeSetupForm : public ui::Form {
public:
    // What the JTAG select does besides reading the form: nothing more, or a new connect (whose
    // IDCODE the form then shows).
    enum class SelectAction { kRead, kReadAndReconnect };

    // Shows the probe and the JTAG device of the last connect.
    virtual void ShowProbeInfo() = 0;
    // Rebuilds the -O and -F words from the controls (nothing while the dialog is being filled).
    virtual void ReadSetupDialog() = 0;
    bool Filled() const { return filled_; }

    // Handlers.
    void JTAGSelectClick();
    void bReadIDCODEClick();

protected:
    struct ControlCaption {
        const char* control;
        uint16_t message;
    };
    // A check box tied to one bit of a settings word.
    struct FlagBox {
        const char* control;
        int32_t& word;
        int32_t bit;
    };

    // reconnect: a new connect that leaves the IDCODE read in the record. The probe panel (group box
    // "Tessel" at panel) edits probeSettings and shows what info gives.
    ProbeSetupForm(ui::Backend& backend, std::string name, std::string caption, ui::Bounds bounds,
                   const Messages& messages, ui::Bounds panel, ProbeConnectSettings& probeSettings, ProbeInfo& info,
                   std::function<void()> reconnect, SelectAction select);
    // The same with the probe's own information.
    ProbeSetupForm(ui::Backend& backend, std::string name, std::string caption, ui::Bounds bounds,
                   const Messages& messages, ui::Bounds panel, ProbeConnectSettings& probeSettings, const USBU2& probe,
                   std::function<void()> reconnect, SelectAction select);

    std::string Msg(uint16_t number) const { return messages_.MessageText(number); }
    // Texts of the record and of the files are in the ANSI code page; the controls show UTF-8.
    std::string FromAnsi(const std::string& ansi) const;
    // The ANSI text, cut to length bytes without splitting a double-byte character.
    std::string ToAnsi(const std::string& utf8, size_t length) const;
    bool Manual() const { return Ctl("JTAGSelect").ItemIndex() == 1; }

    // The form's caption (message 100), the controls' captions and the JTAG select's items
    // (messages 115 and 116).
    void SetCaptionList(std::initializer_list<ControlCaption> captions);
    // The JTAG select from the automatic-detection bit, the device edits enabled in manual
    // configuration only, each box checked as its bit stands.
    void ShowFlags(int32_t optionFlags, std::initializer_list<const char*> deviceEdits,
                   const std::vector<FlagBox>& boxes);
    // Both words cleared, the JTAG select kept to one of its two items, then each checked box's bit
    // set and automatic detection's bit in optionFlags.
    void ReadFlags(int32_t& optionFlags, int32_t& flashFlags, const std::vector<FlagBox>& boxes);
    // The model of the last connect into the record, then the probe boxes and the IDCODE edit: no
    // probe (IDCODE 0) leaves them empty, no chip (-1) shows message 2, and any other IDCODE is
    // shown in hex. False for 0 and -1 (no device to look up).
    bool ShowProbeAndIdcode(std::string& model, int32_t& modelMask, int32_t idcode);
    // Without an IDCODE: the manual device's name (ANSI) and its other field (text in the edit
    // named field) in manual configuration, both empty in automatic detection.
    void ShowManualDevice(const std::string& nameAnsi, const char* field, const std::string& text);
    // The device type choice offers the chips of the list, nothing chosen.
    void FillChipList(const ChipList& chips);
    // The manual device's name and chip from their edits (in manual configuration only).
    void StoreDeviceName(std::string& name, size_t length);
    void StoreDeviceType(int32_t& type);

    const Messages& messages_;
    ProbePanel probePanel_;
    bool filled_ = false;

private:
    std::function<void()> reconnect_;
    SelectAction select_;
};

// DllUv3Cap's dialog over the live record: a record other than the live one is copied in, the form
// filled and shown, and the live record copied back (on Cancel too: DllUv3Cap restores its own
// snapshot). OK is any result but Cancel.
template <class Settings, class SetOpt>
bool ShowOverLiveSettings(Settings& live, Settings& s, SetOpt& form) {
    if (&s != &live) live = s;
    form.FillSetupDialog();
    const bool ok = form.ShowModal() != ui::mrCancel;
    if (&s != &live) s = live;
    return ok;
}

}  // namespace tslink
