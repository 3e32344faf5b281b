// The Y6 command layer wired to the simulated emulator (Y6 model, scripted ARM7 target behind it)
// through the pipe link, with a fake clock, as the emulator driver builds it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "arm-ads/USBU.h"
#include "link/emulator/EmulatorPipeLink.h"
#include "platform/Clock.h"
#include "platform/Lock.h"
#include "sim/ScriptedArm7.h"
#include "sim/emulator/EmulatorOptions.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"

namespace emutest {

using Packet = std::vector<uint8_t>;

struct EmulatorRig {
    sim::Y6Model model;
    sim::EmulatorSimulator emulator{model};
    sim::ScriptedArm7 core;
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    tslink::EmulatorPipeLink link;
    tslink::ProbeConnectSettings settings{2, 5, 0, 0, 0};
    ads::USBU usbu{link, settings};

    explicit EmulatorRig(const sim::Y6Setup& setup = {}, const tslink::EmulatorPipeParams& params = tslink::kY6PipeParams)
        : model(setup), link(emulator, clock, lock, params) {
        model.Attach(&core);
    }

    // A rig set up from the emulator option text.
    static sim::Y6Setup Setup(const std::string& options) {
        sim::EmulatorOptions o;
        std::string error;
        if (!sim::ParseEmulatorOptions(options, o, error)) throw std::runtime_error(error);
        return o.y6;
    }

    // Connects and forgets the connect's traffic and waits.
    int32_t ConnectQuietly() {
        int32_t id = usbu.ConnectEmulator();
        emulator.ResetRecord();
        clock.ClearWaits();
        return id;
    }
};

inline Packet Bytes(std::initializer_list<int> list) {
    Packet out;
    for (int v : list) out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace emutest
