// The EZ-USB device layer against the simulated probe's EZ-USB front: the control codes and their
// bytes, the statuses, the firmware download with its polls on the fake clock, opens and closes,
// and the probe command layer running on it unchanged.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "link/probe/USBEzusb.h"
#include "link/probe/USBU2.h"
#include "mcs51-probe-uvision/USBLpc950.h"
#include "platform/Clock.h"
#include "sim/EzusbProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Passes every call to the simulator and keeps each control call's code and bytes.
class RecordingPort : public platform::EzusbPort {
public:
    // Holds the simulator by reference, so the simulator has to outlive the port.
    explicit RecordingPort(sim::EzusbProbeSimulator& inner) : inner_(inner) {}
    // Each opened path is kept before the call goes on, so a test can check the exact device path
    // string even when the open fails.
    platform::DeviceHandle Open(const std::string& path) override {
        paths.push_back(path);
        return inner_.Open(path);
    }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        const uint8_t* p = static_cast<const uint8_t*>(in);
        const uint8_t* o = static_cast<const uint8_t*>(out);
        // The input bytes are copied when the call is made. The out field stays empty except for
        // the two codes whose buffer carries data to the device.
        Call call{code, Bytes(p, p + inLength), {}, outLength};
        // What goes out in the transfer buffer (the image, a request).
        if (code == tslink::kEzusbAnchorDownload || code == tslink::kEzusbBulkWrite) call.out.assign(o, o + outLength);
        // The call is recorded before it reaches the simulator, so a call the simulator fails
        // still shows up in calls.
        calls.push_back(call);
        bool ok = inner_.IoControl(h, code, in, inLength, out, outLength, returned);
        // The cut is applied only when the count is at least cutBy, so it never wraps below zero.
        // For example, an 18-byte descriptor cut by 8 reports 10 bytes.
        if (code == cutCode && returned >= cutBy) returned -= cutBy;
        // Added after the cut and to every code, so an overstate of 1000 turns a 3-byte reply into
        // a claimed 1003.
        returned += overstate;
        // The simulator's own success is passed through unchanged; only the byte count is altered.
        return ok;
    }
    void Close(platform::DeviceHandle h) override { inner_.Close(h); }

    struct Call {
        uint32_t code;
        Bytes in;
        Bytes out;
        uint32_t outLength;
    };
    std::vector<std::string> paths;
    std::vector<Call> calls;
    uint32_t cutCode = 0;  // the byte count of calls with this code comes back cutBy short
    // Zero leaves every byte count as the simulator gave it.
    uint32_t cutBy = 0;
    // Zero adds nothing to any call's byte count.
    uint32_t overstate = 0;

private:
    sim::EzusbProbeSimulator& inner_;
};

// The image table is copied into a vector so it can be compared directly with what the simulator
// reports as loaded.
Bytes Lpc950Firmware() {
    return Bytes(data::lpc950_probe_firmware, data::lpc950_probe_firmware + data::lpc950_probe_firmware_size);
}

// The members are declared in this order because each one binds to the one before it: probe, then
// the port over it, then usb over the port. Declaration order is construction order. UsbInit runs
// before any test step.
struct EzusbRig {
    sim::EzusbProbeSimulator probe;
    RecordingPort port{probe};
    platform::FakeClock clock;
    tslink::USBEzusb usb{port, clock};
    EzusbRig() { usb.UsbInit(); }

    size_t Count(uint32_t code) const {
        size_t n = 0;
        // The comparison adds 1 for each match and 0 otherwise.
        for (const auto& c : port.calls) n += c.code == code;
        return n;
    }
};

// The vendor request record as the kernel driver's structure lays it out.
Bytes VendorRecord(uint8_t data) { return {0xA0, 0x00, 0x00, 0xE6, 0x00, 0x00, 0x01, 0x00, 0x00, data}; }

// Here the device layer talks to the simulator directly, with no recording port. The target is
// attached in the constructor, so the probe has something to answer JTAG commands.
struct LinkRig {
    sim::EzusbProbeSimulator probe;
    sim::Lpc950Target target;
    platform::FakeClock clock;
    tslink::USBEzusb usb{probe, clock};
    tslink::ProbeConnectSettings settings{2, 5, 0, 0, 0};
    tslink::USBU2 u2{usb, clock, settings, lpc950::Lpc950ProbeProfile()};
    LinkRig() { probe.attach(&target); }
};

}  // namespace

// UsbInit opens nothing. UsbFindDevice opens and closes the device once and sends no control call,
// and UsbDisconnect opens nothing more.
TEST(USBEzusb, DeviceIsOpenedByItsNameAfterInit) {
    sim::EzusbProbeSimulator probe;
    RecordingPort port(probe);
    platform::FakeClock clock;
    tslink::USBEzusb usb(port, clock);
    EXPECT_EQ(tslink::USBEzusb::EzusbDevicePath("Ezusb-0"), "\\\\.\\Ezusb-0");
    EXPECT_EQ(usb.UsbInit(), 0);
    EXPECT_EQ(usb.DeviceName(), "Ezusb-0");
    EXPECT_EQ(usb.UsbFindDevice(), 0);
    EXPECT_EQ(port.paths, (std::vector<std::string>{"\\\\.\\Ezusb-0"}));
    EXPECT_EQ(probe.Opens(), 1u);
    EXPECT_EQ(probe.Closes(), 1u);
    EXPECT_EQ(probe.ControlCalls(), 0u);
    EXPECT_EQ(usb.UsbDisconnect(), 0);
    EXPECT_EQ(probe.Opens(), 1u);

    // With the device absent the open fails, so the status is 5 and the close count stays at 1:
    // there is no handle to close.
    probe.SetDevicePresent(false);
    EXPECT_EQ(usb.UsbFindDevice(), 5);
    EXPECT_EQ(probe.Closes(), 1u);
    EXPECT_EQ(probe.OpenHandles(), 0u);
}

TEST(USBEzusb, VendorRequestIsTheAlignedRecordByteForByte) {
    struct Case {
        bool run;
        uint8_t data;
        bool heldAfter;
    } cases[] = {{false, 1, true}, {true, 0, false}};
    EzusbRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        // Cleared so that each case sees only the single call it caused.
        rig.port.calls.clear();
        EXPECT_EQ(rig.usb.SetEzusbCpuReset(c.run), 0);
        ASSERT_EQ(rig.port.calls.size(), 1u);
        EXPECT_EQ(rig.port.calls[0].code, 0x222014u);
        EXPECT_EQ(rig.port.calls[0].in, VendorRecord(c.data));
        // The vendor request asks for nothing back, so its output length is zero.
        EXPECT_EQ(rig.port.calls[0].outLength, 0u);
        EXPECT_EQ(rig.probe.CpuHeld(), c.heldAfter);
    }
    EXPECT_TRUE(rig.probe.Faults().empty());
}

// Each operation has its own failure status: 6 hold, 7 descriptor, 8 anchor download, 9 bulk
// write, 10 bulk read. An absent device gives 5 for all of them.
TEST(USBEzusb, EachOperationOpensAndClosesAndLeavesItsOwnStatus) {
    struct Case {
        const char* name;
        uint32_t code;
        int32_t failure;
    } cases[] = {
        {"hold", tslink::kEzusbVendorRequest, 6},       {"descriptor", tslink::kEzusbGetDeviceDescriptor, 7},
        {"anchor download", tslink::kEzusbAnchorDownload, 8}, {"bulk write", tslink::kEzusbBulkWrite, 9},
        {"bulk read", tslink::kEzusbBulkRead, 10},
    };
    const Bytes image(64, 0x5A);
    // Maps a control code to the operation that sends it. moved carries the length in and the
    // count out, and a failed transfer must leave it at 0.
    auto run = [&](EzusbRig& rig, uint32_t code, uint32_t& moved) -> int32_t {
        uint8_t descriptor[tslink::kEzusbDescriptorSize];
        uint8_t buffer[256] = {1};
        moved = 0;
        switch (code) {
            case tslink::kEzusbVendorRequest: return rig.usb.SetEzusbCpuReset(false);
            case tslink::kEzusbGetDeviceDescriptor: return rig.usb.ReadEzusbDescriptor(descriptor);
            case tslink::kEzusbAnchorDownload: return rig.usb.EzusbAnchorDownload(0, image.data(), 64);
            // The bulk write goes out on pipe 0 and the bulk read comes in on pipe 2, the same
            // pipes the transact test checks.
            case tslink::kEzusbBulkWrite: moved = 1; return rig.usb.EzusbBulkWrite(0, buffer, moved);
            default: moved = sizeof buffer; return rig.usb.EzusbBulkRead(2, buffer, moved);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            EzusbRig rig;
            // Makes the first control call fail, which is the only call each of these operations
            // sends.
            rig.probe.FailExchangeAt(1);
            uint32_t moved = 0;
            EXPECT_EQ(run(rig, c.code, moved), c.failure);
            EXPECT_EQ(rig.usb.EzusbStatus(), c.failure);
            EXPECT_EQ(moved, 0u);
            EXPECT_EQ(rig.probe.Opens(), 1u);
            EXPECT_EQ(rig.probe.Closes(), 1u);
            EXPECT_EQ(rig.port.calls.size(), 1u);
            EXPECT_EQ(rig.port.calls[0].code, c.code);

            // The status is the last operation's: the next one that works clears it.
            rig.usb.CheckUsbDevice();
            EXPECT_EQ(rig.usb.EzusbStatus(), 0);
        }
        {
            EzusbRig rig;
            // The open fails first, so no control call is made and nothing is closed, whichever
            // operation runs.
            rig.probe.SetDevicePresent(false);
            uint32_t moved = 0;
            EXPECT_EQ(run(rig, c.code, moved), 5);
            EXPECT_EQ(rig.probe.Opens(), 1u);
            EXPECT_EQ(rig.probe.Closes(), 0u);
            EXPECT_TRUE(rig.port.calls.empty());
        }
    }
}

// An 18-byte descriptor cut by 8 arrives as 10 bytes and is reported as status 7. Once nothing is
// cut, all 18 bytes match the simulator's descriptor.
TEST(USBEzusb, AShortDescriptorIsAFailedRead) {
    EzusbRig rig;
    rig.port.cutCode = tslink::kEzusbGetDeviceDescriptor;
    rig.port.cutBy = 8;
    uint8_t descriptor[tslink::kEzusbDescriptorSize];
    EXPECT_EQ(rig.usb.ReadEzusbDescriptor(descriptor), 7);
    rig.port.cutBy = 0;
    EXPECT_EQ(rig.usb.ReadEzusbDescriptor(descriptor), 0);
    EXPECT_EQ(Bytes(descriptor, descriptor + 18), rig.probe.DeviceDescriptor());
}

// The request goes out as a bulk write on pipe 0, with the pipe number as the four input bytes and
// the request as the out buffer. The reply comes back as a bulk read on pipe 2 into the whole
// 256-byte buffer. The version reply here is 3 bytes, and each transfer opens and closes the
// device on its own.
TEST(USBEzusb, TransactWritesPipe0ThenReadsPipe2WithTwoOpensAndTwoCloses) {
    EzusbRig rig;
    rig.probe.SetFirmwareRunning(true);
    uint8_t request[1] = {tslink::kCmdReadProbeVersion};
    uint8_t reply[256];
    uint32_t replyLength = 256;
    ASSERT_EQ(rig.usb.EzusbTransact(request, 1, reply, replyLength), 0);
    EXPECT_EQ(replyLength, 3u);
    ASSERT_EQ(rig.port.calls.size(), 2u);
    EXPECT_EQ(rig.port.calls[0].code, 0x222051u);
    EXPECT_EQ(rig.port.calls[0].in, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(rig.port.calls[0].out, (Bytes{0}));
    EXPECT_EQ(rig.port.calls[1].code, 0x22204Eu);
    EXPECT_EQ(rig.port.calls[1].in, (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(rig.port.calls[1].outLength, 256u);
    EXPECT_EQ(rig.probe.Opens(), 2u);
    EXPECT_EQ(rig.probe.Closes(), 2u);
    EXPECT_EQ(rig.probe.OpenHandles(), 0u);

    // A byte count beyond the buffer is not believed.
    rig.port.overstate = 1000;
    replyLength = 256;
    ASSERT_EQ(rig.usb.EzusbTransact(request, 1, reply, replyLength), 0);
    EXPECT_EQ(replyLength, 256u);
}

TEST(USBEzusb, FailedTransferEndsTheTransactWithItsStatus) {
    struct Case {
        const char* name;
        size_t failingCall;
        int32_t status;
    } cases[] = {{"write fails", 1, 9}, {"read fails", 2, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EzusbRig rig;
        rig.probe.SetFirmwareRunning(true);
        rig.probe.FailExchangeAt(c.failingCall);
        uint8_t request[1] = {0};
        uint8_t reply[256];
        uint32_t replyLength = 256;
        EXPECT_EQ(rig.usb.EzusbTransact(request, 1, reply, replyLength), c.status);
        EXPECT_EQ(replyLength, 0u);
        EXPECT_EQ(rig.probe.ControlCalls(), c.failingCall);  // no read after a failed write
        // Every open is closed even when a transfer fails.
        EXPECT_EQ(rig.probe.Opens(), rig.probe.Closes());
    }
}

// A download is a hold, the image, a release, then up to 30 descriptor polls, which gives at most
// 33 control calls. Running out of polls, a probe that comes back as release 3, or an image the
// probe won't run all end in 12 with every poll used. A release failure reports 6, the same as a
// hold failure, since both are vendor requests. A single failed poll does not end the download.
TEST(USBEzusb, FirmwareDownloadStatusesAndWaits) {
    const Bytes lpc950 = Lpc950Firmware();
    const Bytes unknown(7905, 0x11);
    const std::vector<uint32_t> thirtyPolls(30, 200);
    struct Case {
        const char* name;
        const Bytes* image;
        bool present;
        size_t returnPolls;
        uint16_t release;
        size_t failAt;
        int32_t status;
        size_t calls;  // control calls: hold, download, release, polls
        std::vector<uint32_t> waits;
        bool runs;  // the probe runs the image
    } cases[] = {
        {"back at the first poll", &lpc950, true, 0, 4, 0, 0, 4, {200}, true},
        {"back at the third poll", &lpc950, true, 2, 4, 0, 0, 6, {200, 200}, true},
        {"back at the thirtieth poll", &lpc950, true, 29, 4, 0, 0, 33, std::vector<uint32_t>(29, 200), true},
        {"back one poll too late", &lpc950, true, 30, 4, 0, 12, 33, thirtyPolls, true},
        {"back as release 3", &lpc950, true, 0, 3, 0, 12, 33, thirtyPolls, true},
        {"never back", &lpc950, true, sim::EzusbProbeSimulator::kNeverReturns, 4, 0, 12, 33, thirtyPolls, true},
        {"firmware the probe does not know", &unknown, true, 0, 4, 0, 12, 33, thirtyPolls, false},
        {"no device", &lpc950, false, 0, 4, 0, 5, 0, {}, false},
        {"hold fails", &lpc950, true, 0, 4, 1, 6, 1, {}, false},
        {"download fails", &lpc950, true, 0, 4, 2, 8, 2, {}, false},
        {"release fails", &lpc950, true, 0, 4, 3, 6, 3, {}, false},
        {"first poll fails", &lpc950, true, 0, 4, 4, 0, 5, {200}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EzusbRig rig;
        rig.probe.SetDevicePresent(c.present);
        rig.probe.SetReturnPolls(c.returnPolls);
        rig.probe.SetReturnRelease(c.release);
        if (c.failAt) rig.probe.FailExchangeAt(c.failAt);
        EXPECT_EQ(rig.usb.DownloadProbeFirmwareEzusb(c.image->data(), uint32_t(c.image->size())), c.status);
        EXPECT_EQ(rig.usb.EzusbStatus(), c.status);
        EXPECT_EQ(rig.port.calls.size(), c.calls);
        EXPECT_EQ(rig.clock.Waits(), c.waits);
        EXPECT_EQ(rig.probe.FirmwareRunning(), c.runs);
        EXPECT_EQ(rig.probe.OpenHandles(), 0u);
        // Each control call opens and closes once, so the closes match the calls. With no device
        // nothing is ever opened.
        EXPECT_EQ(rig.probe.Closes(), c.present ? c.calls : 0u);
        EXPECT_TRUE(rig.probe.Faults().empty());
    }
}

// The order is hold (data 1), anchor download at address 0 with the image in the out buffer,
// release (data 0), then an 18-byte descriptor poll.
TEST(USBEzusb, FirmwareDownloadHoldsLoadsAtZeroAndReleases) {
    EzusbRig rig;
    rig.probe.SetReturnPolls(0);
    const Bytes image = Lpc950Firmware();
    ASSERT_EQ(rig.usb.DownloadProbeFirmwareEzusb(image.data(), uint32_t(image.size())), 0);
    ASSERT_EQ(rig.port.calls.size(), 4u);
    EXPECT_EQ(rig.port.calls[0].code, 0x222014u);
    EXPECT_EQ(rig.port.calls[0].in, VendorRecord(1));
    EXPECT_EQ(rig.port.calls[1].code, 0x22206Du);
    EXPECT_EQ(rig.port.calls[1].in, (Bytes{0, 0}));
    EXPECT_EQ(rig.port.calls[1].out, image);
    EXPECT_EQ(rig.port.calls[2].code, 0x222014u);
    EXPECT_EQ(rig.port.calls[2].in, VendorRecord(0));
    EXPECT_EQ(rig.port.calls[3].code, 0x222004u);
    EXPECT_EQ(rig.port.calls[3].outLength, 18u);
    EXPECT_EQ(rig.probe.LoadedFirmware(), image);
    EXPECT_EQ(rig.probe.Opens(), 4u);
    EXPECT_EQ(rig.probe.Closes(), 4u);
}

TEST(USBEzusb, ImagesThatCannotBeLoadedAreFailure8WithoutTraffic) {
    // Each size is refused with 8 before any open or wait, so nothing reaches the wire.
    for (uint32_t size : {0u, 8192u, 20000u}) {
        SCOPED_TRACE(size);
        EzusbRig rig;
        Bytes image(size, 0x33);
        EXPECT_EQ(rig.usb.DownloadProbeFirmwareEzusb(image.data(), size), 8);
        EXPECT_EQ(rig.probe.Opens(), 0u);
        EXPECT_TRUE(rig.clock.Waits().empty());
    }
}

// The probe command layer on the EZ-USB link: ProbeTransact, the latch and commands 0 to 16 are
// the same code as over CyUSB.
TEST(USBEzusbLink, ConnectDownloadsTheFirmwareAndReadsTheTargetId) {
    // The connect downloads the firmware, reads the version, sets the probe logic and clock, then
    // reads the IDCODE.
    LinkRig rig;
    EXPECT_EQ(rig.u2.ConnectAndReadIdcode(), int32_t(sim::Lpc950Target::kIdcode));
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.settings.targetIdcode, int32_t(sim::Lpc950Target::kIdcode));
    // The settings keep only the low 16 bits of the version.
    EXPECT_EQ(rig.settings.firmwareVersion, sim::kLpc950ProbeFirmwareVersion & 0xFFFF);
    EXPECT_EQ(rig.probe.LoadedFirmware(), Lpc950Firmware());
    EXPECT_TRUE(rig.probe.LogicMatches());
    EXPECT_EQ(rig.probe.ProbeRegister(8), tslink::kJtagClockTable[2].registerValue);
    // Two failed polls while the probe re-enumerates, then the voltage settle time.
    EXPECT_EQ(rig.clock.Waits(), (std::vector<uint32_t>{200, 200, 100}));
    EXPECT_TRUE(rig.probe.Faults().empty());

    // Every probe transaction costs two opens and two closes.
    rig.probe.ResetRecord();
    EXPECT_EQ(rig.u2.ReadTargetIdcode(), int32_t(sim::Lpc950Target::kIdcode));
    EXPECT_EQ(rig.probe.Opens(), 2u);
    EXPECT_EQ(rig.probe.Closes(), 2u);
    EXPECT_EQ(rig.probe.Requests(), (std::vector<Bytes>{{16}}));
}

TEST(USBEzusbLink, FailedLinkStatesThroughTheCommandLayer) {
    struct Case {
        const char* name;
        bool present;
        uint16_t release;
        int shortVersionBy;  // the version reply comes back this many bytes short
        int32_t connect;
        int32_t lastFailedStatus;
        int32_t linkStatus;
        bool connected;
        bool downloaded;
    } cases[] = {
        {"no device", false, 4, 0, 0, 5, 5, false, false},
        {"probe back as release 3", true, 3, 0, 0, 12, 12, false, true},
        {"short reply", true, 4, 1, -1, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.probe.SetDevicePresent(c.present);
        rig.probe.SetReturnRelease(c.release);
        // A negative adjustment shortens the next reply to that command.
        if (c.shortVersionBy) rig.probe.AdjustNextReply(tslink::kCmdReadProbeVersion, -c.shortVersionBy);
        EXPECT_EQ(rig.u2.ConnectProbe(), c.connect);
        EXPECT_TRUE(rig.u2.ProbeLinkError());
        EXPECT_EQ(rig.u2.Connected(), c.connected);
        EXPECT_EQ(rig.u2.LastFailedUsbStatus(), c.lastFailedStatus);
        EXPECT_EQ(rig.usb.EzusbStatus(), c.linkStatus);
        EXPECT_EQ(!rig.probe.LoadedFirmware().empty(), c.downloaded);

        // Latched: nothing more goes on the wire until the next connect.
        size_t calls = rig.probe.ControlCalls();
        EXPECT_EQ(rig.u2.ReadProbeVersion(), 0u);
        EXPECT_EQ(rig.u2.ReadTargetIdcode(), -1);
        EXPECT_EQ(rig.probe.ControlCalls(), calls);

        // The next connect to a sound probe works.
        rig.probe.SetDevicePresent(true);
        rig.probe.SetReturnRelease(4);
        EXPECT_EQ(rig.u2.ConnectProbe(), int32_t(sim::Lpc950Target::kIdcode));
        EXPECT_FALSE(rig.u2.ProbeLinkError());
    }
}
