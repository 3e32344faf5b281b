// The message table of TS_ARM (the ADS drivers take its shared numbers from it).
#pragma once
#include <cstdint>

#include "arm7/Arm7Messages.h"
#include "link/umessage.h"

namespace arm7 {

extern const tslink::MessageTable kArmMessageTable;

}  // namespace arm7
