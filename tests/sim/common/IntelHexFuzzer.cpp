// Feeds arbitrary text to the Intel HEX reader of uvhost.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/common/IntelHex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::HexImage image;
    std::string error;
    if (sim::ParseIntelHex(std::string(reinterpret_cast<const char*>(data), size), image, error)) {
        volatile size_t sink = image.ByteCount();
        (void)sink;
    }
    return 0;
}
