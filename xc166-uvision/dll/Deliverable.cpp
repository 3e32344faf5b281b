#include "xc166-uvision/dll/Deliverable.h"

#include "xc166-uvision/dll/Exports.h"

namespace xc166 {

Xc166Driver& TheDriver() { return TheDeliverable().Driver(); }

Xc166Deliverable::Xc166Deliverable(DriverSeams seams) : driver_(seams) {}

Xc166Deliverable::~Xc166Deliverable() = default;

}  // namespace xc166
