#include "arm-ads/RdiSetup.h"

#include "arm7/forms/SetOptForm.h"
#include "arm7/forms/SetupTypes.h"
#include "arm7/ELF.h"
#include "ui/Dialogs.h"

namespace ads {

bool RunSetupDialog(arm7::TDriverSettings& settings, tslink::DialogHardware& hardware, ui::Backend& ui,
                    const tslink::Messages& messages, platform::Files& files, const std::string& ignoredText) {
    if (!ignoredText.empty()) ui::ErrorBox(ui, ignoredText);
    arm7::SettingsUnit unit;
    unit.chips =
        tslink::BuildChipList({tslink::kFamilyXC16x, tslink::kFamilyXC800, tslink::kFamilyLPC95x, tslink::kFamilyARM});
    arm7::Elf elf(files);
    tslink::JtagDeviceList jtag;
    arm7::SetupContext context{ui, messages, unit, elf, files, jtag, hardware};
    arm7::SetupDialog dialog(context);
    // Cancel leaves nothing behind: an edited erase option would otherwise erase at the next
    // download.
    const arm7::TDriverSettings before = settings;
    dialog.ConnectAndReadIdcode(settings);
    if (dialog.ShowModal(settings)) return true;
    settings = before;
    return false;
}

}  // namespace ads
