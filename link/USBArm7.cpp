/*
 * ARM7 debug commands over the probe link: each method fills the request area from byte 1, calls
 * SendCode with the request and reply lengths, and reads the reply area. justReset_ decides
 * whether the next core-state read reports the reset state or a corrected pc.
 */
#include "link/USBArm7.h"

#include <cstring>

#include "link/LittleEndian.h"

namespace tslink {

uint8_t USBArm7::WriteIceRegister(uint32_t value, uint8_t iceRegister) {
    // Byte 5 holds the register number's low five bits with 0x20 set, e.g. register 12 goes out as
    // 0x2C; a failed exchange returns 1.
    PutLe32(probe_.RequestArea() + 1, value);
    probe_.RequestArea()[5] = static_cast<uint8_t>((iceRegister & 0x1F) | 0x20);
    if (!probe_.SendCode(kCmdWriteIceRegister, 6, 1)) return 1;
    return probe_.ReplyArea()[0];
}

uint8_t USBArm7::ResetTargetCommand(uint8_t mode) {
    probe_.RequestArea()[1] = mode;
    if (!probe_.SendCode(kCmdResetTarget, 2, 5)) return 1;
    return probe_.ReplyArea()[0];
}

void USBArm7::ReadCoreState(TArmRegisters& regs) {
    if (!probe_.SendCode(kCmdReadCoreState, 1, 153)) return;
    using R = TArmRegisters;
    // Order of the 37 words after the status byte and four skipped bytes: 5 + 37 × 4 = 153.
    static constexpr size_t kOrder[] = {
        R::R0, R::PC, R::CPSR, R::R1, R::R2, R::R3, R::R4, R::R5, R::R6, R::R7, R::R8, R::R9,
        R::R10, R::R11, R::R12, R::R13, R::R14,
        R::SPSR_FIQ, R::R8_FIQ, R::R9_FIQ, R::R10_FIQ, R::R11_FIQ, R::R12_FIQ, R::R13_FIQ, R::R14_FIQ,
        R::SPSR_IRQ, R::R13_IRQ, R::R14_IRQ, R::SPSR_SVC, R::R13_SVC, R::R14_SVC,
        R::SPSR_ABT, R::R13_ABT, R::R14_ABT, R::SPSR_UND, R::R13_UND, R::R14_UND,
    };
    static_assert(sizeof kOrder / sizeof kOrder[0] == 37);
    regs[R::STATUS] = probe_.ReplyArea()[0];
    size_t offset = 5;
    for (size_t slot : kOrder) regs[slot] = static_cast<int32_t>(probe_.TakeReplyWord(offset));
    bool thumb = (regs[R::STATUS] & kStatusThumb) != 0;
    if (thumb) regs[R::CPSR] |= kCpsrThumb;
    // After a reset, fixed values replace the read ones. Otherwise the pc moves back 12 in Thumb
    // or 24 in ARM state, e.g. 0x1018 in ARM state becomes 0x1000. Only a successful read clears
    // justReset_.
    if (justReset_) {
        regs[R::PC] = 0;
        regs[R::CPSR] = 0xD3;
        regs[R::SPSR_SVC] = 0xD3;
        regs[R::STATUS] &= ~kStatusThumb;
    } else {
        regs[R::PC] = static_cast<int32_t>(static_cast<uint32_t>(regs[R::PC]) - (thumb ? 12u : 24u));
    }
    justReset_ = false;
}

void USBArm7::WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints) {
    using R = TArmRegisters;
    static constexpr size_t kBanked[] = {
        R::SPSR_FIQ, R::R8_FIQ, R::R9_FIQ, R::R10_FIQ, R::R11_FIQ, R::R12_FIQ, R::R13_FIQ, R::R14_FIQ,
        R::SPSR_IRQ, R::R13_IRQ, R::R14_IRQ, R::SPSR_SVC, R::R13_SVC, R::R14_SVC,
        R::SPSR_ABT, R::R13_ABT, R::R14_ABT, R::SPSR_UND, R::R13_UND, R::R14_UND,
        R::R1, R::R2, R::R3, R::R4, R::R5, R::R6, R::R7, R::R8, R::R9, R::R10, R::R11, R::R12,
        R::R13, R::R14,
    };
    size_t offset = 1;
    auto put = [&](int32_t v) { probe_.PutRequestWord(offset, static_cast<uint32_t>(v)); };
    for (size_t slot : kBanked) put(regs[slot]);
    // Thumb state is stripped from the cpsr word and instead sets the order of pc and r0, with the
    // pc sent plus 1; the status slot of regs is rewritten to match.
    bool thumb = (regs[R::CPSR] & kCpsrThumb) != 0;
    put(regs[R::CPSR] & ~kCpsrThumb);
    if (thumb) {
        put(static_cast<int32_t>(static_cast<uint32_t>(regs[R::PC]) + 1));
        put(regs[R::R0]);
    } else {
        put(regs[R::R0]);
        put(regs[R::PC]);
    }
    regs[R::STATUS] = thumb ? (regs[R::STATUS] | kStatusThumb) : (regs[R::STATUS] & ~kStatusThumb);
    put(regs[R::STATUS]);
    for (size_t i = 0; i < TWatchpointSet::kCount; ++i) put(watchpoints[i]);
    // Offset is now 1 + 51 × 4 = 205: 34 words, cpsr, pc and r0, status, 13 watchpoints.
    probe_.SendCode(kCmdWriteCoreState, static_cast<uint32_t>(offset), 1);
}

uint8_t USBArm7::ReadHaltStatus() {
    // These three commands return reply byte 1, or 0 when the exchange fails.
    if (!probe_.SendCode(kCmdReadHaltStatus, 1, 2)) return 0;
    return probe_.ReplyArea()[1];
}

uint8_t USBArm7::StartCoreCommand() {
    if (!probe_.SendCode(kCmdStartCore, 1, 2)) return 0;
    return probe_.ReplyArea()[1];
}

uint8_t USBArm7::RequestHalt() {
    if (!probe_.SendCode(kCmdRequestHalt, 1, 2)) return 0;
    return probe_.ReplyArea()[1];
}

void USBArm7::EnterDebugCommand() { probe_.SendCode(kCmdEnterDebug, 1, 1); }

bool USBArm7::ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) {
    if (dest == nullptr || length > kMaxReadBlock) return false;
    // Rounded up to whole words: 10 bytes asks for 3 words (12 bytes) and copies 10.
    uint32_t words = (length + 3) / 4;
    probe_.RequestArea()[1] = static_cast<uint8_t>(words);
    PutLe32(probe_.RequestArea() + 2, address);
    if (!probe_.SendCode(kCmdReadMemoryBlock, 6, 4 * words)) return false;
    std::memcpy(dest, probe_.ReplyArea(), length);
    return true;
}

bool USBArm7::WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) {
    if (source == nullptr || length > kMaxWriteBlock) return false;
    // Whole words only: 10 bytes sends 2 words in a 16-byte request; bytes 6 and 7 are zero
    // padding.
    uint32_t words = length / 4;
    uint8_t* req = probe_.RequestArea();
    req[1] = static_cast<uint8_t>(words);
    PutLe32(req + 2, address);
    req[6] = 0;
    req[7] = 0;
    std::memcpy(req + 8, source, 4 * words);
    return probe_.SendCode(kCmdWriteMemoryBlock, 8 + 4 * words, 1);
}

}  // namespace tslink
