// Any option text: the parser stays inside its input, and what the writer makes of the record
// parses back to the same string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arm7-uvision/SetOptU.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    arm7::TDriverSettings s;
    arm7::ParseOptionString(s, 0, "C:\\Keil\\ARM\\BIN", text);
    std::string built = arm7::BuildOptionString(s);
    if (built.size() <= 1023) {
        arm7::TDriverSettings back;
        arm7::ParseOptionString(back, 0, "C:\\Keil\\ARM\\BIN", built);
        if (arm7::BuildOptionString(back) != built) std::abort();
    }
    return 0;
}
