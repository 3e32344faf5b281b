// The 8051 probe drivers' cost in round trips (one request to the probe and its reply) on the
// simulated parts, as uVision drives them: the connect, a flash download of 16 KB (program and
// verify on a blank part) and a 4 KB code read, each beside the least the protocol allows for the
// same job. Counts, never time. Exits 1 when a job fails, the flash does not hold the data, or a
// job takes fewer round trips than its least (the count would be wrong).
//
// The least, per driver (n bytes in blocks of at most b bytes take ceil(n / b) round trips):
//   TS_XC800 (probe commands of the OCDS link; a read reply carries at most 256 - 2 = 254 bytes; the
//   flash takes one write command per flash chunk, 64 bytes below 0xA000 on the large parts):
//     connect:   the probe's own start: version, start, information, JTAG clock and voltage (2),
//                identity words, IDCODE: 7 round trips, + the probe's logic image in blocks of
//                24 bytes (the blocks the simulated probe takes for its image); the firmware
//                download is control calls of the FX2 loader, no round trips
//     download:  16384 / 64 = 256 chunk writes + ceil(16384 / 254) = 65 reads to verify = 321
//     read 4 KB: ceil(4096 / 254) = 17
//   TS_LPC950 (its firmware's memory commands move at most 64 bytes each; a flash page is 64 bytes):
//     connect:   version, start, information, JTAG clock and voltage (2), identity words, target
//                id: 7 round trips, + the logic image in blocks of 24 bytes
//     download:  16384 / 64 = 256 page writes + 16384 / 64 = 256 reads to verify = 512
//     read 4 KB: 4096 / 64 = 64
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "mcs51-probe-uvision/dll/Lpc950Deliverable.h"
#include "mcs51-probe-uvision/dll/Xc800Deliverable.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/EzusbProbeSim.h"
#include "sim/ProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"
#include "sim/xc800/Xc800Target.h"
#include "ui/ScriptedBackend.h"

namespace {

constexpr uint32_t kDownloadBytes = 0x4000;
constexpr uint32_t kReadBytes = 0x1000;
constexpr uint32_t kCodeSpace = 0xFF000000;  // the host's address form of code address 0

std::vector<tslink::TUvDownloadRecord> g_records;

void* AGDI_CDECL Callback(int32_t code, void* argument) {
    if (code != tslink::kHostNextDownloadRecord) return nullptr;
    auto* previous = static_cast<tslink::TUvDownloadRecord*>(argument);
    return previous ? previous + 1 : g_records.data();
}

// The least of each job; the connect's without the logic image's blocks.
struct Least {
    size_t connect, download, read;
};

// One driver's three jobs; roundTrips counts the probe's round trips so far, target reads the
// part's code memory. False when a job fails or takes fewer round trips than its least.
bool Measure(const char* name, mcs51::Mcs51ProbeDriver& driver, const std::string& options, sim::SimulatedProbe& probe,
             const std::function<std::vector<uint8_t>(uint32_t)>& target, const Least& least) {
    auto roundTrips = [&probe] { return probe.RoundTrips(); };
    // The tool folder's parent holds JTAG.INI, whose row gives the part's flash layout.
    std::string uv = std::string("C:") + TS_JTAG_INI_DIR + "/BIN";
    std::replace(uv.begin(), uv.end(), '/', '\\');
    tslink::TUvOptionsBlock block{};
    std::snprintf(block.pathText, sizeof block.pathText, "%s", uv.c_str());
    std::snprintf(block.optionText, sizeof block.optionText, "%s", options.c_str());
    driver.EnumUv351(&block, 2);
    driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(1)));
    driver.AG_Init(tslink::kAgHostCallback, reinterpret_cast<void*>(&Callback));

    bool ok = true;
    auto report = [&](const char* job, size_t trips, size_t atLeast) {
        std::printf("%-10s %-22s %6zu round trips (least the protocol allows: %zu)\n", name, job, trips, atLeast);
        // By command code, over the job's round trips.
        std::map<uint8_t, size_t> commands;
        const std::vector<std::vector<uint8_t>> requests = probe.Requests();
        for (size_t i = requests.size() - std::min(trips, requests.size()); i < requests.size(); ++i)
            if (!requests[i].empty()) ++commands[requests[i][0]];
        std::string line = "    by command:";
        for (const auto& [code, n] : commands) line += " " + std::to_string(code) + "x" + std::to_string(n);
        std::printf("%s\n", line.c_str());
        if (trips < atLeast) {
            std::printf("  %s %s: fewer round trips than the least: the count is wrong\n", name, job);
            ok = false;
        }
    };
    size_t before = roundTrips();
    if (driver.AG_Init(tslink::kAgConnectGroup, nullptr) != 0) {
        std::printf("%s: no connect\n", name);
        return false;
    }
    report("connect", roundTrips() - before, least.connect + probe.LogicBlocks());
    if (!probe.LogicMatches()) {
        std::printf("%s: the probe's logic image did not arrive whole\n", name);
        ok = false;
    }

    std::vector<uint8_t> data(kDownloadBytes);
    for (uint32_t i = 0; i < kDownloadBytes; ++i) data[i] = uint8_t(i * 29 + (i >> 7));
    g_records = {{0, kDownloadBytes, data.data(), kDownloadBytes}, {0, 0, nullptr, kDownloadBytes}};
    before = roundTrips();
    const bool loaded =
        driver.AG_Init(tslink::kAgCheckDownload, nullptr) == 0 && driver.AG_Init(tslink::kAgDownload, nullptr) == 0;
    report("download 16 KB", roundTrips() - before, least.download);
    if (!loaded || target(kDownloadBytes) != data) {
        std::printf("%s: the download failed or the flash does not hold the data\n", name);
        ok = false;
    }

    std::vector<uint8_t> bytes(kReadBytes);
    tslink::TAgMemAccRecord record{kCodeSpace, 0};
    before = roundTrips();
    const bool read = driver.AG_MemAcc(1, bytes.data(), &record, kReadBytes) == 0;
    report("read 4 KB", roundTrips() - before, least.read);
    if (!read || std::vector<uint8_t>(data.begin(), data.begin() + kReadBytes) != bytes) {
        std::printf("%s: the read failed or does not show the flash\n", name);
        ok = false;
    }
    return ok;
}

struct Seams {
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend boxes;
    platform::QuietHostWindow window;
    Seams() { files.MapDrive('C', "/"); }
};

// The first n code bytes the simulated part holds.
template <class Part>
std::vector<uint8_t> CodeOf(const Part& part, uint32_t n) {
    std::vector<uint8_t> out;
    for (uint32_t a = 0; a < n; ++a) out.push_back(part.PeekCode(uint16_t(a)));
    return out;
}

}  // namespace

int main() {
    bool ok = true;
    {
        Seams seams;
        sim::ProbeSimulator probe;
        sim::Xc800Target part(*sim::Xc800Target::FindVariant("xc800-24k"));
        probe.attach(&part);
        xc800::Xc800Deliverable deliverable(
            xc800::DriverSeams{probe, seams.clock, seams.codePage, seams.files, seams.boxes, seams.window});
        ok &= Measure("TS_XC800", deliverable.Driver(), "-O0 -H00(10122083) -F1536", probe,
                      [&part](uint32_t n) { return CodeOf(part, n); }, {7, 256 + 65, 17});
        ok &= probe.Faults().empty();
    }
    {
        Seams seams;
        sim::EzusbProbeSimulator probe;
        sim::Lpc950Target part;
        probe.attach(&part);
        lpc950::Lpc950Deliverable deliverable(
            lpc950::DriverSeams{probe, seams.clock, seams.codePage, seams.files, seams.boxes, seams.window});
        ok &= Measure("TS_LPC950", deliverable.Driver(), "-O0 -H00(0015E083) -F1536", probe,
                      [&part](uint32_t n) { return CodeOf(part, n); }, {7, 256 + 256, 64});
        ok &= probe.Faults().empty();
    }
    return ok ? 0 : 1;
}
