/*
 * Builds the 8051 driver's setup form on the shared probe setup form and moves values between it
 * and the live settings record. The constructor lays out the JTAG device group, the cache and
 * flash check boxes and the dialog buttons, then captions them from numbered driver messages.
 * FillSetupDialog must run before the form is shown, as ShowModal does. It clears filled_, loads
 * the chip list, packs the flash rows whose .FLX files load, shows the flags and probe
 * information, then sets filled_ again. Check-box clicks go to ReadSetupDialog, which writes the
 * boxes back into the -O and -F words through FlagBoxes and redraws.
 */
#include "mcs51-probe-uvision/Mcs51SetOptForm.h"

#include "platform/CodePage.h"

namespace mcs51 {

// The form and the shared setup code test the same bit of the -O word, so the build stops if the
// two constants ever differ.
static_assert(kOptAutoDetect == tslink::kSetupAutoDetect, "the automatic detection bit");

// The connect action captures the context by reference, so the context must outlive the form; it
// stores the connect's answer (0 no probe, -1 no chip) as the record's target IDCODE.
TSetOpt51::TSetOpt51(SetOptContext& context)
    : ProbeSetupForm(
          context.backend, "TSetOpt", "Target Driver Setup", {0, 0, 530, 392}, context.messages, {8, 4, 200, 192},
          context.unit.settings.probe, context.probe,
          [&context] { context.unit.settings.probe.targetIdcode = context.connect(); }, SelectAction::kRead),
      context_(context),
      flx_(context.files) {
    // SetCaptions names the controls that BuildControls adds, so they are built first.
    BuildControls();
    SetCaptions();
}

void TSetOpt51::BuildControls() {
    using ui::Kind;
    ui::Control& device = Add(Kind::GroupBox, "JTAGDevice", nullptr, {216, 4, 306, 192});
    Add(Kind::Label, "sIDCODE", &device, {8, 23, 84, 16});
    // The IDCODE only comes from a connect, so the field cannot be typed into.
    Add(Kind::Edit, "eIDCODE", &device, {94, 20, 200, 21}).SetReadOnly(true);
    Add(Kind::Label, "sDeviceName", &device, {8, 49, 84, 16});
    // Leaving the name or type field stores it in manual device 0 of the record.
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
    // Cache boxes sit 26 apart from y 22 (22, 48, 74) and flash boxes 20 apart (22, 42, 62, 82);
    // each click rereads every box through ReadSetupDialog.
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

    // OK is the active control; OK and Cancel close with their modal results, and Help is given
    // none.
    SetActiveControl(&AddButton("OKBtn", nullptr, {276, 320, 75, 25}, "", ui::mrOk));
    AddButton("Cancel", nullptr, {361, 320, 75, 25}, "", ui::mrCancel);
    AddButton("Help", nullptr, {446, 320, 75, 25}, "");
}

void TSetOpt51::SetCaptions() {
    // Each pair ties a control name to a message number in the loading driver's message table.
    SetCaptionList({
        {"JTAGDevice", 110},  {"sIDCODE", 111},     {"sDeviceName", 112}, {"sDeviceType", 113}, {"JTAGSelect", 114},
        {"bReadIDCODE", 117}, {"bAdvanced", 118},   {"CacheOption", 120}, {"cCacheCode", 121},  {"cCacheXDATA", 122},
        {"cCacheData", 123},  {"FlashOption", 130}, {"cErase", 131},      {"cProgram", 132},    {"cVerify", 133},
        {"cRun", 134},        {"OKBtn", 142},       {"Cancel", 143},      {"Help", 144},
    });
    probePanel_.SetCaptions();
}

void TSetOpt51::FillSetupDialog() {
    // While this is false, the check-box clicks caused by showing the values return at once from
    // ReadSetupDialog.
    filled_ = false;
    SetCaptions();
    FillChipList(context_.unit.chips);

    // The rows whose file loads move to the front, in their order; each takes the algorithm's
    // device type (above 5: 0) and its device size.
    flx_.SetToolFolder(S().uvPath);
    // packed is the next slot to fill; used rows 1 and 3 that both load move to slots 0 and 1, and
    // slots 1 and 3 are cleared behind them.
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
        // Only the low 24 bits are kept, so a size of 0x01020000 is stored as 0x020000.
        row.size = int32_t(flx_.Header().DeviceSize() & 0xFFFFFF);
        ++packed;
    }
    // The flags and probe information are shown after the rows are packed, from the finished
    // record.
    ShowOptionFlags();
    ShowProbeInfo();
    filled_ = true;
}

std::vector<tslink::ProbeSetupForm::FlagBox> TSetOpt51::FlagBoxes() const {
    TDriverSettings& s = S();
    return {{"cCacheCode", s.optionFlags, kOptCacheCode},  {"cCacheXDATA", s.optionFlags, kOptCacheXdata},
            {"cCacheData", s.optionFlags, kOptCacheIdata}, {"cErase", s.flashFlags, kFlashErase},
            {"cProgram", s.flashFlags, kFlashProgram},     {"cVerify", s.flashFlags, kFlashVerify},
            {"cRun", s.flashFlags, kFlashResetRun}};
}

void TSetOpt51::ShowOptionFlags() {
    ShowFlags(S().optionFlags, {"eIDCODE", "eDeviceName", "eDeviceType"}, FlagBoxes());
    probePanel_.ShowChoices();
}

void TSetOpt51::ReadSetupDialog() {
    // Ignores the clicks FillSetupDialog itself causes, so a half-filled form is never read back.
    if (!filled_) return;
    // The words are read and then shown again, so every control tied to them shows the stored
    // result.
    ReadFlags(S().optionFlags, S().flashFlags, FlagBoxes());
    ShowOptionFlags();
    ShowProbeInfo();
}

void TSetOpt51::ShowProbeInfo() {
    TDriverSettings& s = S();
    const TManualJtagDevice& manual = s.devices[0];
    const int32_t idcode = s.probe.targetIdcode;
    // When this answers false, only manual device 0 is shown and JTAG.INI is not read.
    if (!ShowProbeAndIdcode(s.probeModel, s.modelMask, idcode)) {
        ShowManualDevice(manual.name, "eDeviceType", tslink::ChipDisplayName(manual.type));
        return;
    }
    // JTAG.INI is loaded from the driver's folder each time the information is shown.
    jtag_.LoadJtagIni(context_.files, s.driverDir);
    std::string name;
    int32_t chip = 0;
    // Manual configuration shows device 0. Otherwise the IDCODE is looked up unsigned, so -1
    // becomes 0xFFFFFFFF; an entry of 0 means no match and shows message 3 with chip 0.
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

// The name is cut to its field on a character boundary of the code page in force.
void TSetOpt51::eDeviceNameExit() { StoreDeviceName(S().devices[0].name, kNameText); }

// The form is filled before it is shown; any result but Cancel counts as OK.
bool Mcs51SetupDialog::ShowModal(TDriverSettings&) {
    form_.FillSetupDialog();
    return context_.backend.ShowModal(form_) != ui::mrCancel;
}

}  // namespace mcs51
