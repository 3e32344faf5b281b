// The message numbers the ARM7 core and its drivers show (each driver's table gives the texts).
#pragma once
#include <cstdint>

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
    kMsgDeviceTypeBase = 150,       // 150 + device type
    kMsgAlgorithmRunFail = 159,
    kMsgOverlap = 160,
    kMsgNoAlgorithm = 161,
    kMsgNoResponse = 162,
    kMsgNotSupported = 163,
    kMsgEraseFailed = 164,
    kMsgEraseDone = 165,
    kMsgAlgorithmFileError = 166,
    kMsgAlgorithmTypeError = 167,
    kMsgProgramming = 168,
    kMsgWriteFailedAt = 169,
    kMsgWriteDone = 170,
    kMsgBytesProgrammed = 171,
    kMsgVerifying = 172,
    kMsgVerifyFailedAt = 173,
    kMsgVerifyDone = 174,
    kMsgBytesVerified = 175,
    kMsgAlgorithmRamError = 176,
    kMsgErasing = 177,
    kMsgVerifyDownload = 178,
    kMsgOptionsTooLong = 190,       // the settings do not fit the project's option string
    kMsgOptionsIgnored = 191,       // followed by the switches the settings could not take
};

}  // namespace arm7
