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

// DATA and IDATA end at offset 0xFF and have no page bits on internal RAM: a write of two bytes at
// 0xFF stores one and answers 5 with the first address past it; a write at offset 0x100 (D:0x100,
// I:0x100) reaches nothing. Internal RAM 0x00 (R0) stays as it was. held(space, offset) is the
// target's byte.
inline void ExpectByteSpacesEndAt0xFF(tslink::AgdiDriver& driver,
                                      const std::function<uint8_t(uint32_t space, uint8_t offset)>& held) {
    constexpr uint32_t kData = 0xF0000000, kIdata = 0xF3000000;
    const uint8_t r0 = held(kIdata, 0x00);
    for (uint32_t space : {kData, kIdata}) {
        SCOPED_TRACE(space == kData ? "DATA" : "IDATA");
        const Access top = MemAcc(driver, 2, space | 0xFF, {0xA1, 0xA2});
        EXPECT_EQ(top.result, 5u);
        EXPECT_EQ(top.error, space | 0x100);
        EXPECT_EQ(held(space, 0xFF), 0xA1);
        const Access paged = MemAcc(driver, 2, space | 0x100, {uint8_t(r0 + 1)});
        EXPECT_EQ(paged.result, 5u);
        EXPECT_EQ(paged.error, space | 0x100);
        EXPECT_EQ(held(kIdata, 0x00), r0);
        EXPECT_EQ(MemAcc(driver, 1, space | 0x100, {0x5A}).result, 2u);
        EXPECT_EQ(MemAcc(driver, 1, space, {0x5A}).bytes, std::vector<uint8_t>{r0});
    }
}

// The chips have one XDATA and one code bank: bank 1 answers as memory the host cannot reach and
// changes nothing, the buffer untouched. heldXdata(offset) is the target's XDATA byte.
inline void ExpectOneBankEach(tslink::AgdiDriver& driver, uint16_t xdataOffset,
                              const std::function<uint8_t(uint16_t)>& heldXdata) {
    const uint32_t xdata1 = 0x01010000u | xdataOffset, code1 = 0xFF010000u | xdataOffset;
    const uint8_t before = heldXdata(xdataOffset);
    const Access w = MemAcc(driver, 2, xdata1, {uint8_t(before + 1)});
    EXPECT_EQ(w.result, 5u);
    EXPECT_EQ(w.error, xdata1);
    EXPECT_EQ(heldXdata(xdataOffset), before);
    for (uint32_t address : {xdata1, code1}) {
        const Access r = MemAcc(driver, 1, address, std::vector<uint8_t>(2, 0x5A));
        EXPECT_EQ(r.result, 2u);
        EXPECT_EQ(r.error, address);
        EXPECT_EQ(r.bytes, std::vector<uint8_t>(2, 0x5A));
    }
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
