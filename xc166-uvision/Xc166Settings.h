// The XC166 driver's settings record, its switch table on the shared option codec, the defaults
// and the start-up values.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "link/common/OptionCodec.h"
#include "link/probe/ProbeSettings.h"
#include "link/probe/USBU2.h"

namespace xc166 {

// -O flag word
constexpr int32_t kOptCacheMemory = 0x0001;
constexpr int32_t kOptCacheSfr = 0x0002;
constexpr int32_t kOptIgnoreCodeChange = 0x0004;
constexpr int32_t kOptAutoDetect = 0x8000;

// -F flag word
constexpr int32_t kFlashErase = 0x0100;
constexpr int32_t kFlashProgram = 0x0200;
constexpr int32_t kFlashVerify = 0x0400;
constexpr int32_t kFlashResetRun = 0x0800;
constexpr int32_t kStartFlashFlags = 0x700;
constexpr int32_t kDefaultFlashFlags = 9;

constexpr size_t kManualDevices = 9;
constexpr size_t kFlashRows = 16;
constexpr size_t kShortText = 255;
constexpr size_t kNameText = 40;

struct TXcManualDevice {
    std::string name;      // -G
    int32_t idcode = 0;    // -H
    int16_t irLength = 0;  // -I
};

using TXcFlashRow = tslink::FlashAlgoRow;

struct TDriverSettings {
    int32_t optionFlags = 0;  // -O
    int32_t flashFlags = 0;   // -F
    std::string probeModel;   // -U
    int32_t cValue = 0;       // -C
    std::string bText;        // -B
    std::array<TXcManualDevice, kManualDevices> devices;
    std::array<TXcFlashRow, kFlashRows> rows;
    // -WH firmware, -WS software, -WD clock index, -WC voltage index; the IDCODE of the connect.
    tslink::ProbeConnectSettings probe{};
    int32_t modelMask = 0;
    std::string uvPath;     // the path text uVision passes
    std::string driverDir;  // uvPath less its last component: JTAG.INI
};

bool operator==(const TXcManualDevice& a, const TXcManualDevice& b);
bool operator==(const TDriverSettings& a, const TDriverSettings& b);

const tslink::OptSwitchSet& Xc166Switches();

// Defaults, then the switches of optionText. Answers the switches the record could not take, as
// written.
std::vector<std::string> ParseOptionString(TDriverSettings& s, const std::string& pathText,
                                           const std::string& optionText);
std::string BuildOptionString(const TDriverSettings& s);
// Into the host's buffer; a string that does not fit leaves the buffer untouched (false).
bool StoreOptionString(const TDriverSettings& s, char* buffer, size_t size = tslink::kOptionBufferSize);

// The start-up values: -F 0x700, everything else empty; the clock and voltage defaults.
void InitSettings(TDriverSettings& s);

}  // namespace xc166
