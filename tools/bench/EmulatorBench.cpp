// The Y6 emulator link's cost in pipe exchanges: a connect to a current emulator, one to a fresh
// one (monitor and logic loaded), and memory reads of 4, 56 and 4096 bytes through the ARM7
// engine's cache (blocks of at most 56 bytes), beside the least the protocol allows: one 64-byte
// request and one 64-byte reply per command, ceil(n / 56) commands for n bytes. Counts, never
// time. Exits 1 when a read needs more than its least, or a pause or fault shows on the wire.
#include <cstdio>
#include <vector>

#include "arm-ads/EmulatorDebugPort.h"
#include "arm7/Arm7Engine.h"
#include "link/EmulatorPipeLink.h"
#include "platform/Clock.h"
#include "platform/Lock.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"

namespace {

struct QuietHost : arm7::EngineHost {
    void ShowMessage(uint16_t, bool) override {}
    void CoreReset(const arm7::TArmRegisters&) override {}
    uint16_t CheckIdcode(int32_t) override { return 0; }
};

struct Rig {
    sim::Y6Model model;
    sim::EmulatorSimulator emulator{model};
    sim::Arm7Board board;
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    tslink::EmulatorPipeLink link{emulator, clock, lock, tslink::kY6PipeParams};
    tslink::ProbeConnectSettings settings{6, 0, 0, 0, 0};
    ads::USBU usbu{link, settings};
    ads::EmulatorDebugPort port{usbu};
    QuietHost host;
    arm7::Arm7Engine engine{port, host, clock};
    explicit Rig(const sim::Y6Setup& setup) : model(setup) { model.Attach(&board); }
};

void Print(const char* what, size_t exchanges) {
    std::printf("%-26s %7zu exchanges (%zu pipe writes and reads)\n", what, exchanges, 2 * exchanges);
}

}  // namespace

int main() {
    bool ok = true;
    sim::Y6Setup current;
    sim::Y6Setup fresh;
    fresh.configured = false;
    fresh.monitor = sim::MonitorState::Stale;
    for (const auto& [name, setup] : {std::pair{"connect (current)", current}, std::pair{"connect (fresh, form B)", fresh}}) {
        Rig rig(setup);
        ok &= rig.engine.ConnectAndReset() == 0;
        Print(name, rig.emulator.Exchanges());
        ok &= rig.clock.Waits().empty();
    }

    Rig rig(current);
    ok &= rig.engine.ConnectAndReset() == 0;
    std::vector<uint8_t> buffer(4096);
    for (uint32_t length : {4u, 56u, 4096u}) {
        rig.engine.Cache().InvalidateMemoryCache();
        rig.emulator.ResetRecord();
        ok &= rig.engine.Cache().ReadTargetMemory(sim::Arm7Board::kRamBase, buffer.data(), length) == 0;
        const size_t least = (length + ads::USBU::kMaxMemoryBlock - 1) / ads::USBU::kMaxMemoryBlock;
        char what[32];
        std::snprintf(what, sizeof what, "read %u bytes", length);
        Print(what, rig.emulator.Exchanges());
        std::printf("%-26s %7zu exchanges least\n", "", least);
        if (rig.emulator.Exchanges() != least) {
            std::printf("  %s needs more than its least\n", what);
            ok = false;
        }
    }
    ok &= !rig.engine.LostConnection() && rig.emulator.Faults().empty() && rig.model.Faults().empty();
    return ok ? 0 : 1;
}
