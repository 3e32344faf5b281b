// The chosen CPU's description and the POD masks of the project option dialog.
//
// A description block of RQ.MDB, at the offset its MCU record gives, holds with no gaps: 4
// strings; 5 groups of 5 pairs of int32 (first and last of an address range); 5 int32; 10
// strings; 10 strings. Strings are a length byte n and n characters.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "mcs51-emulator-uvision/DskSettings.h"
#include "mcs51-emulator-uvision/McuDatabase.h"
#include "platform/Files.h"

namespace rq {

struct TRangePair {
    int32_t first = 0;
    int32_t last = 0;
};

struct TCpuDescription {
    std::string vendorName;
    std::string cpuName;
    std::array<std::string, 4> texts;
    std::array<std::array<TRangePair, 5>, 5> rangeGroups;
    std::array<int32_t, 5> values{};
    std::array<std::string, 10> texts2;
    std::array<std::string, 10> texts3;

    // Bit n: the CPU has peripheral n of the "In Monitor" group.
    int32_t PeripheralMask() const { return values[2]; }
    // The feature value the emulator command set reads.
    int32_t FeatureMask() const { return values[3]; }
};

// Reads the description of McuSelection (vendor << 16 | MCU) from dataFolder + RQ.MDB. The vendor
// name is cleared first; with a selection inside the database the vendor and CPU names are
// copied and the block is read field by field up to the first field the file cannot give. Fields
// not read keep their previous contents; nothing is reported.
void ReadCpuDescription(platform::Files& files, const std::string& dataFolder, const TMcuDatabase& database,
                        int32_t mcuSelection, TCpuDescription& description);
// The same from the file's bytes.
void ReadCpuDescriptionBytes(const std::vector<uint8_t>& bytes, const TMcuDatabase& database, int32_t mcuSelection,
                             TCpuDescription& description);

// The POD-mask bit of a POD row (taken modulo 128); 0 for a row without one.
uint32_t PodMaskBit(uint8_t row);

// 1 plus the MCU counts of the vendors before the vendor.
int32_t FirstMcuNumber(const TMcuDatabase& database, int32_t vendor);
// The MCU counts of all vendors.
int32_t TotalMcuCount(const TMcuDatabase& database);

// True when the chosen POD row (PodIndex + 1) is the row code; POD row 4 also answers for row 3.
bool IsPodRow(const TDskSettings& settings, uint8_t code);

}  // namespace rq
