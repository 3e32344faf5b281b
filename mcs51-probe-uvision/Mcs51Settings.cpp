/*
 * Defines the 8051 drivers' switch table for the shared option-string codec and the entry points
 * built on it. ParseOptionString sets the shared defaults and then parses the text, and
 * BuildOptionString writes the record back through the same table, so each switch is read and
 * written by a single entry. DllUv3CapImpl and EnumUv351Impl give the shared runners a reader that
 * parses the host's texts into the unit and keeps the notes in parseNotes. DllUv3CapImpl also
 * wires in the dialog and a store step that rebuilds the string into the host's buffer.
 * InitDriverState resets the unit at start-up.
 */
#include "mcs51-probe-uvision/Mcs51Settings.h"

namespace mcs51 {

using tslink::OptForm;
using tslink::OptGroup;
using tslink::OptSwitch;
using S = TDriverSettings;

namespace {

// F, Dev and Row take the address of the codec's field-access templates, so each table entry
// carries the way to its field: F through a member path such as probe then firmwareVersion, Dev
// and Row through one element of devices or rows.
template <auto... Path>
constexpr auto F = &tslink::FieldOf<S, Path...>;
template <auto Member>
constexpr auto Dev = &tslink::RowFieldOf<S, &S::devices, Member>;
template <auto Member>
constexpr auto Row = &tslink::RowFieldOf<S, &S::rows, Member>;

using P = tslink::ProbeConnectSettings;
using D = TManualJtagDevice;
using R = TFlashRow;

// name, form, hex digits, longest text, group, marks use, plain file name, field
const OptSwitch kSwitches[] = {
    {"O", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::optionFlags>},
    {"F", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::flashFlags>},
    {"U", OptForm::Text, 0, kShortText, OptGroup::None, false, false, F<&S::probeModel>},
    {"C", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::cValue>},
    {"B", OptForm::Text, 0, kShortText, OptGroup::None, false, false, F<&S::bText>},
    {"G", OptForm::ByteIndexText, 0, kNameText, OptGroup::Device, true, false, Dev<&D::name>},
    {"H", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, true, false, Dev<&D::idcode>},
    {"D", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, true, false, Dev<&D::type>},
    {"P", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, false, false, Dev<&D::fourth>},
    {"Q", OptForm::DigitIndexText, 0, kNameText, OptGroup::Row, true, true, Row<&R::name>},
    {"J", OptForm::DigitPair, 1, 0, OptGroup::Row, true, false, Row<&R::value>},
    {"L", OptForm::DigitIndexHex, 6, 0, OptGroup::Row, true, false, Row<&R::start>},
    {"N", OptForm::DigitIndexHex, 6, 0, OptGroup::Row, true, false, Row<&R::size>},
    {"M", OptForm::DigitIndexHex, 6, 0, OptGroup::Row, true, false, Row<&R::offset>},
    {"WH", OptForm::Hex, 4, 0, OptGroup::None, false, false, F<&S::probe, &P::firmwareVersion>},
    {"WS", OptForm::Hex, 4, 0, OptGroup::None, false, false, F<&S::probe, &P::softwareVersion>},
    {"WD", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::probe, &P::jtagClockIndex>},
    {"WC", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::probe, &P::jtagVoltageIndex>},
};

// The entry count comes from the array size, 18 switches, together with the 9 manual devices and
// 16 flash rows the indexed groups may address.
const tslink::OptSwitchSet kSwitchSet{kSwitches, sizeof kSwitches / sizeof kSwitches[0], kManualDevices, kFlashRows};

// These are given to SetSharedDefaults before every parse; they are separate from the 0x700 that
// InitDriverState puts in -F at start-up.
constexpr tslink::SwitchDefaults kDefaults{kDefaultFlashFlags, tslink::kDefaultClockIndex, tslink::kDefaultVoltageIndex,
                                           kShortText};

// Each parse replaces the unit's notes, so only those of the last texts remain.
void TakeTexts(SettingsUnit& unit, const tslink::UvOptions& o) {
    unit.parseNotes = ParseOptionString(unit.settings, o.pathText, o.optionText);
}

}  // namespace

const tslink::OptSwitchSet& Mcs51Switches() { return kSwitchSet; }

std::vector<std::string> ParseOptionString(TDriverSettings& s, const std::string& pathText,
                                           const std::string& optionText) {
    tslink::SetSharedDefaults(s, s.rows, kDefaults, pathText);
    // Collects the values the record could not take; it stays empty when every switch fits.
    std::vector<std::string> notes;
    // A row's addresses are 24-bit: the option string carries six hex digits of them, and the
    // codec takes no more.
    tslink::ParseOptions(kSwitchSet, &s, optionText, &notes);
    return notes;
}

// Written through the same table the parser reads, so each switch parsed here can be built again.
std::string BuildOptionString(const TDriverSettings& s) { return tslink::BuildOptions(kSwitchSet, &s); }

// The chip list is copied and the record rebuilt from scratch; -F 0x700 is 0x100 + 0x200 + 0x400,
// which is erase, program and verify without reset-and-run.
void InitDriverState(SettingsUnit& unit, const tslink::ChipList& chips) {
    unit.chips = chips;
    unit.settings = TDriverSettings{};
    unit.settings.flashFlags = kStartFlashFlags;
    unit.parseNotes.clear();
}

int32_t DllUv3CapImpl(uint32_t code, tslink::TUvOptionsBlock* block, SettingsUnit& unit,
                      tslink::SetupDialogPort<TDriverSettings>& dialog, const tslink::SetupBoxes& boxes,
                      const std::function<void(const std::string&)>& showError) {
    tslink::SetupParts<TDriverSettings> parts;
    parts.family = kFamily8051;
    parts.settings = &unit.settings;
    // The block is ignored; only the parsed texts matter, and the new notes are returned to the
    // runner.
    parts.readOptions = [&unit](const tslink::TUvOptionsBlock&, const tslink::UvOptions& o) {
        TakeTexts(unit, o);
        return unit.parseNotes;
    };
    parts.dialog = &dialog;
    // The string is rebuilt from the record and stored with the host buffer's size as its limit.
    parts.storeOptions = [](const TDriverSettings& s, char* buffer) {
        return tslink::StoreOptionString(BuildOptionString(s), buffer, tslink::kOptionBufferSize);
    };
    // Without an error handler, the error handler and boxes of parts are left as they were built.
    if (showError) {
        parts.showError = showError;
        parts.boxes = boxes;
    }
    return tslink::RunDllUv3Cap(code, block, parts);
}

// Uses the same parse as the dialog path, so both entry points leave the unit in the same state
// for the same texts.
int32_t EnumUv351Impl(tslink::TUvOptionsBlock* block, uint32_t code, SettingsUnit& unit) {
    return tslink::RunEnumUv(block, code, kFamily8051,
                             [&unit](const tslink::TUvOptionsBlock&, const tslink::UvOptions& o) {
                                 TakeTexts(unit, o);
                                 return unit.parseNotes;
                             });
}

}  // namespace mcs51
