// libFuzzer target: the XC166 driver's JTAG.INI reader over any file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"

// Aborts, which libFuzzer reports as a crash, when any parsed result breaks the device list's
// rules.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tslink::JtagDeviceList list;
    uint16_t n = list.LoadJtagIniText(std::vector<uint8_t>(data, data + size), &tslink::ParseXcJtagIniLine);
    // The loader's returned count must never exceed the list's device limit.
    if (n > tslink::kMaxJtagDevices) std::abort();
    for (const tslink::TJtagDevice& d : list.Entries()) {
        if (d.name.size() > tslink::kJtagNameLength || d.family < 0 || d.family > 2) std::abort();
        // Each loaded entry's idcode must be found again; a lookup answering 0 counts as missing.
        if (list.FindJtagDevice(d.idcode) == 0) std::abort();
    }
    return 0;
}
