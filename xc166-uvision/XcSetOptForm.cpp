/*
 * Builds and drives the XC166 setup form on the shared probe setup form. The constructor lays out
 * the controls and their captions. FillSetupDialog copies the live settings into the controls with
 * filled_ false, so ReadSetupDialog ignores events raised meanwhile. After that, check box clicks
 * and edit exits write straight back to the settings. Algorithm rows are delegated to rows_, which
 * calls LoadAlgorithm to read each .FLX header through the context's reader. Xc166SetupDialog owns
 * the reader, the JTAG list and the probe hardware that the context refers to, and its Install
 * exposes the dialog through the driver's extensions.
 */
#include "xc166-uvision/XcSetOptForm.h"

#include "platform/CodePage.h"
#include "xc166-uvision/Xc166Messages.h"

namespace xc166 {

// Types outside 1-5 collapse to 0: type 7 gives 0, and type 3 stays 3.
int DeviceTypeValue(int type) { return type >= 1 && type <= 5 ? type : 0; }

// The type selects a message number; type 2 reads message 152, and any out-of-range type reads
// 150.
std::string DeviceTypeText(const tslink::Messages& messages, int type) {
    return messages.MessageText(static_cast<uint16_t>(150 + DeviceTypeValue(type)));
}

// ------------------------------------------------------------------ TSetOpt

static_assert(kOptAutoDetect == tslink::kSetupAutoDetect, "the automatic detection bit");

// context_ is declared before rows_, so LoadAlgorithm's use of context_ is valid once rows_ can
// call it. Controls are built before SetCaptions because captions look up controls by name.
TSetOpt::TSetOpt(SetupContext& context, tslink::TfFlashAlgoFile& chooser)
    : ProbeSetupForm(
          context.backend, "SetOpt", "Infineon XC16x Target Driver Setup", {0, 0, 626, 474}, context.messages,
          {8, 4, 200, 192}, context.settings.probe, context.hardware,
          [&context] { context.hardware.ConnectAndReadIdcode(); }, SelectAction::kReadAndReconnect),
      context_(context),
      rows_(*this, context.settings.rows, &tslink::FormatHex0x24,
            [this](const std::string& file, tslink::AlgorithmInfo& info) { return LoadAlgorithm(file, info); }),
      chooser_(chooser) {
    BuildControls();
    SetCaptions();
}

// Control names here are the keys that SetCaptions, FlagBoxes and Ctl use, so renaming one means
// renaming it in those places too.
void TSetOpt::BuildControls() {
    using ui::Kind;
    // The JTAG device.
    ui::Control& device = Add(Kind::GroupBox, "JTAGDevice", nullptr, {216, 4, 402, 192});
    Add(Kind::Label, "sIDCODE", &device, {8, 23, 96, 16});
    // Read-only, because ShowProbeInfo fills it from the IDCODE the probe read.
    Add(Kind::Edit, "eIDCODE", &device, {106, 20, 140, 21}).SetReadOnly(true);
    Add(Kind::Label, "sDeviceName", &device, {8, 49, 96, 16});
    Add(Kind::Edit, "eDeviceName", &device, {106, 46, 140, 21}).OnExit = [this] { eDeviceNameExit(); };
    Add(Kind::Label, "sIRLen", &device, {8, 75, 96, 16});
    Add(Kind::Edit, "eIRLen", &device, {106, 72, 140, 21}).OnExit = [this] { eIRLenExit(); };
    ui::Control& select = Add(Kind::RadioGroup, "JTAGSelect", &device, {8, 104, 238, 78});
    select.SetItems({"Automatic Detect", "Manual Configuration"});
    select.OnClick = [this] { JTAGSelectClick(); };
    Add(Kind::Button, "bReadIDCODE", &device, {256, 112, 136, 25}).OnClick = [this] { bReadIDCODEClick(); };

    // Cache and flash download options.
    ui::Control& cache = Add(Kind::GroupBox, "CacheOption", nullptr, {8, 200, 200, 92});
    Add(Kind::CheckBox, "cIgnore", &cache, {12, 20, 184, 17}).OnClick = [this] { cIgnoreClick(); };
    Add(Kind::CheckBox, "cCacheMemory", &cache, {12, 44, 184, 17}).OnClick = [this] { cCacheMemoryClick(); };
    Add(Kind::CheckBox, "cCacheSFR", &cache, {12, 68, 184, 17}).OnClick = [this] { cCacheSFRClick(); };
    ui::Control& flash = Add(Kind::GroupBox, "FlashOption", nullptr, {216, 200, 402, 92});
    Add(Kind::CheckBox, "cErase", &flash, {12, 24, 120, 17}).OnClick = [this] { cEraseClick(); };
    Add(Kind::CheckBox, "cProgram", &flash, {12, 52, 120, 17}).OnClick = [this] { cProgramClick(); };
    Add(Kind::CheckBox, "cVerify", &flash, {180, 24, 180, 17}).OnClick = [this] { cVerifyClick(); };
    Add(Kind::CheckBox, "cRun", &flash, {180, 52, 180, 17}).OnClick = [this] { cRunClick(); };

    // The algorithm rows.
    rows_.AddControls({8, 296, 610, 136}, {136, 100, 134, 66}, [this] { bAddClick(); });

    SetActiveControl(&AddButton("OKBtn", nullptr, {372, 442, 75, 25}, "", ui::mrOk));
    AddButton("Cancel", nullptr, {457, 442, 75, 25}, "", ui::mrCancel);
    AddButton("Help", nullptr, {542, 442, 75, 25}, "");
}

// Caption numbers are message numbers, so every text follows the message table; for example,
// sIRLen shows message 113. Grid headers take 135 onward, one per column.
void TSetOpt::SetCaptions() {
    SetCaptionList({
        {"JTAGDevice", 110},   {"sIDCODE", 111},     {"sDeviceName", 112}, {"sIRLen", 113},
        {"JTAGSelect", 114},   {"bReadIDCODE", 117}, {"CacheOption", 120}, {"cIgnore", 121},
        {"cCacheMemory", 122}, {"cCacheSFR", 123},   {"FlashOption", 130}, {"cErase", 131},
        {"cProgram", 132},     {"cVerify", 133},     {"cRun", 134},        {"ProgramAlgorithm", 148},
        {"bAdd", 140},         {"bRemove", 141},     {"sStart", 145},      {"sSize", 146},
        {"sOffset", 147},      {"OKBtn", 142},       {"Cancel", 143},      {"Help", 144},
    });
    ui::Control& grid = Ctl("AlgorithmGrid");
    for (int c = 0; c < Rows::kColumns; ++c) grid.SetCell(c, 0, Msg(static_cast<uint16_t>(135 + c)));
    probePanel_.SetCaptions();
}

// A nonzero result from LoadFlxAlgorithm means the file is rejected (false). The tool folder is
// set from uvPath before each load. The device type is clamped through DeviceTypeValue for both
// the text and the value.
bool TSetOpt::LoadAlgorithm(const std::string& fileName, tslink::AlgorithmInfo& info) {
    context_.reader.SetToolFolder(S().uvPath);
    if (context_.reader.LoadFlxAlgorithm(fileName)) return false;
    const tslink::TXcAlgorithmHeader& header = context_.reader.Header();
    info.description = FromAnsi(header.Description());
    info.typeText = DeviceTypeText(context_.messages, header.DeviceType());
    info.typeValue = static_cast<int16_t>(DeviceTypeValue(header.DeviceType()));
    info.base = header.DeviceBase();
    info.size = header.DeviceSize();
    return true;
}

// filled_ stays false while controls are set, so ReadSetupDialog does not rebuild the flag words
// from half-filled check boxes.
void TSetOpt::FillSetupDialog() {
    filled_ = false;
    SetCaptions();
    rows_.Fill();
    ShowOptionFlags();
    ShowProbeInfo();
    filled_ = true;
}

// Three boxes map bits of the -O word and four map bits of the -F word.
std::vector<tslink::ProbeSetupForm::FlagBox> TSetOpt::FlagBoxes() const {
    TDriverSettings& s = S();
    return {{"cIgnore", s.optionFlags, kOptIgnoreCodeChange},
            {"cCacheMemory", s.optionFlags, kOptCacheMemory},
            {"cCacheSFR", s.optionFlags, kOptCacheSfr},
            {"cErase", s.flashFlags, kFlashErase},
            {"cProgram", s.flashFlags, kFlashProgram},
            {"cVerify", s.flashFlags, kFlashVerify},
            {"cRun", s.flashFlags, kFlashResetRun}};
}

void TSetOpt::ShowOptionFlags() {
    ShowFlags(S().optionFlags, {"eIDCODE", "eDeviceName", "eIRLen"}, FlagBoxes());
    probePanel_.ShowChoices();
}

// After reading, flags and probe information are shown again, so the controls that depend on them
// follow the new words.
void TSetOpt::ReadSetupDialog() {
    if (!filled_) return;
    ReadFlags(S().optionFlags, S().flashFlags, FlagBoxes());
    ShowOptionFlags();
    ShowProbeInfo();
}

// When ShowProbeAndIdcode returns false, the stored manual device is shown. Otherwise JTAG.INI is
// loaded from driverDir and the read IDCODE goes into devices[0]. In automatic mode, entry 0 means
// no match, giving the unknown-chip text and IR length 0. A match takes its IR length from the low
// byte of the entry's fourth field, so 0x0108 gives 8.
void TSetOpt::ShowProbeInfo() {
    TDriverSettings& s = S();
    TXcManualDevice& device = s.devices[0];
    const int32_t idcode = s.probe.targetIdcode;
    if (!ShowProbeAndIdcode(s.probeModel, s.modelMask, idcode)) {
        ShowManualDevice(device.name, "eIRLen", tslink::FormatDecimal(device.irLength));
        return;
    }
    context_.jtag.LoadJtagIni(context_.files, s.driverDir, &tslink::ParseXcJtagIniLine);
    device.idcode = idcode;
    if (!Manual()) {
        uint16_t entry = context_.jtag.FindJtagDevice(static_cast<uint32_t>(idcode));
        std::string name = entry ? context_.jtag.Entry(entry).name : context_.messages.MessageTextAnsi(kMsgUnknownChip);
        // The name is cut to kNameText (40) in the code page in force, the same limit -G holds.
        device.name = tslink::CutAnsi(name, kNameText, context_.messages.CodePageInForce());
        device.irLength = entry ? static_cast<int16_t>(context_.jtag.Entry(entry).fourth & 0xFF) : 0;
    }
    Ctl("eDeviceName").SetText(FromAnsi(device.name));
    Ctl("eIRLen").SetText(tslink::FormatDecimal(device.irLength));
}

// Lists the .FLX files under uvPath + "\\Flash", with names limited to kNameText.
void TSetOpt::ListAlgorithmFiles() { algoFiles_ = rows_.ListFiles(context_.files, S().uvPath + "\\Flash", kNameText); }

// The folder is listed again each time, so the chooser shows the folder as it is now.
void TSetOpt::FillAlgoFileDialog() {
    ListAlgorithmFiles();
    rows_.FillChooser(chooser_, context_.messages, algoFiles_);
}

void TSetOpt::bAddClick() {
    rows_.AddClick(
        chooser_, [this] { FillAlgoFileDialog(); }, algoFiles_, kNameText, context_.messages);
}

// Only manual mode accepts the edit. The current length goes along with the text, and the edit is
// rewritten from the stored value, so it shows exactly what was kept.
void TSetOpt::eIRLenExit() {
    if (!Manual()) return;
    int16_t& length = S().devices[0].irLength;
    ui::Control& e = Ctl("eIRLen");
    length = static_cast<int16_t>(tslink::ParseNumberText(static_cast<uint16_t>(length), e.Text()));
    e.SetText(tslink::FormatDecimal(length));
}

// ------------------------------------------------------------------ SetupDialog

SetupDialog::SetupDialog(SetupContext& context)
    : context_(context),
      chooser_(new tslink::TfFlashAlgoFile(context.backend)),
      setOpt_(new TSetOpt(context, *chooser_)) {}

SetupDialog::~SetupDialog() = default;

bool SetupDialog::ShowModal(TDriverSettings& s) { return tslink::ShowOverLiveSettings(context_.settings, s, *setOpt_); }

// ------------------------------------------------------------------ Xc166SetupDialog

Xc166SetupDialog::Xc166SetupDialog(Xc166Driver& driver)
    : driver_(driver),
      reader_(driver.Files()),
      hardware_(driver.Probe()),
      context_{driver.Ui(), driver.Messages(), driver.Settings(), reader_, driver.Files(), jtag_, hardware_},
      dialog_(context_) {}

// The hook hands out &dialog_, so this object must outlive every call through setupDialog.
// context_ is declared after reader_, jtag_ and hardware_, and dialog_ after context_, so each
// exists before what refers to it is built.
void Xc166SetupDialog::Install() {
    driver_.Extensions().setupDialog = [this]() -> tslink::SetupDialogPort<TDriverSettings>* { return &dialog_; };
}

}  // namespace xc166
