/*
 * Parses the MCU database from bytes in memory. The file holds a length-prefixed signature, a
 * vendor count, each vendor's name and MCU count followed by that many MCU records, and then two
 * trailer words. MdbReader is a bounds-checked cursor: each read returns false instead of running
 * past the end. Any failure leaves the database empty.
 */
#include "mcs51-emulator-uvision/McuDatabase.h"

#include "link/common/LittleEndian.h"

namespace rq {

const char kMcuDatabaseFileName[] = "RQ.MDB";

const std::string& MdbSignature() {
    static const std::string signature = std::string(1, '\x2D') + "TARQ MCU DataBase, !DO NOT MODIFY THIS FILE!\x1A";
    return signature;
}

bool MdbReader::Seek(int64_t position) {
    // Seeking to exactly the end is allowed; pos_ never exceeds the size, so the reads'
    // subtractions cannot underflow.
    if (position < 0 || static_cast<uint64_t>(position) > bytes_.size()) return false;
    pos_ = static_cast<size_t>(position);
    return true;
}

bool MdbReader::ReadInt32(int32_t& value) {
    if (bytes_.size() - pos_ < 4) return false;
    value = static_cast<int32_t>(tslink::GetLe32(bytes_.data() + pos_));
    pos_ += 4;
    return true;
}

bool MdbReader::ReadUint16(uint16_t& value) {
    if (bytes_.size() - pos_ < 2) return false;
    value = tslink::GetLe16(bytes_.data() + pos_);
    pos_ += 2;
    return true;
}

bool MdbReader::ReadString(std::string& text, size_t keep) {
    if (bytes_.size() - pos_ < 1) return false;
    size_t n = bytes_[pos_];
    if (bytes_.size() - pos_ - 1 < n) return false;
    const char* start = reinterpret_cast<const char*>(bytes_.data() + pos_ + 1);
    // The name is cut to keep characters, but the cursor skips all n: with a length byte of 30 and
    // keep 20, 20 characters are stored and the cursor moves 31 bytes.
    text.assign(start, n < keep ? n : keep);
    pos_ += 1 + n;
    return true;
}

bool ParseMcuDatabase(const std::vector<uint8_t>& bytes, TMcuDatabase& database) {
    database = TMcuDatabase();
    MdbReader in(bytes);
    TMcuDatabase read;
    std::string signature;
    int32_t vendorCount = 0;
    // The expected signature includes its length byte, so the byte is rebuilt from the read text
    // before comparing.
    if (!in.ReadString(signature) || std::string(1, static_cast<char>(signature.size())) + signature != MdbSignature())
        return false;
    if (!in.ReadInt32(vendorCount) || vendorCount < 0 || vendorCount > kMaxMcuVendors) return false;
    for (int32_t v = 0; v < vendorCount; ++v) {
        TMcuVendor vendor;
        if (!in.ReadString(vendor.name, kMcuNameLength) || !in.ReadUint16(vendor.mcuCount)) return false;
        // Checks the running total against the limit before any of the vendor's records are read.
        if (read.mcus.size() + vendor.mcuCount > static_cast<size_t>(kMaxMcus)) return false;
        for (uint16_t m = 0; m < vendor.mcuCount; ++m) {
            TMcuRecord mcu;
            if (!in.ReadString(mcu.name, kMcuNameLength) || !in.ReadInt32(mcu.podMask) ||
                !in.ReadInt32(mcu.descriptionOffset) || !in.ReadInt32(mcu.symbolOffset) ||
                !in.ReadInt32(mcu.symbolCount))
                return false;
            read.mcus.push_back(mcu);
        }
        read.vendors.push_back(vendor);
    }
    int32_t t1 = 0, t2 = 0;
    if (!in.ReadInt32(t1) || !in.ReadInt32(t2) || static_cast<uint32_t>(t1) != kMdbTrailer1 ||
        static_cast<uint32_t>(t2) != kMdbTrailer2)
        return false;
    // The result is assigned only after the trailer matches, so a partial parse is never
    // published.
    database = std::move(read);
    return true;
}

bool ReadMcuDatabase(platform::Files& files, const std::string& dataFolder, TMcuDatabase& database) {
    database = TMcuDatabase();
    auto bytes = files.ReadAll(dataFolder + kMcuDatabaseFileName);
    return bytes && ParseMcuDatabase(*bytes, database);
}

}  // namespace rq
