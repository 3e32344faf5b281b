// TS_LPC950 as uVision loads it: the driver object and the pieces that hook into its exports (the
// flash download, the 8051 register view, the 8051 setup dialog). The algorithm chooser form is
// made with them, as the driver's start-up makes it, and is never shown. Built once, on the first
// export call.
#pragma once
#include <memory>

#include "link/agdi/AgdiDownloadHost.h"
#include "link/forms/uFlashAlgoFile.h"
#include "mcs51-probe-uvision/Lpc950Driver.h"
#include "mcs51-probe-uvision/Lpc950Flash.h"
#include "mcs51-probe-uvision/Mcs51SetOptForm.h"
#include "mcs51/uvision/Mcs51RegView.h"

namespace lpc950 {

class Lpc950Deliverable {
public:
    explicit Lpc950Deliverable(DriverSeams seams);
    ~Lpc950Deliverable();
    Lpc950Deliverable(const Lpc950Deliverable&) = delete;
    Lpc950Deliverable& operator=(const Lpc950Deliverable&) = delete;

    Lpc950Driver& Driver() { return driver_; }
    Lpc950Flash& Flash() { return flash_; }
    mcs51::Mcs51RegView& RegView() { return view_; }
    mcs51::Mcs51SetupDialog& Setup() { return setup_; }

private:
    Lpc950Driver driver_;
    tslink::AgdiDownloadHost downloadHost_;
    Lpc950Flash flash_;
    std::unique_ptr<tslink::TfFlashAlgoFile> algoForm_;
    // The register view accepts edits: they reach the target with the next run.
    mcs51::Mcs51RegView view_;
    mcs51::SetOptContext setupContext_;
    mcs51::Mcs51SetupDialog setup_;
};

}  // namespace lpc950
