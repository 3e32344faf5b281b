/*
 * Base of the probe drivers' setup dialogs, built on a ui::Form. It holds the probe panel, the
 * message table and a reconnect callback. Its helpers move texts between the record's ANSI code
 * page and the controls' UTF-8, map the JTAGSelect choice and the check boxes to and from the -O
 * and -F words, and fill the IDCODE, device and chip controls. Subclasses supply ShowProbeInfo and
 * ReadSetupDialog, which the two click handlers call after a reconnect. filled_ must be true
 * before the JTAG select reacts to clicks.
 */
#include "link/forms/ProbeSetupForm.h"

#include "platform/CodePage.h"

namespace tslink {

ProbeSetupForm::ProbeSetupForm(ui::Backend& backend, std::string name, std::string caption, ui::Bounds bounds,
                               const Messages& messages, ui::Bounds panel, ProbeConnectSettings& probeSettings,
                               ProbeInfo& info, std::function<void()> reconnect, SelectAction select)
    : ui::Form(backend, std::move(name), std::move(caption), bounds),
      messages_(messages),
      probePanel_(*this, panel, messages, probeSettings, info),
      reconnect_(std::move(reconnect)),
      select_(select) {}

ProbeSetupForm::ProbeSetupForm(ui::Backend& backend, std::string name, std::string caption, ui::Bounds bounds,
                               const Messages& messages, ui::Bounds panel, ProbeConnectSettings& probeSettings,
                               const USBU2& probe, std::function<void()> reconnect, SelectAction select)
    : ui::Form(backend, std::move(name), std::move(caption), bounds),
      messages_(messages),
      probePanel_(*this, panel, messages, probeSettings, probe),
      reconnect_(std::move(reconnect)),
      select_(select) {}

std::string ProbeSetupForm::FromAnsi(const std::string& ansi) const {
    // Uses the code page currently in force in the message table, so texts read from the record
    // follow the same page as the driver's messages.
    return platform::AnsiToUtf8(ansi, messages_.CodePageInForce());
}

std::string ProbeSetupForm::ToAnsi(const std::string& utf8, size_t length) const {
    // The cut uses the same code page as the conversion, so a byte limit of 5 on a text ending in
    // a two-byte character keeps 4 bytes rather than half the character.
    const uint32_t cp = messages_.CodePageInForce();
    return CutAnsi(platform::Utf8ToAnsi(utf8, cp), length, cp);
}

void ProbeSetupForm::SetCaptionList(std::initializer_list<ControlCaption> captions) {
    SetCaption(Msg(100));
    for (const ControlCaption& c : captions) Ctl(c.control).SetCaption(Msg(c.message));
    // Item 0 is automatic detection and item 1 is manual configuration. Manual(), ShowFlags and
    // ReadFlags all depend on this order.
    Ctl("JTAGSelect").SetItem(0, Msg(115));
    Ctl("JTAGSelect").SetItem(1, Msg(116));
}

void ProbeSetupForm::ShowFlags(int32_t optionFlags, std::initializer_list<const char*> deviceEdits,
                               const std::vector<FlagBox>& boxes) {
    const bool automatic = (optionFlags & kSetupAutoDetect) != 0;
    Ctl("JTAGSelect").SetItemIndex(automatic ? 0 : 1);
    // Device edits are editable only in manual configuration. In automatic detection the connect
    // supplies the device.
    for (const char* name : deviceEdits) Ctl(name).SetEnabled(!automatic);
    for (const FlagBox& box : boxes) Ctl(box.control).SetChecked((box.word & box.bit) != 0);
}

void ProbeSetupForm::ReadFlags(int32_t& optionFlags, int32_t& flashFlags, const std::vector<FlagBox>& boxes) {
    // Both words start from zero, so boxes tied to them by reference only add bits. Any bit
    // without a box, other than automatic detection, is dropped.
    optionFlags = 0;
    flashFlags = 0;
    ui::Control& select = Ctl("JTAGSelect");
    // Any index other than 1, such as no selection, is forced to 0, so an unset select reads as
    // automatic detection.
    if (select.ItemIndex() != 1) select.SetItemIndex(0);
    for (const FlagBox& box : boxes)
        if (Ctl(box.control).Checked()) box.word |= box.bit;
    if (select.ItemIndex() == 0) optionFlags |= kSetupAutoDetect;
}

bool ProbeSetupForm::ShowProbeAndIdcode(std::string& model, int32_t& modelMask, int32_t idcode) {
    // The model is taken into the record before the IDCODE is checked, so it is stored even when
    // no probe answered.
    probePanel_.TakeModel(model, modelMask);
    if (idcode == 0) {
        probePanel_.ShowNoProbe();
        Ctl("eIDCODE").SetText("");
        return false;
    }
    probePanel_.ShowProbe(model);
    if (idcode == -1) {
        Ctl("eIDCODE").SetText(Msg(2));
        return false;
    }
    // Any other value, negative ones included, is shown as eight hex digits; for example
    // 0x1F0F0F0F shows as "0x1F0F0F0F".
    Ctl("eIDCODE").SetText(FormatHex0x(static_cast<uint32_t>(idcode)));
    return true;
}

void ProbeSetupForm::ShowManualDevice(const std::string& nameAnsi, const char* field, const std::string& text) {
    const bool manual = Manual();
    // Only the name is converted from ANSI; the other field's text goes into its edit as given.
    Ctl("eDeviceName").SetText(manual ? FromAnsi(nameAnsi) : "");
    Ctl(field).SetText(manual ? text : "");
}

void ProbeSetupForm::FillChipList(const ChipList& chips) {
    ui::Control& type = Ctl("eDeviceType");
    type.ClearItems();
    // Clears the text as well as the items, so no chip stays shown after the list is rebuilt.
    type.SetText("");
    // The list holds 1-based table indexes, which ChipAt turns into entries.
    for (uint16_t i = 0; i < chips.count; ++i) type.AddItem(ChipAt(chips.indexes[i]).displayName);
}

void ProbeSetupForm::StoreDeviceName(std::string& name, size_t length) {
    if (Manual()) name = ToAnsi(Ctl("eDeviceName").Text(), length);
}

void ProbeSetupForm::StoreDeviceType(int32_t& type) {
    // In automatic detection the stored type is left untouched. An unknown text stores 0.
    if (Manual()) type = ChipIdByName(Ctl("eDeviceType").Text());
}

void ProbeSetupForm::JTAGSelectClick() {
    // While the dialog is still being filled, setting the select must not reread the words or
    // start a connect.
    if (!filled_) return;
    // The words are rebuilt first so the reconnect runs with the newly chosen mode.
    ReadSetupDialog();
    if (select_ == SelectAction::kRead) return;
    reconnect_();
    ShowProbeInfo();
}

void ProbeSetupForm::bReadIDCODEClick() {
    // Unlike the select, this button reconnects whether or not the dialog is filled and whatever
    // select_ says.
    reconnect_();
    ShowProbeInfo();
}

}  // namespace tslink
