/*
 * Helpers of the settings record. FlashRowSpans walks an address range byte by byte and merges the
 * bytes that fall in a used flash row's window into spans. CheckArmIdcode reads the JTAG device
 * list only under automatic detection, and otherwise compares against manual device 0. The
 * equality operators compare the record field by field.
 */
#include "arm7/Arm7Settings.h"

#include <algorithm>

#include "arm7/Arm7Messages.h"
#include "link/probe/AG_DLL_DEF.h"

namespace arm7 {

namespace {
// Chip ids in this closed range count as the ARM family; any other id from JTAG.INI gives
// kMsgNoArmChip.
constexpr int32_t kFirstArmChip = 128;
constexpr int32_t kLastArmChip = 150;
}  // namespace

std::vector<AddressSpan> FlashRowSpans(const TDriverSettings& s, uint32_t address, uint32_t length) {
    // A byte counts when any used row holds it; the window's upper bound is compared in 64 bits.
    auto inRow = [&s](uint32_t a) {
        for (const TFlashRange& row : s.ranges) {
            if (!row.Used()) continue;
            const uint32_t first = uint32_t(row.start) + uint32_t(row.offset);
            if (uint64_t(a) >= first && uint64_t(a) < uint64_t(first) + uint32_t(row.size)) return true;
        }
        return false;
    };
    std::vector<AddressSpan> spans;
    // The end is clamped to 2^32, so address 0xFFFFFFF0 with length 0x20 stops after 16 bytes at
    // the top of the space; a zero length gives no spans.
    const uint64_t end = std::min<uint64_t>(uint64_t(address) + length, 0x100000000ull);
    for (uint64_t a = address; a < end; ++a) {
        if (!inRow(uint32_t(a))) continue;
        // A byte that directly follows the last span extends it, so hits at 0x100, 0x101 and 0x102
        // give one span {0x100, 3}. A gap starts a new span.
        if (!spans.empty() && uint64_t(spans.back().address) + spans.back().length == a)
            ++spans.back().length;
        else
            spans.push_back({uint32_t(a), 1});
    }
    return spans;
}

uint16_t CheckArmIdcode(const TDriverSettings& s, platform::Files& files, int32_t idcode) {
    if (s.optionFlags & kOptAutoDetect) {
        tslink::JtagDeviceList list;
        // Without a driver folder no JTAG.INI is read, and the lookup runs on the list as
        // constructed.
        if (!s.driverDir.empty()) list.LoadJtagIni(files, s.driverDir);
        uint16_t entry = list.FindJtagDevice(uint32_t(idcode));
        // Entry 0 stands for no match in the list.
        if (entry == 0) return kMsgUnknownChip;
        int32_t chip = list.Entry(entry).chipId;
        if (chip < kFirstArmChip || chip > kLastArmChip) return kMsgNoArmChip;
        return 0;
    }
    // Without automatic detection, only manual device 0's IDCODE is accepted.
    return idcode == s.devices[0].idcode ? 0 : kMsgIdcodeMismatch;
}

bool operator==(const TManualJtagDevice& a, const TManualJtagDevice& b) {
    return a.name == b.name && a.idcode == b.idcode && a.type == b.type && a.fourth == b.fourth && a.fifth == b.fifth;
}

// Every stored field takes part, the carried-only cValue, bText and lastConnectMessage included;
// of the probe settings, only these five fields are compared.
bool operator==(const TDriverSettings& a, const TDriverSettings& b) {
    return a.optionFlags == b.optionFlags && a.flashFlags == b.flashFlags && a.probeModel == b.probeModel &&
           a.cValue == b.cValue && a.bText == b.bText && a.devices == b.devices && a.ranges == b.ranges &&
           a.crystal == b.crystal && a.algorithmDir == b.algorithmDir &&
           a.probe.jtagClockIndex == b.probe.jtagClockIndex && a.probe.jtagVoltageIndex == b.probe.jtagVoltageIndex &&
           a.probe.firmwareVersion == b.probe.firmwareVersion && a.probe.softwareVersion == b.probe.softwareVersion &&
           a.probe.targetIdcode == b.probe.targetIdcode && a.endian == b.endian && a.modelMask == b.modelMask &&
           a.uvPath == b.uvPath && a.driverDir == b.driverDir && a.algoRamStart == b.algoRamStart &&
           a.algoRamSize == b.algoRamSize && a.lastConnectMessage == b.lastConnectMessage;
}

}  // namespace arm7
