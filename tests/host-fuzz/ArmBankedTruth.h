// The banked-register part of the truth check (TruthCheck.h) for the ARM7 rigs: the registers each
// processor mode keeps of its own (FIQ's r8..r14, the r13 and r14 of IRQ, Supervisor, Abort and
// Undefined mode, each of their spsrs) and r0..r14 of the current mode, as the driver shows them,
// against the simulated core's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/TruthCheck.h"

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

// The simulated ARM7 board's bytes as the truth check compares them (TargetBytes): its flash and
// RAM; no flash while a write to the flash controller may have programmed or erased it unseen.
template <class Board>
bool ArmBoardBytes(Board& board, const TruthState& truth, uint32_t address, uint32_t length,
                   std::vector<uint8_t>& bytes) {
    const uint64_t end = uint64_t(address) + length;
    const bool flash = end <= Board::kFlashBase + Board::kFlashSize;
    const bool ram = address >= Board::kRamBase && end <= Board::kRamBase + Board::kRamSize;
    if ((!flash || truth.memoryCommanded) && !ram) return false;
    bytes = board.Peek(address, length);
    return true;
}

// A write that reaches the ARM7 board's flash controller registers (its commands program and
// erase flash).
template <class Board>
bool ArmCommandsMemory(uint32_t address, size_t length) {
    return uint64_t(address) < uint64_t(Board::kFlashCtrl) + 0x10 && uint64_t(address) + length > Board::kFlashCtrl;
}

}  // namespace hostfuzz
