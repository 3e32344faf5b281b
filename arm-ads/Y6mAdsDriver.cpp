#include "arm-ads/Y6mAdsDriver.h"

#include <memory>

#include "arm-ads/RdiSettings.h"
#include "arm-ads/RdiSetup.h"
#include "arm-ads/Y6mMessages.h"
#include "ui/Dialogs.h"

namespace ads {

namespace {
RdiParams Y6mRdiParams() {
    RdiParams p;
    p.typeName = kY6mTypeName;
    return p;
}

// An algorithm run polls the halt status as many times as its timeout says.
arm7::FlashAlgoParams Y6mAlgoParams() {
    arm7::FlashAlgoParams p;
    p.pollsPerTimeout = 1;
    return p;
}
}  // namespace

Y6mAdsDriver::Y6mAdsDriver(Y6mAdsSeams seams)
    : settings_(StartSettings()),
      messages_(kY6mMessageTable, seams.codePage),
      link_(seams.link, seams.clock, linkLock_, tslink::kY6PipeParams),
      emulator_(link_, settings_.probe),
      port_(emulator_),
      arm_(
          port_, [this](uint8_t mode) { return emulator_.ResetTargetCommand(mode); }, settings_, messages_, seams.files,
          seams.clock),
      layer_(arm_, seams.toolConf, Y6mRdiParams()),
      download_(arm_, layer_, seams.ui, seams.files, Y6mAlgoParams()) {
    layer_.SetDownload(&download_);
    hooks_.setupDialog = [this, seams] {
        return std::make_unique<RdiSetupDialog>(hardware_, seams.ui, messages_, seams.files);
    };
    hooks_.showError = [seams](const std::string& text) { ui::ErrorBox(seams.ui, text); };
    // The vectors are whole from the start, before the host's first Valid_RDI_DLL.
    layer_.FillRdiProcVectors(Y6mAdsEntryPoints::Slots());
}

}  // namespace ads
