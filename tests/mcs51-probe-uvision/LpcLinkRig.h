// The LPC950 driver's link to the simulated probe and target: the EZ-USB front, the probe
// command layer with the driver's profile, the two images of direct and indirect data, buffers
// for the external and code bytes the commands move, and the LPC950 commands.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/probe/USBEzusb.h"
#include "mcs51-probe-uvision/USBLpc950.h"
#include "platform/Clock.h"
#include "sim/EzusbProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"

namespace lpc950test {

using Bytes = std::vector<uint8_t>;

// Passes every call to the simulated probe; a context reply (19 bytes) can be rewritten on its
// way back.
class ContextRewriter : public platform::EzusbPort {
public:
    explicit ContextRewriter(sim::EzusbProbeSimulator& inner) : inner_(inner) {}
    platform::DeviceHandle Open(const std::string& path) override { return inner_.Open(path); }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        bool ok = inner_.IoControl(h, code, in, inLength, out, outLength, returned);
        if (ok && rewrite && code == tslink::kEzusbBulkRead && returned == sizeof(lpc950::TLpcContext))
            rewrite(static_cast<uint8_t*>(out));
        return ok;
    }
    void Close(platform::DeviceHandle h) override { inner_.Close(h); }
    std::function<void(uint8_t*)> rewrite;

private:
    sim::EzusbProbeSimulator& inner_;
};

struct LpcLinkRig {
    sim::EzusbProbeSimulator probe;
    ContextRewriter port{probe};
    sim::Lpc950Target target;
    platform::FakeClock clock;
    tslink::USBEzusb usb{port, clock};
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2{usb, clock, settings, lpc950::Lpc950ProbeProfile()};
    Bytes data = Bytes(0x100), idata = Bytes(0x100);
    // The caller's buffers of external data and code, at the addresses' offsets.
    Bytes xdata = Bytes(0x10000), code = Bytes(0x10000);
    platform::RecursiveLock lock;
    lpc950::USBLpc950 lpc{u2, {data.data(), idata.data()}, lock};

    LpcLinkRig() { probe.attach(&target); }
    // Connects and forgets the connect's traffic.
    void Connect() {
        ASSERT_EQ(lpc.ConnectProbe(), int32_t(sim::Lpc950Target::kIdcode));
        probe.ResetRecord();
    }
    // A request straight to the target (its state set up behind the driver's back).
    void Target(Bytes request) { ASSERT_TRUE(target.HandleCommand(request.data(), request.size())); }
    std::vector<Bytes> Requests() const { return probe.Requests(); }
};

}  // namespace lpc950test
