// The emulator commands that both emulator drivers send with the same codes and layouts, over
// the one emulator link: identify, the parameter store and its monitor record, the identity and
// POD blocks, the status words, the clock chip, the run flags, the monitor groups, the FPGA's
// JTAG commands with the slice rule, and the identity record kept in the emulator. Each driver's
// own commands build on it (arm-ads/USBU, mcs51-emulator-uvision/UUSB).
//
// Every command holds the link lock from filling the request to reading the reply, and does
// nothing while the link error is set: the commands that answer 0x81 then answer 0, the mirrors
// keep their last values.
//
// The shift, slice and monitor commands take their data from a staging buffer at a given
// offset: one the commands own (the Y6 driver's), or one they are given (the RQ driver's FMD
// entry buffer, which the images are loaded into).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "link/emulator/EmulatorPipeLink.h"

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
constexpr size_t kEmulatorDataOffset = 16;  // data of the parameter, clock, shift and monitor commands
constexpr size_t kEmulatorDataBytes = 48;
constexpr size_t kLogicPieceOffset = 8;  // data of a slice (command 36)
constexpr size_t kLogicPieceBytes = 56;
constexpr uint32_t kMaxShiftDRBits = kEmulatorDataBytes * 8;
constexpr uint32_t kMaxLogicPieceBits = kLogicPieceBytes * 8;
constexpr uint32_t kMonitorGroupBytes = 128;
constexpr uint16_t kMonitorProgramBase = 0x2000;
constexpr size_t kClockImageBytes = 23;
constexpr size_t kInfoBlockBytes = 16;
// Slice position flags of command 36.
constexpr uint8_t kFirstPiece = 0, kMiddlePiece = 1, kLastPiece = 2;

// The 32-byte record that names the FPGA image the emulator holds.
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

// The fields of an emulator or POD serial word (bytes 4 to 7 of an identity block).
struct EmulatorSerial {
    uint32_t modelCode;  // bits 22 to 27
    uint32_t year;       // bits 19 to 21, plus 2005
    uint32_t month;      // bits 15 to 18
    uint32_t number;     // bits 0 to 14
};
EmulatorSerial DecodeEmulatorSerial(uint32_t word);
// Year to four digits, month to two, number to five, zero-padded, no separators.
std::string FormatEmulatorSerial(uint32_t year, uint32_t month, uint32_t number);

// A model code and the name the identification prints for it.
struct EmulatorModelRow {
    uint32_t code;
    const char* name;
};
// The emulator model of a model code: the models both emulators know, then the driver's extra
// rows; "Y6/L" for the codes none of them lists.
std::string EmulatorModelName(uint32_t code, std::initializer_list<EmulatorModelRow> extra = {});

// Where the two drivers lay out a shared command differently.
struct EmulatorCommandProfile {
    bool shiftIrClearsByte3;  // the instruction shift (34) also sets request byte 3 to 0
};
constexpr EmulatorCommandProfile kY6Commands{true};
constexpr EmulatorCommandProfile kRqCommands{false};

class EmulatorCommands {
public:
    // The parameter-store positions the mirror covers: every position any procedure touches
    // (the monitor record lies at 0 to 8 and 16 to 32).
    static constexpr size_t kMirrorCells = 256;
    // Parameter-store positions of the monitor record.
    static constexpr uint16_t kMonitorMajorCell = 4;
    static constexpr uint16_t kMonitorMinorCell = 5;
    static constexpr uint16_t kMonitorSumCell = 8;
    static constexpr uint16_t kMonitorNameCell = 16;

    // Commands with a staging buffer of their own of stagingSize bytes.
    EmulatorCommands(EmulatorPipeLink& link, size_t stagingSize, const EmulatorCommandProfile& profile = kY6Commands);
    // Commands over a staging buffer the caller keeps alive (stagingSize bytes at staging).
    EmulatorCommands(EmulatorPipeLink& link, uint8_t* staging, size_t stagingSize,
                     const EmulatorCommandProfile& profile);
    EmulatorCommands(const EmulatorCommands&) = delete;
    EmulatorCommands& operator=(const EmulatorCommands&) = delete;
    virtual ~EmulatorCommands() = default;

    EmulatorPipeLink& Link() { return link_; }
    const EmulatorPipeLink& Link() const { return link_; }
    bool EmulatorLinkError() const { return link_.EmulatorLinkError(); }
    platform::RecursiveLock& Lock() { return link_.Lock(); }

    // The staging buffer: images are copied or loaded into it before they are sent, and the
    // shift, slice and monitor commands take their data from it at a given offset.
    uint8_t* Staging() { return staging_; }
    size_t StagingSize() const { return stagingSize_; }
    // Copies an image to staging offset 0. False (nothing copied) when it does not fit.
    [[nodiscard]] bool StageImage(const uint8_t* image, size_t size);

    // --- identify (command 1)
    // True when the reply begins with "V1"; then keeps the family digit (reply byte 3, an ASCII
    // digit) and the monitor version (byte 4). Another reply latches the link error with kind 1.
    [[nodiscard]] bool ReadIdentity();
    uint8_t FamilyDigit() const { return familyDigit_; }
    uint8_t MonitorVersion() const { return monitorVersion_; }

    // --- parameter store (commands 2 and 3) and its mirror
    // Sends the mirror's byte for the position. False (nothing sent) for a position outside the mirror.
    [[nodiscard]] bool WriteEmulatorCell(uint16_t position);
    // Reads the position into the mirror and returns the mirror's byte (0, nothing sent, for a
    // position outside the mirror).
    uint8_t ReadEmulatorCell(uint16_t position);
    uint8_t& Cell(uint8_t position) { return cells_[position]; }
    uint8_t Cell(uint8_t position) const { return cells_[position]; }

    // --- the monitor record in the parameter store
    // Reads positions 0 to 8, 16 and the name; true when the record is valid (marker, sum of 0
    // to 7 in 8) and names the monitor with that version (positions 4 and 5).
    [[nodiscard]] bool MonitorRecordCurrent(const std::string& name, uint8_t major, uint8_t minor);
    // Clears positions 0 to 3 and writes them: the old record is invalid from here on.
    void InvalidateMonitorRecord();
    // Writes the name at 16 onward, then the marker, the version and the sum of 0 to 7 at
    // positions 0 to 8 (6 and 7 keep what the mirror holds).
    void WriteMonitorRecord(const std::string& name, uint8_t major, uint8_t minor);

    // --- identity blocks (4 and 5), status (10), clock chip (14), run flags (15)
    void ReadEmulatorInfoBlock();
    void ReadPodInfoBlock();
    const std::array<uint8_t, kInfoBlockBytes>& EmulatorInfoBlock() const { return emulatorBlock_; }
    const std::array<uint8_t, kInfoBlockBytes>& PodInfoBlock() const { return podBlock_; }
    // Status word 1 from reply bytes 0-1, status word 2 from 2-3.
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

    // --- FPGA (32 to 38, 127)
    [[nodiscard]] bool LogicConfigured();
    [[nodiscard]] uint8_t EmulatorJtagReset();
    [[nodiscard]] uint8_t EmulatorShiftIR(uint8_t length, uint8_t instruction);
    // bits from the staging buffer at offset; at most 384 bits (nothing sent and 0 otherwise).
    // The captured bits are in the reply, first byte first.
    [[nodiscard]] uint8_t EmulatorShiftDR(uint32_t bits, uint32_t offset);
    // One slice of a long bit stream: mode 0 first, 1 middle, 2 last; at most 448 bits.
    [[nodiscard]] uint8_t LogicShiftData(uint8_t mode, uint32_t bits, uint32_t offset);
    // The slice rule: length staging bytes from offset 0 as a first slice of 56 bytes, middle
    // slices of 56, and a last one (the full slice that ends the stream exactly, or the shorter
    // tail); step is called once per slice sent. Stops when the link is lost.
    void SendLogicPieces(uint32_t length, const std::function<void()>& step = {});
    void WriteEmulatorIdentity();
    void ReadEmulatorIdentity();
    TEmulatorIdentity& IdentityMirror() { return identity_; }
    [[nodiscard]] uint8_t LogicControl(uint8_t selector, uint16_t value);

protected:
    using Guard = std::lock_guard<platform::RecursiveLock>;
    uint8_t* Request() { return link_.Request(); }
    const uint8_t* Reply() const { return link_.Reply(); }
    // Sets the command byte and runs the exchange; true when it succeeded.
    bool Send(uint8_t code);
    // 0x81 after a good exchange, 0 when the link is lost.
    uint8_t Acked() const { return link_.EmulatorLinkError() ? 0 : kEmulatorAck; }
    // True when count bytes from offset lie inside the staging buffer.
    bool InStaging(uint64_t offset, uint64_t count) const { return offset + count <= stagingSize_; }
    void SetStatusWords(uint16_t word1, uint16_t word2) {
        status1_ = word1;
        status2_ = word2;
    }

private:
    EmulatorPipeLink& link_;
    EmulatorCommandProfile profile_;
    std::vector<uint8_t> owned_;
    uint8_t* staging_;
    size_t stagingSize_;
    std::array<uint8_t, kMirrorCells> cells_{};
    TEmulatorIdentity identity_{};
    std::array<uint8_t, kInfoBlockBytes> emulatorBlock_{};
    std::array<uint8_t, kInfoBlockBytes> podBlock_{};
    uint16_t status1_ = 0;
    uint16_t status2_ = 0;
    uint8_t flag_ = 0;
    uint8_t flag2_ = 0;
    uint8_t familyDigit_ = 0;
    uint8_t monitorVersion_ = 0;
};

}  // namespace tslink
