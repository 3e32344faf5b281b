// The emulator commands that both emulator drivers send with the same codes and layouts, over
// the one pipe link: the parameter store and its monitor record, the information blocks, the
// status words, the clock chip, the flag bytes, the monitor groups, the logic device's JTAG
// commands and the identity record kept in the emulator. Each driver's own commands build on it.
//
// Every command holds the link lock from filling the request to reading the reply, and does
// nothing while the link error is set: the commands that answer 0x81 then answer 0, the mirrors
// keep their last values.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/EmulatorPipeLink.h"

namespace tslink {

constexpr uint8_t kEmulatorAck = 0x81;

enum TEmulatorCommand : uint8_t {
    kEmuIdentify = 1,
    kEmuWriteCell = 2,
    kEmuReadCell = 3,
    kEmuReadInfoBlock = 4,
    kEmuReadPodBlock = 5,
    kEmuReadStatus = 10,
    kEmuClockChip = 14,
    kEmuFlags = 15,
    kEmuMonitorData = 17,
    kEmuMonitorStore = 18,
    kEmuLogicConfigured = 32,
    kEmuJtagReset = 33,
    kEmuShiftIR = 34,
    kEmuShiftDR = 35,
    kEmuLogicShiftData = 36,
    kEmuWriteIdentity = 37,
    kEmuReadIdentity = 38,
    kEmuLogicControl = 127,
};

// Packet layout limits.
constexpr size_t kEmulatorDataOffset = 16;     // data of the parameter, clock, shift and monitor commands
constexpr size_t kEmulatorDataBytes = 48;
constexpr size_t kLogicPieceOffset = 8;        // data of a logic piece (command 36)
constexpr size_t kLogicPieceBytes = 56;
constexpr uint32_t kMaxShiftDRBits = kEmulatorDataBytes * 8;
constexpr uint32_t kMaxLogicPieceBits = kLogicPieceBytes * 8;
constexpr uint32_t kMonitorGroupBytes = 128;
constexpr uint16_t kMonitorProgramBase = 0x2000;
constexpr size_t kClockImageBytes = 23;
constexpr size_t kInfoBlockBytes = 16;

// The 32-byte record that names the logic configuration the emulator holds.
constexpr size_t kIdentityRecordBytes = 32;
using TEmulatorIdentity = std::array<uint8_t, kIdentityRecordBytes>;
// Bytes 0 to 3 of the identity record and of the monitor record in the parameter store.
constexpr uint8_t kRecordMarker[4] = {0xA5, 0x5A, 0x00, 0xFF};
constexpr size_t kMaxRecordName = 16;

// The sum of n bytes, modulo 256: the check byte of both records.
uint8_t ByteSum(const uint8_t* bytes, size_t n);

// Valid when the marker, byte 30 (0xFF) and the sum byte 31 hold, the name length is 1 to 16
// and the name is the given one.
bool IdentityNames(const TEmulatorIdentity& record, const std::string& name);
// Writes the marker, the name's length and characters, 0xFF in byte 30 and the sum in byte 31;
// the other bytes keep what they held. The name is at most 16 characters.
void FillIdentity(TEmulatorIdentity& record, const std::string& name);

class EmulatorCommands {
public:
    // The parameter-store positions the mirror covers.
    static constexpr size_t kMirrorCells = 256;
    // Parameter-store positions of the monitor record.
    static constexpr uint16_t kMonitorMajorCell = 4;
    static constexpr uint16_t kMonitorMinorCell = 5;
    static constexpr uint16_t kMonitorSumCell = 8;
    static constexpr uint16_t kMonitorNameCell = 16;

    // stagingSize: the bytes of the staging buffer that images go through.
    EmulatorCommands(EmulatorPipeLink& link, size_t stagingSize);

    EmulatorPipeLink& Link() { return link_; }
    const EmulatorPipeLink& Link() const { return link_; }
    bool EmulatorLinkError() const { return link_.EmulatorLinkError(); }
    platform::RecursiveLock& Lock() { return link_.Lock(); }

    // The staging buffer: images are copied into it before they are sent, and the shift and
    // monitor commands take their data from it at a given offset.
    uint8_t* Staging() { return staging_.data(); }
    size_t StagingSize() const { return staging_.size(); }
    // Copies an image to staging offset 0. False (nothing copied) when it does not fit.
    bool StageImage(const uint8_t* image, size_t size);

    // --- parameter store (commands 2 and 3) and its mirror
    // Sends the mirror's byte for the position. False (nothing sent) for a position outside the mirror.
    bool WriteEmulatorCell(uint16_t position);
    // Reads the position into the mirror and returns the mirror's byte (0, nothing sent, for a
    // position outside the mirror).
    uint8_t ReadEmulatorCell(uint16_t position);
    uint8_t& Cell(uint8_t position) { return cells_[position]; }
    uint8_t Cell(uint8_t position) const { return cells_[position]; }

    // --- the monitor record in the parameter store
    // Reads positions 0 to 8, 16 and the name; true when the record is valid and names the
    // monitor with that version.
    bool MonitorRecordCurrent(const std::string& name, uint8_t major, uint8_t minor);
    // Clears positions 0 to 3 and writes them: the old record is invalid from here on.
    void InvalidateMonitorRecord();
    // Writes the name at 16 onward, then the marker, the version and the sum of 0 to 7 at
    // positions 0 to 8 (6 and 7 keep what the mirror holds).
    void WriteMonitorRecord(const std::string& name, uint8_t major, uint8_t minor);

    // --- information blocks (4 and 5), status (10), clock chip (14), flags (15)
    void ReadEmulatorInfoBlock();
    void ReadPodInfoBlock();
    const std::array<uint8_t, kInfoBlockBytes>& EmulatorInfoBlock() const { return emulatorBlock_; }
    const std::array<uint8_t, kInfoBlockBytes>& PodInfoBlock() const { return podBlock_; }
    void ReadEmulatorStatus();
    uint16_t StatusWord1() const { return status1_; }
    uint16_t StatusWord2() const { return status2_; }
    void ProgramClockChip(uint8_t selector, const uint8_t (&image)[kClockImageBytes]);
    void EmulatorFlagsOp(uint8_t operation, uint8_t value);
    uint8_t FlagByte() const { return flag_; }
    uint8_t& FlagByte() { return flag_; }
    uint8_t SecondFlagByte() const { return flag2_; }

    // --- monitor program (17 and 18)
    // One group of at most 128 staging bytes from offset, stored at 0x2000 + offset.
    void SendMonitorGroup(uint32_t offset, uint32_t count);
    // Groups of 128 bytes from staging offset 0 while more than 128 remain, then the rest.
    void LoadMonitorImage(uint32_t length);

    // --- logic device (32 to 38, 127)
    bool LogicConfigured();
    uint8_t EmulatorJtagReset();
    uint8_t EmulatorShiftIR(uint8_t length, uint8_t instruction);
    // bits from the staging buffer at offset; at most 384 bits (nothing sent and 0 otherwise).
    // The captured bits are in the reply, first byte first.
    uint8_t EmulatorShiftDR(uint32_t bits, uint32_t offset);
    // One piece of a long bit stream: mode 0 first, 1 middle, 2 last; at most 448 bits.
    uint8_t LogicShiftData(uint8_t mode, uint32_t bits, uint32_t offset);
    void WriteEmulatorIdentity();
    void ReadEmulatorIdentity();
    TEmulatorIdentity& IdentityMirror() { return identity_; }
    uint8_t LogicControl(uint8_t selector, uint16_t value);

protected:
    using Guard = std::lock_guard<platform::RecursiveLock>;
    uint8_t* Request() { return link_.Request(); }
    const uint8_t* Reply() const { return link_.Reply(); }
    // Sets the command byte and runs the exchange; true when it succeeded.
    bool Send(uint8_t code);
    // 0x81 after a good exchange, 0 when the link is lost.
    uint8_t Acked() const { return link_.EmulatorLinkError() ? 0 : kEmulatorAck; }
    // True when count bytes from offset lie inside the staging buffer.
    bool InStaging(uint64_t offset, uint64_t count) const { return offset + count <= staging_.size(); }

private:
    EmulatorPipeLink& link_;
    std::vector<uint8_t> staging_;
    std::array<uint8_t, kMirrorCells> cells_{};
    TEmulatorIdentity identity_{};
    std::array<uint8_t, kInfoBlockBytes> emulatorBlock_{};
    std::array<uint8_t, kInfoBlockBytes> podBlock_{};
    uint16_t status1_ = 0;
    uint16_t status2_ = 0;
    uint8_t flag_ = 0;
    uint8_t flag2_ = 0;
};

}  // namespace tslink
