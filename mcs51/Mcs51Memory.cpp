#include "mcs51/Mcs51Memory.h"

#include <algorithm>
#include <cstring>

namespace mcs51 {

uint32_t MemoryImages::FillXdata(uint32_t offset, uint32_t count, uint8_t value) {
    const uint32_t n = Fit(offset, count, uint32_t(xdata_.size()));
    if (n) std::memset(xdata_.data() + offset, value, n);
    return n;
}

uint32_t MemoryImages::CopyXdata(uint8_t* to, uint32_t offset, uint32_t count) const {
    const uint32_t n = Fit(offset, count, uint32_t(xdata_.size()));
    if (n && to) std::memcpy(to, xdata_.data() + offset, n);
    return n;
}

uint32_t MemoryImages::CopyCode(uint8_t* to, uint32_t offset, uint32_t count) const {
    const uint32_t n = Fit(offset, count, uint32_t(code_.size()));
    if (n && to) std::memcpy(to, code_.data() + offset, n);
    return n;
}

Mcs51Memory::Mcs51Memory(SpaceBackend& backend, tslink::MemoryCache16& cache, std::function<void()> coreStateStale,
                         MemoryMasks masks)
    : backend_(backend), cache_(cache), coreStateStale_(std::move(coreStateStale)), masks_(masks) {}

namespace {
constexpr uint32_t kStep = 256;
// The bytes of a step that lie inside the space: up to offset 0xFF or 0xFFFF.
uint32_t Inside(uint32_t address, uint32_t step, uint32_t top) {
    const uint32_t offset = address & top;
    return std::min<uint32_t>(step, top + 1 - offset);
}
}  // namespace

bool Mcs51Memory::ReadTargetMemory(uint32_t address, uint8_t* destination, uint32_t count) {
    bool ok = true;
    if (!destination) return true;
    const uint8_t space = SpaceOf(address);
    for (uint32_t done = 0; done < count;) {
        const uint32_t step = std::min(kStep, count - done);
        const uint32_t a = address + done;
        uint8_t* to = destination + done;
        switch (space) {
            case spData:
            case spIdata: {
                // DATA and IDATA end at offset 0xFF: what lies beyond is left as it is. (Bits 8-19
                // may carry an SFR page.)
                const uint32_t n = Inside(a, step, 0xFF);
                ok = space == spData ? backend_.ReadData(to, a & masks_.readDataMask, n)
                                     : backend_.ReadIdata(to, a & masks_.readDataMask, n);
                break;
            }
            case spXdata:
            case spPdata:
                if ((space == spPdata && (a & 0xFFFF) > 0xFF)) return ok;
                ok = backend_.ReadXdata(to, a, Inside(a, step, space == spPdata ? 0xFF : 0xFFFF));
                break;
            case spCode: ok = backend_.ReadCode(to, a, Inside(a, step, 0xFFFF)); break;
            default: break;
        }
        done += step;
        // A space ends at its top: the offset never wraps round.
        if (ByteSpace(space) ? ((a & 0xFF) + step > 0xFF) : ((a & 0xFFFF) + step > 0xFFFF)) break;
    }
    return ok;
}

bool Mcs51Memory::WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t count) {
    bool ok = true;
    if (!source || count == 0) return true;
    const uint8_t space = SpaceOf(address);
    if ((space == spData || space == spIdata) && (address & 0xFF) < 0x20 && coreStateStale_) coreStateStale_();
    uint32_t served = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t step = std::min(kStep, count - done);
        const uint32_t a = address + done;
        const uint8_t* from = source + done;
        uint32_t n = 0;
        switch (space) {
            case spData:
            case spIdata:
                n = Inside(a, step, 0xFF);
                ok = space == spData ? backend_.WriteData(from, a & masks_.writeDataMask, n)
                                     : backend_.WriteIdata(from, a & masks_.writeDataMask, n);
                break;
            case spXdata:
            case spPdata:
                if (space == spPdata && (a & 0xFFFF) > 0xFF) break;
                n = Inside(a, step, space == spPdata ? 0xFF : 0xFFFF);
                ok = backend_.WriteXdata(from, a, n);
                break;
            case spCode:
                n = Inside(a, step, 0xFFFF);
                ok = backend_.WriteCode(from, a, n);
                break;
            default: n = step; break;
        }
        served = done + n;
        done += step;
        if (n < step) break;
        // A space ends at its top: the offset never wraps round (a step may end on it exactly).
        if (ByteSpace(space) ? ((a & 0xFF) + step > 0xFF) : ((a & 0xFFFF) + step > 0xFFFF)) break;
    }
    if (ok)
        cache_.StoreInCache(source, address, served);
    else
        cache_.InvalidateCacheRange(address, served);
    return ok;
}

}  // namespace mcs51
