// The address space a driver's memory requests live in, and the one rule for a request that runs
// past its top: nothing wraps round to the bottom. The part inside the space is served, the bytes
// beyond it are not touched, and the request answers as memory the host cannot reach would, with
// the first address past the part served.
//
// A space is a top offset and, for targets whose addresses name several spaces, the address bits
// that select one: ARM7 has one space up to 0xFFFFFFFF, XC166 one up to 0xFFFFFF (an address
// above it lies wholly past the top), and the 8051 drivers one of 64 KB per space and bank (the
// top byte names the space, the next one the bank: select 0xFFFF0000, top 0xFFFF).
#pragma once
#include <algorithm>
#include <cstdint>

namespace tslink {

struct AddressSpace {
    uint32_t top = 0xFFFFFFFF;  // the last offset of a space
    uint32_t select = 0;        // the address bits that name the space

    // The last address of the space that holds address.
    uint32_t Top(uint32_t address) const { return (address & select) | (top & ~select); }
    // How many of the length bytes from address lie inside its space: 0 when the address is past
    // the top already.
    uint32_t Inside(uint32_t address, uint64_t length) const {
        const uint32_t last = Top(address);
        if (address > last) return 0;
        return uint32_t(std::min<uint64_t>(length, uint64_t(last) - address + 1));
    }
    // The first address a request leaves unserved when only `inside` of its bytes were served.
    // Past the 32-bit top this is address 0 again: the value the host receives, never an address
    // that is read or written.
    static uint32_t FirstUnserved(uint32_t address, uint32_t inside) { return address + inside; }
};

}  // namespace tslink
