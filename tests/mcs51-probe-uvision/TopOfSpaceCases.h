// The memory requests at the top of the 8051 spaces that every 8051 probe driver answers alike:
// the part up to 0xFFFF (XDATA, code) or 0xFF (DATA, IDATA) is served and the rest answers as
// memory the host cannot reach, the bytes beyond untouched.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/agdi/AgdiHost.h"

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
        {"DATA read past 0xFF: served up to there", 1, 0xF00000F8, 16, 8, 2, 0xF0000100},
        {"DATA write past 0xFF: served up to there", 2, 0xF00000FF, 2, 0, 5, 0xF0000100},
        {"IDATA write past 0xFF: served up to there", 2, 0xF30000FF, 2, 0, 5, 0xF3000100},
        {"XDATA write one byte past", 2, 0x0100FFFF, 2, 0, 5, 0x01010000},
        {"download write past the top", 3, 0x0000FF00, 0x200, 0, 5, 0x00010000},
        {"length 0 at the top", 1, 0x0100FFFF, 0, 0, 0, 0},
    };
}

// Each case on a freshly connected Rig: the answer and the record's error word, and a read leaves
// the buffer's bytes past what it fills as they were; then requestsCheck(rig) looks at what the
// probe was asked.
template <class Rig, class RequestsCheck>
void CheckTopOfSpace(const std::vector<TopOfSpaceCase>& cases, RequestsCheck requestsCheck) {
    constexpr uint8_t kUntouched = 0x5A;
    for (const TopOfSpaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_EQ(rig.Connect(), 0u);
        rig.probe.ResetRecord();
        std::vector<uint8_t> buffer(size_t(c.length) + 1, kUntouched);
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(rig.driver.AG_MemAcc(c.code, buffer.data(), &record, c.length), c.result);
        EXPECT_EQ(record.error, c.error);
        if (c.code == 1 || c.code == 4) {
            for (size_t i = c.inside; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << " +" << i;
        }
        requestsCheck(rig);
    }
}

}  // namespace mcs51test
