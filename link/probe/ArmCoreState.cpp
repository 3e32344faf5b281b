/*
 * Converts the ARM7 core state between the probe's byte layout and TArmRegisters. A decoded reply
 * holds the status byte at 0 and 37 little-endian words from byte 5, so bytes 1 to 4 are not read.
 * A built image holds the code byte, the register words, the status and the watchpoint values.
 */
#include "link/probe/ArmCoreState.h"

#include "link/common/LittleEndian.h"

namespace tslink {

void DecodeCoreState(const uint8_t* reply, TArmRegisters& regs, bool& justReset) {
    using R = TArmRegisters;
    // The reply's word order; 37 words from byte 5 end at byte 153, as the assert checks.
    static constexpr size_t kOrder[] = {
        R::R0,      R::PC,       R::CPSR,     R::R1,      R::R2,       R::R3,      R::R4,      R::R5,
        R::R6,      R::R7,       R::R8,       R::R9,      R::R10,      R::R11,     R::R12,     R::R13,
        R::R14,     R::SPSR_FIQ, R::R8_FIQ,   R::R9_FIQ,  R::R10_FIQ,  R::R11_FIQ, R::R12_FIQ, R::R13_FIQ,
        R::R14_FIQ, R::SPSR_IRQ, R::R13_IRQ,  R::R14_IRQ, R::SPSR_SVC, R::R13_SVC, R::R14_SVC, R::SPSR_ABT,
        R::R13_ABT, R::R14_ABT,  R::SPSR_UND, R::R13_UND, R::R14_UND,
    };
    static_assert(5 + 4 * (sizeof kOrder / sizeof kOrder[0]) == kCoreStateReplySize);
    regs[R::STATUS] = reply[0];
    size_t offset = 5;
    for (size_t slot : kOrder) {
        regs[slot] = static_cast<int32_t>(GetLe32(reply + offset));
        offset += 4;
    }
    // Thumb state comes from the status word (0x10) and is copied into the cpsr's Thumb bit
    // (0x20).
    bool thumb = (regs[R::STATUS] & kStatusThumb) != 0;
    if (thumb) regs[R::CPSR] |= kCpsrThumb;
    // The first decode after a reset gives the reset state instead: pc 0, cpsr and svc spsr 0xD3,
    // no Thumb.
    if (justReset) {
        regs[R::PC] = 0;
        regs[R::CPSR] = 0xD3;
        regs[R::SPSR_SVC] = 0xD3;
        regs[R::STATUS] &= ~kStatusThumb;
    } else {
        // Otherwise pc moves back by 12 in Thumb state or 24 in ARM state, wrapping mod 2^32: ARM
        // pc 0x1018 becomes 0x1000.
        regs[R::PC] = static_cast<int32_t>(static_cast<uint32_t>(regs[R::PC]) - (thumb ? 12u : 24u));
    }
    // Cleared here, so only one decode after the flag is set takes the reset state.
    justReset = false;
}

void BuildCoreStateImage(uint8_t code, TArmRegisters& regs, const TWatchpointSet& watchpoints, uint8_t* image) {
    using R = TArmRegisters;
    // Together with cpsr, pc, r0, status and 13 watchpoint values, these 34 words make the
    // 205-byte image.
    static constexpr size_t kBanked[] = {
        R::SPSR_FIQ, R::R8_FIQ,  R::R9_FIQ,   R::R10_FIQ, R::R11_FIQ, R::R12_FIQ,  R::R13_FIQ, R::R14_FIQ, R::SPSR_IRQ,
        R::R13_IRQ,  R::R14_IRQ, R::SPSR_SVC, R::R13_SVC, R::R14_SVC, R::SPSR_ABT, R::R13_ABT, R::R14_ABT, R::SPSR_UND,
        R::R13_UND,  R::R14_UND, R::R1,       R::R2,      R::R3,      R::R4,       R::R5,      R::R6,      R::R7,
        R::R8,       R::R9,      R::R10,      R::R11,     R::R12,     R::R13,      R::R14,
    };
    static_assert(1 + 4 * (sizeof kBanked / sizeof kBanked[0] + 4 + TWatchpointSet::kCount) == kCoreStateImageSize);
    image[0] = code;
    size_t offset = 1;
    auto put = [&](int32_t v) {
        PutLe32(image + offset, static_cast<uint32_t>(v));
        offset += 4;
    };
    for (size_t slot : kBanked) put(regs[slot]);
    bool thumb = (regs[R::CPSR] & kCpsrThumb) != 0;
    // The cpsr goes out without its Thumb bit. Thumb state instead orders the next two words: pc +
    // 1 then r0 (pc 0x2000 sends 0x2001), or r0 then pc.
    put(regs[R::CPSR] & ~kCpsrThumb);
    if (thumb) {
        put(static_cast<int32_t>(static_cast<uint32_t>(regs[R::PC]) + 1));
        put(regs[R::R0]);
    } else {
        put(regs[R::R0]);
        put(regs[R::PC]);
    }
    // The status slot follows the cpsr's Thumb bit, so regs keep the state the image carries.
    regs[R::STATUS] = thumb ? (regs[R::STATUS] | kStatusThumb) : (regs[R::STATUS] & ~kStatusThumb);
    put(regs[R::STATUS]);
    for (size_t i = 0; i < TWatchpointSet::kCount; ++i) put(watchpoints[i]);
}

}  // namespace tslink
