/*
 * Issues the probe's ARM7 commands through probe_. Each method fills the request area from byte 1
 * onward and calls probe_.SendCode with the command code, the request length and the reply length
 * it expects. Then it reads its result from the reply area. A failed exchange gives a fixed
 * result: 1 for the register write and reset, 0 for the one-byte status commands, and false for
 * memory blocks.
 */
#include "link/probe/USBArm7.h"

#include <cstring>

#include "link/common/LittleEndian.h"

namespace tslink {

uint8_t USBArm7::WriteIceRegister(uint32_t value, uint8_t iceRegister) {
    PutLe32(probe_.RequestArea() + 1, value);
    // The register number keeps 5 bits and gets bit 0x20 set: register 12 is sent as 0x2C.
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
    // When the exchange fails, regs and justReset_ stay as they were.
    if (!probe_.SendCode(kCmdReadCoreState, 1, kCoreStateReplySize)) return;
    DecodeCoreState(probe_.ReplyArea(), regs, justReset_);
}

void USBArm7::WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints) {
    BuildCoreStateImage(kCmdWriteCoreState, regs, watchpoints, probe_.RequestArea());
    // No result: a failed exchange latches the link error, which the callers test.
    (void)probe_.SendCode(kCmdWriteCoreState, kCoreStateImageSize, 1);
}

uint8_t USBArm7::ReadHaltStatus() {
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

// No result, as for the core state's write.
void USBArm7::EnterDebugCommand() { (void)probe_.SendCode(kCmdEnterDebug, 1, 1); }

bool USBArm7::ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) {
    if (dest == nullptr || length > kMaxReadBlock) return false;
    // The length is rounded up to whole words and the count fits one byte. A length of 6 reads 2
    // words (8 bytes) but copies only 6 to dest.
    uint32_t words = (length + 3) / 4;
    probe_.RequestArea()[1] = static_cast<uint8_t>(words);
    PutLe32(probe_.RequestArea() + 2, address);
    if (!probe_.SendCode(kCmdReadMemoryBlock, 6, 4 * words)) return false;
    std::memcpy(dest, probe_.ReplyArea(), length);
    return true;
}

bool USBArm7::WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) {
    if (source == nullptr || length > kMaxWriteBlock) return false;
    // Only whole words go out: a length of 7 sends one word, 4 bytes.
    uint32_t words = length / 4;
    uint8_t* req = probe_.RequestArea();
    req[1] = static_cast<uint8_t>(words);
    PutLe32(req + 2, address);
    // Bytes 6 and 7 of the request are zeroed before the data that starts at byte 8.
    req[6] = 0;
    req[7] = 0;
    std::memcpy(req + 8, source, 4 * words);
    return probe_.SendCode(kCmdWriteMemoryBlock, 8 + 4 * words, 1);
}

}  // namespace tslink
