/*
 * Keeps the register block and its User-bank side store consistent. NoteCoreRead seeds the store
 * from what a freshly read block shows. HostWriteSlot applies each host edit and, on a mode
 * change, moves r8..r14 between the shared slots and the slots each mode owns. UserBankOwed and
 * UserBankCarrier then find the edited User values the current mode hides and build a block whose
 * mode exposes them.
 */
#include "arm7/ArmCoreState.h"

namespace arm7 {

namespace {

using Slot = TArmRegisters::Slot;

// Bit 0 is r8 and bit 6 is r14; slot must lie in 8..14.
constexpr uint8_t Bit(size_t slot) { return uint8_t(1u << (slot - Slot::R8)); }

// The slot that keeps r(slot) (8..14) for a mode with registers of its own; kNoSlot for the User
// bank (and for a value that names no mode, whose registers are the current slots themselves).
uint8_t OwnSlot(size_t slot, uint32_t mode) {
    const uint8_t banked = BankedSlot(uint32_t(slot), mode);
    // BankedSlot returns the number itself when the mode has no copy: r13 in IRQ gives R13_IRQ,
    // while r8 in IRQ gives 8 and so kNoSlot.
    return banked == slot ? kNoSlot : banked;
}

}  // namespace

uint8_t UserBankShown(uint32_t cpsr) {
    const TArmModeBank* row = ArmModeBank(cpsr);
    if (!row) return 0;
    if (row->banked == 0) return kUserBankAll;
    // A mode that banks only r13 and r14 shows r8..r12 (0x1F); FIQ banks from r8 on and shows
    // none.
    return row->firstShared == Slot::R13 ? uint8_t(kUserBankAll & ~kUserBankR13R14) : 0;
}

void NoteCoreRead(const TArmRegisters& regs, TUserBank& bank) {
    bank.known = UserBankShown(uint32_t(regs[Slot::CPSR]));
    // After a read the core holds every value, so nothing is owed.
    bank.edited = 0;
    for (size_t slot = Slot::R8; slot <= Slot::R14; ++slot)
        if (bank.known & Bit(slot)) bank.value[slot - Slot::R8] = regs[slot];
}

void HostWriteSlot(TArmRegisters& regs, TUserBank& bank, size_t slot, int32_t value) {
    const uint32_t mode = uint32_t(regs[Slot::CPSR]);
    if (slot == Slot::CPSR) {
        const uint32_t next = uint32_t(value);
        // Only the mode bits decide, so a write that changes just the flags or the Thumb bit skips
        // the swap.
        if (((mode ^ next) & kModeMask) != 0) {
            const uint8_t leaving = UserBankShown(mode), entering = UserBankShown(next);
            // The old view is saved before the new one is loaded; loading first would overwrite
            // shared slots that were not yet saved.
            for (size_t r = Slot::R8; r <= Slot::R14; ++r) {
                if (const uint8_t own = OwnSlot(r, mode); own != kNoSlot) {
                    regs[own] = regs[r];
                } else if (leaving & Bit(r)) {
                    bank.value[r - Slot::R8] = regs[r];
                    bank.known |= Bit(r);
                }
            }
            // A User register that was never known keeps whatever the shared slot holds.
            for (size_t r = Slot::R8; r <= Slot::R14; ++r) {
                if (const uint8_t own = OwnSlot(r, next); own != kNoSlot)
                    regs[r] = regs[own];
                else if (entering & bank.known & Bit(r))
                    regs[r] = bank.value[r - Slot::R8];
            }
        }
        regs[Slot::CPSR] = value;
        return;
    }
    regs[slot] = value;
    // A write to a shared register also reaches the mode's own copy or the User bank, which then
    // marks it edited.
    if (slot >= Slot::R8 && slot <= Slot::R14) {
        if (const uint8_t own = OwnSlot(slot, mode); own != kNoSlot) {
            regs[own] = value;
        } else if (UserBankShown(mode) & Bit(slot)) {
            bank.value[slot - Slot::R8] = value;
            bank.known |= Bit(slot);
            bank.edited |= Bit(slot);
        }
    } else if (const uint8_t shared = SharedSlot(uint32_t(slot), mode); shared != kNoSlot) {
        regs[shared] = value;
    }
}

uint8_t UserBankOwed(const TArmRegisters& regs, const TUserBank& bank) {
    // For example, an edited r13 (0x20) in IRQ mode, which shows 0x1F, gives 0x20 owed.
    return uint8_t(bank.edited & ~UserBankShown(uint32_t(regs[Slot::CPSR])));
}

TArmRegisters UserBankCarrier(const TArmRegisters& regs, const TUserBank& bank) {
    TArmRegisters carrier = regs;
    // System mode shows all seven registers, so it is chosen when r13 or r14 is owed; Supervisor
    // already shows r8..r12.
    const uint32_t mode = (UserBankOwed(regs, bank) & kUserBankR13R14) ? kModeSystem : kModeSupervisor;
    carrier[Slot::CPSR] = int32_t((uint32_t(regs[Slot::CPSR]) & ~kModeMask) | mode);
    const uint8_t shown = UserBankShown(mode);
    for (size_t r = Slot::R8; r <= Slot::R14; ++r) {
        if (const uint8_t own = OwnSlot(r, mode); own != kNoSlot)
            carrier[r] = regs[own];
        else if (shown & bank.known & Bit(r))
            carrier[r] = bank.value[r - Slot::R8];
    }
    return carrier;
}

}  // namespace arm7
