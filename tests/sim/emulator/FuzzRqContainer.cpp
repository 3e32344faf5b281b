// Any file as the simulated RQ emulator's RQ.FMD: the reader stays inside the file, refuses it
// with a reason or gives entries whose images together are no larger than the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/emulator/RqContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    std::string error;
    auto entries = sim::ReadRqContainer(file, error);
    if (!entries) {
        if (error.empty()) std::abort();
        return 0;
    }
    size_t total = 0;
    for (const sim::RqContainerEntry& e : *entries) {
        if (e.name.size() > 22 || (!e.Loadable() && !e.image.empty())) std::abort();
        total += e.image.size();
        if (sim::FindRqEntry(*entries, e.name) == nullptr) std::abort();
    }
    if (total > size) std::abort();
    return 0;
}
