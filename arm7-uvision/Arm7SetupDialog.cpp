/*
 * Builds the uVision setup dialog over a context that borrows the driver's services and this
 * object's ELF reader, JTAG list and probe hardware view, which are declared before the context
 * and so are built first; Install hands the host the dialog.
 */
#include "arm7-uvision/Arm7SetupDialog.h"

#include "arm7-uvision/Arm7Driver.h"

namespace arm7 {

// ------------------------------------------------------------------ Arm7SetupDialog

Arm7SetupDialog::Arm7SetupDialog(Arm7Driver& driver)
    : driver_(driver),
      elf_(driver.Files()),
      hardware_(driver.Probe()),
      context_{driver.Ui(), driver.Messages(), driver.Settings(), elf_, driver.Files(), jtag_, hardware_},
      dialog_(context_) {}

void Arm7SetupDialog::Install() {
    driver_.Extensions().setupDialog = [this]() -> tslink::SetupDialogPort<TDriverSettings>* { return &dialog_; };
}

}  // namespace arm7
