// The MCU database RQ.MDB: vendors and their 8051-family chips, each chip with the PODs that can
// emulate it and the file offset of its description block (read by ReadCpuDescription).
//
// File layout (integers little-endian; a string is a length byte n and n characters):
//   signature     string of length 45: "TARQ MCU DataBase, !DO NOT MODIFY THIS FILE!" and 0x1A
//   vendor count  int32
//   per vendor    name (string), MCU count (uint16), then per MCU: name (string), POD mask,
//                 description offset, symbol-list offset, symbol count (int32 each)
//   trailer       int32 0x12345678, int32 0x55AA00FF
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace rq {

extern const char kMcuDatabaseFileName[];  // "RQ.MDB"
constexpr int32_t kMaxMcuVendors = 200;
constexpr int32_t kMaxMcus = 2000;
constexpr size_t kMcuNameLength = 40;  // characters kept of vendor and MCU names
constexpr uint32_t kMdbTrailer1 = 0x12345678;
constexpr uint32_t kMdbTrailer2 = 0x55AA00FF;

// The signature string: length byte 45 and its characters.
const std::string& MdbSignature();

struct TMcuVendor {
    std::string name;
    uint16_t mcuCount = 0;
};

struct TMcuRecord {
    std::string name;
    int32_t podMask = 0;  // bit per POD row (PodMaskBit)
    int32_t descriptionOffset = 0;
    int32_t symbolOffset = 0;  // the symbol list is not read
    int32_t symbolCount = 0;
};

// Vendors numbered from 1; MCUs numbered from 1 over all vendors in file order: a vendor's MCUs
// follow those of the vendors before it.
struct TMcuDatabase {
    std::vector<TMcuVendor> vendors;
    std::vector<TMcuRecord> mcus;

    int32_t VendorCount() const { return static_cast<int32_t>(vendors.size()); }
    const TMcuVendor& Vendor(int32_t number) const { return vendors.at(static_cast<size_t>(number - 1)); }
    const TMcuRecord& Mcu(int32_t number) const { return mcus.at(static_cast<size_t>(number - 1)); }
};

// Reads little-endian integers and length-prefixed strings from a file's bytes; every read
// fails, moving nothing, when the bytes run out.
class MdbReader {
public:
    explicit MdbReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool Seek(int64_t position);
    bool ReadInt32(int32_t& value);
    bool ReadUint16(uint16_t& value);
    // The whole string is read; at most keep characters are returned.
    bool ReadString(std::string& text, size_t keep = 255);

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// The directory of a database file. False, with the database empty, for a wrong signature or
// trailer, a vendor count that is negative or above 200, more than 2000 MCUs, or a file that ends
// too early.
bool ParseMcuDatabase(const std::vector<uint8_t>& bytes, TMcuDatabase& database);
// The same from dataFolder + RQ.MDB; false when it is missing or unreadable.
bool ReadMcuDatabase(platform::Files& files, const std::string& dataFolder, TMcuDatabase& database);

}  // namespace rq
