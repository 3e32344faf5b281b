/*
 * Wires the TS_ADS driver object. The USB link, probe, debug port, ARM engine, RDI layer and flash
 * download are built in member declaration order, each over those before it. The constructor then
 * joins the download to the layer, sets the setup and error hooks, and fills the RDI vectors.
 */
#include "arm-ads/TsAdsDriver.h"

#include <memory>

#include "arm-ads/AdsMessages.h"
#include "arm-ads/RdiSetup.h"
#include "ui/Dialogs.h"

namespace ads {

TsAdsDriver::TsAdsDriver(TsAdsSeams seams)
    : settings_(StartSettings()),
      messages_(kAdsMessageTable, seams.codePage),
      usb_(seams.link, seams.clock, [this](const std::string& text) { layer_.OutputLine(text); }),
      probe_(usb_, seams.clock, settings_.probe),
      port_(probe_),
      arm_(
          port_, [this](uint8_t mode) { return resetCommand_.ResetTargetCommand(mode); }, settings_, messages_,
          seams.files, seams.clock),
      layer_(arm_, seams.toolConf),
      download_(arm_, layer_, seams.ui, seams.files) {
    layer_.SetDownload(&download_);
    // Each call makes a new dialog over hardware_ and the driver's messages. seams is captured by
    // copy, so the lambda does not refer to the constructor's argument.
    hooks_.setupDialog = [this, seams] {
        return std::make_unique<RdiSetupDialog>(hardware_, seams.ui, messages_, seams.files);
    };
    hooks_.showError = [seams](const std::string& text) { ui::ErrorBox(seams.ui, text); };
    // The vectors are whole from the start, before the host's first Valid_RDI_DLL.
    layer_.FillRdiProcVectors(TsAdsEntryPoints::Slots());
}

}  // namespace ads
