// Feeds arbitrary bytes to the record-format .FLX reader and touches every segment it keeps.
#include <cstddef>
#include <cstdint>

#include "link/common/FlxReader.h"
#include "platform/Files.h"

// Feeds each input to one reader and one file map, both kept across runs because they are static.
// It sums every byte of every segment the reader kept, even after a failed load. It reads the
// header fields only when LoadFlxBytes returned false. The volatile store keeps the sum from being
// optimised away.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::MappedFiles files;
    static tslink::FlxReader reader(files);
    const bool failed = reader.LoadFlxBytes(data, size);
    uint32_t sum = 0;
    for (const tslink::TFlxSegment& segment : reader.Segments()) {
        const uint8_t* bytes = reader.SegmentData(segment);
        for (uint16_t i = 0; i < segment.length; ++i) sum += bytes[i];
    }
    if (!failed) {
        const tslink::TXcAlgorithmHeader& h = reader.Header();
        sum += h.DeviceType() + h.DeviceSize() + static_cast<uint32_t>(h.Description().size());
        for (size_t i = 0; i < tslink::kXcSectorPairs; ++i) sum += static_cast<uint32_t>(h.SectorPair(i).size);
    }
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
