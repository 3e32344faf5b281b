#include "mcs51-probe-uvision/Mcs51SetOptForm.h"

#include "platform/CodePage.h"

namespace mcs51 {

TSetOpt51::TSetOpt51(SetOptContext& context)
    : ui::Form(context.backend, "TSetOpt", "Target Driver Setup", {0, 0, 530, 392}),
      context_(context),
      probePanel_(*this, {8, 4, 200, 192}, context.messages, context.unit.settings.probe, context.probe),
      flx_(context.files) {
    BuildControls();
    SetCaptions();
}

std::string TSetOpt51::FromAnsi(const std::string& ansi) const {
    return platform::AnsiToUtf8(ansi, context_.messages.CodePageInForce());
}

void TSetOpt51::BuildControls() {
    using ui::Kind;
    ui::Control& device = Add(Kind::GroupBox, "JTAGDevice", nullptr, {216, 4, 306, 192});
    Add(Kind::Label, "sIDCODE", &device, {8, 23, 84, 16});
    Add(Kind::Edit, "eIDCODE", &device, {94, 20, 200, 21}).SetReadOnly(true);
    Add(Kind::Label, "sDeviceName", &device, {8, 49, 84, 16});
    Add(Kind::Edit, "eDeviceName", &device, {94, 46, 200, 21}).OnExit = [this] { eDeviceNameExit(); };
    Add(Kind::Label, "sDeviceType", &device, {8, 75, 84, 16});
    Add(Kind::ComboBox, "eDeviceType", &device, {94, 72, 200, 21}).OnExit = [this] { eDeviceTypeExit(); };
    ui::Control& select = Add(Kind::RadioGroup, "JTAGSelect", &device, {8, 104, 170, 78});
    select.SetItems({"Automatic Detect", "Manual Configuration"});
    select.OnClick = [this] { JTAGSelectClick(); };
    Add(Kind::Button, "bReadIDCODE", &device, {186, 112, 108, 25}).OnClick = [this] { bReadIDCODEClick(); };
    // The advanced button has no action.
    Add(Kind::Button, "bAdvanced", &device, {186, 148, 108, 25});

    ui::Control& cache = Add(Kind::GroupBox, "CacheOption", nullptr, {8, 200, 200, 104});
    const char* cacheBoxes[] = {"cCacheCode", "cCacheXDATA", "cCacheData"};
    int y = 22;
    for (const char* name : cacheBoxes) {
        Add(Kind::CheckBox, name, &cache, {12, y, 180, 17}).OnClick = [this] { ReadSetupDialog(); };
        y += 26;
    }
    ui::Control& flash = Add(Kind::GroupBox, "FlashOption", nullptr, {216, 200, 306, 104});
    const char* flashBoxes[] = {"cErase", "cProgram", "cVerify", "cRun"};
    y = 22;
    for (const char* name : flashBoxes) {
        Add(Kind::CheckBox, name, &flash, {12, y, 280, 17}).OnClick = [this] { ReadSetupDialog(); };
        y += 20;
    }

    SetActiveControl(&AddButton("OKBtn", nullptr, {276, 320, 75, 25}, "", ui::mrOk));
    AddButton("Cancel", nullptr, {361, 320, 75, 25}, "", ui::mrCancel);
    AddButton("Help", nullptr, {446, 320, 75, 25}, "");
}

void TSetOpt51::SetCaptions() {
    SetCaption(Msg(100));
    struct Caption {
        const char* control;
        uint16_t message;
    };
    static const Caption captions[] = {
        {"JTAGDevice", 110}, {"sIDCODE", 111},     {"sDeviceName", 112}, {"sDeviceType", 113}, {"JTAGSelect", 114},
        {"bReadIDCODE", 117}, {"bAdvanced", 118},  {"CacheOption", 120}, {"cCacheCode", 121},  {"cCacheXDATA", 122},
        {"cCacheData", 123}, {"FlashOption", 130}, {"cErase", 131},      {"cProgram", 132},    {"cVerify", 133},
        {"cRun", 134},       {"OKBtn", 142},       {"Cancel", 143},      {"Help", 144},
    };
    for (const Caption& c : captions) Ctl(c.control).SetCaption(Msg(c.message));
    Ctl("JTAGSelect").SetItem(0, Msg(115));
    Ctl("JTAGSelect").SetItem(1, Msg(116));
    probePanel_.SetCaptions();
}

void TSetOpt51::FillSetupDialog() {
    filled_ = false;
    SetCaptions();
    ui::Control& type = Ctl("eDeviceType");
    type.ClearItems();
    type.SetText("");
    const tslink::ChipList& chips = context_.unit.chips;
    for (uint16_t i = 0; i < chips.count; ++i) type.AddItem(tslink::ChipAt(chips.indexes[i]).displayName);

    // The rows whose file loads move to the front, in their order; each takes the algorithm's
    // device type (above 5: 0) and its device size.
    flx_.SetToolFolder(S().uvPath);
    size_t packed = 0;
    for (size_t i = 0; i < kFlashRows; ++i) {
        if (!S().rows[i].Used()) continue;
        if (flx_.LoadFlxAlgorithm(S().rows[i].name + ".FLX")) continue;  // true: the file did not load
        if (packed != i) {
            S().rows[packed] = S().rows[i];
            S().rows[i] = TFlashRow();
        }
        TFlashRow& row = S().rows[packed];
        const uint16_t deviceType = flx_.Header().DeviceType();
        row.value = int16_t(deviceType > 5 ? 0 : deviceType);
        row.size = int32_t(flx_.Header().DeviceSize() & 0xFFFFFF);
        ++packed;
    }
    ShowOptionFlags();
    ShowProbeInfo();
    filled_ = true;
}

void TSetOpt51::ShowOptionFlags() {
    TDriverSettings& s = S();
    const bool automatic = (s.optionFlags & kOptAutoDetect) != 0;
    Ctl("JTAGSelect").SetItemIndex(automatic ? 0 : 1);
    for (const char* name : {"eIDCODE", "eDeviceName", "eDeviceType"}) Ctl(name).SetEnabled(!automatic);
    Ctl("cCacheCode").SetChecked((s.optionFlags & kOptCacheCode) != 0);
    Ctl("cCacheXDATA").SetChecked((s.optionFlags & kOptCacheXdata) != 0);
    Ctl("cCacheData").SetChecked((s.optionFlags & kOptCacheIdata) != 0);
    Ctl("cErase").SetChecked((s.flashFlags & kFlashErase) != 0);
    Ctl("cProgram").SetChecked((s.flashFlags & kFlashProgram) != 0);
    Ctl("cVerify").SetChecked((s.flashFlags & kFlashVerify) != 0);
    Ctl("cRun").SetChecked((s.flashFlags & kFlashResetRun) != 0);
    probePanel_.ShowChoices();
}

void TSetOpt51::ReadSetupDialog() {
    if (!filled_) return;
    TDriverSettings& s = S();
    s.optionFlags = 0;
    s.flashFlags = 0;
    ui::Control& select = Ctl("JTAGSelect");
    if (select.ItemIndex() != 1) select.SetItemIndex(0);
    if (Ctl("cCacheCode").Checked()) s.optionFlags |= kOptCacheCode;
    if (Ctl("cCacheXDATA").Checked()) s.optionFlags |= kOptCacheXdata;
    if (Ctl("cCacheData").Checked()) s.optionFlags |= kOptCacheIdata;
    if (select.ItemIndex() == 0) s.optionFlags |= kOptAutoDetect;
    if (Ctl("cErase").Checked()) s.flashFlags |= kFlashErase;
    if (Ctl("cProgram").Checked()) s.flashFlags |= kFlashProgram;
    if (Ctl("cVerify").Checked()) s.flashFlags |= kFlashVerify;
    if (Ctl("cRun").Checked()) s.flashFlags |= kFlashResetRun;
    ShowOptionFlags();
    ShowProbeInfo();
}

void TSetOpt51::ShowProbeInfo() {
    TDriverSettings& s = S();
    probePanel_.TakeModel(s.probeModel, s.modelMask);
    const TManualJtagDevice& manual = s.devices[0];
    const int32_t idcode = s.probe.targetIdcode;
    if (idcode == 0 || idcode == -1) {
        if (idcode == 0) {
            probePanel_.ShowNoProbe();
            Ctl("eIDCODE").SetText("");
        } else {
            probePanel_.ShowProbe(s.probeModel);
            Ctl("eIDCODE").SetText(Msg(2));
        }
        Ctl("eDeviceName").SetText(Manual() ? FromAnsi(manual.name) : "");
        Ctl("eDeviceType").SetText(Manual() ? tslink::ChipDisplayName(manual.type) : "");
        return;
    }
    probePanel_.ShowProbe(s.probeModel);
    Ctl("eIDCODE").SetText(tslink::FormatHex0x(uint32_t(idcode)));
    jtag_.LoadJtagIni(context_.files, s.driverDir);
    std::string name;
    int32_t chip = 0;
    if (Manual()) {
        name = FromAnsi(manual.name);
        chip = manual.type;
    } else if (const uint16_t entry = context_.findDevice(jtag_, uint32_t(idcode))) {
        name = FromAnsi(jtag_.Entry(entry).name);
        chip = jtag_.Entry(entry).chipId;
    } else {
        name = Msg(3);
    }
    Ctl("eDeviceName").SetText(name);
    Ctl("eDeviceType").SetText(tslink::ChipDisplayName(chip));
}

void TSetOpt51::JTAGSelectClick() {
    if (filled_) ReadSetupDialog();
}

void TSetOpt51::bReadIDCODEClick() {
    S().probe.targetIdcode = context_.connect();
    ShowProbeInfo();
}

void TSetOpt51::eDeviceNameExit() {
    if (!Manual()) return;
    const uint32_t cp = context_.messages.CodePageInForce();
    S().devices[0].name = platform::Utf8ToAnsi(Ctl("eDeviceName").Text(), cp).substr(0, kNameText);
}

void TSetOpt51::eDeviceTypeExit() {
    if (Manual()) S().devices[0].type = tslink::ChipIdByName(Ctl("eDeviceType").Text());
}

bool Mcs51SetupDialog::ShowModal(TDriverSettings&) {
    form_.FillSetupDialog();
    return context_.backend.ShowModal(form_) != ui::mrCancel;
}

}  // namespace mcs51
