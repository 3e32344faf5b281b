// The parts the probe drivers' settings records share: the flash algorithm row.
#pragma once
#include <cstdint>
#include <string>

namespace tslink {

// One flash algorithm row.
struct FlashAlgoRow {
    std::string name;        // -Q: the algorithm file name without ".FLX"
    int16_t value = 0;       // -J: the device type of the algorithm
    int32_t start = 0;       // -L
    int32_t size = 0;        // -N
    int32_t offset = 0;      // -M
    // A row is used when any of its fields is set.
    bool Used() const { return !name.empty() || value != 0 || start != 0 || size != 0 || offset != 0; }
};

inline bool operator==(const FlashAlgoRow& a, const FlashAlgoRow& b) {
    return a.name == b.name && a.value == b.value && a.start == b.start && a.size == b.size &&
           a.offset == b.offset;
}

}  // namespace tslink
