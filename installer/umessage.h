// The installer's own message table (Chinese under code page 936, English otherwise).
#pragma once
#include "link/common/umessage.h"

namespace installer {

// Numbers the installer shows.
enum PlacerMessage : uint16_t {
    kMsgDirectory = 137,
    kMsgOk = 138,
    kMsgCancel = 139,
    kMsgHelp = 140,
    kMsgBrowse = 145,
    kMsgWindowCaption = 149,
    kMsgToolsIniFailed = 151,
    kMsgKeilInstalled = 153,
    kMsgAdsInstalled = 154,
    kMsgInstallC51 = 160,
    kMsgInstallC166 = 161,
    kMsgInstallArm = 162,
    kMsgInstallAds = 163,
    kMsgInstallButton = 164,
    kMsgInstallKeilFirst = 165,
    kMsgInstallAdsFirst = 166,
    kMsgKeilNotFound = 167,
    kMsgAdsNotFound = 168,
    kMsgFileNotFound = 169,
    kMsgSelectDriver = 170,
    kMsgInvalidPath = 171,
    kMsgCannotCopy = 172,
    kMsgInstallFailed = 173,
};

const tslink::MessageTable& PlacerMessageTable();

}  // namespace installer
