#include "arm7-uvision/SetOptU.h"

#include "arm7/Arm7Switches.h"

#include "platform/CodePage.h"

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
    s.crystal = hostCrystal < 1000 ? kDefaultCrystal : hostCrystal;
    s.algoRamStart = kDefaultRamStart;
    s.algoRamSize = kDefaultRamSize;
    s.endian = 0;
    s.algorithmDir = (s.uvPath + "\\Flash").substr(0, kShortText);
}

}  // namespace

// The uVision driver's switches: the ARM7 set without the fifth device number.
const tslink::OptSwitchSet& Arm7Switches() { return Arm7SwitchSet(false); }

std::vector<std::string> ParseOptionString(TDriverSettings& s, int32_t hostCrystal,
                                           const std::string& pathText,
                                           const std::string& optionText) {
    SetDefaults(s, hostCrystal, pathText);
    std::vector<std::string> notes;
    tslink::ParseOptions(Arm7Switches(), &s, optionText, &notes);
    return notes;
}

std::string BuildOptionString(const TDriverSettings& s) { return tslink::BuildOptions(Arm7Switches(), &s); }

bool BuildOptionString(const TDriverSettings& s, char* buffer, size_t size) {
    return tslink::StoreOptionString(BuildOptionString(s), buffer, size);
}

void InitDriverState(SettingsUnit& unit) {
    unit.chips = tslink::BuildChipList({tslink::kFamilyXC16x, tslink::kFamilyXC800, tslink::kFamilyLPC95x,
                                      tslink::kFamilyARM});
    unit.settings = TDriverSettings{};
    unit.settings.flashFlags = kStartFlashFlags;
    unit.hostCrystal = 0;
    unit.hostText1.clear();
    unit.hostText2.clear();
    unit.parseNotes.clear();
}

namespace {
void TakeBlock(SettingsUnit& unit, const tslink::TUvOptionsBlock& block, const tslink::UvOptions& o) {
    unit.hostCrystal = o.crystal;
    unit.hostText1 = tslink::HostText(block.text1, sizeof block.text1);
    unit.hostText2 = tslink::HostText(block.text2, sizeof block.text2);
    unit.parseNotes = ParseOptionString(unit.settings, o.crystal, o.pathText, o.optionText);
}
}  // namespace

int32_t DllUv3CapImpl(uint32_t code, tslink::TUvOptionsBlock* block, SettingsUnit& unit,
                      SetupDialogPort& dialog, const std::string& tooLongText,
                      const std::string& ignoredText, uint32_t hostCodePage) {
    switch (code) {
        case 100:
        case 109: return 1;
        case 2: return 7;
        case 1:
        case 110: break;
        default: return 0;
    }
    if (!block || !block->optionBuffer) return 0;
    TakeBlock(unit, *block, tslink::ReadSetupOptions(*block));
    if (!ignoredText.empty() && !unit.parseNotes.empty()) {
        std::string text = ignoredText;
        // The switches are the host's ANSI bytes; the box takes our UTF-8.
        for (size_t i = 0; i < unit.parseNotes.size(); ++i)
            text += (i ? " " : "") + platform::AnsiToUtf8(unit.parseNotes[i], hostCodePage);
        dialog.ShowError(text);
    }
    const TDriverSettings snapshot = unit.settings;
    dialog.ConnectAndReadIdcode(unit.settings);
    if (!dialog.ShowModal(unit.settings)) {
        unit.settings = snapshot;
        return 0;
    }
    if (!BuildOptionString(unit.settings, block->optionBuffer, tslink::kOptionBufferSize)) {
        unit.settings = snapshot;
        dialog.ShowError(tooLongText);
        return 0;
    }
    return 1;
}

int32_t EnumUvARM7Impl(tslink::TUvOptionsBlock* block, uint32_t code, SettingsUnit& unit) {
    if (code != 2 || !block) return 0;
    TakeBlock(unit, *block, tslink::ReadEnumOptions(*block));
    return 7;
}

}  // namespace arm7
