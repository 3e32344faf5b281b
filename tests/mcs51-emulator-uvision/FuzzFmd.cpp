// Any RQ.FMD: the reader never reads outside the file or its buffer, and loads only entries
// whose data lies inside the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "mcs51-emulator-uvision/FMDU.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static rq::testing::FuzzFolder folder("fmd");
    static rq::FMDU fmd(folder.files, "C:\\");
    std::vector<uint8_t> bytes(data, data + size);
    if (!folder.files.WriteAll("C:\\RQ.FMD", bytes)) std::abort();
    // Existence must follow the file size alone.
    if (fmd.FmdExists() != (size > 0)) std::abort();
    fmd.OpenFmd();
    std::vector<std::string> names;
    // Names come from up to eight directory entries as the raw bytes lay them out: entry i at 27 +
    // 35 * i, a length byte capped at 22, then the text.
    for (int32_t i = 0; fmd.IsOpen() && i < fmd.EntryCount() && i < 8; ++i) {
        size_t at = 27 + 35 * static_cast<size_t>(i);
        names.emplace_back(reinterpret_cast<const char*>(data + at + 1), std::min<size_t>(data[at], 22));
    }
    names.push_back("Y3HK51");
    for (const std::string& name : names) {
        int32_t loaded = fmd.LoadFmdEntry(name);
        if (loaded < 0 || loaded >= rq::kFmdEntryBufferSize) std::abort();
        const rq::TFmdEntry& e = fmd.CurrentEntry();
        // A loaded entry must lie inside the file and load its stored length less one.
        if (loaded > 0 && (static_cast<size_t>(e.offset) + static_cast<size_t>(e.length) > size || loaded != e.length - 1))
            std::abort();
        volatile uint8_t sink = 0;
        // Every loaded byte is touched, so a memory checker catches any buffer reading that goes
        // too far.
        for (int32_t i = 0; i < loaded; ++i) sink = sink + fmd.EntryData()[i];
    }
    return 0;
}
