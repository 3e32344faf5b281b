/*
 * Parses an FLX algorithm file held in memory as a stream of checksummed records, gathering the
 * data of each 0xB9 record into one image and a segment table, then copies the image's first 1186
 * bytes into the header that the TXcAlgorithmHeader accessors read at fixed offsets.
 * LoadFlxAlgorithm and LoadFlxBytes each clear the last image, set up the file buffer and error
 * state, then run ReadRecords. ReadFlxRecord reads a header and body, CheckFlxChecksum tests the
 * running byte sum, and HandleFlxRecord hands segment records to AddFlxSegment. Refuse sets the
 * error flag and keeps only the first reason code, so the record loop stops at the first fault.
 */
#include "link/common/FlxReader.h"

#include <cstring>

#include "link/common/LittleEndian.h"

namespace tslink {

namespace {

// Byte offsets into the 1186-byte header; the sector table at 162 holds 128 pairs of 8 bytes, so
// 162 + 128 * 8 ends exactly at byte 1186.
constexpr size_t kDescriptionOffset = 2;
constexpr size_t kDescriptionSize = 128;
constexpr size_t kDeviceTypeOffset = 130;
constexpr size_t kDeviceBaseOffset = 132;
constexpr size_t kDeviceSizeOffset = 136;
constexpr size_t kErasedValueOffset = 144;
constexpr size_t kStartCodeOffset = 146;
constexpr size_t kFinishCodeOffset = 148;
constexpr size_t kProgramCodeOffset = 150;
constexpr size_t kEraseCodeOffset = 152;
constexpr size_t kSectorTableOffset = 162;

// Address high byte, address low word and kind.
constexpr size_t kSegmentFieldBytes = 4;

}  // namespace

std::string TXcAlgorithmHeader::Description() const {
    const char* text = reinterpret_cast<const char*>(bytes.data() + kDescriptionOffset);
    // strnlen stops at the first zero byte or after 128 bytes, so a description with no zero byte
    // yields all 128 characters.
    return std::string(text, strnlen(text, kDescriptionSize));
}

uint16_t TXcAlgorithmHeader::DeviceType() const { return GetLe16(bytes.data() + kDeviceTypeOffset); }
uint32_t TXcAlgorithmHeader::DeviceBase() const { return GetLe32(bytes.data() + kDeviceBaseOffset); }
uint32_t TXcAlgorithmHeader::DeviceSize() const { return GetLe32(bytes.data() + kDeviceSizeOffset); }
uint16_t TXcAlgorithmHeader::ErasedValue() const { return GetLe16(bytes.data() + kErasedValueOffset); }
uint16_t TXcAlgorithmHeader::StartCode() const { return GetLe16(bytes.data() + kStartCodeOffset); }
uint16_t TXcAlgorithmHeader::FinishCode() const { return GetLe16(bytes.data() + kFinishCodeOffset); }
uint16_t TXcAlgorithmHeader::ProgramCode() const { return GetLe16(bytes.data() + kProgramCodeOffset); }
uint16_t TXcAlgorithmHeader::EraseCode() const { return GetLe16(bytes.data() + kEraseCodeOffset); }

TXcSectorPair TXcAlgorithmHeader::SectorPair(size_t index) const {
    // An index of 128 or more answers the sector-run end pair, so a walk past the table meets the
    // same pair a table would hold.
    if (index >= kXcSectorPairs) return kXcSectorRunsEnd;
    // Each pair is two little-endian 32-bit words, size then start: pair 2 starts at byte 162 + 16
    // = 178.
    const uint8_t* p = bytes.data() + kSectorTableOffset + index * 8;
    return {static_cast<int32_t>(GetLe32(p)), static_cast<int32_t>(GetLe32(p + 4))};
}

FlxReader::FlxReader(platform::Files& files) : files_(files) {}

std::string FlxReader::AlgorithmPath(const std::string& name) const {
    std::string path = toolFolder_ + "\\Flash\\" + name;
    if (path.size() > kFlxMaxPath) path.resize(kFlxMaxPath);
    return path;
}

const uint8_t* FlxReader::SegmentData(const TFlxSegment& segment) const {
    // Positions count from 1, so a segment at position 1 starts at image byte 0.
    return image_.data() + (segment.position - 1);
}

void FlxReader::ResetFlxImage() {
    segments_.clear();
    image_.clear();
}

void FlxReader::OpenFlxFile(const std::string& path) {
    auto contents = files_.ReadAll(path);
    ioError_ = !contents;
    // A file that cannot be read leaves an empty buffer and code 401; ReadRecords then skips its
    // loop on ioError_.
    file_ = contents ? std::move(*contents) : std::vector<uint8_t>{};
    consumed_ = 0;
    error_ = false;
    errorCode_ = ioError_ ? kFlxCannotOpen : kFlxOk;
}

void FlxReader::CloseFlxFile() {
    file_.clear();
    file_.shrink_to_fit();
    body_.clear();
}

void FlxReader::Refuse(uint16_t code) {
    error_ = true;
    // Only the first refusal sets the code: a checksum failure followed by a past-end record still
    // reports 405.
    if (errorCode_ == kFlxOk) errorCode_ = code;
}

// Callers make sure the byte is inside the file.
uint8_t FlxReader::ReadFlxByte() {
    const uint8_t byte = file_[consumed_++];
    // The running sum covers the header bytes as well as the body, so a good record's bytes,
    // checksum included, sum to 0 modulo 256.
    recordSum_ = static_cast<uint8_t>(recordSum_ + byte);
    return byte;
}

bool FlxReader::ReadFlxHeader() {
    recordSum_ = 0;
    // The type byte and the 16-bit length need three bytes.
    if (file_.size() - consumed_ < 3) {
        Refuse(kFlxPastEnd);
        return false;
    }
    type_ = ReadFlxByte();
    length_ = ReadFlxByte();
    // The length is little-endian: bytes 0x05 0x00 give 5, four body bytes and the checksum byte.
    length_ = static_cast<uint16_t>(length_ | ReadFlxByte() << 8);
    return true;
}

// True when a whole record was read (its checksum may still have failed).
bool FlxReader::ReadFlxRecord() {
    if (!ReadFlxHeader()) return false;
    if (length_ == 0) {
        Refuse(kFlxNoChecksumByte);
        return false;
    }
    if (file_.size() - consumed_ < length_) {
        Refuse(kFlxPastEnd);
        return false;
    }
    body_.resize(length_);
    for (uint8_t& byte : body_) byte = ReadFlxByte();
    // Checked while length_ still counts the checksum byte, which the sum includes.
    CheckFlxChecksum();
    bodyPosition_ = 0;
    // From here length_ counts body bytes only; a record of length 1 has an empty body, so
    // bodyEnd_ starts true and NextBodyByte answers 0.
    length_ = static_cast<uint16_t>(length_ - 1);  // the body without its checksum byte
    bodyEnd_ = length_ < 1;
    return true;
}

void FlxReader::CheckFlxChecksum() {
    if (recordSum_ != 0) Refuse(kFlxChecksum);
    recordSum_ = 0;
}

uint8_t FlxReader::NextBodyByte() {
    // Past the last body byte it answers 0 rather than reading the checksum byte.
    if (bodyEnd_) return 0;
    const uint8_t byte = body_[bodyPosition_++];
    if (bodyPosition_ >= length_) bodyEnd_ = true;
    return byte;
}

uint16_t FlxReader::NextBodyWord() {
    if (bodyEnd_) return 0;
    const uint8_t low = NextBodyByte();
    return static_cast<uint16_t>(low | NextBodyByte() << 8);
}

void FlxReader::ReadFlxSegment() {
    // length_ here excludes the checksum, so a segment record needs a declared length of 5 or
    // more.
    if (length_ < kSegmentFieldBytes) {
        Refuse(kFlxShortSegment);
        return;
    }
    const uint16_t addressHigh = NextBodyByte();
    const uint16_t addressLow = NextBodyWord();
    const uint16_t kind = NextBodyByte();
    // The data is what follows the four field bytes: a declared length of 9 gives 8 body bytes, 4
    // fields and 4 data bytes.
    AddFlxSegment(kind, addressHigh, addressLow, body_.data() + bodyPosition_, length_ - bodyPosition_);
    bodyPosition_ = length_;
    bodyEnd_ = true;
}

void FlxReader::HandleFlxRecord() {
    if (type_ == kFlxSegmentRecord) ReadFlxSegment();
}

void FlxReader::AddFlxSegment(uint16_t kind, uint16_t addressHigh, uint16_t addressLow, const uint8_t* data,
                              size_t length) {
    // A 128th segment is refused.
    if (segments_.size() >= kFlxMaxSegments) {
        Refuse(kFlxTooManySegments);
        return;
    }
    // Compared against the room left so no sum can wrap: with 32760 bytes held, a 9-byte segment
    // is refused.
    if (length > kFlxMaxImageBytes - image_.size()) {
        Refuse(kFlxImageTooLong);
        return;
    }
    TFlxSegment segment;
    segment.kind = kind;
    segment.addressHigh = addressHigh;
    segment.addressLow = addressLow;
    segment.length = static_cast<uint16_t>(length);
    // The 32768-byte cap keeps size + 1 within 16 bits.
    segment.position = static_cast<uint16_t>(image_.size() + 1);
    segments_.push_back(segment);
    image_.insert(image_.end(), data, data + length);
}

// The record loop and its verdict, on the file opened before.
bool FlxReader::ReadRecords() {
    // Refuse sets error_, so a failed checksum ends the loop as well.
    while (!ioError_ && consumed_ < file_.size() && !error_) {
        if (ReadFlxRecord()) HandleFlxRecord();
    }
    // The file buffer is released whether or not the read succeeded.
    CloseFlxFile();
    bool failed = error_ || ioError_;
    // A segment of length 0 enters the table but adds nothing to the image, so a file holding only
    // such segments is refused with 408.
    if (!failed && (segments_.empty() || image_.empty())) {
        Refuse(kFlxNoLoadData);
        failed = true;
    } else if (!failed && image_.size() < kXcAlgorithmHeaderSize) {
        Refuse(kFlxShortImage);
        failed = true;
    }
    // Copied only on success; after a failure the header keeps the last loaded algorithm's bytes.
    if (!failed) std::memcpy(header_.bytes.data(), image_.data(), kXcAlgorithmHeaderSize);
    return failed;
}

bool FlxReader::LoadFlxAlgorithm(const std::string& name) {
    ResetFlxImage();
    OpenFlxFile(AlgorithmPath(name));
    return ReadRecords();
}

bool FlxReader::LoadFlxBytes(const uint8_t* data, size_t size) {
    ResetFlxImage();
    // Sets the same state OpenFlxFile would, without reading a file.
    file_.assign(data, data + size);
    consumed_ = 0;
    ioError_ = false;
    error_ = false;
    errorCode_ = kFlxOk;
    return ReadRecords();
}

}  // namespace tslink
