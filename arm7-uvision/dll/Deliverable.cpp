#include "arm7-uvision/dll/Deliverable.h"

#include "arm7-uvision/dll/Exports.h"

namespace arm7 {

namespace {

// The host calls these directly, with no context pointer: they reach the one driver object
// through the accessor the exports use, and nothing may escape them.
void AGDI_CDECL RegViewGet(tslink::TUvRegItem* item, uint32_t code) {
    try {
        TheDeliverable().RegisterViews().Views().RegViewGet(item, code);
    } catch (...) {
    }
}

int32_t AGDI_CDECL RegViewSet(tslink::TUvRegItem* item, const uint64_t* value) {
    try {
        if (!item || !value) return 0;
        return TheDeliverable().RegisterViews().Views().RegViewSet(*item, *value);
    } catch (...) {
        return 0;
    }
}

}  // namespace

Arm7Driver& TheDriver() { return TheDeliverable().Driver(); }

Arm7Deliverable::Arm7Deliverable(DriverSeams seams) : driver_(seams), setup_(driver_), flash_(driver_), views_(driver_) {
    setup_.Install();
    flash_.Install();
    views_.Install(&RegViewGet, &RegViewSet);
    driver_.Extensions().pcVariable = [this](uint32_t* pc) { views_.SetPcVariable(pc); };
}

Arm7Deliverable::~Arm7Deliverable() = default;

}  // namespace arm7
