// The calls the host-call fuzzers of the 8051 drivers decode alike: memory in the 8051 address
// form, attributes, breakpoints, the register numbers of AG_RegAcc and steps. A rig for these is
// one of HostCallOps.h's (driver, watch, nodes, head); places are the addresses that matter to its
// target.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/TruthCheck.h"
#include "tools/truth/TargetTruth.h"

namespace hostfuzz {

constexpr size_t kMcs51MaxBreakpoints = 8;

// AG_MemAcc 1 or 4; nothing past the top of the address's space is touched (DATA, IDATA and PDATA
// end at offset 0xFF, the others at 0xFFFF).
template <class Rig>
void Mcs51Read(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    const auto [code, address, length] = PickAccess(rig.watch, in, {1, 4}, places);
    std::vector<uint8_t> buffer(length, kUntouched);
    tslink::TAgMemAccRecord record{address, 0};
    rig.driver.AG_MemAcc(code, buffer.data(), &record, length);
    const uint8_t space = uint8_t((code == 4 ? (address | 0xFF000000) : address) >> 24);
    const uint32_t top = space == 0xF0 || space == 0xF3 || space == 0xFE ? 0x100 : 0x10000;
    const uint64_t inside = std::min<uint64_t>(length, top - (address & (top - 1)));
    for (uint64_t i = inside; i < length; ++i)
        if (buffer[size_t(i)] != kUntouched) rig.watch.Fail("a read wrote a byte past the top of its space");
}

// AG_MemAcc 2 or 3.
template <class Rig>
void Mcs51Write(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    WriteMemory(rig, in, {2, 3}, places);
}

// AG_MemAcc with any code, with or without a buffer.
template <class Rig>
void Mcs51MemAccAnyCode(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    MemAccAnyCode(rig, in, 8, places);
}

// AG_MemAtt; the host reads and writes the 16-bit word it was handed.
template <class Rig>
void Mcs51MemAtt(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    MemAtt<uint16_t>(rig, in, 4, places);
}

// A breakpoint of the host's list, at one of the favourites or anywhere, enabled or not.
template <class Rig>
void Mcs51SetBreakpoint(Rig& rig, Input& in, std::initializer_list<uint32_t> favourites,
                        std::initializer_list<uint32_t> places) {
    if (rig.nodes.size() >= kMcs51MaxBreakpoints) return;
    auto node = std::make_unique<tslink::TUvBreakpoint>();
    node->address = in.Flag() ? in.OneOf<uint32_t>(favourites) : in.Address(places);
    node->flags = (in.Flag() ? tslink::kBpEnabled : 0) | in.Below(3);
    node->count = int32_t(in.Below(4));
    rig.watch.Detail(Hex(node->address) + " flags " + Hex(node->flags) + " count " + std::to_string(node->count));
    tslink::TUvBreakpoint* bp = node.get();
    if (!rig.driver.AG_BreakFunc(5, 0, &bp->address, bp)) return;
    rig.nodes.push_back(std::move(node));
    Relink(rig);
    uint32_t address = bp->address;
    rig.driver.AG_BreakFunc(1, 0, &address, bp);
    rig.driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
}

inline uint32_t Mcs51RegisterNumber(Input& in) {
    return in.Below(4) == 0 ? in.Word() : in.OneOf<uint32_t>({0, 3, 7, 8, 20, 24, 0x500});
}

template <class Rig>
void Mcs51ReadRegister(Rig& rig, Input& in) {
    uint32_t number = Mcs51RegisterNumber(in), value = 0;
    rig.watch.Detail(std::to_string(number));
    rig.driver.AG_RegAcc(in.Below(4), number, in.Below(8) == 0 ? nullptr : &value);
}

// A register written; a PC near pcBase most often.
template <class Rig>
void Mcs51WriteRegister(Rig& rig, Input& in, uint32_t pcBase) {
    uint32_t number = Mcs51RegisterNumber(in), value = in.Flag() ? in.Word() : (pcBase + in.Below(8));
    rig.watch.Detail(std::to_string(number) + " " + Hex(value));
    rig.driver.AG_RegAcc(2, number, &value);
}

// The truth check of the 8051 drivers (TruthCheck.h). The rig answers TargetHalted(),
// DriverLinkLost(), TargetPc() and Peeks() (its simulator's code, XDATA, internal RAM and direct
// bytes), and has driver, Executing().
template <class Rig>
struct Mcs51Truth {
    TruthState truth;
    Rig& self() { return static_cast<Rig&>(*this); }
    bool TruthReady() { return self().TargetHalted() && !self().Executing() && !self().DriverLinkLost(); }
    // The target's bytes where it has memory (a write elsewhere vanishes, as on the chip).
    bool TargetBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        for (uint32_t i = 0; i < length; ++i)
            if (!self().TargetHas(address + i)) return false;
        return truth::Mcs51Memory(self().Peeks(), address, length, bytes);
    }
    // The pc as the host gets it, a code address (space 0xFF in bits 24-31).
    bool DriverPc(uint32_t& pc) {
        if (self().driver.AG_RegAcc(1, 0x500, &pc) != 0) return false;
        if ((pc >> 16) == 0xFF00) pc &= 0xFFFF;
        return true;
    }
    bool DriverRead(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        tslink::TAgMemAccRecord record{address, 0};
        return self().driver.AG_MemAcc(1, bytes.data(), &record, length) == 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> TruthWindows() {
        return {{0xFF000000, 0x20}, {0x01000000, 0x20}, {0xF0000000, 0x80}, {0xF3000080, 0x80}};
    }
    bool WriteLands(uint32_t) { return true; }
    // Where the view may differ from the target by design.
    std::vector<ViewExemption> ViewExemptions() {
        std::vector<ViewExemption> table = {
            // Timers, ports and flags change by themselves, and the core registers (ACC, PSW, SP,
            // DPTR, B) are the monitor's while the core is halted: the target's own copy of them
            // lies in the monitor's save area, which the register export reads.
            {0xF0000080, 0xF00000FF, "SFRs"},
        };
        // A register edit reaches the core's register bank when the next run starts.
        if (truth.registersEdited) table.push_back({0xF0000000, 0xF000001F, "register banks after a register edit"});
        return table;
    }
};

}  // namespace hostfuzz
