/*
 * The ARM7 option switch table and the two switch sets over it. Each row ties a switch name to its
 * parse form, hex digits, text limit, group and flags, and to an accessor of its field in
 * TDriverSettings. Device-group switches address one of the manual devices, and row-group switches
 * one of the flash ranges. The RDI set takes the whole table; the uVision set drops its last
 * entry, -K.
 */
#include "arm7/Arm7Switches.h"

namespace arm7 {

using tslink::OptForm;
using tslink::OptGroup;
using tslink::OptSwitch;
using S = TDriverSettings;

namespace {

// F names a record field, following a path through nested members such as probe.firmwareVersion.
template <auto... Path>
constexpr auto F = &tslink::FieldOf<S, Path...>;
// Dev names a member of one element of the devices array.
template <auto Member>
constexpr auto Dev = &tslink::RowFieldOf<S, &S::devices, Member>;
// Row names a member of one element of the ranges array, as the Q, J, L, N and M switches use it.
template <auto Member>
constexpr auto Row = &tslink::RowFieldOf<S, &S::ranges, Member>;

using P = tslink::ProbeConnectSettings;
using D = TManualJtagDevice;
using R = TFlashRange;

// name, form, hex digits, longest text, group, marks use, plain file name, field
const OptSwitch kArm7Switches[] = {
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
    {"L", OptForm::DigitIndexHex, 8, 0, OptGroup::Row, true, false, Row<&R::start>},
    {"N", OptForm::DigitIndexHex, 8, 0, OptGroup::Row, true, false, Row<&R::size>},
    {"M", OptForm::DigitIndexHex, 8, 0, OptGroup::Row, true, false, Row<&R::offset>},
    {"WR", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::crystal>},
    {"WP", OptForm::Text, 0, kShortText, OptGroup::None, false, false, F<&S::algorithmDir>},
    {"WH", OptForm::Hex, 4, 0, OptGroup::None, false, false, F<&S::probe, &P::firmwareVersion>},
    {"WS", OptForm::Hex, 4, 0, OptGroup::None, false, false, F<&S::probe, &P::softwareVersion>},
    {"WD", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::probe, &P::jtagClockIndex>},
    {"WC", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::probe, &P::jtagVoltageIndex>},
    {"WE", OptForm::DecimalFlag, 0, 0, OptGroup::None, false, false, F<&S::endian>},
    {"AB", OptForm::Hex, 8, 0, OptGroup::None, false, false, F<&S::algoRamStart>},
    {"AS", OptForm::Hex, 8, 0, OptGroup::None, false, false, F<&S::algoRamSize>},
    // Last, so that the set without it is the table less one entry; the writer still puts it
    // after -P in each device's group.
    {"K", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, false, false, Dev<&D::fifth>},
};

// There are 24 entries, -K included.
constexpr size_t kSwitchCount = sizeof kArm7Switches / sizeof kArm7Switches[0];
// Each set carries the device and range counts alongside the table.
const tslink::OptSwitchSet kWithFifth{kArm7Switches, kSwitchCount, kManualDevices, kFlashRanges};
// Dropping the last entry removes only -K because it is last; an entry placed after it would be
// dropped in its place.
const tslink::OptSwitchSet kWithoutFifth{kArm7Switches, kSwitchCount - 1, kManualDevices, kFlashRanges};

}  // namespace

// Both sets are static, so the returned reference stays valid for the program's whole run.
const tslink::OptSwitchSet& Arm7SwitchSet(bool withFifth) { return withFifth ? kWithFifth : kWithoutFifth; }

}  // namespace arm7
