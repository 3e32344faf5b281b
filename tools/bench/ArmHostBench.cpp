// The ARM7 drivers' cost in round trips (one request and its reply) for what the hosts do most,
// on the simulated board: TS_ARM through its AGDI exports, TS_ADS and Y6M_ADS through their RDI
// procedure vectors.
//   load 64 KB: a word-aligned program of 64 KB written into RAM with plain writes, beside the
//               least: the read of the same bytes (the write sends each block once and reads
//               nothing back), so the two must be equal;
//   100 steps:  single steps of a two-instruction loop, beside the least the Parts fix for a step:
//               TS_ADS 8 (core state written, run indicator, start, the step's halt poll, the run's
//               halt poll, debug entry, core state read, run indicator), Y6M_ADS 13 (the same with
//               the core state written in four packets and read in three); TS_ARM 9 (TS_ADS's 8
//               and the core state the export's tail reads for the host's pc, the step having made
//               the register copy stale with the cache).
// Counts, never time. Exits 1 when a count exceeds its least.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "arm-ads/RdiSettings.h"
#include "arm-ads/TsAdsDriver.h"
#include "arm-ads/Y6mAdsDriver.h"
#include "arm7-uvision/Arm7Driver.h"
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

constexpr const char* kOptions = "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)";
constexpr uint32_t kRam = sim::Arm7Board::kRamBase;
constexpr uint32_t kProgramBytes = 0x10000;
constexpr uint32_t kSteps = 100;
// add r0, r0, #1; b .-4
const std::vector<uint8_t> kLoop = {0x01, 0x00, 0x80, 0xE2, 0xFD, 0xFF, 0xFF, 0xEA};

std::vector<uint8_t> Program() {
    std::vector<uint8_t> program(kProgramBytes);
    for (size_t i = 0; i < program.size(); ++i) program[i] = uint8_t(i * 7 + 3);
    return program;
}

// What one driver does for the rows, and its round trips so far.
struct Host {
    std::function<bool(const std::vector<uint8_t>&)> write;  // the program at kRam
    std::function<bool(std::vector<uint8_t>&)> read;         // the program's bytes back
    std::function<void()> forget;                            // the memory cache made stale
    std::function<bool()> placeLoop;                         // the pc at the loop
    std::function<bool()> step;
    std::function<size_t()> trips;
};

bool Row(const char* driver, const char* what, size_t trips, size_t least, size_t per = 1) {
    std::printf("%-8s %-22s %7zu round trips", driver, what, trips);
    if (per > 1)
        std::printf(" (%.2f a step; least %.2f)\n", double(trips) / double(per), double(least) / double(per));
    else
        std::printf(" (least: %zu)\n", least);
    if (trips <= least) return true;
    std::printf("  %s: %s costs more than its least\n", driver, what);
    return false;
}

bool Measure(const char* name, Host& host, sim::Arm7Board& board, size_t stepLeast) {
    bool ok = true;
    const std::vector<uint8_t> program = Program();
    size_t before = host.trips();
    ok &= host.write(program);
    const size_t write = host.trips() - before;
    std::vector<uint8_t> back(program.size());
    // The least: the same bytes read from the target.
    host.forget();
    before = host.trips();
    ok &= host.read(back);
    const size_t read = host.trips() - before;
    ok &= back == program && board.Peek(kRam, kProgramBytes) == program;
    ok &= Row(name, "load 64 KB into RAM", write, read);

    ok &= board.LoadImage(kRam, kLoop);
    ok &= host.placeLoop();
    before = host.trips();
    for (uint32_t i = 0; i < kSteps; ++i) ok &= host.step();
    ok &= Row(name, "100 steps", host.trips() - before, stepLeast * kSteps, kSteps);
    ok &= board.CoreRegister(0) != 0;
    return ok;
}

// ---- TS_ARM through its exports.
struct ArmRig {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    platform::QuietHostWindow window;
    arm7::Arm7Driver driver{arm7::DriverSeams{probe, clock, codePage, files, ui, window}};
    uint32_t pc = 0;
    ArmRig() {
        probe.attach(&board);
        tslink::TUvOptionsBlock block{};
        std::snprintf(block.optionText, sizeof block.optionText, "%s", kOptions);
        driver.EnumUvARM7(&block, 2);
        driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(0x5150)));
        driver.AG_Init(tslink::kAgPcVariable, &pc);
    }
    Host MakeHost() {
        Host h;
        h.write = [this](const std::vector<uint8_t>& bytes) {
            std::vector<uint8_t> copy = bytes;
            tslink::TAgMemAccRecord record{kRam, 0};
            return driver.AG_MemAcc(arm7::kMemWrite, copy.data(), &record, uint32_t(copy.size())) == 0;
        };
        h.read = [this](std::vector<uint8_t>& bytes) {
            tslink::TAgMemAccRecord record{kRam, 0};
            return driver.AG_MemAcc(arm7::kMemRead, bytes.data(), &record, uint32_t(bytes.size())) == 0;
        };
        h.forget = [this] { driver.Engine().Cache().InvalidateMemoryCache(); };
        h.placeLoop = [this] {
            uint32_t cpsr = 0xD3, at = kRam;
            return driver.AG_RegAcc(2, arm7::kRegCpsr, &cpsr) == 0 && driver.AG_RegAcc(2, 15, &at) == 0;
        };
        h.step = [this] { return driver.AG_GoStep(tslink::kGoStep, 1, nullptr) == 0; };
        h.trips = [this] { return probe.RoundTrips(); };
        return h;
    }
};

// ---- The RDI drivers through their procedure vectors.
template <class Driver>
struct RdiHost {
    platform::MemoryToolConf toolConf;
    ads::TRdiHostInterface host{};
    bool Connect(Driver& driver) {
        toolConf.tags[ads::kTagOption] = kOptions;
        const ads::TRDIProcVec* vec = driver.Layer().AgentVector();
        ads::RdiAgentHandle agent = nullptr;
        return vec->openagent(&agent, 0, &toolConf, &host, nullptr) == 0 &&
               vec->open(nullptr, 0, &toolConf, &host, nullptr) == 0;
    }
    Host MakeHost(Driver& driver, std::function<size_t()> trips) {
        const ads::TRDIProcVec* vec = driver.Layer().AgentVector();
        Host h;
        h.write = [vec](const std::vector<uint8_t>& bytes) {
            unsigned count = unsigned(bytes.size());
            return vec->write(nullptr, bytes.data(), kRam, &count, 0) == 0 && count == bytes.size();
        };
        h.read = [vec](std::vector<uint8_t>& bytes) {
            unsigned count = unsigned(bytes.size());
            return vec->read(nullptr, kRam, bytes.data(), &count, 0) == 0 && count == bytes.size();
        };
        h.forget = [&driver] { driver.Arm().Engine().Cache().InvalidateMemoryCache(); };
        h.placeLoop = [vec] {
            const ads::ARMword words[2] = {kRam, 0xD3};
            return vec->CPUwrite(nullptr, 255, (1u << 16) | (1u << 17), words) == 0;
        };
        h.step = [vec] {
            ads::RdiModuleHandle module = nullptr;
            ads::RdiPointHandle point = 0;
            return vec->step(nullptr, &module, 0, 1, &point) == 0;
        };
        h.trips = std::move(trips);
        return h;
    }
};

struct TsAdsRig : RdiHost<ads::TsAdsDriver> {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    ads::TsAdsDriver driver{ads::TsAdsSeams{probe, clock, codePage, files, toolConf, ui}};
    TsAdsRig() { probe.attach(&board); }
};

struct Y6mRig : RdiHost<ads::Y6mAdsDriver> {
    sim::Arm7Board board;
    sim::Y6Model model;
    sim::EmulatorSimulator emulator{model};
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    ads::Y6mAdsDriver driver{ads::Y6mAdsSeams{emulator, clock, codePage, files, toolConf, ui}};
    Y6mRig() { model.Attach(&board); }
};

TsAdsRig* g_tsAds = nullptr;
Y6mRig* g_y6m = nullptr;

}  // namespace

namespace ads {
TsAdsDriver& TheTsAds() { return g_tsAds->driver; }
Y6mAdsDriver& TheY6mAds() { return g_y6m->driver; }
}  // namespace ads

int main() {
    bool ok = true;
    {
        ArmRig rig;
        ok &= rig.driver.AG_Init(tslink::kAgConnectGroup, nullptr) == 0;
        Host host = rig.MakeHost();
        ok &= Measure("TS_ARM", host, rig.board, 9);
    }
    {
        TsAdsRig rig;
        g_tsAds = &rig;
        ok &= rig.Connect(rig.driver);
        Host host = rig.MakeHost(rig.driver, [&rig] { return rig.probe.RoundTrips(); });
        ok &= Measure("TS_ADS", host, rig.board, 8);
        g_tsAds = nullptr;
    }
    {
        Y6mRig rig;
        g_y6m = &rig;
        ok &= rig.Connect(rig.driver);
        Host host = rig.MakeHost(rig.driver, [&rig] { return rig.emulator.RoundTrips(); });
        ok &= Measure("Y6M_ADS", host, rig.board, 13);
        ok &= rig.emulator.Faults().empty() && rig.model.Faults().empty();
        g_y6m = nullptr;
    }
    return ok ? 0 : 1;
}
