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
// The reserved exception vector word 0x14..0x17: boot loaders keep a checksum there, so a
// verify never compares it.
constexpr uint32_t kReservedVector = 0x14;
constexpr uint32_t kReservedVectorBytes = 4;
constexpr bool InReservedVector(uint32_t address) {
    return address >= kReservedVector && address < kReservedVector + kReservedVectorBytes;
}

}  // namespace arm7
