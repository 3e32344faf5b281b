#include "mcs51-probe-uvision/Mcs51Settings.h"

namespace mcs51 {

using tslink::OptForm;
using tslink::OptGroup;
using tslink::OptSwitch;
using S = TDriverSettings;

namespace {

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

const tslink::OptSwitchSet kSwitchSet{kSwitches, sizeof kSwitches / sizeof kSwitches[0], kManualDevices, kFlashRows};

constexpr tslink::SwitchDefaults kDefaults{kDefaultFlashFlags, tslink::kDefaultClockIndex,
                                           tslink::kDefaultVoltageIndex, kShortText};

void TakeTexts(SettingsUnit& unit, const tslink::UvOptions& o) {
    unit.parseNotes = ParseOptionString(unit.settings, o.pathText, o.optionText);
}

}  // namespace

const tslink::OptSwitchSet& Mcs51Switches() { return kSwitchSet; }

std::vector<std::string> ParseOptionString(TDriverSettings& s, const std::string& pathText,
                                           const std::string& optionText) {
    tslink::SetSharedDefaults(s, s.rows, kDefaults, pathText);
    std::vector<std::string> notes;
    tslink::ParseOptions(kSwitchSet, &s, optionText, &notes);
    // A row's addresses are 24-bit (the option string carries six hex digits of them).
    for (TFlashRow& r : s.rows) {
        r.start &= 0xFFFFFF;
        r.size &= 0xFFFFFF;
        r.offset &= 0xFFFFFF;
    }
    return notes;
}

std::string BuildOptionString(const TDriverSettings& s) { return tslink::BuildOptions(kSwitchSet, &s); }

void InitDriverState(SettingsUnit& unit, const tslink::ChipList& chips) {
    unit.chips = chips;
    unit.settings = TDriverSettings{};
    unit.settings.flashFlags = kStartFlashFlags;
    unit.parseNotes.clear();
}

int32_t DllUv3CapImpl(uint32_t code, tslink::TUvOptionsBlock* block, SettingsUnit& unit, SetupDialogPort& dialog) {
    switch (code) {
    case 100:
    case 109: return 1;
    case 2: return kFamily8051;
    case 1:
    case 110: break;
    default: return 0;
    }
    if (!block || !block->optionBuffer) return 0;
    TakeTexts(unit, tslink::ReadSetupOptions(*block));
    const TDriverSettings snapshot = unit.settings;
    dialog.ConnectAndReadIdcode(unit.settings);
    if (!dialog.ShowModal(unit.settings)) {
        unit.settings = snapshot;
        return 0;
    }
    // A string longer than the host's buffer keeps the buffer and the record as they were.
    if (!tslink::StoreOptionString(BuildOptionString(unit.settings), block->optionBuffer,
                                   tslink::kOptionBufferSize)) {
        unit.settings = snapshot;
        return 0;
    }
    return 1;
}

int32_t EnumUv351Impl(tslink::TUvOptionsBlock* block, uint32_t code, SettingsUnit& unit) {
    if (code != 2 || !block) return 0;
    TakeTexts(unit, tslink::ReadEnumOptions(*block));
    return kFamily8051;
}

}  // namespace mcs51
