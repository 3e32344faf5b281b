// Arbitrary emulator option texts: a clear refusal or a set-up, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/emulator/EmulatorOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::EmulatorOptions options;
    std::string error;
    if (!sim::ParseEmulatorOptions(std::string(reinterpret_cast<const char*>(data), size), options, error) &&
        error.empty())
        __builtin_trap();
    return 0;
}
