// The ARM7 settings record: what the project's option string and the setup dialog set for the
// connect, the run control and the flash download. Shared by the uVision and the RDI drivers
// (each has its own switch table over it).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/probe/ProbeSettings.h"
#include "link/probe/USBU2.h"
#include "platform/Files.h"

namespace arm7 {

// -O flag word
constexpr int32_t kOptCacheMemory = 0x0001;
constexpr int32_t kOptCacheCode = 0x0002;
constexpr int32_t kOptAutoDetect = 0x8000;

// -F flag word
constexpr int32_t kFlashEraseFull = 0x0100;
constexpr int32_t kFlashProgram = 0x0200;
constexpr int32_t kFlashVerify = 0x0400;
constexpr int32_t kFlashResetRun = 0x0800;
constexpr int32_t kFlashEraseSectors = 0x1000;
constexpr int32_t kFlashVerifyDownload = 0x2000;

constexpr size_t kManualDevices = 9;
constexpr size_t kFlashRanges = 16;
constexpr size_t kShortText = 255;  // model text, -B text, paths
constexpr size_t kNameText = 40;    // device and algorithm names

// One manual JTAG device (entry 0 is the device used without automatic detection).
struct TManualJtagDevice {
    std::string name;    // -G
    int32_t idcode = 0;  // -H
    int32_t type = 0;    // -D: a chip id
    int32_t fourth = 0;  // -P
    int32_t fifth = 0;   // -K (the RDI drivers' switch set only; carried, not used)
};

// One flash algorithm row.
using TFlashRange = tslink::FlashAlgoRow;

struct TDriverSettings {
    int32_t optionFlags = 0;  // -O
    int32_t flashFlags = 0;   // -F
    std::string probeModel;   // -U
    int32_t cValue = 0;       // -C (carried, not used)
    std::string bText;        // -B (carried, not used)
    std::array<TManualJtagDevice, kManualDevices> devices;
    std::array<TFlashRange, kFlashRanges> ranges;
    int32_t crystal = 0;       // -WR, Hz
    std::string algorithmDir;  // -WP
    // -WH firmware, -WS software, -WD clock index, -WC voltage index; the IDCODE of the connect.
    tslink::ProbeConnectSettings probe{};
    int32_t endian = 0;              // -WE: 0 little, 1 big
    int32_t modelMask = 0;           // the probe model's family mask
    std::string uvPath;              // the path uVision passes
    std::string driverDir;           // the folder of JTAG.INI
    int32_t algoRamStart = 0;        // -AB
    int32_t algoRamSize = 0;         // -AS
    std::string lastConnectMessage;  // the text of the last connect (RDI drivers)
};

// The identification rule of the ARM7 drivers for a connected target's IDCODE: with automatic
// detection the IDCODE must be in the JTAG.INI of the driver folder (none is read without a
// folder) and name a chip of the ARM family; otherwise it must equal manual device 0's. 0, or the
// message number of the failure.
uint16_t CheckArmIdcode(const TDriverSettings& s, platform::Files& files, int32_t idcode);

// A run of addresses.
struct AddressSpan {
    uint32_t address;
    uint32_t length;
};
// The parts of [address, address + length) (up to the top of the space) that lie in the download
// window of a used flash row (start + offset to start + offset + size - 1), in address order:
// the memory where the target keeps no debugger writes, so a plain write there is read back.
std::vector<AddressSpan> FlashRowSpans(const TDriverSettings& s, uint32_t address, uint32_t length);

bool operator==(const TManualJtagDevice& a, const TManualJtagDevice& b);
bool operator==(const TDriverSettings& a, const TDriverSettings& b);
inline bool operator!=(const TDriverSettings& a, const TDriverSettings& b) { return !(a == b); }

}  // namespace arm7
