// The message table of TS_ADS: its own numbers, and the numbers it shares with TS_ARM taken from
// TS_ARM's table.
#pragma once
#include <cstdint>

#include "link/common/umessage.h"

namespace ads {

enum AdsMessage : uint16_t {
    kMsgErrorHead = 179,
    kMsgDescription = 200,
    kMsgDriverVersion = 201,
    kMsgSupplier = 202,
    kMsgResetAndRun = 658,
    kMsgAlgorithmRunFail = 659,
    kMsgOverlap = 660,
    kMsgNoAlgorithmFor = 661,
    kMsgDownloadFailed = 679,
    kMsgFinished = 680,
    kMsgLinkErrorText = 700,
    kMsgVerifyErrorText = 701,
    kMsgTargetErrorText = 702,
};

// The flash download's message numbers are TS_ARM's plus this.
constexpr uint16_t kFlashMessageOffset = 500;

extern const tslink::MessageTable kAdsMessageTable;

}  // namespace ads
