// The settings record of the 8051 probe drivers (TS_XC800, TS_LPC950), its switch table for the
// shared option-string codec, the option string, the setup entry points and the settings part of
// the start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "link/agdi/AgdiHost.h"
#include "link/agdi/SetupExports.h"
#include "link/common/OptionCodec.h"
#include "link/forms/SetupDialogPort.h"
#include "link/probe/ProbeSettings.h"
#include "link/probe/USBU2.h"

namespace mcs51 {

// -O flag word.
constexpr int32_t kOptCacheIdata = 0x01;
constexpr int32_t kOptCacheXdata = 0x02;
constexpr int32_t kOptCacheCode = 0x04;
constexpr int32_t kOptAutoDetect = 0x8000;
// -F flag word.
constexpr int32_t kFlashErase = 0x100;
constexpr int32_t kFlashProgram = 0x200;
constexpr int32_t kFlashVerify = 0x400;
constexpr int32_t kFlashResetRun = 0x800;

constexpr size_t kManualDevices = 9;
constexpr size_t kFlashRows = 16;
constexpr size_t kShortText = 255;
constexpr size_t kNameText = 40;

struct TManualJtagDevice {
    std::string name;    // -G
    int32_t idcode = 0;  // -H
    int32_t type = 0;    // -D: a chip id
    int32_t fourth = 0;  // -P
};

using TFlashRow = tslink::FlashAlgoRow;

struct TDriverSettings {
    int32_t optionFlags = 0;  // -O
    int32_t flashFlags = 0;   // -F
    std::string probeModel;   // -U
    int32_t cValue = 0;       // -C (carried)
    std::string bText;        // -B (carried)
    std::array<TManualJtagDevice, kManualDevices> devices;
    std::array<TFlashRow, kFlashRows> rows;
    // -WH, -WS, -WD, -WC and the IDCODE read at the last connect (0 no probe, -1 no chip).
    tslink::ProbeConnectSettings probe{};
    int32_t modelMask = 0;
    uint32_t probeIdWord1 = 0, probeIdWord2 = 0;
    std::string uvPath;     // the path uVision passes
    std::string driverDir;  // uvPath less its last component: JTAG.INI
};

constexpr int32_t kStartFlashFlags = 0x700;
constexpr int32_t kDefaultFlashFlags = 9;
// EnumUv351 and DllUv3Cap code 2 answer the family.
constexpr int32_t kFamily8051 = 8051;

const tslink::OptSwitchSet& Mcs51Switches();
// Defaults, then the switches of optionText (at most 1023 characters). Notes name the values the
// record could not take.
std::vector<std::string> ParseOptionString(TDriverSettings& s, const std::string& pathText,
                                           const std::string& optionText);
std::string BuildOptionString(const TDriverSettings& s);

struct SettingsUnit {
    TDriverSettings settings;
    tslink::ChipList chips;
    std::vector<std::string> parseNotes;
};
// The start-up: the driver's chip list, -F 0x700, everything else empty.
void InitDriverState(SettingsUnit& unit, const tslink::ChipList& chips);

// DllUv3Cap: 100 and 109 answer 1, 2 answers 8051, 1 and 110 run the dialog (1 on OK with the
// option string rebuilt into the block's buffer; 0 on Cancel with the whole record restored, the
// IDCODE read during the dialog included). Nil block or buffer: 0. The boxes of boxes (the
// switches the record could not take, a string that does not fit the host's buffer) go to
// showError.
int32_t DllUv3CapImpl(uint32_t code, tslink::TUvOptionsBlock* block, SettingsUnit& unit,
                      tslink::SetupDialogPort<TDriverSettings>& dialog, const tslink::SetupBoxes& boxes = {},
                      const std::function<void(const std::string&)>& showError = {});
// EnumUv351: code 2 parses the block's inline texts and answers 8051; others 0.
int32_t EnumUv351Impl(tslink::TUvOptionsBlock* block, uint32_t code, SettingsUnit& unit);

}  // namespace mcs51
