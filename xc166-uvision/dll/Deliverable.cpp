#include "xc166-uvision/dll/Deliverable.h"

#include "xc166-uvision/dll/Exports.h"

namespace xc166 {

namespace {
// The host calls the view's callbacks with no context pointer: they reach the one driver object
// through the accessor the exports use.
Xc166RegViews& TheRegViews() { return TheDeliverable().RegisterViews(); }
using Callbacks = tslink::RegViewCallbacks<Xc166RegViews, &TheRegViews>;
}  // namespace

Xc166Deliverable::Xc166Deliverable(DriverSeams seams)
    : driver_(seams), flash_(driver_), views_(driver_), setup_(driver_) {
    flash_.Install();
    views_.Install(&Callbacks::Get, &Callbacks::Set);
    setup_.Install();
}

Xc166Deliverable::~Xc166Deliverable() = default;

}  // namespace xc166
