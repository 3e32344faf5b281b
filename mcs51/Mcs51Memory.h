// The images of target memory an 8051 engine keeps, and the space dispatch under AG_MemAcc.
//
// MemoryImages holds DataMirror (0x00-0x7F direct RAM, 0x80-0xFF SFR images), IdataMirror
// (indirect RAM; 0x80-0xFF the upper half), XdataMirror and CodeMirror (64 KB each). Every access
// goes through the range helpers, which stay inside the arrays.
//
// Mcs51Memory cuts a request into steps of at most 256 bytes and hands each to the driver's
// per-space routines (SpaceBackend): DATA and IDATA with the address masked (the mask keeps the
// SFR page bits) and cut to end at offset 0xFF (the step still advances by its full length, so
// bytes asked beyond 0xFF are left untouched), XDATA, PDATA and code cut at offset 0xFFFF. A write
// to DATA or IDATA below 0x20 (the register banks) makes the core state stale; at the end of a
// write the range is stored in the cache when the last routine succeeded, else its valid bits
// cleared.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "mcs51/Mcs51Cache.h"

namespace mcs51 {

class MemoryImages {
public:
    MemoryImages() : xdata_(0x10000, 0), code_(0x10000, 0) {}
    uint8_t* Data() { return data_.data(); }
    uint8_t* Idata() { return idata_.data(); }
    uint8_t* Xdata() { return xdata_.data(); }
    uint8_t* Code() { return code_.data(); }
    uint8_t& DataAt(uint32_t offset) { return data_[offset & 0xFF]; }
    uint8_t& IdataAt(uint32_t offset) { return idata_[offset & 0xFF]; }
    uint8_t& XdataAt(uint32_t offset) { return xdata_[offset & 0xFFFF]; }
    uint8_t& CodeAt(uint32_t offset) { return code_[offset & 0xFFFF]; }
    // How many of count bytes from offset an image of size bytes holds.
    static uint32_t Fit(uint32_t offset, uint32_t count, uint32_t size) {
        return offset >= size ? 0 : (count < size - offset ? count : size - offset);
    }
    // Fills / copies the part of a range that lies inside the 64 KB images; the count served.
    uint32_t FillXdata(uint32_t offset, uint32_t count, uint8_t value);
    uint32_t CopyXdata(uint8_t* to, uint32_t offset, uint32_t count) const;
    uint32_t CopyCode(uint8_t* to, uint32_t offset, uint32_t count) const;

private:
    std::array<uint8_t, 256> data_{};
    std::array<uint8_t, 256> idata_{};
    std::vector<uint8_t> xdata_;
    std::vector<uint8_t> code_;
};

// The status word AG_MemAcc's record gets when a space routine failed: the target could not give
// or take the bytes.
constexpr uint32_t kAccessError = 2;

// One driver's per-space routines (buffer, AGDI address, count) -> true when done, false when the
// target could not give or take the bytes. The DATA and IDATA routines get at most the bytes up to
// offset 0xFF, the others at most up to 0xFFFF.
class SpaceBackend {
public:
    virtual ~SpaceBackend() = default;
    [[nodiscard]] virtual bool ReadData(uint8_t* buffer, uint32_t address, uint32_t count) = 0;   // DATA
    [[nodiscard]] virtual bool ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) = 0;  // IDATA
    [[nodiscard]] virtual bool ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) = 0;  // XDATA, PDATA
    [[nodiscard]] virtual bool ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) = 0;
    [[nodiscard]] virtual bool WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) = 0;  // SFR / DATA
    [[nodiscard]] virtual bool WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) = 0;
    [[nodiscard]] virtual bool WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) = 0;
    [[nodiscard]] virtual bool WriteCode(const uint8_t* buffer, uint32_t address, uint32_t count) = 0;
};

struct MemoryMasks {
    // DATA and IDATA addresses handed to the routines (the page bits 8-19 are kept).
    uint32_t readDataMask = 0xFF0FFFFF;
    uint32_t writeDataMask = 0xFF0FFFFF;
};

class Mcs51Memory {
public:
    // coreStateStale: called when a write reaches the register banks (below 0x20).
    Mcs51Memory(SpaceBackend& backend, tslink::MemoryCache16& cache, std::function<void()> coreStateStale,
                MemoryMasks masks = MemoryMasks());
    // The answer of the last routine called (true when none was).
    [[nodiscard]] bool ReadTargetMemory(uint32_t address, uint8_t* destination, uint32_t count);
    [[nodiscard]] bool WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t count);

private:
    SpaceBackend& backend_;
    tslink::MemoryCache16& cache_;
    std::function<void()> coreStateStale_;
    MemoryMasks masks_;
};

}  // namespace mcs51
