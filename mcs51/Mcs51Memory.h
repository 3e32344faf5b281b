// The space dispatch under AG_MemAcc.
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
#include <cstdint>
#include <functional>

#include "mcs51/Mcs51Cache.h"

namespace mcs51 {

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

// The wide spaces (XDATA, code) are 64 KB, the byte spaces (DATA, IDATA, PDATA) 256 bytes: the
// address rule (Mcs51Memory::Reachable) serves a request up to the top of its space, and what lies
// below these routines takes the range as served.
constexpr uint32_t kWideSpace = 0x10000;
constexpr uint32_t kByteSpace = 0x100;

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
