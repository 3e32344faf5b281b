// A probe link wired to the simulated probe with a fake clock, as a driver builds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/probe/USBArm7.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/ScriptedArm7.h"

namespace probetest {

struct ProbeRig {
    sim::ProbeSimulator probe;
    sim::ScriptedArm7 core;
    platform::FakeClock clock;
    std::vector<std::string> boxes;
    tslink::USBCypress usb{probe, clock, [this](const std::string& text) { boxes.push_back(text); }};
    tslink::ProbeConnectSettings settings{2, 5, 0, 0, 0};
    tslink::USBU2 u2;
    tslink::USBArm7 arm{u2};

    explicit ProbeRig(tslink::ProbeProfile profile = tslink::ProbeProfile()) : u2(usb, clock, settings, profile) {
        probe.attach(&core);
    }

    // Connects and forgets the connect's traffic and waits.
    int32_t ConnectQuietly() {
        int32_t id = u2.ConnectProbe();
        probe.ResetRecord();
        clock.ClearWaits();
        return id;
    }
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int v : list) out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace probetest
