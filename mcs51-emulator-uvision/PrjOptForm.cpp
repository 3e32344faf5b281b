/*
 * Runs the project option dialog: it lists the available emulator models, the PODs the chosen
 * emulator can carry, the vendors with a CPU for that POD and that vendor's CPUs, and writes the
 * choices into the shared settings record. LoadProjectOptions rebuilds the lists top to bottom,
 * each step narrowing the next, and keeps vendorMap_ and cpuMap_ so list items can be turned back
 * into database numbers. ShowProjectOptions fixes the call order: TakePodFamily,
 * PrepareProjectOptions, the modal loop, then StoreProjectOptions unless cancelled. The CPU option
 * button opens the dialog chosen by the POD row's option kind.
 */
#include "mcs51-emulator-uvision/PrjOptForm.h"

#include <algorithm>
#include <limits>

#include "mcs51-emulator-uvision/CPU_O01U.h"
#include "mcs51-emulator-uvision/CPU_O02U.h"
#include "mcs51-emulator-uvision/CPU_O03U.h"
#include "mcs51-emulator-uvision/CPU_O04U.h"
#include "mcs51-emulator-uvision/CPU_O05U.h"
#include "mcs51-emulator-uvision/CPU_O06U.h"
#include "mcs51-emulator-uvision/CPU_O09U.h"
#include "mcs51-emulator-uvision/CPU_00AU.h"
#include "mcs51-emulator-uvision/CPU_O0BU.h"
#include "mcs51-emulator-uvision/umessage.h"

namespace rq {

namespace {

// The POD row for which the emulation mode group is shown.
constexpr int kTrainerPodRow = 56;

// The emulation modes: fixed texts of the form. The Chinese ones cannot be shown under another
// code page, which gets these English texts instead.
const char* const kModesChinese[] = {"实验仪方式", "仿真器方式", "扩展实验方式"};
const char* const kModesEnglish[] = {"Trainer mode", "Emulator mode", "Extended trainer mode"};

// The row (first..last) that the list's item stands for: the item'th row for which shown(row)
// holds, counted from 0. 0 when the item matches no row.
template <typename Shown>
int RowOfItem(int item, int first, int last, Shown shown) {
    // Example: with rows 1, 3 and 4 shown, item 1 is row 3; a list with nothing selected passes -1
    // and gets 0.
    if (item < 0) return 0;
    int count = 0;
    for (int row = first; row <= last; ++row) {
        if (!shown(row)) continue;
        if (count == item) return row;
        ++count;
    }
    return 0;
}

// The list item of a row: the number of shown rows before it.
template <typename Shown>
int ItemOfRow(int row, int first, Shown shown) {
    // Also gives the item count when row lies past every shown row, i.e. one past the last item.
    int count = 0;
    for (int r = first; r < row; ++r)
        if (shown(r)) ++count;
    return count;
}

}  // namespace

std::string FailureCaption(const tslink::Messages& messages, const EmulatorFailure& failure) {
    // Kind 2 and any unknown kind fall to the generic error text; only kind 5 appends the POD the
    // emulator reported.
    switch (failure.kind) {
        case 0: return messages.MessageText(kMsgUsbDriverMissing);
        case 1: return messages.MessageText(kMsgCannotConnectUsb);
        case 3: return messages.MessageText(kMsgNoFpgaBoard);
        case 4: return messages.MessageText(kMsgNoPod);
        case 5: return messages.MessageText(kMsgPodNotMatch) + ": " + failure.reportedPod;
        case 6: return messages.MessageText(kMsgNoMcuOnPod);
        case 7: return messages.MessageText(kMsgCannotResetMcu);
        default: return messages.MessageText(kMsgUndefineError);
    }
}

std::optional<int32_t> ParseOscillatorText(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    // Only one leading sign is allowed; text with spaces, a decimal point or nothing after the
    // sign is refused.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // The bound is one above the int32 maximum so that "-2147483648" passes; stopping here
        // also keeps a long digit string from overflowing value.
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // The positive twin, "2147483648", is caught here after the sign is applied.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::unique_ptr<CpuOptionForm> CreateCpuOptionDialog(OptionContext& context, int podRow, uint16_t optionKind) {
    // Kinds 1 and 10 depend on the POD row too: kind 1 on row 1 opens TCPU_O01F, either kind on
    // rows 2, 3, 6, 7 or 8 opens TCPU_00AF, and every other pair, including kind 10 on row 1, gets
    // no dialog. Other kinds ignore the row.
    switch (optionKind) {
        case 1:
        case 10:
            if (podRow == 1 && optionKind == 1) return std::make_unique<TCPU_O01F>(context);
            if (podRow == 2 || podRow == 3 || podRow == 6 || podRow == 7 || podRow == 8)
                return std::make_unique<TCPU_00AF>(context);
            return nullptr;
        case 2: return std::make_unique<TCPU_O02F>(context);
        case 3: return std::make_unique<TCPU_O03F>(context);
        case 4: return std::make_unique<TCPU_O04F>(context);
        case 5: return std::make_unique<TCPU_O05F>(context);
        case 6: return std::make_unique<TCPU_O06F>(context);
        case 7: return std::make_unique<TCPU_O07F>(context);
        case 8: return std::make_unique<TCPU_O08F>(context);
        case 9: return std::make_unique<TCPU_O09F>(context);
        case 11: return std::make_unique<TCPU_O0B>(context);
        default: return nullptr;
    }
}

// ------------------------------------------------------------------ TPrjOptF

TPrjOptF::TPrjOptF(OptionContext& context, std::optional<EmulatorFailure> failure)
    : ui::Form(context.backend, "PrjOptF", "", {0, 0, 560, 350}), context_(context), failure_(std::move(failure)) {
    SetStayOnTop(true);
    SetCentred(true);
    // Controls are found later by name through Ctl, so the names given here must match those
    // lookups.
    BuildControls();
}

void TPrjOptF::BuildControls() {
    using ui::Kind;
    ui::Control& pages = Add(Kind::PageControl, "ProjectOption", nullptr, {8, 8, 544, 300});
    pages.OnChange = [this] { ProjectOptionChange(); };
    ui::Control& page = Add(Kind::TabSheet, "EmulatorPage", &pages, {4, 24, 536, 272});
    pages.SetItemIndex(0);
    Add(Kind::Label, "LabelEmuSel", &page, {8, 8, 120, 16});
    Add(Kind::ListBox, "ListBoxEmu", &page, {8, 26, 120, 160}).OnClick = [this] { ListBoxEmuClick(); };
    Add(Kind::Label, "LabelPODSel", &page, {136, 8, 150, 16});
    Add(Kind::ListBox, "ListBoxPOD", &page, {136, 26, 150, 160}).OnClick = [this] { ListBoxPODClick(); };
    Add(Kind::Label, "VendorSelect", &page, {294, 8, 230, 16});
    Add(Kind::DropDownList, "VendorList", &page, {294, 26, 230, 21}).OnChange = [this] { VendorListChange(); };
    Add(Kind::Label, "LabelCPUSel", &page, {294, 54, 230, 16});
    Add(Kind::ListBox, "ListBoxCPU", &page, {294, 72, 230, 114}).OnClick = [this] { ListBoxCPUClick(); };
    Add(Kind::Label, "OscSelect", &page, {8, 196, 120, 16});
    Add(Kind::Edit, "OscStr", &page, {8, 214, 120, 21});
    // The mode texts are chosen once, when the controls are built.
    const char* const* modes = context_.messages.UseChinese() ? kModesChinese : kModesEnglish;
    Add(Kind::RadioGroup, "EMUSEL", &page, {136, 192, 180, 74}).SetItems({modes[0], modes[1], modes[2]});
    Add(Kind::Button, "BtnCPUOpt", &page, {324, 202, 200, 25}).OnClick = [this] { BtnCPUOptClick(); };
    SetActiveControl(&AddButton("OkBtn", nullptr, {306, 316, 75, 25}, "", ui::mrOk));
    AddButton("Cancel", nullptr, {389, 316, 75, 25}, "", ui::mrCancel);
    AddButton("Help", nullptr, {472, 316, 75, 25}, "");
}

void TPrjOptF::SetCaptions() {
    SetCaption(Msg(kMsgEmulatorOption));
    struct Caption {
        const char* control;
        uint16_t message;
    };
    static const Caption captions[] = {
        {"OkBtn", kMsgOk},
        {"Cancel", kMsgCancel},
        {"Help", kMsgHelp},
        {"EmulatorPage", kMsgEmulatorPage},
        {"OscSelect", kMsgOscillator},
        {"LabelEmuSel", kMsgSelectEmulator},
        {"LabelPODSel", kMsgSelectPod},
        {"LabelCPUSel", kMsgSelectCpu},
        {"VendorSelect", kMsgSelectVendor},
        {"BtnCPUOpt", kMsgPodSetting},
    };
    for (const Caption& c : captions) Ctl(c.control).SetCaption(Msg(c.message));
}

void TPrjOptF::PrepareProjectOptions() {
    Ctl("OscStr").SetVisible(true);
    Ctl("OscSelect").SetVisible(true);
    // Loads from the settings record rather than the controls, which are still empty here.
    LoadProjectOptions(true);
    SetCaptions();
    if (failure_) {
        // Set after SetCaptions so the failure text replaces the normal caption; the first page is
        // shown.
        SetCaption(FailureCaption(context_.messages, *failure_));
        Ctl("ProjectOption").SetItemIndex(0);
    }
    Ctl("OscStr").SetText(std::to_string(S().OscillatorHz));
    Ctl("OscSelect").SetEnabled(true);
    // The oscillator passes through a local copy that is stored back after the clock settings are
    // updated.
    int32_t oscillator = S().OscillatorHz;
    UpdateClockSettings(oscillator, context_.workingClock, S().ClockRecord, context_.progress, context_.messages);
    S().OscillatorHz = oscillator;
}

uint8_t TPrjOptF::FamilyOfRow(int64_t row) const {
    // Rows outside 1..59 count as family 0; the 64-bit row keeps PodIndex + 1 from overflowing.
    return row >= 1 && row <= kPodRows ? context_.pods[static_cast<size_t>(row)].Family : 0;
}

void TPrjOptF::TakePodFamily() { podFamilyAtOpen_ = FamilyOfRow(static_cast<int64_t>(S().PodIndex) + 1); }

bool TPrjOptF::VendorOffers(int32_t vendor, uint32_t mask) const {
    const TMcuDatabase& db = context_.database;
    const int32_t first = FirstMcuNumber(db, vendor);
    // Clamped to the MCU records actually read, so a vendor count larger than them never indexes
    // past the end.
    const int32_t last =
        std::min<int32_t>(first + db.Vendor(vendor).mcuCount - 1, static_cast<int32_t>(db.mcus.size()));
    for (int32_t m = first; m <= last; ++m)
        if (static_cast<uint32_t>(db.Mcu(m).podMask) & mask) return true;
    return false;
}

void TPrjOptF::TakeRowSelections() {
    const EmulatorModelTable& emulators = context_.emulators;
    const PodTable& pods = context_.pods;
    // An item with no matching row, including no selection, leaves the stored index unchanged.
    int row = RowOfItem(Ctl("ListBoxEmu").ItemIndex(), 1, kEmulatorModelRows,
                        [&](int r) { return emulators[static_cast<size_t>(r)].Available != 0; });
    if (row != 0) S().EmulatorIndex = row - 1;
    row = RowOfItem(Ctl("ListBoxPOD").ItemIndex(), 1, kPodRows,
                    [&](int r) { return pods[static_cast<size_t>(r)].Listed != 0; });
    if (row != 0) S().PodIndex = row - 1;
}

void TPrjOptF::LoadProjectOptions(bool fromSettings) {
    TDskSettings& s = S();
    const TMcuDatabase& db = context_.database;
    const EmulatorModelTable& emulators = context_.emulators;
    PodTable& pods = context_.pods;
    if (!fromSettings) {
        // Reads the controls back first; the vendor is matched by its displayed name, and the CPU
        // item counts only when a vendor was found.
        TakeRowSelections();
        int32_t vendor = 0, mcu = 0;
        const std::string vendorText = Ctl("VendorList").Text();
        for (uint16_t v : vendorMap_) {
            if (db.Vendor(v).name == vendorText) {
                vendor = v;
                break;
            }
        }
        const int cpuItem = Ctl("ListBoxCPU").ItemIndex();
        if (vendor != 0 && cpuItem >= 0 && static_cast<size_t>(cpuItem) < cpuMap_.size()) mcu = cpuMap_[cpuItem];
        // Example: vendor 2 and MCU 17 pack to 0x00020011.
        s.McuSelection = static_cast<int32_t>(static_cast<uint32_t>(vendor) << 16 | static_cast<uint32_t>(mcu));
    }
    const uint32_t selection = static_cast<uint32_t>(s.McuSelection);
    int32_t vendor = static_cast<int32_t>(selection >> 16);
    int32_t mcu = static_cast<int32_t>(selection & 0xFFFF);

    // Emulators.
    auto available = [&](int r) { return emulators[static_cast<size_t>(r)].Available != 0; };
    ui::Control& emuList = Ctl("ListBoxEmu");
    emuList.ClearItems();
    for (int r = 1; r <= kEmulatorModelRows; ++r)
        if (available(r)) emuList.AddItem(emulators[static_cast<size_t>(r)].Name);
    // An out-of-range emulator index falls back to row 1.
    if (s.EmulatorIndex < 0 || s.EmulatorIndex >= kEmulatorModelRows) s.EmulatorIndex = 0;
    const int emulatorRow = s.EmulatorIndex + 1;
    emuList.SetItemIndex(ItemOfRow(available(emulatorRow) ? emulatorRow : kEmulatorModelRows + 1, 1, available));

    // PODs the chosen emulator can carry.
    const int carrier = available(emulatorRow) ? emulatorRow : kEmulatorModelRows + 1;
    ui::Control& podList = Ctl("ListBoxPOD");
    podList.ClearItems();
    int firstListed = 0;
    for (int r = 1; r <= kPodRows; ++r) {
        TPodType& pod = pods[static_cast<size_t>(r)];
        // Listed is rewritten for every row on each load, and TakeRowSelections maps list items
        // back through these flags, so both must come from the same load.
        pod.Listed = 0;
        if (carrier <= 15 && ((pod.EmulatorSet >> carrier) & 1)) {
            podList.AddItem(pod.DisplayName);
            pod.Listed = 1;
            if (firstListed == 0) firstListed = r;
        }
    }
    if (s.PodIndex < 0 || s.PodIndex >= kPodRows) s.PodIndex = 0;
    auto listed = [&](int r) { return pods[static_cast<size_t>(r)].Listed != 0; };
    if (listed(s.PodIndex + 1)) {
        podList.SetItemIndex(ItemOfRow(s.PodIndex + 1, 1, listed));
    } else {
        // A POD the emulator cannot carry gives way to the first listed one; with none listed the
        // index is kept.
        if (firstListed != 0) s.PodIndex = firstListed - 1;
        podList.SetItemIndex(0);
    }
    // The mask of the final POD row filters both vendors and CPUs below; a row with no mask bit
    // offers no CPU at all.
    const uint32_t mask = PodMaskBit(static_cast<uint8_t>(s.PodIndex + 1));

    // Vendors with a CPU for the POD.
    ui::Control& vendorList = Ctl("VendorList");
    vendorList.ClearItems();
    vendorMap_.clear();
    // vendorMap_ holds the vendor number of each list item, capped at kVendorMapSize entries.
    for (int32_t v = 1; v <= db.VendorCount() && vendorMap_.size() < kVendorMapSize; ++v) {
        if (!VendorOffers(v, mask)) continue;
        vendorMap_.push_back(static_cast<uint16_t>(v));
        vendorList.AddItem(db.Vendor(v).name);
    }
    auto vendorAt = std::find(vendorMap_.begin(), vendorMap_.end(), vendor);
    if (vendorAt != vendorMap_.end()) {
        vendorList.SetItemIndex(static_cast<int>(vendorAt - vendorMap_.begin()));
    } else {
        // If the stored vendor has no CPU for the POD, the first offering vendor is taken and its
        // CPU choice reset; with no vendor offering one, the old vendor stays.
        if (!vendorMap_.empty()) {
            vendor = vendorMap_.front();
            mcu = 0;
        }
        vendorList.SetItemIndex(0);
    }

    // The vendor's CPUs for the POD.
    ui::Control& cpuList = Ctl("ListBoxCPU");
    cpuList.ClearItems();
    cpuMap_.clear();
    if (vendor >= 1 && vendor <= db.VendorCount()) {
        const int32_t first = FirstMcuNumber(db, vendor);
        const int32_t last = first + db.Vendor(vendor).mcuCount - 1;
        // Bounded by the records read as well as by the vendor's count and kCpuMapSize.
        for (int32_t m = first; m <= last && m <= static_cast<int32_t>(db.mcus.size()) && cpuMap_.size() < kCpuMapSize;
             ++m) {
            if (!(static_cast<uint32_t>(db.Mcu(m).podMask) & mask)) continue;
            cpuMap_.push_back(static_cast<int16_t>(m));
            cpuList.AddItem(db.Mcu(m).name);
        }
    }
    auto cpuAt = std::find(cpuMap_.begin(), cpuMap_.end(), mcu);
    if (cpuAt != cpuMap_.end()) {
        cpuList.SetItemIndex(static_cast<int>(cpuAt - cpuMap_.begin()));
    } else if (mcu == 0 && !cpuMap_.empty()) {
        mcu = cpuMap_.front();
        cpuList.SetItemIndex(0);
    } else if (mcu == 0) {
        cpuList.SetItemIndex(0);
    } else {
        // A CPU the POD does not offer stays chosen, with no item selected.
        cpuList.SetItemIndex(-1);
    }

    // Repacked because the fallbacks above may have changed vendor or MCU; the description is then
    // reread for that choice.
    s.McuSelection = static_cast<int32_t>(static_cast<uint32_t>(vendor) << 16 | static_cast<uint32_t>(mcu));
    ReadCpuDescription(false);

    ui::Control& emusel = Ctl("EMUSEL");
    emusel.SetVisible(IsPodRow(s, kTrainerPodRow));
    if (s.EmulationMode > 2) s.EmulationMode = 0;
    emusel.SetItemIndex(s.EmulationMode);
}

int16_t TPrjOptF::StoreProjectOptions() {
    TDskSettings& s = S();
    ui::Control& emusel = Ctl("EMUSEL");
    if (emusel.ItemIndex() > 2) emusel.SetItemIndex(0);
    // The mode is stored before the oscillator is checked, so a kNotANumber return still keeps it
    // while leaving the POD and CPU choices unread.
    s.EmulationMode = emusel.ItemIndex();
    std::optional<int32_t> oscillator = ParseOscillatorText(Ctl("OscStr").Text());
    if (!oscillator) return kNotANumber;
    s.OscillatorHz = *oscillator;
    TakeRowSelections();
    // A change of POD family since the dialog opened clears the low-voltage flag, marks the change
    // and rebuilds the lists from the settings just stored.
    if (FamilyOfRow(static_cast<int64_t>(s.PodIndex) + 1) != podFamilyAtOpen_) {
        s.LowVoltage = 0;
        s.PodFamilyChanged = 1;
        PrepareProjectOptions();
    }
    return 0;
}

void TPrjOptF::ReadCpuDescription(bool /*withList*/) {
    // The flag is ignored; the description always comes from the file.
    rq::ReadCpuDescription(context_.files, context_.dataFolder, context_.database, S().McuSelection,
                           context_.description);
}

void TPrjOptF::ProjectOptionChange() {
    // Stores on every page change, then takes the family now chosen as the baseline for later
    // comparisons.
    StoreProjectOptions();
    TakePodFamily();
}

void TPrjOptF::BtnCPUOptClick() {
    const int row = context_.PodRow();
    // Nothing happens when the stored POD index lies outside the table, or, below, when the row's
    // option kind has no dialog.
    if (row == 0) return;
    std::unique_ptr<CpuOptionForm> dialog =
        CreateCpuOptionDialog(context_, row, context_.pods[static_cast<size_t>(row)].OptionKind);
    if (dialog) dialog->ShowOptions();
}

bool ShowProjectOptions(OptionContext& context, const std::optional<EmulatorFailure>& failure) {
    TPrjOptF form(context, failure);
    // The family must be taken before the lists are prepared, since preparing can change PodIndex.
    form.TakePodFamily();
    form.PrepareProjectOptions();
    // Any result other than Cancel stores the options.
    if (form.ShowModal() == ui::mrCancel) return false;
    form.StoreProjectOptions();
    return true;
}

}  // namespace rq
