// The probe link's cost in round trips (one request and its reply), USB transfers (control
// calls) and device opens: one connect, and memory reads of 4, 224 and 4096 bytes, each beside the
// least the protocol allows for the same job:
//   connect: version, start, information, JTAG clock and voltage (2), identity words, IDCODE:
//            7 round trips, + the probe's logic image in blocks of 24 bytes (the blocks the
//            simulated probe takes for its image); the firmware download is control calls of the
//            FX2 loader, no round trips
//   read n bytes: ceil(n / 224) round trips (a read reply carries at most 224 bytes): 1, 1, 19
// Counts, never time. Exits 1 when a measured count breaks the link's rule of one open and one
// control call per transfer, two transfers per command, or a job takes fewer round trips than its
// least.
#include <cstdio>
#include <vector>

#include "link/probe/USBArm7.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/ScriptedArm7.h"

namespace {

struct Rig {
    sim::ProbeSimulator probe;
    sim::ScriptedArm7 core;
    platform::FakeClock clock;
    tslink::USBCypress usb{probe, clock};
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2{usb, clock, settings};
    tslink::USBArm7 arm{u2};
    Rig() { probe.attach(&core); }
};

constexpr size_t kConnectSteps = 7;

bool Report(const char* what, const sim::ProbeSimulator& probe, size_t commands, size_t extraOpens, size_t extraCalls,
            size_t least) {
    size_t calls = probe.ControlCalls();
    size_t opens = probe.Opens();
    size_t trips = probe.RoundTrips();
    std::printf("%-24s %6zu round trips (least the protocol allows: %zu) %6zu USB transfers %6zu device opens\n", what,
                trips, least, calls, opens);
    bool ok = trips == commands && trips >= least && calls == 2 * commands + extraCalls &&
              opens == 2 * commands + extraOpens && probe.Closes() == opens;
    if (!ok) std::printf("  unexpected counts for %s\n", what);
    return ok;
}

}  // namespace

int main() {
    bool ok = true;
    Rig rig;
    int32_t id = rig.u2.ConnectProbe();
    std::printf("connect: IDCODE 0x%08X, waits", static_cast<unsigned>(id));
    uint32_t waited = 0;
    for (uint32_t w : rig.clock.Waits()) {
        std::printf(" %u", w);
        waited += w;
    }
    std::printf(" ms (%u ms in all)\n", waited);
    // A connect adds the presence check (one open) and the firmware download (one open, four calls).
    ok &= Report("connect", rig.probe, rig.probe.Requests().size(), 2, 4, kConnectSteps + rig.probe.LogicBlocks());

    std::vector<uint8_t> buffer(4096);
    for (uint32_t length : {4u, 224u, 4096u}) {
        rig.probe.ResetRecord();
        size_t blocks = 0;
        for (uint32_t done = 0; done < length; done += tslink::USBArm7::kMaxReadBlock, ++blocks) {
            uint32_t n = length - done < tslink::USBArm7::kMaxReadBlock ? length - done : tslink::USBArm7::kMaxReadBlock;
            ok &= rig.arm.ReadMemoryBlock(buffer.data() + done, 0x40000000 + done, n);
        }
        char what[32];
        std::snprintf(what, sizeof what, "read %u bytes", length);
        const size_t least = (length + tslink::USBArm7::kMaxReadBlock - 1) / tslink::USBArm7::kMaxReadBlock;
        ok &= Report(what, rig.probe, blocks, 0, 0, least);
    }
    ok &= !rig.u2.ProbeLinkError();
    return ok ? 0 : 1;
}
