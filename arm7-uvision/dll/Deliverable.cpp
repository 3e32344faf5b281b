#include "arm7-uvision/dll/Deliverable.h"

#include "arm7-uvision/dll/Exports.h"

namespace arm7 {

namespace {
// The host calls the view's callbacks with no context pointer: they reach the one driver object
// through the accessor the exports use.
RegViews& TheRegViews() { return TheDeliverable().RegisterViews().Views(); }
using Callbacks = tslink::RegViewCallbacks<RegViews, &TheRegViews>;
}  // namespace

Arm7Deliverable::Arm7Deliverable(DriverSeams seams)
    : driver_(seams), setup_(driver_), flash_(driver_), views_(driver_) {
    setup_.Install();
    flash_.Install();
    views_.Install(&Callbacks::Get, &Callbacks::Set);
    driver_.Extensions().pcVariable = [this](uint32_t* pc) { views_.SetPcVariable(pc); };
}

Arm7Deliverable::~Arm7Deliverable() = default;

}  // namespace arm7
