/*
 * Builds the emulator's command packets, sends them over the pipe link and keeps copies of what
 * comes back: a mirror of the emulator's cells, the info blocks, the status words, the flags and
 * the identity record. Each command fills the request under the lock, and Send adds the code and
 * runs the exchange; replies are copied only after a successful exchange. Bulk data comes from a
 * staging buffer that StageImage fills first.
 */
#include "link/emulator/EmulatorCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/common/LittleEndian.h"

namespace tslink {

namespace {

// Identity record layout: the name length at 4, the name from 5, an 0xFF end byte at 30, and at 31
// the sum of bytes 0 to 30.
constexpr size_t kIdentityNameLength = 4;
constexpr size_t kIdentityName = 5;
constexpr size_t kIdentityEnd = 30;
constexpr size_t kIdentitySum = 31;

// Bits rounded up to whole bytes: 13 bits need 2.
uint32_t ShiftBytes(uint32_t bits) { return (bits + 7) / 8; }

}  // namespace

// Modulo 256: bytes 200 and 100 sum to 44.
uint8_t ByteSum(const uint8_t* bytes, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

// True only when the marker, the end byte and the checksum hold, the length is 1 to
// kMaxRecordName, and the stored name equals name exactly.
bool IdentityNames(const TEmulatorIdentity& record, const std::string& name) {
    if (!std::equal(std::begin(kRecordMarker), std::end(kRecordMarker), record.begin())) return false;
    if (record[kIdentityEnd] != 0xFF || record[kIdentitySum] != ByteSum(record.data(), kIdentitySum)) return false;
    size_t length = record[kIdentityNameLength];
    if (length == 0 || length > kMaxRecordName) return false;
    return name == std::string(record.begin() + kIdentityName, record.begin() + kIdentityName + length);
}

// A longer name is cut to kMaxRecordName; bytes between the name's end and the end byte keep what
// they held and enter the checksum as they are.
void FillIdentity(TEmulatorIdentity& record, const std::string& name) {
    size_t length = std::min(name.size(), kMaxRecordName);
    std::copy(std::begin(kRecordMarker), std::end(kRecordMarker), record.begin());
    record[kIdentityNameLength] = static_cast<uint8_t>(length);
    std::copy(name.begin(), name.begin() + length, record.begin() + kIdentityName);
    record[kIdentityEnd] = 0xFF;
    record[kIdentitySum] = ByteSum(record.data(), kIdentitySum);
}

// Fields come from bits 22-27, bits 19-21 plus 2005, bits 15-18 and bits 0-14; a 3 in bits 19-21
// gives 2008.
EmulatorSerial DecodeEmulatorSerial(uint32_t word) {
    return {(word >> 22) & 0x3F, ((word >> 19) & 0x7) + 2005, (word >> 15) & 0xF, word & 0x7FFF};
}

// 2008, 3 and 42 give "20080300042".
std::string FormatEmulatorSerial(uint32_t year, uint32_t month, uint32_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%05u", year, month, number);
    return text;
}

// Built-in codes are matched before extra, so extra cannot replace them; a code that matches
// neither gets the fallback name.
std::string EmulatorModelName(uint32_t code, std::initializer_list<EmulatorModelRow> extra) {
    static constexpr EmulatorModelRow kModels[] = {
        {1, "Y6/T"}, {2, "Y6/S"}, {3, "Y3/L"}, {4, "Y3/T"},  {5, "Y3/S"},
        {6, "QD73"}, {7, "QF73"}, {8, "Q9"},   {32, "Q4/L"}, {33, "Q4/S"},
    };
    for (const EmulatorModelRow& row : kModels)
        if (row.code == code) return row.name;
    for (const EmulatorModelRow& row : extra)
        if (row.code == code) return row.name;
    return "Y6/L";
}

EmulatorCommands::EmulatorCommands(EmulatorPipeLink& link, size_t stagingSize, const EmulatorCommandProfile& profile)
    : link_(link), profile_(profile), owned_(stagingSize, 0), staging_(owned_.data()), stagingSize_(stagingSize) {}

// A null buffer counts as size 0, so StageImage refuses any non-empty image.
EmulatorCommands::EmulatorCommands(EmulatorPipeLink& link, uint8_t* staging, size_t stagingSize,
                                   const EmulatorCommandProfile& profile)
    : link_(link), profile_(profile), staging_(staging), stagingSize_(staging ? stagingSize : 0) {}

// Only byte 0 is set here; the other request bytes are whatever the caller left there.
bool EmulatorCommands::Send(uint8_t code) {
    Request()[0] = code;
    return link_.EmulatorTransact();
}

// A null or oversized image leaves the staging buffer unchanged.
bool EmulatorCommands::StageImage(const uint8_t* image, size_t size) {
    if (image == nullptr || size > stagingSize_) return false;
    std::memcpy(staging_, image, size);
    return true;
}

bool EmulatorCommands::ReadIdentity() {
    Guard guard(Lock());
    if (!Send(kEmuIdentify)) return false;
    // A reply that does not start with "V1" is an exchange error, latched even though the
    // transaction itself succeeded.
    if (Reply()[0] != 'V' || Reply()[1] != '1') {
        link_.SetEmulatorErrorKind(kErrorKindExchange);
        link_.SetEmulatorLinkError();
        return false;
    }
    familyDigit_ = static_cast<uint8_t>(Reply()[3] - '0');
    monitorVersion_ = Reply()[4];
    return true;
}

// Sends the mirror's value, so callers set cells_ first; a position outside the mirror is refused
// and nothing is sent.
bool EmulatorCommands::WriteEmulatorCell(uint16_t position) {
    if (position >= kMirrorCells) return false;
    Guard guard(Lock());
    PutLe16(Request() + 1, position);
    Request()[kEmulatorDataOffset] = cells_[position];
    return Send(kEmuWriteCell);
}

// A failed exchange returns the mirror's earlier value.
uint8_t EmulatorCommands::ReadEmulatorCell(uint16_t position) {
    if (position >= kMirrorCells) return 0;
    Guard guard(Lock());
    PutLe16(Request() + 1, position);
    if (Send(kEmuReadCell)) cells_[position] = Reply()[0];
    return cells_[position];
}

// Reads cells 0 to the sum cell, then the name length and, if it is 1 to kMaxRecordName, the name;
// the record is current only when the marker, the sum, both version bytes and the name all match.
bool EmulatorCommands::MonitorRecordCurrent(const std::string& name, uint8_t major, uint8_t minor) {
    Guard guard(Lock());
    for (uint16_t p = 0; p <= kMonitorSumCell; ++p) ReadEmulatorCell(p);
    uint8_t sum = ByteSum(cells_.data(), kMonitorSumCell);
    size_t length = ReadEmulatorCell(kMonitorNameCell);
    std::string stored;
    if (length >= 1 && length <= kMaxRecordName) {
        for (size_t i = 0; i < length; ++i)
            stored.push_back(static_cast<char>(ReadEmulatorCell(static_cast<uint16_t>(kMonitorNameCell + 1 + i))));
    }
    return std::equal(std::begin(kRecordMarker), std::end(kRecordMarker), cells_.begin()) &&
           cells_[kMonitorSumCell] == sum && cells_[kMonitorMajorCell] == major && cells_[kMonitorMinorCell] == minor &&
           stored == name;
}

// The record's positions all lie inside the mirror, so each write is sent; a failed exchange
// latches the link error, which the callers look at.
void EmulatorCommands::InvalidateMonitorRecord() {
    Guard guard(Lock());
    for (uint16_t p = 0; p < 4; ++p) {
        cells_[p] = 0;
        (void)WriteEmulatorCell(p);
    }
}

// As above: every position lies inside the mirror.
void EmulatorCommands::WriteMonitorRecord(const std::string& name, uint8_t major, uint8_t minor) {
    Guard guard(Lock());
    // The name cells go first; then the marker, the versions and the sum over the mirror's cells
    // below the sum cell are set, and every cell from 0 to the sum cell is written.
    size_t length = std::min(name.size(), kMaxRecordName);
    cells_[kMonitorNameCell] = static_cast<uint8_t>(length);
    (void)WriteEmulatorCell(kMonitorNameCell);
    for (size_t i = 0; i < length; ++i) {
        uint16_t p = static_cast<uint16_t>(kMonitorNameCell + 1 + i);
        cells_[p] = static_cast<uint8_t>(name[i]);
        (void)WriteEmulatorCell(p);
    }
    std::copy(std::begin(kRecordMarker), std::end(kRecordMarker), cells_.begin());
    cells_[kMonitorMajorCell] = major;
    cells_[kMonitorMinorCell] = minor;
    cells_[kMonitorSumCell] = ByteSum(cells_.data(), kMonitorSumCell);
    for (uint16_t p = 0; p <= kMonitorSumCell; ++p) (void)WriteEmulatorCell(p);
}

void EmulatorCommands::ReadEmulatorInfoBlock() {
    Guard guard(Lock());
    if (Send(kEmuReadInfoBlock)) std::copy(Reply(), Reply() + kInfoBlockBytes, emulatorBlock_.begin());
}

void EmulatorCommands::ReadPodInfoBlock() {
    Guard guard(Lock());
    if (Send(kEmuReadPodBlock)) std::copy(Reply(), Reply() + kInfoBlockBytes, podBlock_.begin());
}

void EmulatorCommands::ReadEmulatorStatus() {
    Guard guard(Lock());
    if (!Send(kEmuReadStatus)) return;
    // Little-endian words from reply bytes 0-1 and 2-3.
    status1_ = GetLe16(Reply());
    status2_ = GetLe16(Reply() + 2);
}

void EmulatorCommands::ProgramClockChip(uint8_t selector, const uint8_t (&image)[kClockImageBytes]) {
    Guard guard(Lock());
    Request()[1] = selector;
    std::memcpy(Request() + kEmulatorDataOffset, image, kClockImageBytes);
    // The result is not returned; a failure shows only as the latched link error.
    Send(kEmuClockChip);
}

void EmulatorCommands::EmulatorFlagsOp(uint8_t operation, uint8_t value) {
    Guard guard(Lock());
    Request()[1] = operation;
    Request()[2] = value;
    if (!Send(kEmuFlags)) return;
    flag_ = Reply()[0];
    flag2_ = Reply()[1];
}

void EmulatorCommands::SendMonitorGroup(uint32_t offset, uint32_t count) {
    count = std::min(count, kMonitorGroupBytes);
    // Each data packet carries 48 staging bytes whatever its count says.
    if (!InStaging(offset, 3 * kEmulatorDataBytes)) return;
    Guard guard(Lock());
    uint32_t left = count;
    // The first packet is always sent, even for a count of 0. With a count of kEmulatorDataBytes +
    // 5, packet 0 says kEmulatorDataBytes, packet 1 says 5 and packet 2 is skipped; byte 1 holds
    // the packet's offset in the group.
    for (uint32_t part = 0; part < 3 && (part == 0 || left > 0); ++part) {
        uint32_t n = std::min<uint32_t>(left, kEmulatorDataBytes);
        Request()[1] = static_cast<uint8_t>(part * kEmulatorDataBytes);
        Request()[2] = static_cast<uint8_t>(n);
        std::memcpy(Request() + kEmulatorDataOffset, staging_ + offset + part * kEmulatorDataBytes, kEmulatorDataBytes);
        Send(kEmuMonitorData);
        left -= n;
    }
    // Every byte is set to its index plus 2; bytes 1-2 then take the address, little-endian, and
    // Send writes byte 0.
    for (size_t i = 0; i < kEmulatorPacketSize; ++i) Request()[i] = static_cast<uint8_t>(i + 2);
    PutLe16(Request() + 1, kMonitorProgramBase + offset);
    Send(kEmuMonitorStore);
}

void EmulatorCommands::LoadMonitorImage(uint32_t length) {
    Guard guard(Lock());
    uint32_t offset = 0;
    // The last call carries 1 to kMonitorGroupBytes bytes. With group size G, a length of 2G+10
    // sends groups at 0, G and 2G (10 bytes), a length of 2G sends groups at 0 and G, and a length
    // of 0 sends one empty group.
    while (length - offset > kMonitorGroupBytes) {
        SendMonitorGroup(offset, kMonitorGroupBytes);
        offset += kMonitorGroupBytes;
    }
    SendMonitorGroup(offset, length - offset);
}

bool EmulatorCommands::LogicConfigured() {
    Guard guard(Lock());
    // True only on a successful exchange whose reply byte 0 is non-zero.
    return Send(kEmuLogicConfigured) && Reply()[0] != 0;
}

uint8_t EmulatorCommands::EmulatorJtagReset() {
    Guard guard(Lock());
    Send(kEmuJtagReset);
    return Acked();
}

uint8_t EmulatorCommands::EmulatorShiftIR(uint8_t length, uint8_t instruction) {
    Guard guard(Lock());
    Request()[1] = length;
    Request()[2] = instruction;
    // Otherwise byte 3 keeps whatever the previous request left there.
    if (profile_.shiftIrClearsByte3) Request()[3] = 0;
    Send(kEmuShiftIR);
    return Acked();
}

uint8_t EmulatorCommands::EmulatorShiftDR(uint32_t bits, uint32_t offset) {
    uint32_t n = ShiftBytes(bits);
    // Too many bits or a span outside staging answers 0 with no exchange.
    if (bits > kMaxShiftDRBits || !InStaging(offset, n)) return 0;
    Guard guard(Lock());
    PutLe16(Request() + 1, bits);
    std::memcpy(Request() + kEmulatorDataOffset, staging_ + offset, n);
    Send(kEmuShiftDR);
    return Acked();
}

uint8_t EmulatorCommands::LogicShiftData(uint8_t mode, uint32_t bits, uint32_t offset) {
    uint32_t n = ShiftBytes(bits);
    if (bits > kMaxLogicPieceBits || !InStaging(offset, n)) return 0;
    Guard guard(Lock());
    Request()[1] = mode;
    PutLe16(Request() + 2, bits);
    Request()[4] = static_cast<uint8_t>(n);
    std::memcpy(Request() + kLogicPieceOffset, staging_ + offset, n);
    Send(kEmuLogicShiftData);
    return Acked();
}

void EmulatorCommands::SendLogicPieces(uint32_t length, const std::function<void()>& step) {
    Guard guard(Lock());
    // A slice's acknowledgement is not looked at: a failed exchange latches the link error, which
    // ends the loop.
    auto slice = [&](uint8_t mode, uint32_t bits, uint32_t offset) {
        (void)LogicShiftData(mode, bits, offset);
        if (step) step();
    };
    // The first piece is always full and taken from offset 0, whatever length says; a length of
    // one piece or less sends only this piece.
    slice(kFirstPiece, kMaxLogicPieceBits, 0);
    // With piece size P and a length of 2P+3, left is P+3; piece 1 at P is a middle piece and
    // leaves 3; piece 2 at 2P is the last, with 24 bits. A length of 2P makes piece 1 the last.
    uint32_t left = length > kLogicPieceBytes ? length - static_cast<uint32_t>(kLogicPieceBytes) : 0;
    for (uint32_t k = 1; left != 0 && !EmulatorLinkError(); ++k) {
        uint32_t offset = static_cast<uint32_t>(kLogicPieceBytes) * k;
        if (left >= kLogicPieceBytes) {
            left -= static_cast<uint32_t>(kLogicPieceBytes);
            slice(left == 0 ? kLastPiece : kMiddlePiece, kMaxLogicPieceBits, offset);
        } else {
            slice(kLastPiece, 8 * left, offset);
            left = 0;
        }
    }
}

void EmulatorCommands::WriteEmulatorIdentity() {
    Guard guard(Lock());
    // Sends identity_ as it stands, from request byte 1.
    std::copy(identity_.begin(), identity_.end(), Request() + 1);
    Send(kEmuWriteIdentity);
}

void EmulatorCommands::ReadEmulatorIdentity() {
    Guard guard(Lock());
    if (Send(kEmuReadIdentity)) std::copy(Reply(), Reply() + kIdentityRecordBytes, identity_.begin());
}

uint8_t EmulatorCommands::LogicControl(uint8_t selector, uint16_t value) {
    Guard guard(Lock());
    Request()[1] = selector;
    PutLe16(Request() + 2, value);
    Send(kEmuLogicControl);
    return Acked();
}

}  // namespace tslink
