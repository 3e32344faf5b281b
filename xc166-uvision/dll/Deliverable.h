// TS_XC166 as uVision loads it: the driver object and the pieces that hook into its exports.
// Built once, on the first export call.
#pragma once
#include "xc166-uvision/Xc166Driver.h"

namespace xc166 {

class Xc166Deliverable {
public:
    explicit Xc166Deliverable(DriverSeams seams);
    ~Xc166Deliverable();
    Xc166Deliverable(const Xc166Deliverable&) = delete;
    Xc166Deliverable& operator=(const Xc166Deliverable&) = delete;

    Xc166Driver& Driver() { return driver_; }

private:
    Xc166Driver driver_;
};

}  // namespace xc166
