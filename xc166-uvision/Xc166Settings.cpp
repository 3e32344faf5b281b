/*
 * Defines equality for the settings record and its switch table on the shared option codec. Each
 * switch row ties a switch name to one field of TDriverSettings: a plain field, a member of the
 * probe part, or a member of each element of devices or rows. ParseOptionString, BuildOptionString
 * and StoreOptionString all go through this one table, and the codec reaches the record only
 * through its field pointers. Parsing puts the shared defaults in first and then applies the
 * option text.
 */
#include "xc166-uvision/Xc166Settings.h"

namespace xc166 {

using tslink::OptForm;
using tslink::OptGroup;
using tslink::OptSwitch;
using S = TDriverSettings;

// Devices are equal when all three fields match: name, idcode and irLength.
bool operator==(const TXcManualDevice& a, const TXcManualDevice& b) {
    return a.name == b.name && a.idcode == b.idcode && a.irLength == b.irLength;
}
// The probe part is compared member by member, five members in all, so a member added to
// ProbeConnectSettings is not compared unless it is added here.
bool operator==(const TDriverSettings& a, const TDriverSettings& b) {
    const auto& p = a.probe;
    const auto& q = b.probe;
    return a.optionFlags == b.optionFlags && a.flashFlags == b.flashFlags && a.probeModel == b.probeModel &&
           a.cValue == b.cValue && a.bText == b.bText && a.devices == b.devices && a.rows == b.rows &&
           p.jtagClockIndex == q.jtagClockIndex && p.jtagVoltageIndex == q.jtagVoltageIndex &&
           p.firmwareVersion == q.firmwareVersion && p.softwareVersion == q.softwareVersion &&
           p.targetIdcode == q.targetIdcode && a.modelMask == b.modelMask && a.uvPath == b.uvPath &&
           a.driverDir == b.driverDir;
}

namespace {

// F yields the codec's accessor for a member path; for example, F<&S::probe, &P::firmwareVersion>
// reaches s.probe.firmwareVersion.
template <auto... Path>
constexpr auto F = &tslink::FieldOf<S, Path...>;
// Dev and Row address one member inside each element of the devices or rows array, rather than a
// single field.
template <auto Member>
constexpr auto Dev = &tslink::RowFieldOf<S, &S::devices, Member>;
template <auto Member>
constexpr auto Row = &tslink::RowFieldOf<S, &S::rows, Member>;

using P = tslink::ProbeConnectSettings;
using D = TXcManualDevice;
using R = TXcFlashRow;
constexpr uint8_t kAsNeeded = tslink::kHexAsNeeded;

// name, form, hex digits, longest text, group, marks use, plain file name, field
const OptSwitch kXcSwitches[] = {
    {"O", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::optionFlags>},
    {"F", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::flashFlags>},
    {"U", OptForm::Text, 0, kShortText, OptGroup::None, false, false, F<&S::probeModel>},
    {"C", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::cValue>},
    {"B", OptForm::Text, 0, kShortText, OptGroup::None, false, false, F<&S::bText>},
    {"G", OptForm::ByteIndexText, 0, kNameText, OptGroup::Device, true, false, Dev<&D::name>},
    {"H", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, true, false, Dev<&D::idcode>},
    {"I", OptForm::ByteIndexHex, kAsNeeded, 0, OptGroup::Device, true, false, Dev<&D::irLength>},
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

// Pairs the table with kManualDevices (9) and kFlashRows (16), the element counts of devices and
// rows.
const tslink::OptSwitchSet kXcSwitchSet{kXcSwitches, sizeof kXcSwitches / sizeof kXcSwitches[0], kManualDevices,
                                        kFlashRows};

// Values SetSharedDefaults puts in before every parse. The -F default here is kDefaultFlashFlags,
// not the start-up kStartFlashFlags.
constexpr tslink::SwitchDefaults kDefaults{kDefaultFlashFlags, tslink::kDefaultClockIndex, tslink::kDefaultVoltageIndex,
                                           kShortText};

}  // namespace

const tslink::OptSwitchSet& Xc166Switches() { return kXcSwitchSet; }

// Defaults go in first, so a switch absent from optionText keeps its default value. Switches the
// record cannot take are collected into notes and returned.
std::vector<std::string> ParseOptionString(TDriverSettings& s, const std::string& pathText,
                                           const std::string& optionText) {
    tslink::SetSharedDefaults(s, s.rows, kDefaults, pathText);
    std::vector<std::string> notes;
    tslink::ParseOptions(kXcSwitchSet, &s, optionText, &notes);
    return notes;
}

std::string BuildOptionString(const TDriverSettings& s) { return tslink::BuildOptions(kXcSwitchSet, &s); }

bool StoreOptionString(const TDriverSettings& s, char* buffer, size_t size) {
    return tslink::StoreOptionString(BuildOptionString(s), buffer, size);
}

// Start-up differs from parse defaults: -F becomes 0x700, that is Erase 0x100 | Program 0x200 |
// Verify 0x400, with Reset and Run left clear.
void InitSettings(TDriverSettings& s) {
    s = TDriverSettings{};
    s.flashFlags = kStartFlashFlags;
    s.probe.jtagClockIndex = tslink::kDefaultClockIndex;
    s.probe.jtagVoltageIndex = tslink::kDefaultVoltageIndex;
}

}  // namespace xc166
