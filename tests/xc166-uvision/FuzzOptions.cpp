// libFuzzer target: the XC166 switch set. Any text parses without fault; a built string that fits
// the host's buffer is stable: parsing and building again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xc166-uvision/Xc166Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    xc166::TDriverSettings s;
    xc166::ParseOptionString(s, "C:\\Keil\\C166\\BIN", text);
    const std::string built = xc166::BuildOptionString(s);
    if (built.size() >= tslink::kOptionBufferSize) return 0;
    xc166::TDriverSettings back;
    xc166::ParseOptionString(back, "C:\\Keil\\C166\\BIN", built);
    const std::string again = xc166::BuildOptionString(back);
    xc166::TDriverSettings twice;
    xc166::ParseOptionString(twice, "C:\\Keil\\C166\\BIN", again);
    if (!(twice == back) || xc166::BuildOptionString(twice) != again) std::abort();
    return 0;
}
