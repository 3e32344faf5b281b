// Round trips (one request and its reply) of a flash download of 64 KB on the simulated board
// (through TS_ARM, TS_ADS, and Y6M_ADS's emulator) (erase the touched sectors, program, verify),
// against the least the protocol allows: every byte moved once in 224-byte blocks, and each
// algorithm call made of one core-state write, one start, one status poll, one debug entry and
// one core-state read:
//   least = ceil(65536 / 224) = 293 data blocks + calls x 5 round trips
// (Y6M_ADS: ceil(65536 / 56) = 1171 data blocks + calls x 10, its call being four core-state
// writes, a start, a poll, a debug entry and three core-state reads). On the probe each round trip
// is two USB transfers (the request out, the reply in). The download's own steps need more, and
// the bench accounts for every round trip above the least:
//   - status polls until the core halts, one each (the simulated core runs a slice of
//     instructions per poll, so a call polls as long as the algorithm works);
//   - the run indicator switched on and off around every call;
//   - each page written to the page buffer on its own, in blocks that do not run past the page,
//     and read back to compare before the algorithm programs it;
//   - the algorithm's code copied to RAM and read back once per pass.
// Counts, never time. Exits 1 when the download fails, the flash does not hold the data, or a
// round trip is not accounted for.
#include <cstdio>
#include <map>
#include <vector>

#include "arm-ads/TsAdsDriver.h"
#include "arm-ads/Y6mAdsDriver.h"
#include "arm7-uvision/Arm7Driver.h"
#include "arm7-uvision/Arm7FlashDownload.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "platform/ToolConf.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"
#include "ui/ScriptedBackend.h"

namespace {

constexpr uint32_t kBytes = 0x10000;
constexpr uint32_t kBlock = 224;
constexpr uint32_t kTransfersPerRoundTrip = 2;  // request out, reply in
constexpr uint32_t kCommandsPerCall = 5;        // write state, start, poll, enter debug, read state

std::vector<tslink::TUvDownloadRecord> g_records;

void* Callback(int32_t code, void* argument) {
    if (code != tslink::kHostNextDownloadRecord) return nullptr;
    auto* previous = static_cast<tslink::TUvDownloadRecord*>(argument);
    return previous ? previous + 1 : g_records.data();
}

const char* CommandName(uint8_t code) {
    switch (code) {
        case tslink::kCmdWriteProbeRegister: return "run indicator";
        case tslink::kCmdWriteIceRegister: return "write ICE register";
        case tslink::kCmdReadCoreState: return "read core state";
        case tslink::kCmdWriteCoreState: return "write core state";
        case tslink::kCmdReadHaltStatus: return "read halt status";
        case tslink::kCmdStartCore: return "start core";
        case tslink::kCmdRequestHalt: return "request halt";
        case tslink::kCmdEnterDebug: return "enter debug";
        case tslink::kCmdReadMemoryBlock: return "read memory block";
        case tslink::kCmdWriteMemoryBlock: return "write memory block";
        default: return "other";
    }
}

// The options of the ADS drivers' downloads: the board's algorithm for the whole flash.
constexpr const char* kAdsOptions =
    "-O0 -H00(4F1F0F0F) -F4608 -WR12000000 -WP\"C:\\Flash\" -AB40000000 -AS00002000 -Q0\"BOARD256\" "
    "-L000000000 -N000040000 -M000000000";

// The same 64 KB through an ADS driver's RDI layer: written with the host's write calls (1024
// bytes each) between info 35329 and info 2562, erased and programmed at info 2562. roundTrips
// counts the link's round trips so far. False when a call fails.
template <class Counter>
bool RdiDownload(ads::RdiLayer& layer, platform::MemoryToolConf& toolConf, const std::vector<uint8_t>& data,
                 Counter roundTrips, size_t& writeTrips, size_t& downloadTrips) {
    ads::RdiAgentHandle agent = nullptr;
    if (layer.OpenAgent(&agent, 0, &toolConf, nullptr, nullptr) != 0 ||
        layer.Open(nullptr, 0, &toolConf, nullptr, nullptr) != 0)
        return false;
    (void)layer.SlotInfo(ads::kInfoBeginDownload, nullptr, nullptr);  // it answers 0
    size_t before = roundTrips();
    bool ok = true;
    for (uint32_t at = 0; at < data.size(); at += 1024) {
        unsigned count = 1024;
        ok &= layer.Write(data.data() + at, at, &count, 0) == 0;
    }
    writeTrips = roundTrips() - before;
    before = roundTrips();
    ok &= layer.SlotInfo(ads::kInfoEndDownload, nullptr, nullptr) == 0;
    downloadTrips = roundTrips() - before;
    return ok;
}

// Through TS_ADS on the simulated probe; false when the download fails or the flash does not hold
// the data.
ads::TsAdsDriver* g_ads = nullptr;

bool AdsDownload(const std::vector<uint8_t>& data, size_t& writeTrips, size_t& downloadTrips) {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    platform::MemoryToolConf toolConf;
    ui::ScriptedBackend boxes;
    probe.attach(&board);
    probe.SetFirmwareRunning(true);
    files.MapDrive('C', TS_UV_PATH);
    toolConf.tags[ads::kTagOption] = kAdsOptions;
    ads::TsAdsDriver driver(ads::TsAdsSeams{probe, clock, codePage, files, toolConf, boxes});
    g_ads = &driver;
    const bool ok = RdiDownload(
        driver.Layer(), toolConf, data, [&probe] { return probe.RoundTrips(); }, writeTrips, downloadTrips);
    g_ads = nullptr;
    return ok && board.Peek(0, uint32_t(data.size())) == data;
}

// Through Y6M_ADS on the simulated Y6 emulator: its round trips (one 64-byte request and reply each)
// and the algorithm calls made.
ads::Y6mAdsDriver* g_y6m = nullptr;

bool Y6mDownload(const std::vector<uint8_t>& data, size_t& writeTrips, size_t& downloadTrips, uint32_t& calls,
                 uint32_t& polls) {
    sim::Arm7Board board;
    sim::Y6Model model;
    sim::EmulatorSimulator emulator{model};
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    platform::MemoryToolConf toolConf;
    ui::ScriptedBackend boxes;
    model.Attach(&board);
    files.MapDrive('C', TS_UV_PATH);
    toolConf.tags[ads::kTagOption] = kAdsOptions;
    ads::Y6mAdsDriver driver(ads::Y6mAdsSeams{emulator, clock, codePage, files, toolConf, boxes});
    g_y6m = &driver;
    const bool ok = RdiDownload(
        driver.Layer(), toolConf, data, [&emulator] { return emulator.RoundTrips(); }, writeTrips, downloadTrips);
    calls = driver.Download().Algo().Runs();
    polls = driver.Download().Algo().Polls();
    g_y6m = nullptr;
    return ok && board.Peek(0, uint32_t(data.size())) == data && emulator.Faults().empty() && model.Faults().empty();
}

}  // namespace

namespace ads {
TsAdsDriver& TheTsAds() { return *g_ads; }
Y6mAdsDriver& TheY6mAds() { return *g_y6m; }
}  // namespace ads

int main() {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend boxes;
    platform::QuietHostWindow window;
    probe.attach(&board);
    probe.SetFirmwareRunning(true);
    files.MapDrive('C', TS_UV_PATH);
    arm7::Arm7Driver driver(arm7::DriverSeams{probe, clock, codePage, files, boxes, window});
    arm7::Arm7FlashDownload flash(driver);
    flash.Install();
    arm7::TDriverSettings& s = driver.Settings().settings;
    s.devices[0].idcode = int32_t(sim::Arm7Board::kIdcode);
    s.algorithmDir = "C:\\Flash";
    s.crystal = 12000000;
    s.algoRamStart = 0x40000000;
    s.algoRamSize = 0x2000;
    s.ranges[0].name = "BOARD256";
    s.ranges[0].size = int32_t(sim::Arm7Board::kFlashSize);
    driver.AG_Init(0x30A, reinterpret_cast<void*>(uintptr_t(1)));
    driver.AG_Init(0x312, reinterpret_cast<void*>(&Callback));
    if (driver.AG_Init(0x100, nullptr) != 0) {
        std::printf("flash bench: no connect\n");
        return 1;
    }

    std::vector<uint8_t> data(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) data[i] = uint8_t(i * 131 + (i >> 8));
    g_records = {{0, kBytes, data.data(), kBytes}, {0, 0, nullptr, kBytes}};

    struct Phase {
        const char* name;
        int32_t flags;
        uint32_t placements;  // passes that copy the algorithm to RAM
    } phases[] = {
        {"erase + program 64 KB", arm7::kFlashEraseSectors | arm7::kFlashProgram, 2},
        {"verify 64 KB", arm7::kFlashVerify, 0},
    };
    auto blocksOf = [](uint32_t bytes) { return (bytes + kBlock - 1) / kBlock; };
    bool ok = true;
    size_t armProgram = 0, armLeast = 0;
    for (const Phase& p : phases) {
        s.flashFlags = p.flags;
        probe.ResetRecord();
        const uint32_t runsBefore = flash.Algo().Runs(), pollsBefore = flash.Algo().Polls();
        ok &= driver.AG_Init(0x313, nullptr) == 0 && driver.AG_Init(0x314, nullptr) == 0;
        const size_t trips = probe.RoundTrips();
        const uint32_t calls = flash.Algo().Runs() - runsBefore;
        const uint32_t polls = flash.Algo().Polls() - pollsBefore;
        std::map<uint8_t, size_t> commands;
        for (const auto& r : probe.Requests())
            if (!r.empty()) ++commands[r[0]];
        // The least: the data once in blocks, and each call with a single poll.
        const uint32_t blocks = blocksOf(kBytes);
        const uint32_t least = blocks + calls * kCommandsPerCall;
        std::printf(
            "%-24s %7zu round trips (least the protocol allows: %u = %u data blocks of %u bytes"
            " + %u algorithm calls x %u commands); %u status polls; %zu USB transfers\n",
            p.name, trips, least, blocks, kBlock, calls, kCommandsPerCall, polls, probe.ControlCalls());
        for (auto [code, n] : commands) std::printf("    %-20s %6zu\n", CommandName(code), n);

        // What the download's steps add to the least, in round trips.
        const arm7::TFlashAlgorithm& a = flash.Algo().Algorithm();
        const bool programs = (p.flags & arm7::kFlashProgram) != 0;
        const uint32_t pages = programs ? kBytes / a.device.pageSize : 0;
        const uint32_t pageBlocks = pages * blocksOf(a.device.pageSize);
        const uint32_t placementBlocks = p.placements * blocksOf(a.trapOffset + 8);
        const uint32_t morePolls = polls - calls;
        const uint32_t indicator = 2 * calls;
        const uint32_t readBack = pageBlocks;
        const uint32_t rounding = programs ? pageBlocks - blocks : 0;
        const uint32_t placement = 2 * placementBlocks;
        const uint32_t needed = least + morePolls + indicator + readBack + rounding + placement;
        std::printf(
            "    the download's steps need %u: the least + %u further status polls + %u run indicator"
            " switches + %u page buffer blocks read back + %u blocks of %u pages of %u bytes above the"
            " least + %u blocks of algorithm placement and read-back\n",
            needed, morePolls, indicator, readBack, rounding, pages, a.device.pageSize, placement);
        if (programs) {
            armProgram = trips;
            armLeast = least;
        }
        if (trips != needed || probe.ControlCalls() != kTransfersPerRoundTrip * trips) {
            std::printf("flash bench: %zu round trips (%zu USB transfers) where the steps need %u\n", trips,
                        probe.ControlCalls(), needed);
            ok = false;
        }
    }
    ok &= board.Peek(0, kBytes) == data;

    size_t adsWrites = 0, adsProgram = 0;
    const bool adsOk = AdsDownload(data, adsWrites, adsProgram);
    std::printf(
        "TS_ADS erase + program 64 KB %7zu round trips at info 2562 (TS_ARM: %zu; least the protocol"
        " allows: %zu); its %u write calls: %zu round trips\n",
        adsProgram, armProgram, armLeast, kBytes / 1024, adsWrites);
    if (!adsOk || adsWrites != 0) {
        std::printf("flash bench: the TS_ADS download failed or its write calls reached the probe\n");
        ok = false;
    }

    // Y6M_ADS: blocks of 56 bytes; an algorithm call is four core-state writes, a start, a poll, a
    // debug entry and three core-state reads, one round trip each.
    size_t y6Writes = 0, y6Program = 0;
    uint32_t y6Calls = 0, y6Polls = 0;
    const bool y6Ok = Y6mDownload(data, y6Writes, y6Program, y6Calls, y6Polls);
    constexpr uint32_t kY6Block = 56, kY6TripsPerCall = 10;
    const size_t y6Least = (kBytes + kY6Block - 1) / kY6Block + size_t(y6Calls) * kY6TripsPerCall;
    std::printf(
        "Y6M_ADS erase + program 64 KB %6zu round trips at info 2562 (least the protocol allows: %zu"
        " = %u data blocks of %u bytes + %u algorithm calls x %u round trips; %u status polls); its %u"
        " write calls: %zu round trips\n",
        y6Program, y6Least, (kBytes + kY6Block - 1) / kY6Block, kY6Block, y6Calls, kY6TripsPerCall, y6Polls,
        kBytes / 1024, y6Writes);
    if (!y6Ok || y6Writes != 0 || y6Program < y6Least) {
        std::printf(
            "flash bench: the Y6M_ADS download failed, its write calls reached the emulator, or it needed"
            " fewer round trips than the protocol allows\n");
        ok = false;
    }
    if (!ok) std::printf("flash bench: the download failed\n");
    return ok ? 0 : 1;
}
