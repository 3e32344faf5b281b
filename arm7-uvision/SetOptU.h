// The uVision ARM7 driver's switch table over the settings record, its option string, the setup
// entry points and the settings part of the start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arm7/Arm7Settings.h"
#include "arm7/forms/SetupTypes.h"
#include "link/probe/AG_DLL_DEF.h"
#include "link/agdi/AgdiHost.h"
#include "link/agdi/SetupExports.h"
#include "link/common/OptionCodec.h"
#include "link/forms/SetupDialogPort.h"

namespace arm7 {

// The ARM7 switch set.
const tslink::OptSwitchSet& Arm7Switches();

// Defaults, then the switches of optionText. hostCrystal is the crystal of the options block
// (below 1000 means 10 MHz). Notes name the values the record could not take.
std::vector<std::string> ParseOptionString(TDriverSettings& s, int32_t hostCrystal, const std::string& pathText,
                                           const std::string& optionText);
// The option string of the record.
std::string BuildOptionString(const TDriverSettings& s);
// Into the host's buffer (kOptionBufferSize bytes). A string longer than the buffer holds leaves
// the buffer untouched and answers false.
bool BuildOptionString(const TDriverSettings& s, char* buffer, size_t size = tslink::kOptionBufferSize);

// The uVision driver's start values of the settings part (the chip list, -F 0x700).
void InitDriverState(SettingsUnit& unit);

// DllUv3Cap code 2 and EnumUvARM7 answer the family.
constexpr int32_t kArm7Family = 7;

// DllUv3Cap, the setup flow of link/agdi/SetupExports.h over this driver's record: 100 and 109
// answer 1, 2 answers 7, 1 and 110 run the setup dialog (1 on OK with the option string rebuilt
// into the block's buffer, 0 on Cancel with the record restored), others 0. A nil block answers 0.
// An option string that does not fit the host's buffer (the rebuilt one, or the project's own,
// which then came cut) keeps the buffer and the record as they were and answers 0. The boxes of
// boxes (that string, the project's switches the record could not take, shown before the dialog
// opens) go to showError.
int32_t DllUv3CapImpl(uint32_t code, tslink::TUvOptionsBlock* block, SettingsUnit& unit,
                      tslink::SetupDialogPort<TDriverSettings>& dialog, const tslink::SetupBoxes& boxes = {},
                      const std::function<void(const std::string&)>& showError = {});
// EnumUvARM7: code 2 parses the block's inline texts and answers 7; others 0.
int32_t EnumUvARM7Impl(tslink::TUvOptionsBlock* block, uint32_t code, SettingsUnit& unit);

}  // namespace arm7
