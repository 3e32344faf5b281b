// What the 8051 probe drivers' "shown is held" rows share: one AG_MemAcc with its answer, record
// error word and buffer, and the check that every valid byte of a cached range is the target's.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "link/agdi/AgdiDriver.h"
#include "link/common/MemoryCache16.h"

namespace mcs51test {

struct Access {
    uint32_t result;
    uint32_t error;              // the record's error word
    std::vector<uint8_t> bytes;  // the buffer after the call
};

inline Access MemAcc(tslink::AgdiDriver& driver, uint32_t code, uint32_t address, std::vector<uint8_t> bytes) {
    tslink::TAgMemAccRecord record{address, 0};
    const uint32_t result = driver.AG_MemAcc(code, bytes.data(), &record, uint32_t(bytes.size()));
    return {result, record.error, bytes};
}

// Every byte of count from address that the cache holds as valid is the target's (held(offset)).
inline void ExpectCacheHoldsTarget(tslink::MemoryCache16& cache, uint32_t address, uint32_t count,
                                   const std::function<uint8_t(uint16_t)>& held) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        if (cache.ReadFromCache(&byte, address + i, 1)) {
            EXPECT_EQ(byte, held(uint16_t(address + i))) << " +" << i;
        }
    }
}

}  // namespace mcs51test
