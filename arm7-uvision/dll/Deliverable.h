// TS_ARM as uVision loads it: the driver object and the pieces that hook into its exports (the
// setup dialog, the flash download, the register views). Built once, on the first export call.
#pragma once
#include "arm7-uvision/Arm7Driver.h"
#include "arm7-uvision/Arm7FlashDownload.h"
#include "arm7-uvision/RegViews.h"
#include "arm7-uvision/Arm7SetupDialog.h"

namespace arm7 {

class Arm7Deliverable {
public:
    explicit Arm7Deliverable(DriverSeams seams);
    ~Arm7Deliverable();
    Arm7Deliverable(const Arm7Deliverable&) = delete;
    Arm7Deliverable& operator=(const Arm7Deliverable&) = delete;

    Arm7Driver& Driver() { return driver_; }
    Arm7RegViews& RegisterViews() { return views_; }

private:
    Arm7Driver driver_;
    Arm7SetupDialog setup_;
    Arm7FlashDownload flash_;
    Arm7RegViews views_;
};

}  // namespace arm7
