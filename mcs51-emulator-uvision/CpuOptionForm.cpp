/*
 * Implements the dialog base that every CPU option form shares. The constructor places OK, Cancel
 * and Help along the bottom of the client area. ShowOptions runs captions, loading, refresh and
 * the modal show in that order. ApplyOptions stores the controls only once the loaded flag is set,
 * so clicks that LoadOptions triggers while it fills the controls cannot write half-loaded values.
 */
#include "mcs51-emulator-uvision/CpuOptionForm.h"

#include <cstdio>

#include "mcs51-emulator-uvision/umessage.h"

namespace rq {

std::string ConfigurationLabel(const std::string& prefix, uint8_t value) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", value);
    std::string bits;
    // Bits run from bit 7 down to bit 0, so the leftmost character is the most significant bit.
    for (int bit = 7; bit >= 0; --bit) bits += (value >> bit) & 1 ? '1' : '0';
    return prefix + hex + "H (" + bits + "B)";
}

CpuOptionForm::CpuOptionForm(OptionContext& context, const std::string& name, int clientWidth, int clientHeight)
    : ui::Form(context.backend, name, "", {0, 0, clientWidth, clientHeight}), context_(context) {
    // The buttons are 25 high and sit 33 above the bottom, which leaves 8 below them. The 75-wide
    // buttons start 251, 168 and 85 from the right edge, so they are 8 apart with a margin of 10.
    const int y = clientHeight - 33;
    SetActiveControl(&AddButton("OkBtn", nullptr, {clientWidth - 251, y, 75, 25}, "", ui::mrOk));
    AddButton("Cancel", nullptr, {clientWidth - 168, y, 75, 25}, "", ui::mrCancel);
    AddButton("Help", nullptr, {clientWidth - 85, y, 75, 25}, "");
}

int CpuOptionForm::ShowOptions() {
    // Cleared before loading so that any ApplyOptions fired during LoadOptions returns at once.
    loaded_ = false;
    SetCaption(Msg(kMsgPodSetting));
    Ctl("OkBtn").SetCaption(Msg(kMsgOk));
    Ctl("Cancel").SetCaption(Msg(kMsgCancel));
    Ctl("Help").SetCaption(Msg(kMsgHelp));
    SetOptionCaptions();
    LoadOptions();
    Refresh();
    loaded_ = true;
    int result = ShowModal();
    // Any result but Cancel stores the controls.
    if (result != ui::mrCancel) ApplyOptions();
    return result;
}

void CpuOptionForm::ApplyOptions() {
    if (!loaded_) return;
    StoreOptions();
    Refresh();
}

ui::Control& CpuOptionForm::AddRadio(const std::string& name, ui::Control* parent, ui::Bounds bounds,
                                     bool applyOnClick) {
    ui::Control& group = Add(ui::Kind::RadioGroup, name, parent, bounds);
    if (applyOnClick) group.OnClick = [this] { ApplyOptions(); };
    return group;
}

void CpuOptionForm::SetRadioTexts(const std::string& name, uint16_t caption, std::initializer_list<uint16_t> items) {
    ui::Control& group = Ctl(name);
    group.SetCaption(Msg(caption));
    std::vector<std::string> texts;
    for (uint16_t n : items) texts.push_back(Msg(n));
    group.SetItems(texts);
}

}  // namespace rq
