// The message numbers the ARM7 core and its drivers show (each driver's table gives the texts).
#pragma once
#include <cstdint>

#include "link/probe/DownloadWindows.h"

namespace arm7 {

enum ArmMessage : uint16_t {
    kMsgProbeNotFound = 1,
    kMsgNoChip = 2,
    kMsgUnknownChip = 3,
    kMsgTooManyBreakpoints = 4,
    kMsgNoProbe = 5,
    kMsgNoArmChip = 6,
    kMsgIdcodeMismatch = 7,
    kMsgLinkError = 8,
    kMsgSetupCaption = 100,
    kMsgDeviceTypeBase = 150,  // 150 + device type
    kMsgVerifyDownload = 178,
    kMsgOptionsTooLong = 190,  // the settings do not fit the project's option string
    kMsgOptionsIgnored = 191,  // followed by the switches the settings could not take
};

// The flash download's messages, shared with every probe driver's download.
using tslink::kMsgAlgorithmFileError;
using tslink::kMsgAlgorithmRamError;
using tslink::kMsgAlgorithmRunFail;
using tslink::kMsgAlgorithmTypeError;
using tslink::kMsgBytesProgrammed;
using tslink::kMsgBytesVerified;
using tslink::kMsgEraseDone;
using tslink::kMsgEraseFailed;
using tslink::kMsgErasing;
using tslink::kMsgNoAlgorithm;
using tslink::kMsgOverlap;
using tslink::kMsgProgramming;
using tslink::kMsgVerifyDone;
using tslink::kMsgVerifyFailedAt;
using tslink::kMsgVerifying;
using tslink::kMsgWriteDone;
using tslink::kMsgWriteFailedAt;

}  // namespace arm7
