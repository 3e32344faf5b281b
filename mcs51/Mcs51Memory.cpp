/*
 * Dispatches the host's reads and writes of 8051 memory to the driver's per-space routines.
 * Reachable first trims each request to what the target's layout holds, and the read and write
 * loops hand that part to the backend in slices. A write that reaches the register banks or a core
 * SFR calls the engine's callback, so the register block is read again. The write then either
 * stores its bytes in the shared cache or clears their valid bits.
 */
#include "mcs51/Mcs51Memory.h"

#include <algorithm>
#include <iterator>

#include "mcs51/Mcs51Registers.h"

namespace mcs51 {

Mcs51Memory::Mcs51Memory(SpaceBackend& backend, tslink::MemoryCache16& cache, std::function<void()> coreStateStale,
                         SpaceLayout layout)
    : backend_(backend), cache_(cache), coreStateStale_(std::move(coreStateStale)), layout_(layout) {}

namespace {
// Each backend call gets at most 256 bytes: a 0x300-byte XDATA read makes three calls of 256.
constexpr uint32_t kStep = 256;
// The DATA SFRs whose change alters the register block's SP, DPTR, PSW, ACC and B.
constexpr uint8_t kCoreSfrs[] = {kSfrSp, kSfrDpl, kSfrDph, kSfrPsw, kSfrAcc, kSfrB};

// The register banks (below 0x20) or, in DATA, a core register's SFR lie in the range.
bool TouchesRegisters(uint8_t space, uint32_t offset, uint32_t count) {
    if (count == 0) return false;
    // Offset is the low byte here, so with count > 0 any start below 0x20 covers a bank byte.
    if (offset < 0x20) return true;
    // Only DATA addresses the SFRs at 0x80 and up; IDATA past the banks is RAM.
    if (space != spData) return false;
    // Offset 0x80, count 4 covers 0x80-0x83, which holds SP, DPL and DPH, so it is true.
    return std::any_of(std::begin(kCoreSfrs), std::end(kCoreSfrs),
                       [&](uint8_t sfr) { return sfr >= offset && sfr < offset + count; });
}
}  // namespace

uint32_t Mcs51Memory::Reachable(uint32_t address, uint32_t count) const {
    const uint8_t space = SpaceOf(address);
    const uint32_t offset = CacheByteIndex(address);
    switch (space) {
        case spXdata:
        case spPdata:
            // PDATA shares XDATA's bank count.
            if (BankOf(address) >= layout_.xdataBanks) return 0;
            break;
        case spCode:
            if (BankOf(address) >= layout_.codeBanks) return 0;
            break;
        case spData:
        case spIdata: break;
        default: return 0;  // no space of the 8051
    }
    // XDATA and code are trimmed at 0x10000: code offset 0xFFF0 with count 0x40 serves 0x10.
    if (!ByteSpace(space)) return std::min<uint32_t>(count, kWideSpace - offset);
    // Bits 8-15 of PDATA, bits 8-23 of DATA and IDATA: only an SFR page of a target with pages.
    const uint32_t high = address & (space == spPdata ? 0x0000FF00 : 0x00FFFF00);
    if (high != 0) {
        // A page is allowed only for a DATA SFR offset (0x80 and up) on a paged target, with bits
        // 20-23 clear, so the page lies in bits 8-19.
        const bool sfrPage = space == spData && layout_.sfrPages && offset >= 0x80 && (high & 0x00F00000) == 0;
        if (!sfrPage) return 0;
    }
    // Offset 0xF0 with count 0x20 serves 0x10.
    return std::min<uint32_t>(count, kByteSpace - offset);
}

MemoryAccess Mcs51Memory::ReadTargetMemory(uint32_t address, uint8_t* destination, uint32_t count) {
    // With no buffer, only an empty request counts as done, and nothing is served.
    if (!destination) return {count == 0, 0};
    const uint8_t space = SpaceOf(address);
    const uint32_t reach = Reachable(address, count);
    // Served is the reachable count even when a later slice fails.
    MemoryAccess access{true, reach};
    for (uint32_t done = 0; done < reach && access.done;) {
        const uint32_t step = std::min(kStep, reach - done);
        // Because reach keeps offset plus done inside the space, the address never carries into
        // the space bits.
        const uint32_t a = address + done;
        uint8_t* to = destination + done;
        switch (space) {
            case spData: access.done = backend_.ReadData(to, a, step); break;
            case spIdata: access.done = backend_.ReadIdata(to, a, step); break;
            case spXdata:
            case spPdata: access.done = backend_.ReadXdata(to, a, step); break;
            case spCode: access.done = backend_.ReadCode(to, a, step); break;
            default: break;
        }
        done += step;
    }
    return access;
}

MemoryAccess Mcs51Memory::WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t count) {
    if (!source) return {count == 0, 0};
    const uint8_t space = SpaceOf(address);
    const uint32_t reach = Reachable(address, count);
    // Called before the routines run, so even a failed write leaves the block to be read again.
    if ((space == spData || space == spIdata) && TouchesRegisters(space, address & 0xFF, reach) && coreStateStale_)
        coreStateStale_();
    MemoryAccess access{true, reach};
    for (uint32_t done = 0; done < reach && access.done;) {
        const uint32_t step = std::min(kStep, reach - done);
        const uint32_t a = address + done;
        const uint8_t* from = source + done;
        switch (space) {
            case spData: access.done = backend_.WriteData(from, a, step); break;
            case spIdata: access.done = backend_.WriteIdata(from, a, step); break;
            case spXdata:
            case spPdata: access.done = backend_.WriteXdata(from, a, step); break;
            case spCode: access.done = backend_.WriteCode(from, a, step); break;
            default: break;
        }
        done += step;
    }
    // On failure, the valid bits of the whole reach are cleared, since which slices reached the
    // target is not tracked. Without codeWrites, the cache keeps its code bytes.
    if (!access.done)
        InvalidateWritten(cache_, address, reach);
    else if (space != spCode || layout_.codeWrites)
        StoreWritten(cache_, source, address, reach);
    return access;
}

}  // namespace mcs51
