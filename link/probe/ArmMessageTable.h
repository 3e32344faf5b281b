// The message table of TS_ARM, the base the other probe drivers' tables take their shared
// numbers from by range (TS_ADS, TS_XC166, TS_XC800 and through it TS_LPC950).
#pragma once
#include <cstdint>

#include "link/common/umessage.h"

namespace tslink {

extern const MessageTable kArmMessageTable;

}  // namespace tslink
