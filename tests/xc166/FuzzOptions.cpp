// libFuzzer target: the XC166 switch set. Any text parses without fault, and the string built from
// the record parses back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xc166-uvision/Xc166Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    xc166::TDriverSettings s;
    xc166::ParseOptionString(s, "C:\\Keil\\C166\\BIN", text);
    const std::string built = xc166::BuildOptionString(s);
    xc166::TDriverSettings back;
    xc166::ParseOptionString(back, "C:\\Keil\\C166\\BIN", built);
    if (!(xc166::BuildOptionString(back) == built)) std::abort();
    return 0;
}
