// The setup dialog of WinRDI_Config for the ADS drivers: the ARM7 driver's forms (TSetOpt,
// TAdvancedForm, TfFlashAlgoFile, TDirForm) over the RDI record, with the context they work in,
// made and freed for the length of the call.
#pragma once
#include "arm7/ELF.h"
#include "arm7/forms/SetOptForm.h"
#include "arm7/forms/SetupTypes.h"
#include "link/common/umessage.h"
#include "link/forms/ProbePanel.h"
#include "link/probe/AG_DLL_DEF.h"
#include "platform/Files.h"
#include "ui/Backend.h"

namespace ads {

// What the dialog works with that the call makes for it: its own chip list and the algorithm
// files' and JTAG.INI readers.
struct RdiSetupParts {
    RdiSetupParts(tslink::DialogHardware& hardware, ui::Backend& ui, const tslink::Messages& messages,
                  platform::Files& files);
    arm7::SettingsUnit unit;
    arm7::Elf elf;
    tslink::JtagDeviceList jtag;
    arm7::SetupContext context;
};

// The dialog over the hardware (the probe, or the Y6 emulator): its connect reads the IDCODE so
// that the dialog shows it; it shows the record the setup entry gives it.
class RdiSetupDialog final : private RdiSetupParts, public arm7::SetupDialog {
public:
    RdiSetupDialog(tslink::DialogHardware& hardware, ui::Backend& ui, const tslink::Messages& messages,
                   platform::Files& files);
};

}  // namespace ads
