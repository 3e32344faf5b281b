#include "arm-ads/RdiSettings.h"

#include <algorithm>

namespace ads {

using arm7::kManualDevices;
using arm7::kFlashRanges;
using arm7::kNameText;
using arm7::kShortText;
using arm7::TFlashRange;
using arm7::TManualJtagDevice;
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
constexpr auto Row = &tslink::RowFieldOf<S, &S::ranges, Member>;

using P = tslink::ProbeConnectSettings;
using D = TManualJtagDevice;
using R = TFlashRange;

// name, form, hex digits, longest text, group, marks use, plain file name, field
const OptSwitch kRdiSwitchTable[] = {
    {"O", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::optionFlags>},
    {"F", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::flashFlags>},
    {"U", OptForm::Text, 0, kShortText, OptGroup::None, false, false, F<&S::probeModel>},
    {"C", OptForm::Decimal, 0, 0, OptGroup::None, false, false, F<&S::cValue>},
    {"B", OptForm::Text, 0, kShortText, OptGroup::None, false, false, F<&S::bText>},
    {"G", OptForm::ByteIndexText, 0, kNameText, OptGroup::Device, true, false, Dev<&D::name>},
    {"H", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, true, false, Dev<&D::idcode>},
    {"D", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, true, false, Dev<&D::type>},
    {"P", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, false, false, Dev<&D::fourth>},
    {"K", OptForm::ByteIndexHex, 8, 0, OptGroup::Device, false, false, Dev<&D::fifth>},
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
};

const tslink::OptSwitchSet kRdiSwitchSet{kRdiSwitchTable, sizeof kRdiSwitchTable / sizeof kRdiSwitchTable[0],
                                         kManualDevices, kFlashRanges};

constexpr int32_t kDefaultOptionFlags = arm7::kOptAutoDetect | arm7::kOptCacheMemory | arm7::kOptCacheCode;
constexpr int32_t kDefaultFlashFlags =
    arm7::kFlashEraseFull | arm7::kFlashProgram | arm7::kFlashVerify | arm7::kFlashResetRun;
constexpr int32_t kDefaultCrystal = 10000000;
constexpr const char* kDefaultAlgorithmDir = "C:\\Keil\\ARM\\Flash";
constexpr uint32_t kDefaultClockIndex = 6;
constexpr int32_t kDefaultRamStart = 0x10000000;
constexpr int32_t kDefaultRamSize = 2048;

void SetDefaults(TDriverSettings& s) {
    s.optionFlags = kDefaultOptionFlags;
    s.flashFlags = kDefaultFlashFlags;
    s.probeModel.clear();
    s.bText.clear();
    s.cValue = 0;
    s.crystal = kDefaultCrystal;
    s.algorithmDir = kDefaultAlgorithmDir;
    for (TManualJtagDevice& d : s.devices) {
        d = TManualJtagDevice{};
        d.fifth = kRdiDefaultFifth;
    }
    for (TFlashRange& r : s.ranges) r = TFlashRange{};
    s.probe.jtagClockIndex = kDefaultClockIndex;
    s.probe.jtagVoltageIndex = 0;
    s.endian = 0;
    s.algoRamStart = kDefaultRamStart;
    s.algoRamSize = kDefaultRamSize;
}

}  // namespace

const tslink::OptSwitchSet& RdiSwitches() { return kRdiSwitchSet; }

void ParseOptionString(TDriverSettings& s, const std::string& text) {
    SetDefaults(s);
    tslink::ParseOptions(kRdiSwitchSet, &s, std::string_view(text).substr(0, kOptionTextLimit));
}

std::string BuildOptionString(const TDriverSettings& s) { return tslink::BuildOptions(kRdiSwitchSet, &s); }

std::string ProcessorName(const TDriverSettings& s) { return s.devices[0].name.substr(0, kProcessorNameLimit); }

void RdiSettingsStore::ReadToolConf(platform::ToolConfHandle handle) {
    optionText_.clear();
    s_.driverDir.clear();
    if (!handle) return;
    if (auto dir = toolConf_.FlatLookup(handle, kTagTargetDir)) {
        std::string text = dir->substr(0, dir->find('\0'));
        s_.driverDir = text.substr(0, kShortText);
    }
    if (auto option = toolConf_.FlatLookup(handle, kTagOption)) {
        std::string text = option->substr(0, option->find('\0'));
        optionText_ = text.substr(0, kOptionTextLimit);
    }
    ParseOptionString(s_, optionText_);
}

void RdiSettingsStore::Put(platform::ToolConfHandle handle, const char* tag, const std::string& value) {
    if (toolConf_.FlatLookup(handle, tag))
        toolConf_.UpdateTagged(handle, tag, value);
    else
        toolConf_.AddTagged(handle, tag, value);
}

void RdiSettingsStore::WriteToolConf(platform::ToolConfHandle handle, platform::Console* console) {
    if (!handle) return;
    std::string option = BuildOptionString(s_);
    if (option.size() <= kOptionTextLimit) {
        optionText_ = option;
        Put(handle, kTagOption, optionText_);
    } else if (console) {
        console->OutputLine("The settings need " + std::to_string(option.size()) + " characters, more than the " +
                            std::to_string(kOptionTextLimit) + " the store takes: " + kTagOption + " was not changed.");
    }
    Put(handle, kTagProcessor, ProcessorName(s_));
    Put(handle, kTagEndianness, s_.endian == 0 ? "Little" : "Big");
}

}  // namespace ads
