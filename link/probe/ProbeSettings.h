// The parts the probe drivers' settings records share: the flash algorithm row, and the defaults
// of the switches every probe driver's option string carries.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tslink {

// One flash algorithm row.
struct FlashAlgoRow {
    std::string name;    // -Q: the algorithm file name without ".FLX"
    int16_t value = 0;   // -J: the device type of the algorithm
    int32_t start = 0;   // -L
    int32_t size = 0;    // -N
    int32_t offset = 0;  // -M
    // A row is used when any of its fields is set.
    bool Used() const { return !name.empty() || value != 0 || start != 0 || size != 0 || offset != 0; }
};

inline bool operator==(const FlashAlgoRow& a, const FlashAlgoRow& b) {
    return a.name == b.name && a.value == b.value && a.start == b.start && a.size == b.size && a.offset == b.offset;
}

// A driver's defaults of the shared switches.
struct SwitchDefaults {
    int32_t flashFlags;         // -F
    uint32_t jtagClockIndex;    // -WD
    uint32_t jtagVoltageIndex;  // -WC
    size_t maxPath;             // the longest host path kept
};

// Resets the switches every probe driver's record carries (-O, -F, -U, -C, -B, the manual devices,
// the flash rows, -WH, -WS, -WD, -WC) to their defaults and takes the path the host passes: up to
// its NUL, at most maxPath characters, into uvPath, and uvPath less its last component into
// driverDir (empty without a backslash). The fields the connect writes (IDCODE, model mask) keep
// their values.
template <class S, class Row, size_t N>
void SetSharedDefaults(S& s, std::array<Row, N>& rows, const SwitchDefaults& d, const std::string& pathText) {
    s.optionFlags = 0;
    s.flashFlags = d.flashFlags;
    s.probeModel.clear();
    s.bText.clear();
    s.cValue = 0;
    for (auto& device : s.devices) device = {};
    for (Row& r : rows) r = Row{};
    s.probe.jtagClockIndex = d.jtagClockIndex;
    s.probe.jtagVoltageIndex = d.jtagVoltageIndex;
    s.probe.firmwareVersion = 0;
    s.probe.softwareVersion = 0;
    s.uvPath = pathText.substr(0, std::min(pathText.find('\0'), d.maxPath));
    const size_t slash = s.uvPath.rfind('\\');
    s.driverDir = slash == std::string::npos ? std::string() : s.uvPath.substr(0, slash);
}

}  // namespace tslink
