// The images of target memory an 8051 engine keeps, and the space dispatch under AG_MemAcc.
//
// MemoryImages holds DataMirror (0x00-0x7F direct RAM, 0x80-0xFF SFR images), IdataMirror
// (indirect RAM; 0x80-0xFF the upper half), XdataMirror and CodeMirror (64 KB each). Every access
// goes through the range helpers, which stay inside the arrays.
//
// Mcs51Memory serves only what the target holds (SpaceLayout): an address of a space, bank or SFR
// page the target does not have reaches nothing, and a request that runs past the top of its space
// (offset 0xFF of DATA, IDATA and PDATA, 0xFFFF of XDATA and code) is served up to there; the
// answer tells the caller how many bytes were served. The reachable part is cut into steps of at
// most 256 bytes, each handed to the driver's per-space routines (SpaceBackend); the first routine
// that fails ends the request. A write that reaches the register banks (below 0x20) or a core
// register's SFR makes the core state stale; at the end of a write the bytes are stored in the
// cache when every routine succeeded (DATA and IDATA below 0x80 are one RAM: both spaces' bytes),
// else their valid bits are cleared.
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

// What the target behind an engine has of the 8051 spaces.
struct SpaceLayout {
    // The code and XDATA banks the target has (PDATA is XDATA's): a higher bank reaches nothing.
    uint32_t codeBanks = 1;
    uint32_t xdataBanks = 1;
    // DATA offsets 0x80-0xFF (SFRs) may carry SFR page information in bits 8-19. Without pages, and
    // for internal RAM (DATA below 0x80, IDATA) always, an address with any of bits 8-23 set names
    // nothing the target has.
    bool sfrPages = false;
    // A host write of code reaches the target's code memory. Without it code changes only through
    // the flash download: a code write reaches nothing and leaves the cache as it is.
    bool codeWrites = true;
};

// What a request did: done is false when a routine failed; served counts the bytes of the request
// that lie in memory the target has (from the start address on).
struct MemoryAccess {
    bool done = true;
    uint32_t served = 0;
};

class Mcs51Memory {
public:
    // coreStateStale: called when a write reaches the register banks or a core register's SFR.
    Mcs51Memory(SpaceBackend& backend, tslink::MemoryCache16& cache, std::function<void()> coreStateStale,
                SpaceLayout layout = SpaceLayout());
    [[nodiscard]] MemoryAccess ReadTargetMemory(uint32_t address, uint8_t* destination, uint32_t count);
    [[nodiscard]] MemoryAccess WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t count);
    // How many of count bytes from address lie in memory the target has (0: the address names a
    // space, bank or SFR page it does not have).
    uint32_t Reachable(uint32_t address, uint32_t count) const;

private:
    SpaceBackend& backend_;
    tslink::MemoryCache16& cache_;
    std::function<void()> coreStateStale_;
    SpaceLayout layout_;
};

}  // namespace mcs51
