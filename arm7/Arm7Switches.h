// The switch table of the ARM7 settings record, shared by the uVision and the RDI drivers: the
// uVision set, and the RDI set that adds -K (the fifth number of each manual device).
#pragma once
#include "arm7/Arm7Settings.h"
#include "link/common/OptionCodec.h"

namespace arm7 {

const tslink::OptSwitchSet& Arm7SwitchSet(bool withFifth);

}  // namespace arm7
