// Feeds arbitrary bytes to the ELF reader.
#include <cstddef>
#include <cstdint>

#include "arm7/ELF.h"
#include "platform/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept across inputs, so each load also runs on top of whatever an earlier input left loaded.
    static platform::MappedFiles files;
    static arm7::Elf elf(files);
    if (elf.LoadElfBytes(data, size) == arm7::kElfOk) {
        const arm7::TFlashAlgorithm& a = elf.Algorithm();
        // The volatile sum forces reads of the decoded fields.
        volatile uint32_t sink = a.device.size + a.dataEnd + static_cast<uint32_t>(a.device.sectors.size());
        (void)sink;
    }
    return 0;
}
