// The ARM7 core state as the drivers keep it and the debug port moves it: the register block,
// the EmbeddedICE watchpoint values, the processor modes with their banked registers, and the
// reserved exception vector word. Plain types only, shared by every ARM7 driver, the probe's
// ARM7 commands and the simulators.
#pragma once
#include <cstddef>
#include <cstdint>

#include "link/probe/ArmCoreState.h"

namespace arm7 {

// The register block and the watchpoint values are the probe link's types (link/ArmCoreState.h):
// its ARM7 commands move them.
using tslink::kCpsrThumb;
using tslink::kStatusThumb;
using tslink::TArmRegisters;
using tslink::TWatchpointSet;

// ---------------------------------------------------------------------------------------------
// Processor modes and their banked registers.

constexpr uint32_t kModeMask = 0x1F;  // the mode bits of the cpsr
enum TArmMode : uint32_t {
    kModeUser = 0x10,
    kModeFiq = 0x11,
    kModeIrq = 0x12,
    kModeSupervisor = 0x13,
    kModeAbort = 0x17,
    kModeUndefined = 0x1B,
    kModeSystem = 0x1F,
};

// Supervisor mode, IRQ and FIQ disabled, ARM state: the core as it leaves reset.
constexpr int32_t kResetCpsr = 0xD3;

constexpr uint8_t kNoSlot = 255;

// One mode: the registers r(firstShared) .. r(firstShared + banked - 1) of the current view are
// kept for this mode in the slots from firstBanked on; spsr is its saved status register.
struct TArmModeBank {
    TArmMode mode;
    const char* name;
    uint8_t firstShared;
    uint8_t banked;
    uint8_t firstBanked;
    uint8_t spsr;
};

constexpr TArmModeBank kArmModes[] = {
    {kModeUser, "User", TArmRegisters::R13, 0, kNoSlot, kNoSlot},
    {kModeFiq, "FIQ", TArmRegisters::R8, 7, TArmRegisters::R8_FIQ, TArmRegisters::SPSR_FIQ},
    {kModeIrq, "IRQ", TArmRegisters::R13, 2, TArmRegisters::R13_IRQ, TArmRegisters::SPSR_IRQ},
    {kModeSupervisor, "Supervisor", TArmRegisters::R13, 2, TArmRegisters::R13_SVC, TArmRegisters::SPSR_SVC},
    {kModeAbort, "Abort", TArmRegisters::R13, 2, TArmRegisters::R13_ABT, TArmRegisters::SPSR_ABT},
    {kModeUndefined, "Undefined", TArmRegisters::R13, 2, TArmRegisters::R13_UND, TArmRegisters::SPSR_UND},
    {kModeSystem, "System", TArmRegisters::R13, 0, kNoSlot, kNoSlot},
};

// The row of a mode (the low five bits of a cpsr); nullptr for a value that names no mode.
constexpr const TArmModeBank* ArmModeBank(uint32_t cpsr) {
    for (const TArmModeBank& row : kArmModes)
        if (row.mode == (cpsr & kModeMask)) return &row;
    return nullptr;
}

// The slot that holds register r(number) (0..15) for a mode: its banked copy where the mode has
// one, else the shared slot.
constexpr uint8_t BankedSlot(uint32_t number, uint32_t mode) {
    const TArmModeBank* row = ArmModeBank(mode);
    if (row && number >= row->firstShared && number < uint32_t(row->firstShared + row->banked))
        return uint8_t(row->firstBanked + number - row->firstShared);
    return uint8_t(number);
}

// The shared slot (8..14) a banked slot stands for in its own mode; kNoSlot when the slot is not
// a banked register of that mode.
constexpr uint8_t SharedSlot(uint32_t slot, uint32_t mode) {
    const TArmModeBank* row = ArmModeBank(mode);
    if (row && row->banked && slot >= row->firstBanked && slot < uint32_t(row->firstBanked + row->banked))
        return uint8_t(row->firstShared + slot - row->firstBanked);
    return kNoSlot;
}

// The saved status register slot of a mode; kNoSlot for User, System and non-modes.
constexpr uint8_t SpsrSlot(uint32_t mode) {
    const TArmModeBank* row = ArmModeBank(mode);
    return row ? row->spsr : kNoSlot;
}

// ---------------------------------------------------------------------------------------------
// The User-bank registers r8..r14 beside the block. The block holds r8..r14 of its current mode
// only (slots 8..14), each other mode's own registers in their slots; the User bank's r8..r14 have
// no slot of their own when another mode is current, so the driver keeps them here. A host write
// of the cpsr that changes the mode exchanges the current registers with the modes' own
// (SwitchMode), so every mode keeps the values it was given; a value the host gave a User-bank
// register that the new mode does not show is still owed to the core (Edited).

constexpr size_t kUserBankRegisters = 7;  // r8..r14
constexpr uint8_t kUserBankAll = 0x7F;
constexpr uint8_t kUserBankR13R14 = 0x60;

struct TUserBank {
    int32_t value[kUserBankRegisters] = {};
    uint8_t known = 0;   // bit i: value[i] is User r(8 + i) as the block last held it
    uint8_t edited = 0;  // bit i: the host gave it since the core last held it
};

// The User-bank registers among r8..r14 of a mode (bit i: r(8 + i)): all of them in User and
// System mode, r8..r12 in IRQ, Supervisor, Abort and Undefined mode, none in FIQ mode and in a
// value that names no mode.
uint8_t UserBankShown(uint32_t cpsr);
// The core state was read (or the block replaced whole): the User bank is what the block's mode
// shows of it, nothing is owed to the core.
void NoteCoreRead(const TArmRegisters& regs, TUserBank& bank);
// A host write of one slot of the block: the current mode's view kept whole (a shared slot 8..14
// also sets the mode's own copy, an own copy of the current mode the shared slot) and the User
// bank given the value where the mode shows it. A cpsr write that changes the mode first saves
// the current r8..r14 into the old mode's registers, then shows the new mode's (a User-bank
// register never known keeps the value the slot holds).
void HostWriteSlot(TArmRegisters& regs, TUserBank& bank, size_t slot, int32_t value);
// The User-bank values the host gave that the block's mode does not show (bit i: r(8 + i)).
uint8_t UserBankOwed(const TArmRegisters& regs, const TUserBank& bank);
// A block that delivers the owed User-bank values: the block in System mode (r13 or r14 owed) or
// Supervisor mode (only r8..r12 owed), its current r8..r14 those of that mode.
TArmRegisters UserBankCarrier(const TArmRegisters& regs, const TUserBank& bank);

// ---------------------------------------------------------------------------------------------
// The reserved exception vector word 0x14..0x17: boot loaders keep a checksum there, so a
// verify never compares it.
constexpr uint32_t kReservedVector = 0x14;
constexpr uint32_t kReservedVectorBytes = 4;
constexpr bool InReservedVector(uint32_t address) {
    return address >= kReservedVector && address < kReservedVector + kReservedVectorBytes;
}

}  // namespace arm7
