// The message table of Y6M_ADS: TS_ADS's table with the texts that name the product naming the Y6
// emulator instead.
#pragma once
#include "link/common/umessage.h"

namespace ads {

extern const tslink::MessageTable kY6mMessageTable;

}  // namespace ads
