// The setup dialog of WinRDI_Config for the probe's ADS driver: the ARM7 driver's forms (TSetOpt,
// TAdvancedForm, TfFlashAlgoFile, TDirForm) over the RDI record, created and freed for the call.
#pragma once
#include <string>

#include "arm7/Arm7Settings.h"
#include "link/forms/ProbePanel.h"
#include "link/common/umessage.h"
#include "platform/Files.h"
#include "ui/Backend.h"

namespace ads {

// Shows ignoredText in an error box when there is one (the switches of the stored string the
// record could not take), connects to the hardware (the probe, or the Y6 emulator) so that the
// dialog shows it, then shows the dialog over settings. True for OK; Cancel restores the record
// as it was before the call and answers false.
bool RunSetupDialog(arm7::TDriverSettings& settings, tslink::DialogHardware& hardware, ui::Backend& ui,
                    const tslink::Messages& messages, platform::Files& files, const std::string& ignoredText = {});

}  // namespace ads
