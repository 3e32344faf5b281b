// The ARM7 core state as the probe's ARM7 commands move it: the register block and the
// EmbeddedICE values that travel with a core-state write. Plain data, shared by the probe's
// ARM7 command unit and every debug port of the ARM7 core.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tslink {

// The ARM7 core state block moved by commands 36 and 37.
struct TArmRegisters {
    static constexpr size_t kSlots = 40;
    enum Slot : size_t {
        R0 = 0,
        R1,
        R2,
        R3,
        R4,
        R5,
        R6,
        R7,
        R8,
        R9,
        R10,
        R11,
        R12,
        R13,
        R14,
        PC = 15,
        R8_FIQ = 16,
        R9_FIQ,
        R10_FIQ,
        R11_FIQ,
        R12_FIQ,
        R13_FIQ,
        R14_FIQ,
        R13_IRQ = 23,
        R14_IRQ,
        R13_SVC = 25,
        R14_SVC,
        R13_ABT = 27,
        R14_ABT,
        R13_UND = 29,
        R14_UND,
        CPSR = 31,
        SPSR_FIQ = 32,
        SPSR_IRQ,
        SPSR_SVC,
        SPSR_ABT,
        SPSR_UND,
        STATUS = 37,  // the probe's status word; bit 0x10 set = Thumb state
        SPARE1 = 38,
        SPARE2 = 39,
    };
    int32_t slot[kSlots] = {};
    int32_t& operator[](size_t i) { return slot[i]; }
    const int32_t& operator[](size_t i) const { return slot[i]; }
};

constexpr int32_t kStatusThumb = 0x10;
constexpr int32_t kCpsrThumb = 0x20;

// The EmbeddedICE register values sent at the end of command 37, in wire order.
struct TWatchpointSet {
    static constexpr size_t kCount = 13;
    enum Index : size_t {
        WP0_CONTROL_MASK = 0,
        WP0_CONTROL_VALUE,
        WP0_DATA_MASK,
        WP0_DATA_VALUE,
        WP0_ADDRESS_MASK,
        WP0_ADDRESS_VALUE,
        WP1_CONTROL_MASK = 6,
        WP1_CONTROL_VALUE,
        WP1_DATA_MASK,
        WP1_DATA_VALUE,
        WP1_ADDRESS_MASK,
        WP1_ADDRESS_VALUE,
        DEBUG_CONTROL = 12,
    };
    // EmbeddedICE register number of each value.
    static constexpr uint8_t kIceRegister[kCount] = {13, 12, 11, 10, 9, 8, 21, 20, 19, 18, 17, 16, 0};
    int32_t value[kCount] = {};
    int32_t& operator[](size_t i) { return value[i]; }
    const int32_t& operator[](size_t i) const { return value[i]; }
};

// The ARM7 core state as the probe's commands 36 and 37 carry it (the Y6 emulator moves the same
// bytes in pieces of its own packets).
constexpr size_t kCoreStateReplySize = 153;
constexpr size_t kCoreStateImageSize = 205;
// Decodes a 153-byte core-state reply into regs: the Thumb bit from the status byte, the state the
// core leaves reset with when justReset is set (which it clears), otherwise the pc corrected for
// the debug entry.
void DecodeCoreState(const uint8_t* reply, TArmRegisters& regs, bool& justReset);
// Builds the 205-byte core-state image into image: the code byte, then 51 little-endian words.
// The status slot of regs takes the Thumb state of the cpsr, as the image carries it.
void BuildCoreStateImage(uint8_t code, TArmRegisters& regs, const TWatchpointSet& watchpoints, uint8_t* image);

}  // namespace tslink
