// What the 8051 drivers deliver for the simulated targets: the probe firmware images (the sizes
// the drivers download, each told apart from the others and started by the simulated probe's FX2
// loader) and the JTAG.INI lines that name the simulated targets' IDCODEs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"
#include "sim/xc800/Xc800Target.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tries every image on a probe that expects every image, nine pairs in all. Each download must
// reach the probe byte for byte, but only the three pairs where the given image is the expected
// one may start, so no two images can be taken for each other.
TEST(ProbeFirmware, EachImageLoadsAndRunsOnlyAsItself) {
    tslink::ProbeImages arm = tslink::BuiltInProbeImages();
    const Bytes armImage(arm.firmware, arm.firmware + arm.firmwareSize);
    const Bytes xc800(data::xc800_probe_firmware, data::xc800_probe_firmware + data::xc800_probe_firmware_size);
    const Bytes lpc950(data::lpc950_probe_firmware, data::lpc950_probe_firmware + data::lpc950_probe_firmware_size);
    // Only the two 8051 images have their sizes pinned; the ARM image's bytes are compared, but
    // its size is left open.
    EXPECT_EQ(xc800.size(), 6228u);
    EXPECT_EQ(lpc950.size(), 7905u);
    const Bytes* images[] = {&armImage, &xc800, &lpc950};
    for (const Bytes* expected : images) {
        for (const Bytes* given : images) {
            sim::ProbeSimulator probe;
            probe.SetExpectedFirmware(*expected);
            platform::FakeClock clock;
            tslink::USBCypress usb(probe, clock);
            usb.CheckUsbDevice();
            (void)usb.DownloadProbeFirmware(given->data(), uint32_t(given->size()));
            EXPECT_EQ(probe.LoadedFirmware(), *given);
            EXPECT_EQ(probe.FirmwareRunning(), given == expected);
            EXPECT_TRUE(probe.Faults().empty());
        }
    }
}

// Reads the delivered JTAG.INI from the data folder. For each simulated target's IDCODE, it
// requires an entry with the expected chip id and a fourth field of 8.
TEST(DeliveredJtagIni, NamesEverySimulatedTargetWithItsChip) {
    std::ifstream in(TS_DATA_DIR "/JTAG.INI", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tslink::JtagDeviceList list;
    list.LoadJtagIniText(bytes);
    struct Case {
        const char* name;
        uint32_t idcode;
        int32_t chipId;
    } cases[] = {
        {"xc800-24k", sim::Xc800Target::Info(sim::Xc800Variant::Flash24k).idcode, 5},
        {"xc800-12k", sim::Xc800Target::Info(sim::Xc800Variant::Flash12k).idcode, 4},
        {"xc800-4k", sim::Xc800Target::Info(sim::Xc800Variant::Flash4k).idcode, 4},
        {"lpc950", sim::Lpc950Target::kIdcode, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = std::find_if(list.Entries().begin(), list.Entries().end(),
                                  [&](const tslink::TJtagDevice& d) { return d.idcode == c.idcode; });
        // ASSERT leaves the whole test when an IDCODE is missing, so the targets after it are not
        // checked in that run.
        ASSERT_NE(entry, list.Entries().end());
        EXPECT_EQ(entry->chipId, c.chipId);
        EXPECT_EQ(entry->fourth, 8u);
    }
}

}  // namespace
