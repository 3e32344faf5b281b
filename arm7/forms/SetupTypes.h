// What the ARM7 setup dialog works on and how a driver's setup entry reaches it; shared by the
// uVision and the RDI drivers (no host type here).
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

// What DllUv3Cap needs of the setup dialog (the form layer implements it).
class SetupDialogPort {
public:
    virtual ~SetupDialogPort() = default;
    // Connects to the probe and reads the IDCODE so that the dialog shows them (into s.probe and
    // the model fields).
    virtual void ConnectAndReadIdcode(TDriverSettings& s) = 0;
    // Fills the dialog from the record and shows it modally; true for OK, false for Cancel.
    virtual bool ShowModal(TDriverSettings& s) = 0;
    // An error box with the given text.
    virtual void ShowError(const std::string& text) = 0;
};

}  // namespace arm7
