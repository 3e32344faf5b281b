// The simulated probe: what it accepts at the CyUSB seam, its FX2 loader, its faults.

#include <gtest/gtest.h>

#include <cstring>

#include "data/xc166/Xc166Images.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/ScriptedArm7.h"

namespace {

using Header = std::array<uint8_t, 38>;

// Fills the 38-byte CyUSB header for one bulk transfer. A read gets request type 0xC0, request
// code 0xBD and endpoint 0x86, and a write gets zeros there and endpoint 0x02. Byte 8, the
// one-second time-out, is the same for both.
Header BulkHeader(bool read) {
    Header h{};
    h[0] = read ? 0xC0 : 0x00;
    h[1] = read ? 0xBD : 0x00;
    h[8] = 1;
    h[13] = read ? 0x86 : 0x02;
    return h;
}

struct Port {
    sim::ProbeSimulator probe;
    platform::DeviceHandle h;
    // Marks the firmware as running before the interface is found, so requests get replies without
    // a download. A failed search is reported through EXPECT and the constructor still goes on to
    // open the path.
    Port() {
        probe.SetFirmwareRunning(true);
        std::string path;
        EXPECT_EQ(probe.FindFirstInterface(tslink::kCyUsbInterfaceClass, path), platform::FindResult::Found);
        h = probe.Open(path);
    }
    // Sends the request as the transfer buffer behind a write header, unless the caller gives
    // another header.
    bool Write(std::vector<uint8_t> request, Header header = BulkHeader(false)) {
        uint32_t n = 0;
        return probe.IoControl(h, tslink::kCyUsbBulkTransfer, header.data(), 38, request.data(),
                               static_cast<uint32_t>(request.size()), n);
    }
    // Reads into 256 bytes and trims the reply to the count returned. A refused transfer gives
    // nullopt, which is how the tests see "no reply".
    std::optional<std::vector<uint8_t>> Read() {
        std::vector<uint8_t> reply(256);
        Header header = BulkHeader(true);
        uint32_t n = 0;
        if (!probe.IoControl(h, tslink::kCyUsbBulkTransfer, header.data(), 38, reply.data(), 256, n))
            return std::nullopt;
        reply.resize(n);
        return reply;
    }
};

}  // namespace

TEST(ProbeSim, RejectsAnythingButTheTwoTransferShapes) {
    struct Case {
        const char* name;
        uint32_t code;
        size_t byte;
        uint8_t value;
    } cases[] = {
        {"other control code", 0x220024, 0, 0}, {"read type on the write endpoint", 0x22004B, 0, 0xC0},
        {"wrong endpoint", 0x22004B, 13, 0x81}, {"time-out 2 s", 0x22004B, 8, 2},
        {"driver status not zero", 0x22004B, 14, 1}, {"buffer offset set", 0x22004B, 30, 38},
        {"value set", 0x22004B, 2, 1},
    };
    // Each case starts from a valid write header and changes one byte, or only the control code,
    // so the one change is what gets rejected. It must count exactly one fault, and the later Read
    // must find nothing queued.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port port;
        Header h = BulkHeader(false);
        h[c.byte] = c.value;
        std::vector<uint8_t> request{0};
        uint32_t n = 0;
        EXPECT_FALSE(port.probe.IoControl(port.h, c.code, h.data(), 38, request.data(), 1, n));
        EXPECT_EQ(port.probe.Faults().size(), 1u);
        EXPECT_FALSE(port.Read());  // nothing was taken as a request
    }
}

TEST(ProbeSim, FirmwareLoaderRunsOnlyTheExpectedImage) {
    // The second case copies good and then changes its last byte, so the two images differ in one
    // byte out of 5000 while good itself stays as it was.
    std::vector<uint8_t> good(5000, 0x42);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        bool runs;
    } cases[] = {{"expected image", good, true}, {"one byte differs", good, false}};
    cases[1].image[4999] = 0x43;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ProbeSimulator probe;
        probe.SetExpectedFirmware(good);
        platform::FakeClock clock;
        tslink::USBCypress usb(probe, clock);
        uint8_t request[1] = {0};
        uint8_t reply[256];
        uint32_t replyLength = 256;
        // Before the loader has run, a transaction returns 9; after the load it returns 0 only
        // when the image matched.
        EXPECT_EQ(usb.UsbTransact(request, 1, reply, replyLength), 9);  // no firmware yet
        usb.CheckUsbDevice();
        usb.LoadEzUsbFirmware(c.image.data(), static_cast<uint32_t>(c.image.size()));
        // The CPU is released and the image is stored as sent in both cases, so only the
        // comparison with the expected image decides whether it runs. A mismatch is not counted as
        // a fault.
        EXPECT_FALSE(probe.CpuHeld());
        EXPECT_EQ(probe.LoadedFirmware(), c.image);
        EXPECT_EQ(probe.FirmwareRunning(), c.runs);
        replyLength = 256;
        EXPECT_EQ(usb.UsbTransact(request, 1, reply, replyLength), c.runs ? 0 : 9);
        EXPECT_TRUE(probe.Faults().empty());
    }
}

TEST(ProbeSim, EachKnownFirmwareAnswersItsVersionAndExpectsItsLogic) {
    const tslink::ProbeImages arm = tslink::BuiltInProbeImages();
    const tslink::ProbeImages xc166 = {data::xc166_firmware, data::xc166_firmware_size, data::xc166_logic,
                                       data::xc166_logic_size};
    // An image of another family, known only once it is added.
    std::vector<uint8_t> otherFirmware(6228, 0x3C), otherLogic(7080, 0xC3);
    const tslink::ProbeImages other = {otherFirmware.data(), otherFirmware.size(), otherLogic.data(), otherLogic.size()};
    struct Case {
        const char* name;
        tslink::ProbeImages images;
        bool added;
        bool runs;
        uint32_t version;
        bool logicMatches;
    } cases[] = {
        {"ARM7 images", arm, false, true, 0x0105, true},
        {"XC166 images", xc166, false, true, 0x0102, true},
        {"XC166 firmware, ARM7 logic", {xc166.firmware, xc166.firmwareSize, arm.logic, arm.logicSize}, false, true,
         0x0102, false},
        {"unknown image", other, false, false, 0, false},
        {"added image", other, true, true, 0x0100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ProbeSimulator probe;
        // The third image pair is unknown to a new simulator; it runs only in the case that adds
        // it first.
        if (c.added) probe.AddFirmware({otherFirmware, otherLogic, 0x020100});
        platform::FakeClock clock;
        tslink::USBCypress usb(probe, clock);
        tslink::ProbeConnectSettings settings{2, 5, 0, 0, 0};
        tslink::ProbeProfile profile;
        profile.images = c.images;
        tslink::USBU2 u2(usb, clock, settings, profile);
        (void)u2.ConnectProbe();
        // The case with XC166 firmware and ARM7 logic still runs and reports 0x0102. That shows
        // the logic check is separate from choosing the firmware.
        EXPECT_EQ(probe.FirmwareRunning(), c.runs);
        EXPECT_EQ(settings.firmwareVersion, c.version);
        EXPECT_EQ(probe.LogicMatches(), c.logicMatches);
    }
}

TEST(ProbeSim, RequestBeforeThePreviousReplyWasReadIsAFault) {
    Port port;
    // Both writes are accepted, but the second comes before the first reply was read and is
    // counted as one overlap fault.
    EXPECT_TRUE(port.Write({0}));
    EXPECT_TRUE(port.Write({1}));
    EXPECT_EQ(port.probe.OverlapFaults(), 1u);
    // The single byte 0x81 is not the three-byte version reply, so the second request's reply
    // replaced the first's. Only one reply can be read, and the empty read after it adds no
    // overlap fault.
    EXPECT_EQ(port.Read(), std::vector<uint8_t>{0x81});
    EXPECT_FALSE(port.Read());  // one reply per request
    EXPECT_EQ(port.probe.OverlapFaults(), 1u);
}

TEST(ProbeSim, MalformedProbeRequestsGetNoReply) {
    struct Case {
        const char* name;
        std::vector<uint8_t> request;
    } cases[] = {{"version with an argument", {0, 1}},
                 {"shift with a short data part", {7, 32, 0xFF, 0xFF, 0xFF}},
                 {"shift of zero bits", {11, 0}},
                 {"IR of nine bits", {6, 9, 0x1F}},
                 {"unknown probe command", {4}},
                 {"unknown probe register code", {5, 0x99}}};
    // A malformed request is still accepted as a write. The probe only withholds its reply, so the
    // Read finds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port port;
        EXPECT_TRUE(port.Write(c.request));
        EXPECT_FALSE(port.Read());
    }
}

TEST(ProbeSim, VoltageIsWrittenOnlyAfterTheEnableSequence) {
    struct Case {
        const char* name;
        std::vector<uint8_t> codes;
        uint8_t held;
        bool autoMode;
    } cases[] = {
        {"latch alone", {0x17, 0x2B, 0x60}, 183, false},
        {"enabled", {0x1B, 0x28, 0x34, 0x70, 0x60}, 0x8B, false},
        {"auto enabled", {0x11, 0x20, 0x35, 0x70, 0x50}, 183, true},
        {"enable then other code", {0x1B, 0x28, 0x34, 0x70, 0x50, 0x60}, 183, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port port;
        // Every case starts with code 183 held and auto mode off. Each probe-register write is
        // read back before the next one, so no overlap fault gets in the way.
        port.probe.HoldVoltage(183, false);
        for (uint8_t code : c.codes) {
            ASSERT_TRUE(port.Write({5, code}));
            ASSERT_TRUE(port.Read());
        }
        // Only the full enable sequence ending in the latch changes the held code. A latch alone,
        // or one after an extra code that breaks the sequence, keeps 183. The auto sequence sets
        // auto mode and keeps the code.
        EXPECT_EQ(port.probe.HeldVoltageCode(), c.held);
        EXPECT_EQ(port.probe.HeldAutoVoltage(), c.autoMode);
    }
}

TEST(ProbeSim, InjectedFaults) {
    Port port;
    // The adjustment grows the next reply by two bytes, from the usual 3 to 5, and applies to that
    // one reply only.
    port.probe.AdjustNextReply(0, 2);
    ASSERT_TRUE(port.Write({0}));
    EXPECT_EQ(port.Read()->size(), 5u);
    ASSERT_TRUE(port.Write({0}));
    EXPECT_EQ(port.Read()->size(), 3u);  // only the next reply

    port.probe.ResetRecord();
    // After the reset, the injected failure lands on the first read, and the next request and
    // reply go through. Since no overlap fault is counted, the failed read left no reply pending.
    port.probe.FailExchangeAt(2);
    EXPECT_TRUE(port.Write({0}));
    EXPECT_FALSE(port.Read());
    EXPECT_TRUE(port.Write({0}));
    EXPECT_TRUE(port.Read());
    EXPECT_EQ(port.probe.OverlapFaults(), 0u);

    // With the device absent the interface search finds nothing. Of the two closes of the same
    // handle, only the second is a fault.
    port.probe.SetDevicePresent(false);
    std::string path;
    EXPECT_EQ(port.probe.FindFirstInterface(tslink::kCyUsbInterfaceClass, path), platform::FindResult::NoInterface);
    port.probe.Close(port.h);
    port.probe.Close(port.h);
    EXPECT_EQ(port.probe.Faults().size(), 1u);  // the second close
}

TEST(ScriptedArm7, HaltScriptAndMalformedCommands) {
    sim::ScriptedArm7 core;
    // With the script set to halt after one poll, the first status poll shows running, and the
    // second shows halted with PC at the scripted address. With -1 the core never halts on its own
    // through ten polls and stops only on the explicit halt.
    core.SetRunScript(1, 0x40000020);
    auto call = [&](std::vector<uint8_t> r) { return core.HandleCommand(r.data(), r.size()); };
    call({39});
    EXPECT_EQ((*call({38}))[1], 0);
    EXPECT_EQ((*call({38}))[1], 1);
    EXPECT_EQ(core.Reg(15), 0x40000020u);
    core.SetRunScript(-1, 0);
    call({39});
    for (int i = 0; i < 10; ++i) EXPECT_EQ((*call({38}))[1], 0);
    call({40});
    EXPECT_EQ((*call({38}))[1], 1);

    // The calls that fail here give no reply. Together with the one malformed command that still
    // gets a reply, the fault count comes to three.
    EXPECT_FALSE(call({45, 1, 0, 0}));
    EXPECT_FALSE(call({46, 2, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(call({46, 1, 0, 0, 0, 0, 9, 0, 1, 2, 3, 4}));
    EXPECT_EQ(core.Faults().size(), 3u);
    EXPECT_FALSE(call({44}));
}
