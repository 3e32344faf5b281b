/*
 * Builds TS_LPC950's deliverable: the driver, the download host over it, the flash download on the
 * driver's link, the algorithm form, a register view that accepts edits, and the setup dialog. It
 * then hooks the download's two steps, the views and the dialog into the driver's extensions.
 */
#include "mcs51-probe-uvision/dll/Lpc950Deliverable.h"

namespace lpc950 {

// Members are built in declaration order, so driver_ exists before every piece that takes its
// parts, and setupContext_ before setup_, which is built from it.
Lpc950Deliverable::Lpc950Deliverable(DriverSeams seams)
    : driver_(seams),
      downloadHost_(driver_),
      flash_(driver_.Lpc950().Link(), downloadHost_, [this] { driver_.Lpc950().ResetAndRun(); }),
      algoForm_(std::make_unique<tslink::TfFlashAlgoFile>(seams.ui)),
      view_(driver_, driver_.Lpc950(), tslink::RegSetPolicy::kAccept),
      setupContext_{
          seams.ui, driver_.Messages(), driver_.Settings(), seams.files, driver_.Lpc950().Probe(),
          [this] { return driver_.Lpc950().Link().ConnectProbe(); },
          // The masked lookup, as the connect makes it.
          [](const tslink::JtagDeviceList& list, uint32_t idcode) { return list.FindJtagDeviceMasked(idcode); }},
      setup_(setupContext_) {
    driver_.SetSetupDialog([this]() -> tslink::SetupDialogPort<mcs51::TDriverSettings>* { return &setup_; });
    driver_.Extensions().registerViews = [this] { view_.RegisterFor<Lpc950Driver>(); };
    // With the link lost there is nothing to program: no line says the flash was erased or written.
    const int32_t& flashFlags = driver_.Settings().settings.flashFlags;
    // flashFlags is a reference to the settings field, so each call reads the current flags, and a
    // change made in the setup applies to the next download.
    driver_.Extensions().checkDownload = [this, &flashFlags](void*) -> uint32_t {
        // The qualified call uses Mcs51Engine's own LinkLost test; the host gets 1 and the flash
        // is not touched.
        if (driver_.Lpc950().Mcs51Engine::LinkLost()) return 1;
        return tslink::HostAnswer(flash_.BeginFlashDownload(uint32_t(flashFlags)));
    };
    driver_.Extensions().runDownload = [this, &flashFlags](void*) -> uint32_t {
        if (driver_.Lpc950().Mcs51Engine::LinkLost()) return 1;
        return tslink::HostAnswer(flash_.DownloadToFlash(uint32_t(flashFlags)));
    };
}

// Members are destroyed in reverse order, so the driver goes last.
Lpc950Deliverable::~Lpc950Deliverable() = default;

}  // namespace lpc950
