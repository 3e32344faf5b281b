// The settings of the ADS drivers: the ARM7 settings record carried as an option string under
// the host's ToolConf tag TS_OPTION, with the RDI switch set (the ARM7 switches and -K, the fifth
// number of each manual device) and defaults, and the tags that tell the host the processor and
// the byte order.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "arm7/Arm7Settings.h"
#include "link/common/OptionCodec.h"
#include "link/common/umessage.h"
#include "platform/Console.h"
#include "platform/ToolConf.h"

namespace ads {

using arm7::TDriverSettings;

// The longest option string the store's readers take: a longer one is never written.
constexpr size_t kOptionTextLimit = 1023;
constexpr size_t kProcessorNameLimit = 40;

constexpr const char* kTagTargetDir = "TARGET_DIR";
constexpr const char* kTagOption = "TS_OPTION";
constexpr const char* kTagProcessor = "PROCESSOR";
constexpr const char* kTagEndianness = "ENDIANNESS";

constexpr int32_t kRdiDefaultFifth = 10000000;

// The RDI switch set.
const tslink::OptSwitchSet& RdiSwitches();

// The record as the library's start leaves it: everything empty, -F 0x700 (the settings read at
// the first open replace it).
TDriverSettings StartSettings();

// Defaults, then the switches of text, all of it up to its NUL (a string the user stored longer
// than kOptionTextLimit characters is read whole). The firmware and software versions keep their
// values. Answers the switches the record could not take, as written.
std::vector<std::string> ParseOptionString(TDriverSettings& s, const std::string& text);
// The option string of the record (it may be longer than the store takes: WriteToolConf checks).
std::string BuildOptionString(const TDriverSettings& s);
// Manual device 0's name, at most kProcessorNameLimit characters.
std::string ProcessorName(const TDriverSettings& s);

// The settings as the store holds them.
class RdiSettingsStore {
public:
    // The texts come from messages in the language in force.
    RdiSettingsStore(TDriverSettings& settings, platform::ToolConf& toolConf, const tslink::Messages& messages)
        : s_(settings), toolConf_(toolConf), messages_(messages) {}

    // With a handle: the driver folder from TARGET_DIR, then the record from TS_OPTION (defaults
    // when the tag is missing). A null handle empties the option text and the driver folder and
    // leaves the record as it is.
    void ReadToolConf(platform::ToolConfHandle handle);
    // TS_OPTION, PROCESSOR and ENDIANNESS, each updated when the store has it and added otherwise.
    // A null handle writes nothing. An option string longer than the store's readers take is not
    // written: TS_OPTION keeps the stored value, console (when given) gets TooLongText(), and the
    // answer is false.
    bool WriteToolConf(platform::ToolConfHandle handle, platform::Console* console);

    // The option text last read from TS_OPTION or written to it.
    const std::string& OptionText() const { return optionText_; }
    // The switches of the last TS_OPTION read that the record could not take, and the text that
    // names them (empty when there are none).
    const std::vector<std::string>& Ignored() const { return ignored_; }
    std::string IgnoredText() const;
    // What is said when TS_OPTION was kept.
    std::string TooLongText() const;

private:
    void Put(platform::ToolConfHandle handle, const char* tag, const std::string& value);

    TDriverSettings& s_;
    platform::ToolConf& toolConf_;
    const tslink::Messages& messages_;
    std::string optionText_;
    std::vector<std::string> ignored_;
};

}  // namespace ads
