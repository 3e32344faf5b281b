// Any option text, under the ARM7 and the 8051 switch tables: the parser stays inside its input,
// and what the writer makes of the record parses back to the same string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arm7-uvision/SetOptU.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"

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
    mcs51::TDriverSettings m;
    mcs51::ParseOptionString(m, "C:\\Keil\\C51\\BIN", text);
    built = mcs51::BuildOptionString(m);
    if (built.size() <= 1023) {
        mcs51::TDriverSettings back;
        mcs51::ParseOptionString(back, "C:\\Keil\\C51\\BIN", built);
        if (mcs51::BuildOptionString(back) != built) std::abort();
    }
    return 0;
}
