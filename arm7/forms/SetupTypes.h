// What the ARM7 setup dialog works on; shared by the uVision and the RDI drivers (no host type
// here). The setup entries reach the dialog through tslink::SetupDialogPort.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "arm7/Arm7Settings.h"
#include "link/probe/AG_DLL_DEF.h"

namespace arm7 {

// The settings part of the start-up: the chip list of the ARM7 driver and the record's start
// values (-F 0x700, everything else empty).
struct SettingsUnit {
    TDriverSettings settings;
    tslink::ChipList chips;
    // What the options block carried besides the texts (kept, not used further).
    int32_t hostCrystal = 0;
    std::string hostText1, hostText2;
    // The switches of the last parsed option string that the record could not take, as written.
    std::vector<std::string> parseNotes;
};

}  // namespace arm7
