// Any TARQKEIL.DSK: the settings keep their size and defaults, the clock record comes from the
// file, and saving gives back every byte the file had.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "mcs51-emulator-uvision/DskSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static rq::testing::FuzzFolder folder("dsk");
    std::vector<uint8_t> bytes(data, data + size);
    if (!folder.files.WriteAll("C:\\TARQKEIL.DSK", bytes)) std::abort();
    rq::TDskSettings settings = rq::BlankDskSettings();
    rq::TClockSettings clock{};
    bool good = rq::LoadSettings(folder.files, "C:\\", settings, clock);
    if (std::memcmp(settings.Signature, rq::DskSignature().data(), rq::DskSignature().size()) != 0) std::abort();
    if (std::memcmp(&clock, &settings.ClockRecord, sizeof clock) != 0) std::abort();
    if (!good && (settings.EmulatorIndex != 0 || settings.Reserved1080 != 1)) std::abort();
    // The clock record as the clock chip would get it.
    bool holds = rq::ClockSettingsChecksum(clock) == clock.checksum;
    rq::ClockChipImage image = rq::ClockChipPllImage(rq::ActivePllSetting(clock, holds));
    if (image[0] != rq::ActivePllSetting(clock, holds).postDivider) std::abort();
    if (!rq::SaveSettings(folder.files, "C:\\", settings)) std::abort();
    auto saved = folder.files.ReadAll("C:\\TARQKEIL.DSK");
    if (!saved || saved->size() != rq::kDskSettingsSize) std::abort();
    if (good && !std::equal(saved->begin(), saved->end(), bytes.begin())) std::abort();
    return 0;
}
