#include "arm7-uvision/dll/Deliverable.h"

namespace arm7 {

namespace {

// The register views' callbacks reach the one deliverable of the process.
Arm7Deliverable* g_deliverable = nullptr;

// The host calls these directly: nothing may escape them.
void AGDI_CDECL RegViewGet(tslink::TUvRegItem* item, uint32_t code) {
    try {
        if (g_deliverable) g_deliverable->RegisterViews().Views().RegViewGet(item, code);
    } catch (...) {
    }
}

int32_t AGDI_CDECL RegViewSet(tslink::TUvRegItem* item, const uint64_t* value) {
    try {
        if (!item || !value || !g_deliverable) return 0;
        return g_deliverable->RegisterViews().Views().RegViewSet(*item, *value);
    } catch (...) {
        return 0;
    }
}

}  // namespace

Arm7Deliverable::Arm7Deliverable(DriverSeams seams) : driver_(seams), setup_(driver_), flash_(driver_), views_(driver_) {
    g_deliverable = this;
    setup_.Install();
    flash_.Install();
    views_.Install(&RegViewGet, &RegViewSet);
    driver_.Extensions().pcVariable = [this](uint32_t* pc) { views_.SetPcVariable(pc); };
}

Arm7Deliverable::~Arm7Deliverable() {
    if (g_deliverable == this) g_deliverable = nullptr;
}

}  // namespace arm7
