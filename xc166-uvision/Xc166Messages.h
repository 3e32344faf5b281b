// The message table of TS_XC166 and the numbers the driver uses by name.
#pragma once
#include <cstdint>

#include "link/common/umessage.h"

namespace xc166 {

enum TXcMessage : uint16_t {
    kMsgNoChip = 2,
    kMsgUnknownChip = 3,
    kMsgTooManyBreakpoints = 4,
    kMsgNoProbe = 5,
    kMsgNoXc16x = 6,
    kMsgIdcodeMismatch = 7,
    kMsgLinkError = 8,
};

extern const tslink::MessageTable kXcMessageTable;

}  // namespace xc166
