// RQ_DLL as uVision loads it: the driver object and the piece that hooks into its exports (the
// 8051 register view, whose edits are stored through the register block). Built once, on the
// first export call.
#pragma once
#include "mcs51-emulator-uvision/RqAgdiDriver.h"
#include "mcs51-emulator-uvision/RqDriver.h"
#include "mcs51/uvision/Mcs51RegView.h"
#include "platform/HostWindow.h"

namespace rq {

class RqDeliverable {
public:
    RqDeliverable(const RqSeams& seams, platform::HostWindow& window);
    ~RqDeliverable();
    RqDeliverable(const RqDeliverable&) = delete;
    RqDeliverable& operator=(const RqDeliverable&) = delete;

    RqAgdiDriver& Driver() { return driver_; }
    mcs51::Mcs51RegView& RegView() { return view_; }

private:
    RqAgdiDriver driver_;
    mcs51::Mcs51RegView view_;
};

}  // namespace rq
