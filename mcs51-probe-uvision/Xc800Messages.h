// The message table of TS_XC800 (unit TSMessage): English as the driver shows it, and Chinese.
#pragma once
#include "link/common/umessage.h"

namespace xc800 {

extern const tslink::MessageTable kXc800MessageTable;

}  // namespace xc800
