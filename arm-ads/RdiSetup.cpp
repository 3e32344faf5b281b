/*
 * Builds the ADS setup dialog. RdiSetupParts is listed as a base before arm7::SetupDialog, so its
 * chip unit, ELF reader, JTAG list and the context over them exist before the dialog is handed
 * that context.
 */
#include "arm-ads/RdiSetup.h"

namespace ads {

RdiSetupParts::RdiSetupParts(tslink::DialogHardware& hardware, ui::Backend& ui, const tslink::Messages& messages,
                             platform::Files& files)
    : elf(files), context{ui, messages, unit, elf, files, jtag, hardware} {
    // The dialog's chip list covers these four families only.
    unit.chips =
        tslink::BuildChipList({tslink::kFamilyXC16x, tslink::kFamilyXC800, tslink::kFamilyLPC95x, tslink::kFamilyARM});
}

RdiSetupDialog::RdiSetupDialog(tslink::DialogHardware& hardware, ui::Backend& ui, const tslink::Messages& messages,
                               platform::Files& files)
    : RdiSetupParts(hardware, ui, messages, files), arm7::SetupDialog(context) {}

}  // namespace ads
