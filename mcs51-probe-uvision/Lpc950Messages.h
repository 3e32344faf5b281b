// The message table of TS_LPC950: TS_XC800's table with the texts this driver words its own way.
#pragma once
#include "link/common/umessage.h"

namespace lpc950 {

extern const tslink::MessageTable kLpc950MessageTable;

}  // namespace lpc950
