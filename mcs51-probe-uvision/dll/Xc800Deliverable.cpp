/*
 * Builds TS_XC800's deliverable: the driver, the download host, the flash download over the
 * driver's engine and settings, a register view that refuses edits, and the setup dialog. It then
 * hooks the download steps, the views and the dialog into the driver.
 */
#include "mcs51-probe-uvision/dll/Xc800Deliverable.h"

namespace xc800 {

Xc800Deliverable::Xc800Deliverable(DriverSeams seams)
    : driver_(seams),
      downloadHost_(driver_),
      flash_(downloadHost_, driver_.Xc800(), driver_.Settings().settings),
      view_(driver_, driver_.Xc800(), tslink::RegSetPolicy::kRefuse),
      setupContext_{seams.ui,
                    driver_.Messages(),
                    driver_.Settings(),
                    seams.files,
                    driver_.Xc800().Probe(),
                    [this] { return driver_.Xc800().Link().ConnectProbe(); },
                    [](const tslink::JtagDeviceList& list, uint32_t idcode) {
                        // FindXc800Device also fills a selection, which the dialog does not need,
                        // so each call uses a local one and returns only the lookup's result.
                        Xc800Selection selection;
                        return FindXc800Device(list, idcode, selection);
                    }},
      setup_(setupContext_) {
    driver_.SetSetupDialog([this]() -> tslink::SetupDialogPort<mcs51::TDriverSettings>* { return &setup_; });
    // No flags are passed and there is no link-lost test here; the flash download reads -F from
    // the settings it was given.
    driver_.Extensions().checkDownload = [this](void*) { return tslink::HostAnswer(flash_.BeginAndPrepare()); };
    driver_.Extensions().runDownload = [this](void*) { return tslink::HostAnswer(flash_.DownloadToFlash()); };
    driver_.Extensions().registerViews = [this] { view_.RegisterFor<Xc800Driver>(); };
}

Xc800Deliverable::~Xc800Deliverable() = default;

}  // namespace xc800
