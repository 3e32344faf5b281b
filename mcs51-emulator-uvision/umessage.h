// The message table of the RQ emulator driver: the texts its dialogs, progress windows and boxes
// show, in Chinese (code page 936) and English, and the numbers of the texts it never shows.
#pragma once
#include <cstdint>

#include "link/common/umessage.h"

namespace rq {

// Numbers 101 to 1705; the table's entries are sorted by number.
const tslink::MessageTable& RqMessageTable();

// Numbers the driver's code names.
enum RqMessage : uint16_t {
    kMsgEmulatorOption = 132,
    kMsgOk = 138,
    kMsgCancel = 139,
    kMsgHelp = 140,
    kMsgEmulatorPage = 660,
    kMsgOscillator = 664,
    kMsgFpgaEntryMissing = 831,  // an entry missing from the firmware container ...
    kMsgSimulatorMode = 832,     // ... shown together with this text
    kMsgDownloadingProgram = 851,
    kMsgUploadingProgram = 852,
    kMsgDownloadingData = 853,
    kMsgUploadingData = 854,
    kMsgInitialEmulator = 856,
    kMsgSelectEmulator = 868,
    kMsgSelectPod = 869,
    kMsgSelectCpu = 870,
    kMsgPodSetting = 871,
    kMsgTestCpu = 1600,
    kMsgCheckEmulator = 1654,
    kMsgCheckPod = 1655,
    kMsgPodIdError = 1658,
    kMsgCannotConnectUsb = 1661,
    kMsgNoPod = 1663,
    kMsgPodNotMatch = 1664,
    kMsgNoMcuOnPod = 1665,
    kMsgCannotResetMcu = 1666,
    kMsgNoFpgaBoard = 1667,
    kMsgUndefineError = 1668,
    kMsgTestClock = 1671,  // followed by the oscillator frequency
    kMsgConfigureFpga = 1673,
    kMsgUsbDriverMissing = 1674,
    kMsgTestUsb = 1678,
    kMsgDataFileMissing = 1680,  // followed by "  <", the data folder, the file's name and ">"
    kMsgSelectVendor = 1681,
};

}  // namespace rq
