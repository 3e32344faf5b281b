// Y6M_ADS's cost in round trips (one 64-byte request and its 64-byte reply): the host's connect
// (openagent and open) to a current emulator and to a fresh one (monitor and logic loaded), and
// the host's memory reads of 4, 56 and 4096 bytes through the procedure vector, each beside the
// least the protocol allows for the same job:
//   connect: the identify request and the target's IDCODE: 2; a fresh emulator also takes the
//            monitor (6143 bytes on the wire) in groups of 128 bytes, ceil(6143 / 128) = 48, and the
//            logic image in pieces of 56 bytes (a piece's data from byte 8 of the packet),
//            ceil(image / 56)
//   read n bytes: ceil(n / 56) commands: 1, 1, 74
// Counts, never time. Exits 1 when a read needs more than its least, a job fewer round trips than
// its least, or a pause or fault shows on the wire.
#include <cstdio>
#include <vector>

#include "arm-ads/RdiSettings.h"
#include "arm-ads/Y6mAdsDriver.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"
#include "ui/ScriptedBackend.h"

namespace {

struct Rig {
    sim::Y6Model model;
    sim::EmulatorSimulator emulator{model};
    sim::Arm7Board board;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    platform::MemoryToolConf toolConf;
    ui::ScriptedBackend ui;
    ads::Y6mAdsDriver driver{ads::Y6mAdsSeams{emulator, clock, codePage, files, toolConf, ui}};
    ads::TRdiHostInterface host{};
    explicit Rig(const sim::Y6Setup& setup) : model(setup) {
        model.Attach(&board);
        toolConf.tags[ads::kTagOption] = "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)";
    }
    // The host's connect; true when both opens answer 0.
    bool Connect() {
        const ads::TRDIProcVec* vec = driver.Layer().AgentVector();
        ads::RdiAgentHandle agent = nullptr;
        return vec->openagent(&agent, 0, &toolConf, &host, nullptr) == 0 &&
               vec->open(nullptr, 0, &toolConf, &host, nullptr) == 0;
    }
};

Rig* g_rig = nullptr;

void Print(const char* what, size_t trips, size_t least) {
    std::printf("%-26s %7zu round trips (least the protocol allows: %zu; %zu pipe writes and reads)\n", what, trips,
                least, 2 * trips);
}

}  // namespace

namespace ads {
Y6mAdsDriver& TheY6mAds() { return g_rig->driver; }
}  // namespace ads

int main() {
    bool ok = true;
    sim::Y6Setup current;
    sim::Y6Setup fresh;
    fresh.configured = false;
    fresh.monitor = sim::MonitorState::Stale;
    for (const auto& [name, setup] : {std::pair{"connect (current)", current}, std::pair{"connect (fresh, form B)", fresh}}) {
        Rig rig(setup);
        g_rig = &rig;
        ok &= rig.Connect();
        constexpr size_t kMonitorOnWire = 6143, kGroup = 128, kPiece = 56;
        const bool fresh = !setup.configured;
        const size_t least =
            2 +
            (fresh ? (kMonitorOnWire + kGroup - 1) / kGroup + (rig.model.LastStreamBytes() + kPiece - 1) / kPiece : 0);
        Print(name, rig.emulator.RoundTrips(), least);
        ok &= rig.clock.Waits().empty() && rig.emulator.RoundTrips() >= least;
    }

    Rig rig(current);
    g_rig = &rig;
    ok &= rig.Connect();
    std::vector<uint8_t> buffer(4096);
    for (uint32_t length : {4u, 56u, 4096u}) {
        rig.driver.Arm().Engine().Cache().InvalidateMemoryCache();
        rig.emulator.ResetRecord();
        unsigned count = length;
        ok &= rig.driver.Layer().AgentVector()->read(nullptr, sim::Arm7Board::kRamBase, buffer.data(), &count, 0) == 0;
        const size_t least = (length + ads::USBU::kMaxMemoryBlock - 1) / ads::USBU::kMaxMemoryBlock;
        char what[32];
        std::snprintf(what, sizeof what, "read %u bytes", length);
        Print(what, rig.emulator.RoundTrips(), least);
        if (rig.emulator.RoundTrips() != least) {
            std::printf("  %s needs more than its least\n", what);
            ok = false;
        }
    }
    ok &= rig.emulator.Faults().empty() && rig.model.Faults().empty();
    g_rig = nullptr;
    return ok ? 0 : 1;
}
