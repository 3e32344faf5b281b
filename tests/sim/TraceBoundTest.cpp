// The simulators' records of the wire stay bounded however long a session runs: a free run polls
// the target's halt status for as long as it runs, and an emulator driver may connect hundreds of
// times; each simulator keeps the last entries only and still counts every round trip.

#include <gtest/gtest.h>

#include <array>

#include "link/probe/USBArm7.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/ProbeWire.h"
#include "sim/ScriptedArm7.h"
#include "sim/common/TraceRing.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/RqCypressPort.h"
#include "sim/emulator/RqModel.h"

namespace {

// Three times the default record: long enough that an unbounded record would show.
constexpr size_t kPolls = 3 * sim::kDefaultTraceLimit;

// The identify request, which the RQ emulator answers in any state.
std::vector<uint8_t> Identify() {
    std::vector<uint8_t> request(sim::kEmulatorPacket, 0);
    request[0] = 1;
    return request;
}

}  // namespace

TEST(TraceBound, ProbeKeepsTheLastEntriesOfAFreeRunsPolls) {
    sim::ProbeSimulator probe;
    sim::ScriptedArm7 core;
    probe.attach(&core);
    platform::FakeClock clock;
    tslink::USBCypress usb{probe, clock};
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2{usb, clock, settings};
    tslink::USBArm7 arm{u2};
    ASSERT_NE(u2.ConnectProbe(), 0);
    const size_t connectTrips = probe.RoundTrips();
    for (size_t i = 0; i < kPolls; ++i) (void)arm.ReadHaltStatus();
    ASSERT_FALSE(u2.ProbeLinkError());

    EXPECT_EQ(probe.RoundTrips(), connectTrips + kPolls);
    EXPECT_EQ(probe.Trace().size(), sim::kDefaultTraceLimit);
    EXPECT_GT(probe.TraceEntriesMade(), 2 * kPolls);
    // The kept entries are the last ones: the polls' requests and replies.
    const std::vector<sim::ProbeTraceEntry> trace = probe.Trace();
    EXPECT_EQ(trace.back().kind, sim::ProbeTraceEntry::Kind::BulkRead);
    const std::vector<std::vector<uint8_t>> requests = probe.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().at(0), tslink::kCmdReadHaltStatus);

    // A test that wants none recorded, or fewer, says so; the counters go on.
    probe.SetTraceLimit(10);
    EXPECT_EQ(probe.Trace().size(), 10u);
    (void)arm.ReadHaltStatus();
    EXPECT_EQ(probe.Trace().size(), 10u);
    EXPECT_EQ(probe.RoundTrips(), connectTrips + kPolls + 1);
    probe.ResetRecord();
    EXPECT_TRUE(probe.Trace().empty());
    EXPECT_EQ(probe.RoundTrips(), 0u);
}

TEST(TraceBound, EmulatorPipesKeepTheLastEntries) {
    sim::RqModel model;
    sim::EmulatorSimulator emulator{model};
    const platform::PipeHandle out = emulator.OpenWritePipe(), in = emulator.OpenReadPipe();
    const std::vector<uint8_t> request = Identify();
    std::array<uint8_t, sim::kEmulatorPacket> reply{};
    for (size_t i = 0; i < kPolls; ++i) {
        uint32_t written = 0, got = 0;
        ASSERT_TRUE(emulator.Write(out, request.data(), uint32_t(request.size()), written));
        ASSERT_TRUE(emulator.Read(in, reply.data(), uint32_t(reply.size()), got));
    }
    EXPECT_EQ(emulator.RoundTrips(), kPolls);
    EXPECT_EQ(emulator.Exchanges(), kPolls);
    EXPECT_EQ(emulator.Trace().size(), sim::kDefaultTraceLimit);
    EXPECT_EQ(emulator.Requests().size(), sim::kDefaultTraceLimit);
    EXPECT_EQ(emulator.TraceEntriesMade(), 2 + 2 * kPolls);
    EXPECT_TRUE(emulator.Faults().empty());
}

TEST(TraceBound, RqCypressPortKeepsTheLastEntries) {
    sim::RqModel model;
    sim::ProbeSimulator fx2;
    sim::RqCypressPort port{fx2, model};
    port.SetMonitorRunning(4);
    std::string path;
    ASSERT_EQ(port.FindFirstInterface(tslink::kCyUsbInterfaceClass, path), platform::FindResult::Found);
    const platform::DeviceHandle h = port.Open(path);
    std::vector<uint8_t> request = Identify();
    std::vector<uint8_t> reply(sim::kEmulatorPacket);
    auto header = [](uint8_t endpoint) {
        std::array<uint8_t, sim::cyusb::kHeaderSize> bytes{};
        bytes[sim::cyusb::kEndpointAt] = endpoint;
        return bytes;
    };
    const auto writeHeader = header(sim::cyusb::kWriteEndpoint), readHeader = header(sim::cyusb::kReadEndpoint);
    for (size_t i = 0; i < kPolls; ++i) {
        uint32_t n = 0;
        ASSERT_TRUE(port.IoControl(h, sim::cyusb::kBulkTransfer, writeHeader.data(), uint32_t(writeHeader.size()),
                                   request.data(), uint32_t(request.size()), n));
        ASSERT_TRUE(port.IoControl(h, sim::cyusb::kBulkTransfer, readHeader.data(), uint32_t(readHeader.size()),
                                   reply.data(), uint32_t(reply.size()), n));
    }
    EXPECT_EQ(port.RoundTrips(), kPolls);
    EXPECT_EQ(port.Trace().size(), sim::kDefaultTraceLimit);
    EXPECT_EQ(port.TraceEntriesMade(), 2 * kPolls);
    EXPECT_TRUE(port.Faults().empty());
}

TEST(TraceBound, RingDropsTheOldestAndCountsAll) {
    sim::TraceRing<int> ring;
    ring.SetLimit(3);
    for (int i = 1; i <= 5; ++i) ring.Add(i);
    EXPECT_EQ(ring.Entries(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ring.Made(), 5u);
    ring.SetLimit(0);
    ring.Add(6);
    EXPECT_TRUE(ring.Entries().empty());
    EXPECT_EQ(ring.Made(), 6u);
}
