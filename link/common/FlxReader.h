// The record-format .FLX flash algorithm reader of the XC166 and 8051 probe drivers.
//
// A file is a stream of records, each: type byte, 16-bit little-endian length L (the bytes that
// follow), L - 1 body bytes and a checksum byte that makes the byte sum of the whole record 0
// modulo 256. Records of type 0xB9 are load segments (address bits 16-23, address bits 0-15, kind,
// data); records of any other type are checked and skipped. The data of the load segments, joined
// in file order, form the algorithm image, whose first 1186 bytes are the algorithm header.
//
// Refused, besides a bad checksum (code 405): a record whose header or length runs past the end of
// the file, a record of length 0 (it has no checksum byte), a 0xB9 record without its four address
// and kind bytes, more than 127 load segments, more than 32768 bytes of load data and an image
// shorter than the header.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace tslink {

constexpr uint8_t kFlxSegmentRecord = 0xB9;
constexpr size_t kFlxMaxSegments = 127;
constexpr size_t kFlxMaxImageBytes = 32768;
constexpr size_t kFlxMaxPath = 255;
constexpr size_t kXcAlgorithmHeaderSize = 1186;
constexpr size_t kXcSectorPairs = 128;

// ErrorCode() after a load. 405 is the checksum failure the drivers have always reported; the
// others name the reason of a refusal for logs and tests (callers show one message for them all).
enum FlxErrorCode : uint16_t {
    kFlxOk = 0,
    kFlxCannotOpen = 401,       // the file is missing or unreadable (IoError())
    kFlxPastEnd = 402,          // a record's header or declared length runs past the end of the file
    kFlxNoChecksumByte = 403,   // a record of length 0
    kFlxShortSegment = 404,     // a 0xB9 record shorter than its address and kind bytes
    kFlxChecksum = 405,         // a record whose byte sum is not 0 modulo 256
    kFlxTooManySegments = 406,  // a 128th load segment
    kFlxImageTooLong = 407,     // more than 32768 bytes of load data
    kFlxNoLoadData = 408,       // no load segment, or only empty ones
    kFlxShortImage = 409,       // load data shorter than the algorithm header
};

// One load segment. The position counts from 1: the segment's first data byte is image byte
// position - 1.
struct TFlxSegment {
    uint16_t kind = 0;
    uint16_t addressHigh = 0;  // address bits 16 to 23
    uint16_t addressLow = 0;   // address bits 0 to 15
    uint16_t length = 0;
    uint16_t position = 0;

    uint32_t Address() const { return uint32_t{addressHigh} << 16 | addressLow; }
};

// One pair of the header's sector table: (page size, start) before the pair (-1, -1), (sector size,
// start) after it up to the pair (-1, -2); starts relative to the device base.
struct TXcSectorPair {
    int32_t size;
    int32_t start;
};
constexpr TXcSectorPair kXcPageRunsEnd{-1, -1};
constexpr TXcSectorPair kXcSectorRunsEnd{-1, -2};

// The first 1186 bytes of the algorithm image, with its fields read little-endian.
struct TXcAlgorithmHeader {
    std::array<uint8_t, kXcAlgorithmHeaderSize> bytes{};

    // The 128-byte text up to its first zero byte.
    std::string Description() const;
    // 0 unknown, 1 on-chip flash, 2 to 5 external flash (8/16-bit, demultiplexed/multiplexed).
    uint16_t DeviceType() const;
    uint32_t DeviceBase() const;
    uint32_t DeviceSize() const;
    uint16_t ErasedValue() const;
    uint16_t StartCode() const;
    uint16_t FinishCode() const;
    uint16_t ProgramCode() const;
    uint16_t EraseCode() const;
    // Pair 0 to 127 of the sector table; an index beyond the table gives (-1, -2).
    TXcSectorPair SectorPair(size_t index) const;
};

class FlxReader {
public:
    explicit FlxReader(platform::Files& files);

    // The uVision path (a Windows path without a trailing backslash): files are read from its
    // Flash folder.
    void SetToolFolder(const std::string& folder) { toolFolder_ = folder; }
    const std::string& ToolFolder() const { return toolFolder_; }
    // tool folder + "\Flash\" + name, cut to 255 characters: the file LoadFlxAlgorithm reads.
    std::string AlgorithmPath(const std::string& name) const;

    // Reads the named file (with its extension) of the Flash folder. False on success, true on
    // failure. On success Segments(), Image() and Header() describe the algorithm; on failure the
    // segments and image hold what was read before the fault and Header() keeps the last loaded
    // algorithm's header.
    [[nodiscard]] bool LoadFlxAlgorithm(const std::string& name);
    // The same for the contents of a file already in memory.
    [[nodiscard]] bool LoadFlxBytes(const uint8_t* data, size_t size);

    // The record-format error flag, the file's I/O error flag and the reason of the last failure.
    bool ErrorFlag() const { return error_; }
    bool IoError() const { return ioError_; }
    uint16_t ErrorCode() const { return errorCode_; }

    // The segment table in file order (entry 1 of the drivers is element 0).
    const std::vector<TFlxSegment>& Segments() const { return segments_; }
    const std::vector<uint8_t>& Image() const { return image_; }
    // The data of a segment of the table, inside Image().
    const uint8_t* SegmentData(const TFlxSegment& segment) const;
    const TXcAlgorithmHeader& Header() const { return header_; }

private:
    void ResetFlxImage();
    void OpenFlxFile(const std::string& path);
    void CloseFlxFile();
    uint8_t ReadFlxByte();
    [[nodiscard]] bool ReadFlxHeader();
    [[nodiscard]] bool ReadFlxRecord();
    void CheckFlxChecksum();
    uint8_t NextBodyByte();
    uint16_t NextBodyWord();
    void ReadFlxSegment();
    void HandleFlxRecord();
    void AddFlxSegment(uint16_t kind, uint16_t addressHigh, uint16_t addressLow, const uint8_t* data, size_t length);
    [[nodiscard]] bool ReadRecords();
    void Refuse(uint16_t code);

    platform::Files& files_;
    std::string toolFolder_;

    // The open file.
    std::vector<uint8_t> file_;
    size_t consumed_ = 0;

    // The current record.
    uint8_t recordSum_ = 0;
    uint8_t type_ = 0;
    uint16_t length_ = 0;
    std::vector<uint8_t> body_;
    size_t bodyPosition_ = 0;
    bool bodyEnd_ = true;

    bool error_ = false;
    bool ioError_ = false;
    uint16_t errorCode_ = kFlxOk;

    std::vector<TFlxSegment> segments_;
    std::vector<uint8_t> image_;
    TXcAlgorithmHeader header_;
};

}  // namespace tslink
