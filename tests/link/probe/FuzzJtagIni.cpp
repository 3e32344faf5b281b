// Any JTAG.INI: the reader keeps at most 1000 entries of known chips and the lookups stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"

// Each run loads the whole input as INI text, checks every kept entry against the lookups, then
// looks up an id made from the input's first bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    tslink::JtagDeviceList list;
    // The count returned is checked against kMaxJtagDevices below, whatever the text holds.
    uint16_t count = list.LoadJtagIniText(bytes);
    if (count > tslink::kMaxJtagDevices) std::abort();
    for (const tslink::TJtagDevice& d : list.Entries()) {
        if (d.name.size() > tslink::kJtagNameLength || tslink::FindChipById(d.chipId) == 0) std::abort();
        uint16_t found = list.FindJtagDevice(d.idcode);
        // FindJtagDevice gives a 1-based index with 0 for not found, so a hit must lie in
        // 1..count. With duplicate ids the hit may be an earlier entry, but that entry still has
        // the same idcode.
        if (found == 0 || found > count || list.Entry(found).idcode != d.idcode) std::abort();
    }
    uint32_t probe = 0;
    // Up to four leading bytes form a big-endian id. For example, the bytes 0x12 0x34 give 0x1234.
    for (size_t i = 0; i < size && i < 4; ++i) probe = (probe << 8) | data[i];
    if (list.FindJtagDevice(probe) > count) std::abort();
    return 0;
}
