// TS_XC800 as uVision loads it: the driver object and the pieces that hook into its exports (the
// flash download, the 8051 register view, the 8051 setup dialog). Built once, on the first export
// call.
#pragma once
#include "link/agdi/AgdiDownloadHost.h"
#include "mcs51-probe-uvision/Mcs51SetOptForm.h"
#include "mcs51-probe-uvision/Xc800Driver.h"
#include "mcs51-probe-uvision/Xc800FlashDownload.h"
#include "mcs51/uvision/Mcs51RegView.h"

namespace xc800 {

class Xc800Deliverable {
public:
    explicit Xc800Deliverable(DriverSeams seams);
    ~Xc800Deliverable();
    Xc800Deliverable(const Xc800Deliverable&) = delete;
    Xc800Deliverable& operator=(const Xc800Deliverable&) = delete;

    Xc800Driver& Driver() { return driver_; }
    Xc800FlashDownload& Flash() { return flash_; }
    mcs51::Mcs51RegView& RegView() { return view_; }
    mcs51::Mcs51SetupDialog& Setup() { return setup_; }

private:
    Xc800Driver driver_;
    tslink::AgdiDownloadHost downloadHost_;
    Xc800FlashDownload flash_;
    // Edits in the view are refused: registers are edited through AG_RegAcc.
    mcs51::Mcs51RegView view_;
    mcs51::SetOptContext setupContext_;
    mcs51::Mcs51SetupDialog setup_;
};

}  // namespace xc800
