/*
 * Builds and runs the ARM7 setup dialog. TSetOpt lays out its controls once when it is built;
 * FillSetupDialog then copies the live settings record, reached through S(), into them. Each check
 * box and edit handler writes straight back into that same record. The algorithm rows are run by
 * AlgorithmRows, which calls LoadAlgorithm to read each file through the shared Elf loader.
 * SetupDialog owns the algorithm chooser, the advanced form and TSetOpt, and builds them in that
 * order because TSetOpt takes references to the other two.
 */
#include "arm7/forms/SetOptForm.h"

#include "arm7/forms/AdvancedARM7.h"
#include "link/forms/DirFormU.h"
#include "ui/Dialogs.h"

namespace arm7 {

// ------------------------------------------------------------------ display functions

int DeviceTypeValue(int type) { return type >= 1 && type <= 4 ? type : 0; }

// Type 3 gives message 153, while an out-of-range type such as 9 or -1 falls back to message 150.
std::string DeviceTypeText(const tslink::Messages& messages, int type) {
    return messages.MessageText(static_cast<uint16_t>(150 + DeviceTypeValue(type)));
}

// ------------------------------------------------------------------ TSetOpt

static_assert(kOptAutoDetect == tslink::kSetupAutoDetect, "the automatic detection bit");

// context_ is declared before rows_, so it is already bound when rows_ is built with the
// LoadAlgorithm callback that uses it. The base form gets a reconnect action that reads the IDCODE
// again.
TSetOpt::TSetOpt(SetupContext& context, tslink::TfFlashAlgoFile& chooser, TAdvancedForm& advanced)
    : ProbeSetupForm(
          context.backend, "SetOpt", "ARM Target Driver Setup", {0, 0, 626, 522}, context.messages, {8, 4, 200, 192},
          context.unit.settings.probe, context.hardware, [&context] { context.hardware.ConnectAndReadIdcode(); },
          SelectAction::kReadAndReconnect),
      context_(context),
      rows_(*this, context.unit.settings.ranges, &tslink::FormatHex0x,
            [this](const std::string& file, tslink::AlgorithmInfo& info) { return LoadAlgorithm(file, info); }),
      chooser_(chooser),
      advanced_(advanced) {
    // BuildControls has to come first, because SetCaptions looks every control up by name.
    BuildControls();
    SetCaptions();
    // Hardware with a fixed JTAG voltage and clock offers no choice of them.
    probePanel_.EnableChoices(!context.hardware.FixedChoices());
}

void TSetOpt::BuildControls() {
    using ui::Kind;
    // The JTAG device.
    ui::Control& device = Add(Kind::GroupBox, "JTAGDevice", nullptr, {216, 4, 402, 192});
    Add(Kind::Label, "sIDCODE", &device, {8, 23, 84, 16});
    Add(Kind::Edit, "eIDCODE", &device, {94, 20, 150, 21}).SetReadOnly(true);
    Add(Kind::Label, "sDeviceName", &device, {8, 49, 84, 16});
    Add(Kind::Edit, "eDeviceName", &device, {94, 46, 150, 21}).OnExit = [this] { eDeviceNameExit(); };
    Add(Kind::Label, "sDeviceType", &device, {8, 75, 84, 16});
    Add(Kind::ComboBox, "eDeviceType", &device, {94, 72, 150, 21}).OnExit = [this] { eDeviceTypeExit(); };
    Add(Kind::Button, "bAdvanced", &device, {256, 70, 130, 25}).OnClick = [this] { bAdvancedClick(); };
    ui::Control& select = Add(Kind::RadioGroup, "JTAGSelect", &device, {8, 104, 236, 78});
    select.SetItems({"Automatic Detect", "Manual Configuration"});
    select.OnClick = [this] { JTAGSelectClick(); };
    Add(Kind::Button, "bReadIDCODE", &device, {256, 112, 130, 25}).OnClick = [this] { bReadIDCODEClick(); };

    // Cache and flash download options.
    ui::Control& cache = Add(Kind::GroupBox, "CacheOption", nullptr, {8, 200, 200, 92});
    Add(Kind::CheckBox, "cCacheMemory", &cache, {12, 24, 180, 17}).OnClick = [this] { cCacheMemoryClick(); };
    Add(Kind::CheckBox, "cCacheCode", &cache, {12, 50, 180, 17}).OnClick = [this] { cCacheCodeClick(); };
    ui::Control& flash = Add(Kind::GroupBox, "FlashOption", nullptr, {216, 200, 402, 92});
    ui::Control& erase = Add(Kind::RadioGroup, "EraseSelect", &flash, {8, 14, 160, 72});
    erase.SetItems({"Erase Full Chip", "Erase Sector", "Do not Erase"});
    erase.OnClick = [this] { EraseSelectClick(); };
    Add(Kind::CheckBox, "cProgram", &flash, {176, 22, 84, 17}).OnClick = [this] { cProgramClick(); };
    Add(Kind::CheckBox, "cVerify", &flash, {176, 46, 84, 17}).OnClick = [this] { cVerifyClick(); };
    Add(Kind::CheckBox, "cRun", &flash, {262, 22, 136, 17}).OnClick = [this] { cRunClick(); };
    // This box shares cRun's handler; both only call ReadSetupDialog, which rereads every flag
    // box.
    Add(Kind::CheckBox, "cVerifyDownload", &flash, {262, 46, 136, 17}).OnClick = [this] { cRunClick(); };

    // The algorithm rows.
    rows_.AddControls({8, 296, 610, 136}, {120, 96, 150, 74}, [this] { bAddClick(); });

    // Algorithm folder, RAM and crystal.
    ui::Control& dir = Add(Kind::GroupBox, "AlgoDirectory", nullptr, {8, 436, 300, 48});
    Add(Kind::Edit, "eAlgoDirectory", &dir, {8, 18, 200, 21}).OnExit = [this] { eAlgoDirectoryExit(); };
    Add(Kind::Button, "DirBtn", &dir, {214, 16, 78, 25}).OnClick = [this] { DirBtnClick(); };
    ui::Control& ram = Add(Kind::GroupBox, "RAMAlgo", nullptr, {316, 436, 302, 48});
    Add(Kind::Label, "AStart", &ram, {8, 21, 40, 16});
    Add(Kind::Edit, "eAStart", &ram, {50, 18, 96, 21}).OnExit = [this] { eAStartExit(); };
    Add(Kind::Label, "ASize", &ram, {154, 21, 40, 16});
    Add(Kind::Edit, "eASize", &ram, {196, 18, 96, 21}).OnExit = [this] { eASizeExit(); };
    Add(Kind::Label, "Xtal", nullptr, {16, 495, 160, 16});
    Add(Kind::Edit, "eXtal", nullptr, {180, 492, 100, 21}).OnExit = [this] { eXtalExit(); };

    // The three buttons start with empty captions; SetCaptions fills them from messages 142 to
    // 144.
    SetActiveControl(&AddButton("OKBtn", nullptr, {372, 490, 75, 25}, "", ui::mrOk));
    AddButton("Cancel", nullptr, {457, 490, 75, 25}, "", ui::mrCancel);
    AddButton("Help", nullptr, {542, 490, 75, 25}, "");
}

void TSetOpt::SetCaptions() {
    // Each pair names a control and its message number. The list also covers controls the rows add
    // (ProgramAlgorithm, bAdd, bRemove, sStart, sSize, sOffset), so it has to run after
    // rows_.AddControls.
    SetCaptionList({
        {"JTAGDevice", 110},
        {"sIDCODE", 111},
        {"sDeviceName", 112},
        {"sDeviceType", 113},
        {"bAdvanced", 118},
        {"JTAGSelect", 114},
        {"bReadIDCODE", 117},
        {"CacheOption", 120},
        {"cCacheMemory", 122},
        {"cCacheCode", 123},
        {"FlashOption", 130},
        {"EraseSelect", 124},
        {"cProgram", 132},
        {"cVerify", 133},
        {"cRun", 134},
        {"cVerifyDownload", 178},
        {"ProgramAlgorithm", 148},
        {"AlgoDirectory", 260},
        {"DirBtn", 262},
        {"RAMAlgo", 128},
        {"AStart", 145},
        {"ASize", 146},
        {"Xtal", 261},
        {"bAdd", 140},
        {"bRemove", 141},
        {"sStart", 145},
        {"sSize", 146},
        {"sOffset", 147},
        {"OKBtn", 142},
        {"Cancel", 143},
        {"Help", 144},
    });
    Ctl("EraseSelect").SetItem(0, Msg(125));
    Ctl("EraseSelect").SetItem(1, Msg(126));
    Ctl("EraseSelect").SetItem(2, Msg(127));
    ui::Control& grid = Ctl("AlgorithmGrid");
    // Row 0 of the grid is its header: column c gets message 135 + c.
    for (int c = 0; c < Rows::kColumns; ++c) grid.SetCell(c, 0, Msg(static_cast<uint16_t>(135 + c)));
    probePanel_.SetCaptions();
}

bool TSetOpt::LoadAlgorithm(const std::string& fileName, tslink::AlgorithmInfo& info) {
    // The loader is pointed at the record's folder before each load, because the folder can change
    // between calls through the edit or the folder chooser.
    context_.elf.SetAlgorithmDirectory(S().algorithmDir);
    // Any result other than kElfOk rejects the file, and info is left untouched.
    if (context_.elf.LoadElfFile(fileName) != kElfOk) return false;
    const TFlashDevice& device = context_.elf.Algorithm().device;
    info.description = FromAnsi(device.name);
    info.typeText = DeviceTypeText(context_.messages, device.type);
    // An unknown type such as 9 is stored as 0, which matches the text chosen just above.
    info.typeValue = static_cast<int16_t>(DeviceTypeValue(device.type));
    info.base = device.base;
    info.size = device.size;
    return true;
}

void TSetOpt::FillSetupDialog() {
    // While filled_ is false, ReadSetupDialog ignores the click events that setting the controls
    // can fire, so a half-filled dialog never overwrites the record.
    filled_ = false;
    SetCaptions();
    FillChipList(context_.unit.chips);

    // The rows whose files load move to the front, in their order.
    rows_.Fill();

    Ctl("eAStart").SetText(tslink::FormatHex0x(static_cast<uint32_t>(S().algoRamStart)));
    Ctl("eASize").SetText(tslink::FormatHex0x(static_cast<uint32_t>(S().algoRamSize)));
    // Hardware with fixed choices forces its voltage and clock indexes into the record before
    // ShowOptionFlags displays them.
    if (auto fixed = context_.hardware.FixedChoices()) {
        S().probe.jtagVoltageIndex = fixed->voltageIndex;
        S().probe.jtagClockIndex = fixed->clockIndex;
    }
    ShowOptionFlags();
    ShowProbeInfo();
    filled_ = true;
}

std::vector<tslink::ProbeSetupForm::FlagBox> TSetOpt::FlagBoxes() const {
    TDriverSettings& s = S();
    // Each entry ties a check box to one bit of the -O or -F word.
    return {{"cCacheMemory", s.optionFlags, kOptCacheMemory}, {"cCacheCode", s.optionFlags, kOptCacheCode},
            {"cProgram", s.flashFlags, kFlashProgram},        {"cVerify", s.flashFlags, kFlashVerify},
            {"cRun", s.flashFlags, kFlashResetRun},           {"cVerifyDownload", s.flashFlags, kFlashVerifyDownload}};
}

void TSetOpt::ShowOptionFlags() {
    TDriverSettings& s = S();
    ShowFlags(s.optionFlags, {"eIDCODE", "eDeviceName", "eDeviceType"}, FlagBoxes());
    // The full-chip bit wins over the sectors bit. With both set the index is 0; with neither set
    // it is 2 (Do not Erase).
    int erase = (s.flashFlags & kFlashEraseFull) ? 0 : (s.flashFlags & kFlashEraseSectors) ? 1 : 2;
    Ctl("EraseSelect").SetItemIndex(erase);

    // The record is normalised here as well, so endian holds 0 or 1 even if the advanced dialog is
    // never opened.
    if (s.endian != 0) s.endian = 1;

    Ctl("eAlgoDirectory").SetText(FromAnsi(s.algorithmDir));
    // The crystal is shown in decimal, unlike the RAM fields, which are shown in hex.
    Ctl("eXtal").SetText(std::to_string(static_cast<uint32_t>(s.crystal)));
    probePanel_.ShowChoices();
}

void TSetOpt::ReadSetupDialog() {
    if (!filled_) return;
    TDriverSettings& s = S();
    ReadFlags(s.optionFlags, s.flashFlags, FlagBoxes());
    int erase = Ctl("EraseSelect").ItemIndex();
    // Index 2 adds no erase bit, and neither does -1 (no selection).
    if (erase == 0) s.flashFlags |= kFlashEraseFull;
    if (erase == 1) s.flashFlags |= kFlashEraseSectors;
    // Showing the flags again makes the controls match the record as it was just rebuilt.
    ShowOptionFlags();
    ShowProbeInfo();
}

std::string TSetOpt::JtagDeviceName() {
    // In manual mode entry 0 is used as typed. Otherwise the IDCODE is looked up in the JTAG.INI
    // list, where entry 0 means no match, and the text of message 3 is returned.
    if (Manual()) return S().devices[0].name;
    uint16_t entry = context_.jtag.FindJtagDevice(static_cast<uint32_t>(S().probe.targetIdcode));
    if (entry) return context_.jtag.Entry(entry).name;
    return context_.messages.MessageTextAnsi(3);
}

int32_t TSetOpt::JtagDeviceChipId() {
    if (Manual()) return S().devices[0].type;
    uint16_t entry = context_.jtag.FindJtagDevice(static_cast<uint32_t>(S().probe.targetIdcode));
    // With no match in the list the chip id is 0.
    return entry ? context_.jtag.Entry(entry).chipId : 0;
}

void TSetOpt::ShowProbeInfo() {
    TDriverSettings& s = S();
    TManualJtagDevice& entry = s.devices[0];
    const int32_t idcode = s.probe.targetIdcode;
    // When ShowProbeAndIdcode returns false, entry 0 is only displayed, unchanged. Otherwise it is
    // refilled from the probe's IDCODE below.
    if (!ShowProbeAndIdcode(s.probeModel, s.modelMask, idcode)) {
        ShowManualDevice(entry.name, "eDeviceType", tslink::ChipDisplayName(entry.type));
        return;
    }
    // JTAG.INI is loaded from the driver folder on every call, before either lookup.
    context_.jtag.LoadJtagIni(context_.files, s.driverDir);
    entry.idcode = idcode;
    // The name is cut to kNameText in the code page in force before it is stored.
    entry.name = tslink::CutAnsi(JtagDeviceName(), kNameText, context_.messages.CodePageInForce());
    entry.type = JtagDeviceChipId();
    Ctl("eDeviceName").SetText(FromAnsi(entry.name));
    Ctl("eDeviceType").SetText(tslink::ChipDisplayName(entry.type));
}

void TSetOpt::ParseInto(const std::string& edit, int32_t& value) {
    ui::Control& e = Ctl(edit);
    // The old value is the fallback for text that does not parse. The value passes through
    // uint32_t, so 0xFFFFFFFF is stored as -1 and shown back as 0xFFFFFFFF.
    value = static_cast<int32_t>(tslink::ParseNumberText(static_cast<uint32_t>(value), e.Text()));
    e.SetText(tslink::FormatHex0x(static_cast<uint32_t>(value)));
}

// The list is kept in algoFiles_ for the chooser and for AlgorithmFiles().
void TSetOpt::ListAlgorithmFiles() { algoFiles_ = rows_.ListFiles(context_.files, S().algorithmDir, kNameText); }

void TSetOpt::FillAlgoFileDialog() {
    ListAlgorithmFiles();
    rows_.FillChooser(chooser_, context_.messages, algoFiles_);
}

void TSetOpt::bAddClick() {
    // The rows run the Add dialog and call FillAlgoFileDialog to list the folder and fill the
    // chooser.
    rows_.AddClick(
        chooser_, [this] { FillAlgoFileDialog(); }, algoFiles_, kNameText, context_.messages);
}

void TSetOpt::eAStartExit() { ParseInto("eAStart", S().algoRamStart); }

void TSetOpt::eASizeExit() { ParseInto("eASize", S().algoRamSize); }

void TSetOpt::eXtalExit() {
    ui::Control& e = Ctl("eXtal");
    // The same fallback rule applies as in ParseInto, but the edit shows the result in decimal.
    uint32_t value = tslink::ParseNumberText(static_cast<uint32_t>(S().crystal), e.Text());
    S().crystal = static_cast<int32_t>(value);
    e.SetText(std::to_string(value));
}

// The folder is stored in ANSI, cut to kShortText.
void TSetOpt::eAlgoDirectoryExit() { S().algorithmDir = ToAnsi(Ctl("eAlgoDirectory").Text(), kShortText); }

void TSetOpt::DirBtnClick() {
    // The code page object lives as long as the folder chooser that is built on it.
    platform::FixedCodePage codePage(context_.messages.CodePageInForce());
    tslink::TDirForm dir(context_.backend, context_.files, codePage);
    dir.SetDirectory(Ctl("eAlgoDirectory").Text());
    dir.SetCaption(Msg(260));
    dir["Okbtn"].SetCaption(Msg(142));
    dir["Cancel"].SetCaption(Msg(143));
    dir["Help"].SetCaption(Msg(144));
    // Only mrCancel abandons the choice; any other modal result takes the folder.
    if (dir.ShowModal() == ui::mrCancel) return;
    S().algorithmDir = ToAnsi(dir.Directory(), kShortText);
    // The edit shows the stored form of the folder, which may have been shortened.
    Ctl("eAlgoDirectory").SetText(FromAnsi(S().algorithmDir));
}

void TSetOpt::bAdvancedClick() { advanced_.ShowModal(); }

// ------------------------------------------------------------------ SetupDialog

SetupDialog::SetupDialog(SetupContext& context)
    : context_(context),
      chooser_(new tslink::TfFlashAlgoFile(context.backend)),
      advanced_(new TAdvancedForm(context.backend, context.messages, context.unit.settings)),
      setOpt_(new TSetOpt(context, *chooser_, *advanced_)) {}

// The destructor is defined here, where TAdvancedForm is a complete type. The header only declares
// it ahead, and unique_ptr needs the complete type to delete it.
SetupDialog::~SetupDialog() = default;

void SetupDialog::ConnectAndReadIdcode(TDriverSettings& s) {
    context_.hardware.ConnectAndReadIdcode();
    // The link keeps its results in the record it was built on.
    const tslink::ProbeConnectSettings& read = context_.hardware.Settings();
    // When the hardware's record is s.probe itself, the results are already in place. Otherwise
    // only the firmware version, software version and IDCODE are copied over.
    if (&read != &s.probe) {
        s.probe.firmwareVersion = read.firmwareVersion;
        s.probe.softwareVersion = read.softwareVersion;
        s.probe.targetIdcode = read.targetIdcode;
    }
}

bool SetupDialog::ShowModal(TDriverSettings& s) {
    return tslink::ShowOverLiveSettings(context_.unit.settings, s, *setOpt_);
}

}  // namespace arm7
