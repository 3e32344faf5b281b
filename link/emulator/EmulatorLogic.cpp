#include "link/emulator/EmulatorLogic.h"

#include <cstring>
#include <mutex>

namespace tslink {

namespace {
constexpr uint8_t kIrLength = 5;
constexpr uint8_t kIrBypass = 0xFF;
constexpr uint8_t kIrConfigure = 0x05;
constexpr uint8_t kIrIdcode = 0x09;
constexpr uint8_t kIrStartup = 0x0C;
constexpr uint8_t kChainSelector = 10;
constexpr uint16_t kStartSecondImage = 2, kEndSecondImage = 4, kStartupSecond = 3, kSelectIdPath = 6;
constexpr size_t kKeptStagingBytes = 50;
constexpr size_t kSecondTailBytes = 101;
constexpr uint32_t kSecondTailBits = 134;
constexpr uint16_t kIdentityNibbleCell = 5;

using Guard = std::lock_guard<platform::RecursiveLock>;

uint32_t Captured(const uint8_t* reply) {
    return static_cast<uint32_t>(reply[0]) << 24 | static_cast<uint32_t>(reply[1]) << 16 |
           static_cast<uint32_t>(reply[2]) << 8 | reply[3];
}
}  // namespace

const LogicSequence kLogicConfigurePackets[3] = {
    {224, {0x0C, 0x80, 0x04, 0x80, 0x00, 0x05, 0xFD, 0xBC, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00,
           0x00, 0xA0, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00}},
    {288, {0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x10, 0x0C, 0x80, 0x04, 0x80, 0x00, 0x05, 0xFC, 0xFF, 0x0C, 0x00,
           0x01, 0x80, 0x00, 0x00, 0x00, 0xA0, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00}},
    {224, {0x0C, 0x80, 0x04, 0x80, 0x00, 0x05, 0xFD, 0xB4, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00,
           0x00, 0xA0, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00}},
};

// The shifts' acknowledgements are not looked at here: the IDCODE is the captured reply, and a
// failed exchange latches the link error.
uint32_t ReadLogicIdcode(EmulatorCommands& c, bool trySecondPath) {
    Guard guard(c.Lock());
    (void)c.EmulatorShiftIR(kIrLength, kIrIdcode);
    (void)c.EmulatorShiftDR(32, 0);
    uint32_t id = Captured(c.Link().Reply());
    if (id == kLogicIdcodePackets1 || !trySecondPath) return id;
    if ((c.ReadEmulatorCell(kIdentityNibbleCell) & 0xF0) == 0) return kLogicIdcodeSecond;
    (void)c.LogicControl(kChainSelector, kSelectIdPath);
    (void)c.EmulatorShiftDR(32, 0);
    return Captured(c.Link().Reply());
}

// Its acknowledgements are not looked at (a failed exchange latches the link error).
void LogicStartup(EmulatorCommands& c) {
    Guard guard(c.Lock());
    (void)c.EmulatorShiftIR(kIrLength, kIrStartup);
    c.Staging()[0] = 0;
    c.Staging()[1] = 0;
    (void)c.EmulatorShiftDR(13, 0);
}

// Only the chain resets and the IDCODE decide; the other steps' acknowledgements are not looked at
// (a failed exchange latches the link error).
bool ConfigureSecondLogic(EmulatorCommands& c, uint32_t length, const LogicFormHooks& hooks) {
    Guard guard(c.Lock());
    if (c.StagingSize() < kSecondTailBytes || length > c.StagingSize()) return false;
    if (c.EmulatorJtagReset() != kEmulatorAck || hooks.readIdcode() != kLogicIdcodeSecond) return false;
    (void)c.LogicControl(kChainSelector, kStartSecondImage);
    c.SendLogicPieces(length, hooks.step);
    (void)c.LogicControl(kChainSelector, kEndSecondImage);
    std::memset(c.Staging(), 0, kSecondTailBytes);
    (void)c.LogicShiftData(kFirstPiece, kMaxLogicPieceBits, 0);
    (void)c.LogicShiftData(kLastPiece, kSecondTailBits, 0);
    (void)c.LogicControl(kChainSelector, kStartupSecond);
    return c.EmulatorJtagReset() == kEmulatorAck && c.EmulatorJtagReset() == kEmulatorAck;
}

// The chain reset, the bypass shifts and the IDCODE decide; the other steps' acknowledgements are
// not looked at (a failed exchange latches the link error).
bool ConfigureLogicPackets(EmulatorCommands& c, uint32_t length, const LogicFormHooks& hooks) {
    Guard guard(c.Lock());
    if (c.StagingSize() < sizeof(LogicSequence::bytes) || length > c.StagingSize()) return false;
    uint8_t kept[kKeptStagingBytes];
    std::memcpy(kept, c.Staging(), kKeptStagingBytes);
    if (c.EmulatorJtagReset() != kEmulatorAck || c.EmulatorShiftIR(kIrLength, kIrBypass) != kEmulatorAck) return false;
    uint32_t id = hooks.readIdcode();
    if (id != kLogicIdcodePackets1 && id != kLogicIdcodePackets2) return false;
    for (const LogicSequence& sequence : kLogicConfigurePackets) {
        (void)c.EmulatorShiftIR(kIrLength, kIrConfigure);
        std::memcpy(c.Staging(), sequence.bytes, sequence.Bytes());
        (void)c.EmulatorShiftDR(sequence.bits, 0);
        LogicStartup(c);
    }
    std::memcpy(c.Staging(), kept, kKeptStagingBytes);
    if (c.EmulatorShiftIR(kIrLength, kIrConfigure) != kEmulatorAck) return false;
    c.SendLogicPieces(length, hooks.step);
    LogicStartup(c);
    c.Staging()[0] = 0;
    for (int i = 0; i < 4; ++i)
        if (c.EmulatorShiftIR(kIrLength, kIrBypass) != kEmulatorAck) return false;
    (void)c.EmulatorShiftDR(1, 0);
    return true;
}

}  // namespace tslink
