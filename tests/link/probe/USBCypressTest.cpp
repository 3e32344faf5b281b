// The USB device layer against the simulated probe: header bytes, status latching, opens and
// closes, the firmware download.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/link/probe/ProbeFixture.h"

using namespace probetest;

namespace {

// Passes every call to the simulator and keeps the raw input bytes of each control call.
class RecordingPort : public platform::CyUsbPort {
public:
    // Every call goes on to the simulator unchanged; this class only records what was sent.
    explicit RecordingPort(sim::ProbeSimulator& inner) : inner_(inner) {}
    platform::FindResult FindFirstInterface(const platform::Guid& g, std::string& path) override {
        return inner_.FindFirstInterface(g, path);
    }
    platform::DeviceHandle Open(const std::string& path) override { return inner_.Open(path); }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        const uint8_t* p = static_cast<const uint8_t*>(in);
        // sameBuffer shows whether the caller passed one buffer as both input and output, as the
        // firmware loads expect.
        calls.push_back({code, std::vector<uint8_t>(p, p + inLength), outLength, in == out});
        bool ok = inner_.IoControl(h, code, in, inLength, out, outLength, returned);
        // The extra count is added after the simulator has set the real one, so a test can make
        // the driver claim more bytes than exist.
        returned += overstate;
        return ok;
    }
    void Close(platform::DeviceHandle h) override { inner_.Close(h); }
    std::string LastErrorText() override { return inner_.LastErrorText(); }

    struct Call {
        uint32_t code;
        std::vector<uint8_t> in;
        uint32_t outLength;
        bool sameBuffer;
    };
    std::vector<Call> calls;
    uint32_t overstate = 0;  // added to every byte count the driver reports

private:
    sim::ProbeSimulator& inner_;
};

// USBCypress talks to the simulator through the recording port. The firmware is marked running so
// transfers are answered without a download first.
struct UsbRig {
    sim::ProbeSimulator probe;
    RecordingPort port{probe};
    platform::FakeClock clock;
    std::vector<std::string> boxes;
    // Box texts are collected so tests can count the message boxes and check their wording.
    tslink::USBCypress usb{port, clock, [this](const std::string& t) { boxes.push_back(t); }};
    UsbRig() { probe.SetFirmwareRunning(true); }
};

// Builds a 38-byte all-zero header with only the given bytes set, the header size every control
// call below carries.
std::vector<uint8_t> Header(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    std::vector<uint8_t> h(38, 0);
    for (auto [at, v] : bytes) h[at] = v;
    return h;
}

}  // namespace

// A transact is a write call followed by a read call. Each opens and closes the device on its own,
// which is why Opens and Closes are both 2.
TEST(USBCypress, BulkHeadersAreLaidOutByteForByte) {
    UsbRig rig;
    uint8_t request[1] = {0};
    uint8_t reply[256];
    uint32_t replyLength = sizeof reply;
    ASSERT_EQ(rig.usb.UsbTransact(request, 1, reply, replyLength), 0);
    ASSERT_EQ(rig.port.calls.size(), 2u);
    const auto& write = rig.port.calls[0];
    const auto& read = rig.port.calls[1];
    EXPECT_EQ(write.code, 0x22004Bu);
    // Both headers use code 0x22004B. They differ in byte 13, which is 0x02 for the write and 0x86
    // for the read endpoint, and in bytes 0 and 1 set only on the read.
    EXPECT_EQ(write.in, Header({{8, 1}, {13, 0x02}}));
    EXPECT_EQ(write.outLength, 1u);
    EXPECT_EQ(read.code, 0x22004Bu);
    EXPECT_EQ(read.in, Header({{0, 0xC0}, {1, 0xBD}, {8, 1}, {13, 0x86}}));
    EXPECT_EQ(read.outLength, 256u);
    // The length returned is what the device sent, 3 here, not the 256-byte room given.
    EXPECT_EQ(replyLength, 3u);
    EXPECT_EQ(rig.probe.Opens(), 2u);
    EXPECT_EQ(rig.probe.Closes(), 2u);
    EXPECT_EQ(rig.probe.OpenHandles(), 0u);
    // The layer remembers the caller's reply buffer and its room.
    EXPECT_EQ(rig.usb.LastReplyBuffer(), reply);
    EXPECT_EQ(rig.usb.LastReplyRoom(), 256u);
}

// With no device, or a device whose detail cannot be read, the status is 5. Later transfers then
// open nothing, send nothing, leave the length at 77 and show no box.
TEST(USBCypress, NoProbeGivesStatus5AndLeavesTheLengthAlone) {
    struct Case {
        const char* name;
        bool present;
        bool detailFails;
    } cases[] = {{"absent", false, false}, {"detail unreadable", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbRig rig;
        rig.probe.SetDevicePresent(c.present);
        rig.probe.SetDetailFails(c.detailFails);
        EXPECT_EQ(rig.usb.UsbFindDevice(), 5);
        uint8_t buffer[8] = {};
        uint32_t length = 77;
        rig.usb.CyUsbTransfer(tslink::kUsbWrite, buffer, length);
        EXPECT_EQ(length, 77u);
        EXPECT_EQ(rig.usb.Status(), 5);
        EXPECT_EQ(rig.probe.Opens(), 0u);
        EXPECT_EQ(rig.probe.ControlCalls(), 0u);
        EXPECT_TRUE(rig.boxes.empty());
    }
}

// The path is found, so UsbFindDevice gives 0, but the open fails. The transfer then sets status
// 9, zeroes the length, makes no control call, closes no invalid handle and shows one box with the
// system error text.
TEST(USBCypress, InvalidHandleIsAFailedTransferWithoutControlCallOrClose) {
    UsbRig rig;
    rig.probe.SetOpenFails(true);
    EXPECT_EQ(rig.usb.UsbFindDevice(), 0);  // the path is there
    uint8_t buffer[4] = {1, 2, 3, 4};
    uint32_t length = 4;
    rig.usb.CyUsbTransfer(tslink::kUsbWrite, buffer, length);
    EXPECT_EQ(rig.usb.Status(), 9);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
    EXPECT_EQ(rig.probe.Closes(), 0u);
    EXPECT_TRUE(rig.probe.Faults().empty());
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0], "The system cannot find the file specified.");
}

// After a failed call, status 9 is latched. Every later transact returns 9 with no traffic until
// CheckUsbDevice finds the device and resets the status to 0.
TEST(USBCypress, FailedCallLatchesStatus9UntilThePresenceCheck) {
    struct Case {
        const char* name;
        size_t failingCall;  // 1: the write, 2: the read
    } cases[] = {{"write fails", 1}, {"read fails", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbRig rig;
        rig.probe.FailExchangeAt(c.failingCall);
        uint8_t request[1] = {0};
        uint8_t reply[256];
        uint32_t replyLength = 256;
        EXPECT_EQ(rig.usb.UsbTransact(request, 1, reply, replyLength), 9);
        // A failed write means no read is attempted, so the count stays at 1.
        EXPECT_EQ(rig.probe.ControlCalls(), c.failingCall);  // no read after a failed write
        EXPECT_EQ(replyLength, 0u);
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0], "A device attached to the system is not functioning.");
        // Each open is closed, even on the failing path.
        EXPECT_EQ(rig.probe.Opens(), rig.probe.Closes());

        // Latched: nothing goes out until the presence check.
        replyLength = 256;
        EXPECT_EQ(rig.usb.UsbTransact(request, 1, reply, replyLength), 9);
        EXPECT_EQ(rig.probe.ControlCalls(), c.failingCall);
        rig.usb.CheckUsbDevice();
        EXPECT_EQ(rig.usb.Status(), 0);
        replyLength = 256;
        EXPECT_EQ(rig.usb.UsbTransact(request, 1, reply, replyLength), 0);
        EXPECT_EQ(replyLength, 3u);
        EXPECT_EQ(rig.probe.OverlapFaults(), 0u);
    }
}

// The shortened reply comes back with the count the device actually sent, 12, not the room of 256.
TEST(USBCypress, ShortReplyComesBackWithItsRealLength) {
    UsbRig rig;
    rig.probe.AdjustNextReply(tslink::kCmdReadProbeInfo, -5);
    uint8_t request[1] = {tslink::kCmdReadProbeInfo};
    uint8_t reply[256];
    uint32_t replyLength = 256;
    EXPECT_EQ(rig.usb.UsbTransact(request, 1, reply, replyLength), 0);
    EXPECT_EQ(replyLength, 12u);
}

// A claimed count of 1000 more than real is capped at the 256-byte room, so the caller never sees
// a length past its buffer.
TEST(USBCypress, AByteCountBeyondTheBufferIsNotBelieved) {
    UsbRig rig;
    rig.port.overstate = 1000;
    uint8_t request[1] = {0};
    uint8_t reply[256];
    uint32_t replyLength = 256;
    EXPECT_EQ(rig.usb.UsbTransact(request, 1, reply, replyLength), 0);
    EXPECT_EQ(replyLength, 256u);
}

// 8113 bytes go as four calls: 1 is written to 0xE600, the image goes in parts of 4096 at 0x0000
// and 4017 at 0x1000, then 0 is written to 0xE600.
TEST(USBCypress, FirmwareDownloadLoadsTheImageBetweenTheCpucsWrites) {
    UsbRig rig;
    std::vector<uint8_t> image(8113);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    rig.probe.SetExpectedFirmware(image);
    rig.probe.SetFirmwareRunning(false);
    EXPECT_EQ(rig.usb.DownloadProbeFirmware(image.data(), 8113), 0);

    struct Load {
        uint16_t address;
        uint32_t n;
        uint8_t timeout;
    } expected[] = {{0xE600, 1, 5}, {0x0000, 4096, 5}, {0x1000, 4017, 5}, {0xE600, 1, 1}};
    ASSERT_EQ(rig.port.calls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& call = rig.port.calls[i];
        const auto& e = expected[i];
        EXPECT_EQ(call.code, 0x220020u);
        // Each call's input is the 38-byte header followed by its data, and the same size is given
        // as the output room.
        ASSERT_EQ(call.in.size(), 38 + e.n);
        EXPECT_TRUE(call.sameBuffer);
        EXPECT_EQ(call.outLength, 38 + e.n);
        // The address sits in bytes 2-3 and the data length in both 6-7 and 34-35. Byte 8 is 5 for
        // the first three calls and 1 for the last.
        auto h = Header({{0, 0x40}, {1, 0xA0}, {2, uint8_t(e.address)}, {3, uint8_t(e.address >> 8)},
                         {6, uint8_t(e.n)}, {7, uint8_t(e.n >> 8)}, {8, e.timeout}, {30, 38},
                         {34, uint8_t(e.n)}, {35, uint8_t(e.n >> 8)}});
        EXPECT_EQ(std::vector<uint8_t>(call.in.begin(), call.in.begin() + 38), h);
    }
    // The one data byte is 1 for the first 0xE600 write and 0 for the last.
    EXPECT_EQ(rig.port.calls[0].in[38], 1);
    EXPECT_EQ(rig.port.calls[3].in[38], 0);
    EXPECT_EQ(rig.probe.LoadedFirmware(), image);
    EXPECT_TRUE(rig.probe.FirmwareRunning());
    // The clock records waits of 100, 100 and 3500.
    EXPECT_EQ(rig.clock.Waits(), (std::vector<uint32_t>{100, 100, 3500}));
    // The whole download runs on one open and one close.
    EXPECT_EQ(rig.probe.Opens(), 1u);
    EXPECT_EQ(rig.probe.Closes(), 1u);
}

// LoadEzUsbFirmware sends only sizes from 4097 to 8192, as a 4096-byte part plus the rest: 4097
// leaves 1, 8192 leaves 4096. Other sizes send nothing. All sizes return 0 with status 0.
TEST(USBCypress, FirmwareImageSizesOutsideTheLoaderRangeAreNotSent) {
    struct Case {
        uint32_t size;
        bool sent;
        uint32_t secondPart;
    } cases[] = {{0, false, 0}, {4096, false, 0}, {4097, true, 1}, {8192, true, 4096}, {8193, false, 0}, {20000, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        UsbRig rig;
        std::vector<uint8_t> image(c.size, 0x5A);
        EXPECT_EQ(rig.usb.LoadEzUsbFirmware(image.data(), c.size), 0);
        ASSERT_EQ(rig.port.calls.size(), c.sent ? 4u : 0u);
        if (c.sent) {
            EXPECT_EQ(rig.port.calls[2].in.size(), 38 + c.secondPart);
        }
        EXPECT_EQ(rig.usb.Status(), 0);
    }
}

// Without a probe nothing is sent and the status becomes 5, but the 3500 wait still happens and
// the call still returns 0.
TEST(USBCypress, FirmwareDownloadWithoutProbeReturns0AndSetsStatus5) {
    UsbRig rig;
    rig.probe.SetDevicePresent(false);
    std::vector<uint8_t> image(8113, 1);
    EXPECT_EQ(rig.usb.DownloadProbeFirmware(image.data(), 8113), 0);
    EXPECT_EQ(rig.usb.Status(), 5);
    EXPECT_TRUE(rig.port.calls.empty());
    EXPECT_EQ(rig.clock.Waits(), (std::vector<uint32_t>{3500}));
}

// Unlike a failed transfer, an open failure during a download shows no box. It sets status 9,
// sends nothing and closes nothing.
TEST(USBCypress, FirmwareDownloadOnAnInvalidHandleSendsNothing) {
    UsbRig rig;
    rig.probe.SetOpenFails(true);
    rig.probe.SetFirmwareRunning(false);
    const tslink::ProbeImages images = tslink::BuiltInProbeImages();
    EXPECT_EQ(rig.usb.DownloadProbeFirmware(images.firmware, static_cast<uint32_t>(images.firmwareSize)), 0);
    EXPECT_EQ(rig.usb.Status(), 9);
    EXPECT_TRUE(rig.port.calls.empty());
    EXPECT_EQ(rig.probe.Closes(), 0u);
    EXPECT_TRUE(rig.probe.Faults().empty());
    EXPECT_TRUE(rig.boxes.empty());
    EXPECT_EQ(rig.clock.Waits(), (std::vector<uint32_t>{3500}));
}

// The first command of the connect hits the failed open. ConnectProbe returns -1, sets the link
// error and records 9 as the last failed status.
TEST(USBCypress, ConnectToAProbeThatWillNotOpenFailsAtTheFirstCommand) {
    ProbeRig rig;
    rig.probe.SetOpenFails(true);
    EXPECT_EQ(rig.u2.ConnectProbe(), -1);
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.u2.LastFailedUsbStatus(), 9);
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
    EXPECT_EQ(rig.probe.Closes(), 0u);
    EXPECT_TRUE(rig.probe.Faults().empty());
}

// The failure of the third call, the second image part, does not stop the fourth. All four go out,
// the status stays 0 and no box appears.
TEST(USBCypress, FirmwareDownloadIgnoresFailedLoads) {
    UsbRig rig;
    rig.probe.SetFirmwareRunning(false);
    rig.probe.FailExchangeAt(3);
    const tslink::ProbeImages images = tslink::BuiltInProbeImages();
    EXPECT_EQ(rig.usb.LoadEzUsbFirmware(images.firmware, static_cast<uint32_t>(images.firmwareSize)), 0);
    EXPECT_EQ(rig.port.calls.size(), 4u);
    EXPECT_EQ(rig.usb.Status(), 0);
    EXPECT_FALSE(rig.probe.FirmwareRunning());  // the second part never arrived
    EXPECT_TRUE(rig.boxes.empty());
}

// A hold that did not reach the FX2 loads nothing into its running CPU.
TEST(USBCypress, FirmwareDownloadStopsWhenTheHoldFails) {
    // When the first call fails, the download stops after that call, and the device is still
    // closed as often as it was opened.
    UsbRig rig;
    rig.probe.FailExchangeAt(1);
    const tslink::ProbeImages images = tslink::BuiltInProbeImages();
    EXPECT_EQ(rig.usb.LoadEzUsbFirmware(images.firmware, static_cast<uint32_t>(images.firmwareSize)), 0);
    EXPECT_EQ(rig.port.calls.size(), 1u);
    EXPECT_TRUE(rig.probe.Faults().empty());
    EXPECT_EQ(rig.probe.Opens(), rig.probe.Closes());
    EXPECT_TRUE(rig.boxes.empty());
}

// UsbInit stores the ids 0x0471 and 0x0867 without opening the device, and UsbDisconnect opens
// nothing either.
TEST(USBCypress, InitStoresTheProbeIdsAndDisconnectHoldsNothing) {
    UsbRig rig;
    EXPECT_EQ(rig.usb.UsbInit(), 0);
    EXPECT_EQ(rig.usb.VendorId(), 0x0471);
    EXPECT_EQ(rig.usb.ProductId(), 0x0867);
    EXPECT_EQ(rig.usb.UsbDisconnect(), 0);
    EXPECT_EQ(rig.probe.Opens(), 0u);
}
