// TS_XC166 as uVision loads it: the driver object and the pieces that hook into its exports (the
// flash download, the register view, the setup dialog).
// Built once, on the first export call.
#pragma once
#include "xc166-uvision/Xc166Driver.h"
#include "xc166-uvision/Xc166FlashDownload.h"
#include "xc166-uvision/Xc166RegViews.h"
#include "xc166-uvision/XcSetOptForm.h"

namespace xc166 {

class Xc166Deliverable {
public:
    explicit Xc166Deliverable(DriverSeams seams);
    ~Xc166Deliverable();
    Xc166Deliverable(const Xc166Deliverable&) = delete;
    Xc166Deliverable& operator=(const Xc166Deliverable&) = delete;

    Xc166Driver& Driver() { return driver_; }
    Xc166FlashDownload& FlashDownload() { return flash_; }
    Xc166RegViews& RegisterViews() { return views_; }
    Xc166SetupDialog& Setup() { return setup_; }

private:
    Xc166Driver driver_;
    Xc166FlashDownload flash_;
    Xc166RegViews views_;
    Xc166SetupDialog setup_;
};

}  // namespace xc166
