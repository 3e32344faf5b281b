// The memory requests at the top of the 8051 spaces that every 8051 probe driver answers alike:
// the part up to 0xFFFF (XDATA, code) is served and the rest answers as memory the host cannot
// reach; DATA ends at 0xFF and leaves the bytes beyond untouched.
#pragma once
#include <cstdint>
#include <vector>

namespace mcs51test {

struct TopOfSpaceCase {
    const char* what;
    uint32_t code, address, length;
    uint32_t inside;  // bytes of the buffer a read fills
    uint32_t result;
    uint32_t error;  // the record's error word
};

inline std::vector<TopOfSpaceCase> TopOfSpaceCases() {
    return {
        {"XDATA read ending at the top", 1, 0x0100FFF0, 16, 16, 0, 0},
        {"XDATA read one byte past", 1, 0x0100FFF0, 17, 16, 2, 0x01010000},
        {"code read of 64 KB from the last byte", 1, 0xFF00FFFF, 0x10000, 1, 2, 0xFF010000},
        {"code read (code 4) past the top", 4, 0x0000FFFE, 4, 2, 2, 0x00010000},
        {"DATA read past 0xFF: cut, answered", 1, 0xF00000F8, 16, 8, 0, 0},
        {"XDATA write one byte past", 2, 0x0100FFFF, 2, 0, 5, 0x01010000},
        {"download write past the top", 3, 0x0000FF00, 0x200, 0, 5, 0x00010000},
        {"length 0 at the top", 1, 0x0100FFFF, 0, 0, 0, 0},
    };
}

}  // namespace mcs51test
