/*
 * Resets the ARM7 settings record to its defaults and converts it to and from the option string
 * through the shared switch set. It also connects the driver's SettingsUnit to the shared setup
 * flow (DllUv3Cap) and to the family enumeration. Both entries read the host's options block
 * through the same callable, which stores the block's crystal and texts in the unit and then
 * parses the option text. Parsing always resets the defaults first, so each call starts from the
 * same base.
 */
#include "arm7-uvision/SetOptU.h"

#include "arm7/Arm7Switches.h"

namespace arm7 {

namespace {

constexpr int32_t kDefaultCrystal = 10000000;
constexpr int32_t kDefaultRamStart = 0x10000000;
constexpr int32_t kDefaultRamSize = 0x800;
constexpr uint32_t kArmDefaultClockIndex = 6;  // 1 MHz
constexpr int32_t kStartFlashFlags = 0x700;
constexpr int32_t kDefaultFlashFlags = 9;

constexpr tslink::SwitchDefaults kDefaults{kDefaultFlashFlags, kArmDefaultClockIndex, 0, kShortText};

// The switch fields reset to their defaults; the fields written by the connect and the dialog
// (IDCODE, model mask) keep their values.
void SetDefaults(TDriverSettings& s, int32_t hostCrystal, const std::string& pathText) {
    tslink::SetSharedDefaults(s, s.ranges, kDefaults, pathText);
    // A host crystal below 1000 counts as unset: 0 or 999 gives 10000000, while 12000000 is kept
    // as it is.
    s.crystal = hostCrystal < 1000 ? kDefaultCrystal : hostCrystal;
    s.algoRamStart = kDefaultRamStart;
    s.algoRamSize = kDefaultRamSize;
    s.endian = 0;
    // The algorithm directory is the uVision path followed by "\\Flash", cut to kShortText
    // characters.
    s.algorithmDir = (s.uvPath + "\\Flash").substr(0, kShortText);
}

}  // namespace

// The uVision driver's switches: the ARM7 set without the fifth device number.
const tslink::OptSwitchSet& Arm7Switches() { return Arm7SwitchSet(false); }

std::vector<std::string> ParseOptionString(TDriverSettings& s, int32_t hostCrystal, const std::string& pathText,
                                           const std::string& optionText) {
    // The defaults come first, so a switch missing from optionText keeps its default and not a
    // value left from an earlier parse.
    SetDefaults(s, hostCrystal, pathText);
    std::vector<std::string> notes;
    // The notes name the switch values the record could not take, and the caller receives them.
    tslink::ParseOptions(Arm7Switches(), &s, optionText, &notes);
    return notes;
}

std::string BuildOptionString(const TDriverSettings& s) { return tslink::BuildOptions(Arm7Switches(), &s); }

bool BuildOptionString(const TDriverSettings& s, char* buffer, size_t size) {
    return tslink::StoreOptionString(BuildOptionString(s), buffer, size);
}

void InitDriverState(SettingsUnit& unit) {
    unit.chips =
        tslink::BuildChipList({tslink::kFamilyXC16x, tslink::kFamilyXC800, tslink::kFamilyLPC95x, tslink::kFamilyARM});
    unit.settings = TDriverSettings{};
    // A fresh unit starts with flash flags 0x700, while a parsed option string with no flash
    // switch leaves kDefaultFlashFlags (9).
    unit.settings.flashFlags = kStartFlashFlags;
    unit.hostCrystal = 0;
    unit.hostText1.clear();
    unit.hostText2.clear();
    unit.parseNotes.clear();
}

namespace {
// The notes are stored in the unit, not in a local, so the reference returned to the shared flow
// stays valid after this call returns.
const std::vector<std::string>& TakeBlock(SettingsUnit& unit, const tslink::TUvOptionsBlock& block,
                                          const tslink::UvOptions& o) {
    unit.hostCrystal = o.crystal;
    unit.hostText1 = tslink::HostText(block.text1, sizeof block.text1);
    unit.hostText2 = tslink::HostText(block.text2, sizeof block.text2);
    unit.parseNotes = ParseOptionString(unit.settings, o.crystal, o.pathText, o.optionText);
    return unit.parseNotes;
}

tslink::ReadUvOptions ReadInto(SettingsUnit& unit) {
    // The callable captures unit by reference, so the unit must outlive every use of the callable.
    return
        [&unit](const tslink::TUvOptionsBlock& block, const tslink::UvOptions& o) { return TakeBlock(unit, block, o); };
}
}  // namespace

int32_t DllUv3CapImpl(uint32_t code, tslink::TUvOptionsBlock* block, SettingsUnit& unit,
                      tslink::SetupDialogPort<TDriverSettings>& dialog, const tslink::SetupBoxes& boxes,
                      const std::function<void(const std::string&)>& showError) {
    tslink::SetupParts<TDriverSettings> parts;
    parts.family = kArm7Family;
    parts.settings = &unit.settings;
    parts.readOptions = ReadInto(unit);
    parts.dialog = &dialog;
    // The buffer size is left at its default, kOptionBufferSize, and a string that does not fit
    // makes this answer false.
    parts.storeOptions = [](const TDriverSettings& s, char* buffer) { return BuildOptionString(s, buffer); };
    // With no showError callback, boxes is also left at its default, so the shared flow gets
    // neither.
    if (showError) {
        parts.showError = showError;
        parts.boxes = boxes;
    }
    return tslink::RunDllUv3Cap(code, block, parts);
}

int32_t EnumUvARM7Impl(tslink::TUvOptionsBlock* block, uint32_t code, SettingsUnit& unit) {
    return tslink::RunEnumUv(block, code, kArm7Family, ReadInto(unit));
}

}  // namespace arm7
