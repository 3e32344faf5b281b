/*
 * Moves driver settings between the tool configuration and memory. ReadToolConf takes the target
 * directory and option string from a handle, resets the settings to defaults and parses the string
 * through the ARM7 switch set, keeping rejected switches for IgnoredText. WriteToolConf builds the
 * option string back from the settings and stores it with the processor name and byte order.
 */
#include "arm-ads/RdiSettings.h"

#include <algorithm>

#include "arm7/Arm7Switches.h"

namespace ads {

// Settings before any configuration is read: default-constructed fields, with only the flash flags
// set.
TDriverSettings StartSettings() {
    constexpr int32_t kStartFlashFlags = 0x700;
    TDriverSettings s;
    s.flashFlags = kStartFlashFlags;
    return s;
}

using arm7::kShortText;
using arm7::TFlashRange;
using arm7::TManualJtagDevice;

namespace {

constexpr int32_t kDefaultOptionFlags = arm7::kOptAutoDetect | arm7::kOptCacheMemory | arm7::kOptCacheCode;
constexpr int32_t kDefaultFlashFlags =
    arm7::kFlashEraseFull | arm7::kFlashProgram | arm7::kFlashVerify | arm7::kFlashResetRun;
constexpr int32_t kDefaultCrystal = 10000000;
constexpr const char* kDefaultAlgorithmDir = "C:\\Keil\\ARM\\Flash";
constexpr uint32_t kDefaultClockIndex = 6;
constexpr int32_t kDefaultRamStart = 0x10000000;
constexpr int32_t kDefaultRamSize = 2048;

// Run before every parse, so a switch missing from the text gets its default rather than the value
// from an earlier parse.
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

const tslink::OptSwitchSet& RdiSwitches() { return arm7::Arm7SwitchSet(true); }

// The returned notes are the switches the parser could not apply; an empty text leaves all
// defaults.
std::vector<std::string> ParseOptionString(TDriverSettings& s, const std::string& text) {
    SetDefaults(s);
    std::vector<std::string> notes;
    tslink::ParseOptions(RdiSwitches(), &s, text, &notes, text.size());
    return notes;
}

std::string BuildOptionString(const TDriverSettings& s) { return tslink::BuildOptions(RdiSwitches(), &s); }

// The first device's name cut to kProcessorNameLimit characters; an empty name gives an empty
// string.
std::string ProcessorName(const TDriverSettings& s) { return s.devices[0].name.substr(0, kProcessorNameLimit); }

void RdiSettingsStore::ReadToolConf(platform::ToolConfHandle handle) {
    optionText_.clear();
    ignored_.clear();
    s_.driverDir.clear();
    // With no handle the settings keep their last values, because no parse runs.
    if (!handle) return;
    if (auto dir = toolConf_.FlatLookup(handle, kTagTargetDir)) {
        // Stored values are cut at their first NUL; for example "C:\\X\0junk" gives "C:\\X", which
        // is then cut to kShortText.
        std::string text = dir->substr(0, dir->find('\0'));
        s_.driverDir = text.substr(0, kShortText);
    }
    if (auto option = toolConf_.FlatLookup(handle, kTagOption)) {
        optionText_ = option->substr(0, option->find('\0'));
    }
    ignored_ = ParseOptionString(s_, optionText_);
}

// Updates the tag if it already exists and adds it otherwise, so a tag is never stored twice.
void RdiSettingsStore::Put(platform::ToolConfHandle handle, const char* tag, const std::string& value) {
    if (toolConf_.FlatLookup(handle, tag))
        toolConf_.UpdateTagged(handle, tag, value);
    else
        toolConf_.AddTagged(handle, tag, value);
}

bool RdiSettingsStore::WriteToolConf(platform::ToolConfHandle handle, platform::Console* console) {
    if (!handle) return true;
    std::string option = BuildOptionString(s_);
    // An option string that is too long is not stored; the earlier text stays in optionText_ and
    // in the configuration, and false tells the caller.
    const bool fits = option.size() <= kOptionTextLimit;
    if (fits) {
        optionText_ = option;
        Put(handle, kTagOption, optionText_);
    } else if (console) {
        console->OutputLine(TooLongText());
    }
    // Processor and byte order are written whether or not the option string fit.
    Put(handle, kTagProcessor, ProcessorName(s_));
    Put(handle, kTagEndianness, s_.endian == 0 ? "Little" : "Big");
    return fits;
}

std::string RdiSettingsStore::IgnoredText() const {
    // Nothing was ignored, so there is no message.
    if (ignored_.empty()) return {};
    return tslink::IgnoredSwitchesText(messages_.MessageText(tslink::kMsgOptionStringIgnored), ignored_,
                                       messages_.CodePageInForce());
}

std::string RdiSettingsStore::TooLongText() const { return messages_.MessageText(tslink::kMsgOptionStringTooLong); }

}  // namespace ads
