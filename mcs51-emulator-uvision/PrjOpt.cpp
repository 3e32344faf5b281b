/*
 * Answers questions about the MCU directory and the chosen POD, and fills a CPU description from
 * RQ.MDB. An MCU selection packs the vendor number in its upper 16 bits and the global MCU number
 * in its lower 16; the description block is read at the MCU's offset in the field order of the
 * file layout.
 */
#include "mcs51-emulator-uvision/PrjOpt.h"

namespace rq {

int32_t FirstMcuNumber(const TMcuDatabase& database, int32_t vendor) {
    int32_t first = 1;
    // Example: vendors with 3 and 5 MCUs give vendor 3 the first number 1 + 3 + 5 = 9; a vendor
    // number past the end sums every vendor.
    for (int32_t v = 1; v < vendor && v <= database.VendorCount(); ++v) first += database.Vendor(v).mcuCount;
    return first;
}

int32_t TotalMcuCount(const TMcuDatabase& database) {
    int32_t total = 0;
    for (const TMcuVendor& v : database.vendors) total += v.mcuCount;
    return total;
}

bool IsPodRow(const TDskSettings& settings, uint8_t code) {
    // Widened to 64 bits so PodIndex + 1 cannot overflow for the largest int32.
    const int64_t row = static_cast<int64_t>(settings.PodIndex) + 1;
    return row == code || (code == 3 && row == 4);
}

uint32_t PodMaskBit(uint8_t row) {
    // Example: row 130 becomes row 2 and gets bit 1; row 20 gets bit 10 and row 59 bit 31, the
    // highest.
    row = static_cast<uint8_t>(row % 128);
    int bit = -1;
    if (row == 1 || row == 2)
        bit = row - 1;
    else if (row == 3 || row == 4)
        bit = 2;
    else if (row >= 5 && row <= 10)
        bit = row - 2;
    else if (row == 11)
        bit = 16;
    else if (row >= 19 && row <= 22)
        bit = row - 10;
    else if (row >= 23 && row <= 25)
        bit = row - 6;
    else if (row == 36 || row == 37)
        bit = row - 23;
    else if (row == 38)
        bit = 23;
    else if (row == 39)
        bit = 15;
    else if (row >= 41 && row <= 43)
        bit = row - 21;
    else if (row == 51 || row == 52)
        bit = row - 27;
    else if (row >= 56 && row <= 59)
        bit = row - 28;
    return bit < 0 ? 0 : 1u << bit;
}

namespace {
// Reads the block field by field; stops at the first field the bytes cannot give.
bool ReadBlock(MdbReader& in, TCpuDescription& d) {
    // The loop order is the field order of the block; changing it misreads every field after the
    // change.
    for (std::string& t : d.texts)
        if (!in.ReadString(t)) return false;
    for (auto& group : d.rangeGroups)
        for (TRangePair& pair : group)
            if (!in.ReadInt32(pair.first) || !in.ReadInt32(pair.last)) return false;
    for (int32_t& v : d.values)
        if (!in.ReadInt32(v)) return false;
    for (std::string& t : d.texts2)
        if (!in.ReadString(t)) return false;
    for (std::string& t : d.texts3)
        if (!in.ReadString(t)) return false;
    return true;
}
}  // namespace

void ReadCpuDescriptionBytes(const std::vector<uint8_t>& bytes, const TMcuDatabase& database, int32_t mcuSelection,
                             TCpuDescription& description) {
    description.vendorName.clear();
    // The unsigned shift keeps a negative selection from spreading its sign bit into the vendor
    // number.
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(mcuSelection) >> 16);
    const int32_t m = mcuSelection & 0xFFFF;
    // Out of range, vendorName stays empty and nothing else changes, so an empty vendor name marks
    // a refused selection.
    if (v < 1 || v > database.VendorCount() || m < 1 || m > TotalMcuCount(database)) return;
    description.vendorName = database.Vendor(v).name;
    description.cpuName = database.Mcu(m).name;
    MdbReader in(bytes);
    if (in.Seek(database.Mcu(m).descriptionOffset)) ReadBlock(in, description);
}

void ReadCpuDescription(platform::Files& files, const std::string& dataFolder, const TMcuDatabase& database,
                        int32_t mcuSelection, TCpuDescription& description) {
    // Cleared before the file is read, so a missing file also leaves an empty vendor name.
    description.vendorName.clear();
    auto bytes = files.ReadAll(dataFolder + kMcuDatabaseFileName);
    if (!bytes) return;
    ReadCpuDescriptionBytes(*bytes, database, mcuSelection, description);
}

}  // namespace rq
