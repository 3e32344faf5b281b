// The banked-register part of the truth check (TruthCheck.h) for the ARM7 rigs: the registers each
// processor mode keeps of its own (FIQ's r8..r14, the r13 and r14 of IRQ, Supervisor, Abort and
// Undefined mode, each of their spsrs) and r0..r14 of the current mode, as the driver shows them,
// against the simulated core's.
#pragma once
#include <cstdint>
#include <string>

#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"

namespace hostfuzz {

// read(mode, number, value): the driver's value of r(number) (0..14) or the spsr (number -1) of a
// mode (0 for the current mode); false where the driver answers none.
template <class Rig, class Read>
void CompareArmBankedRegisters(Rig& rig, Read read) {
    struct Bank {
        uint32_t mode;
        int first;
    };
    static constexpr Bank kBanks[] = {{0x11, 8}, {0x12, 13}, {0x13, 13}, {0x17, 13}, {0x1B, 13}};
    auto compare = [&](uint32_t mode, int number, uint32_t target) {
        uint32_t shown = 0;
        if (!rig.TruthReady() || !read(mode, number, shown) || !rig.TruthReady()) return;
        if (shown == target) return;
        rig.watch.Fail("register " + std::to_string(number) + " of mode " + Hex(mode) + ": the driver " +
                       Hex(shown) + ", the target " + Hex(target));
    };
    for (const Bank& bank : kBanks) {
        for (int n = bank.first; n <= 14; ++n) compare(bank.mode, n, rig.board.ModeRegister(bank.mode, n));
        compare(bank.mode, -1, rig.board.ModeRegister(bank.mode, -1));
    }
    for (int n = 0; n <= 14; ++n) compare(0, n, rig.board.CoreRegister(n));
}

}  // namespace hostfuzz
