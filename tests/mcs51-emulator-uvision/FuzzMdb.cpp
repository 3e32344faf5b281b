// Any RQ.MDB: the directory stays within its limits and every description block is read from
// inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mcs51-emulator-uvision/McuDatabase.h"
#include "mcs51-emulator-uvision/PrjOpt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    rq::TMcuDatabase db;
    bool ok = rq::ParseMcuDatabase(bytes, db);
    // A refused database must be left empty.
    if (!ok && (db.VendorCount() != 0 || !db.mcus.empty())) std::abort();
    if (db.VendorCount() > rq::kMaxMcuVendors || rq::TotalMcuCount(db) > rq::kMaxMcus) std::abort();
    // The per-vendor counts must add up to the length of the MCU list.
    if (static_cast<size_t>(rq::TotalMcuCount(db)) != db.mcus.size()) std::abort();
    for (const rq::TMcuVendor& v : db.vendors)
        if (v.name.size() > rq::kMcuNameLength) std::abort();
    rq::TCpuDescription d;
    for (int32_t v = 0; v <= db.VendorCount() + 1 && v < 6; ++v) {
        // Edge MCU numbers (0, 1, the vendor's first, the total and one past) are packed with the
        // vendor in the high 16 bits and the MCU number in the low 16.
        for (int32_t m : {0, 1, rq::FirstMcuNumber(db, v), rq::TotalMcuCount(db), rq::TotalMcuCount(db) + 1}) {
            rq::ReadCpuDescriptionBytes(bytes, db, v << 16 | (m & 0xFFFF), d);
            bool inside = v >= 1 && v <= db.VendorCount() && m >= 1 && m <= rq::TotalMcuCount(db);
            // A pick outside the ranges leaves the vendor name empty; one inside carries that
            // vendor's name.
            if (!inside && !d.vendorName.empty()) std::abort();
            if (inside && d.vendorName != db.Vendor(v).name) std::abort();
        }
    }
    return 0;
}
