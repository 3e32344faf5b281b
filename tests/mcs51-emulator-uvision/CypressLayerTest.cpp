// The emulator variant of the CyUSB layer and the Cypress path's JTAG primitives: transfer
// headers, the status rules, the hardware-id reading, HexTextToInt, and the primitives' request
// layouts, replies and refusals.

#include <gtest/gtest.h>

#include "tests/mcs51-emulator-uvision/RqRig.h"

using namespace rqtest;

namespace {

// Keeps the header bytes of every bulk transfer.
class HeaderPort : public platform::CyUsbPort {
public:
    explicit HeaderPort(platform::CyUsbPort& inner) : inner_(inner) {}
    platform::FindResult FindFirstInterface(const platform::Guid& g, std::string& path) override {
        return inner_.FindFirstInterface(g, path);
    }
    platform::DeviceHandle Open(const std::string& path) override { return inner_.Open(path); }
    void Close(platform::DeviceHandle h) override { inner_.Close(h); }
    std::string LastErrorText() override { return inner_.LastErrorText(); }
    std::string HardwareId(const platform::Guid& g) override { return inner_.HardwareId(g); }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        const uint8_t* p = static_cast<const uint8_t*>(in);
        // Only bulk-transfer calls are recorded, as a copy of the whole input buffer of inLength
        // bytes. The header is kept before forwarding, so it is recorded even when the inner call
        // then fails.
        if (code == tslink::kCyUsbBulkTransfer) headers.emplace_back(p, p + inLength);
        return inner_.IoControl(h, code, in, inLength, out, outLength, returned);
    }
    // One entry per bulk transfer, in call order, so a transaction shows as its write header
    // followed by its read header.
    std::vector<Bytes> headers;

private:
    platform::CyUsbPort& inner_;
};

// The expected header is 38 zero bytes with only byte 13 set, e.g. 0x02 for the write and 0x86 for
// the read of one transaction.
Bytes EndpointOnly(uint8_t endpoint) {
    Bytes h(38, 0);
    h[13] = endpoint;
    return h;
}

}  // namespace

// The 64-byte request comes back as a 64-byte reply, and the transaction takes exactly two bulk
// transfers in order: a write to endpoint 0x02, then a read from 0x86.
TEST(RqCyUsb, HeadersCarryTheEndpointOnlyAndEveryCallSetsTheStatus) {
    CypressRig rig;
    rig.device.SetMonitorRunning(CypressRig::kMonitorVersion);
    HeaderPort port(rig.device);
    std::vector<std::string> boxes;
    tslink::USBCypress usb(port, rig.clock, [&](const std::string& t) { boxes.push_back(t); }, tslink::kEmulatorCyUsb);
    Bytes request(64, 0);
    request[0] = 10;
    uint8_t reply[256];
    uint32_t length = sizeof reply;
    EXPECT_EQ(usb.UsbTransact(request.data(), 64, reply, length), 0);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(port.headers, (std::vector<Bytes>{EndpointOnly(0x02), EndpointOnly(0x86)}));

    // A failed call: status 9, no box, the byte count stored; the next good call sets 0 again.
    rig.device.FailControlCallAt(rig.device.ControlCalls() + 2);
    length = sizeof reply;
    // The control call two ahead of the current count fails. The status becomes kUsbIoError, the
    // stored count is 0, and no message box is raised.
    EXPECT_EQ(usb.UsbTransact(request.data(), 64, reply, length), tslink::kUsbIoError);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(boxes.empty());
    length = sizeof reply;
    // The next transaction that goes through sets the status back to kUsbOk and reports the full
    // 64 bytes.
    EXPECT_EQ(usb.UsbTransact(request.data(), 64, reply, length), tslink::kUsbOk);
    EXPECT_EQ(length, 64u);

    // No device: status 5, the length left as it was.
    rig.fx2.SetDevicePresent(false);
    uint32_t n = 17;
    // With no device present the transfer leaves n untouched, so it still reads 17, while Status
    // reports kUsbNoDevice.
    usb.CyUsbTransfer(tslink::kUsbRead, reply, n);
    EXPECT_EQ(usb.Status(), tslink::kUsbNoDevice);
    EXPECT_EQ(n, 17u);
}

TEST(RqCyUsb, UsbOpenCreatesTheEventAndStartsAFreshLink) {
    CypressRig rig;
    rig.fx2.SetDevicePresent(false);
    uint32_t n = 1;
    uint8_t byte = 0;
    rig.usb.CyUsbTransfer(tslink::kUsbWrite, &byte, n);
    // The failed transfer leaves kUsbNoDevice in the status and UsbInit reports it too, yet
    // UsbOpen still returns kUsbOk.
    ASSERT_EQ(rig.usb.Status(), tslink::kUsbNoDevice);
    EXPECT_EQ(rig.usb.UsbInit(), tslink::kUsbNoDevice);
    EXPECT_EQ(rig.usb.UsbOpen(), tslink::kUsbOk);
    // UsbOpen creates exactly one event, named WaitUSBRead.
    ASSERT_EQ(rig.events.Alive().size(), 1u);
    EXPECT_EQ(rig.events.Alive().begin()->second, "WaitUSBRead");
    // No device is opened.
    EXPECT_EQ(rig.fx2.Opens(), 0u);
    (void)rig.usb.UsbClose();
    // UsbClose frees that event: none is left alive and exactly one free is counted.
    EXPECT_TRUE(rig.events.Alive().empty());
    EXPECT_EQ(rig.events.Freed(), 1);
}

TEST(RqCyUsb, HexTextToInt) {
    struct Case {
        const char* text;
        int32_t value;
        const char* box;  // nullptr: none
    } cases[] = {
        {"0867", 0x0867, nullptr},
        {"0471", 0x0471, nullptr},
        {"abCD", 0xABCD, nullptr},
        {"", 0, nullptr},
        {"0G67", 0, "\"G\" in \"0G67\" is not Hex number!"},
        {"0g67", 0, "\"G\" in \"0G67\" is not Hex number!"},
        {"12 4", 0, "\" \" in \"12 4\" is not Hex number!"},
        {"FFFFFFFF", -1, nullptr},
    };
    // Each case builds a fresh rig, so boxes cannot carry over between cases. A bad digit gives 0
    // and one box naming the character and the text in upper case; the empty text gives 0 with no
    // box; eight F digits wrap to -1 in int32.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CypressRig rig;
        EXPECT_EQ(rig.usb.HexTextToInt(c.text), c.value);
        EXPECT_EQ(rig.boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>());
    }
}

TEST(RqCyUsb, HardwareIdsAreReadAtTheirFixedPlaces) {
    struct Case {
        const char* name;
        std::optional<std::string> id;  // nullopt: no device
        bool read;
        uint16_t vendor, product, release;
        size_t boxes;
    } cases[] = {
        {"the monitor's", std::string(sim::kRqMonitorHardwareId), true, 0x0471, 0x0867, 0x0004, 0},
        {"lower case", std::string("usb\\vid_0471&pid_0867&rev_0004"), true, 0x0471, 0x0867, 0x0004, 0},
        {"with more after it", std::string("USB\\VID_0471&PID_0867&REV_0004&MI_00"), true, 0x0471, 0x0867, 4, 0},
        {"too short", std::string("USB\\VID_0471&PID_0867"), false, 0, 0, 0, 0},
        {"not read", std::nullopt, false, 0, 0, 0, 0},
        {"a letter that is not hex", std::string("USB\\VID_0471&PID_08G7&REV_0004"), true, 0x0471, 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CypressRig rig;
        if (c.id)
            rig.device.SetHardwareId(*c.id);
        else
            rig.fx2.SetDevicePresent(false);
        // The descriptor is filled with 0xEE first, so a refused read can be told apart: it must
        // leave byte 0 as it was.
        tslink::TUsbDeviceDescriptor d{};
        d.fill(0xEE);
        EXPECT_EQ(rig.usb.ReadDeviceHardwareIds(d), c.read);
        if (c.read) {
            // On success byte 0 is 18, and vendor, product and release are little-endian words at
            // 8, 10 and 12, e.g. VID_0471 gives d[8] = 0x71 and d[9] = 0x04.
            EXPECT_EQ(d[0], 18);
            EXPECT_EQ(d[8] | d[9] << 8, c.vendor);
            EXPECT_EQ(d[10] | d[11] << 8, c.product);
            EXPECT_EQ(d[12] | d[13] << 8, c.release);
        } else {
            EXPECT_EQ(d[0], 0xEE);  // left unfilled
        }
        (void)rig.usb.ReadUsbIds();
        EXPECT_EQ(rig.usb.UsbIdsRead(), c.read);
        EXPECT_EQ(rig.usb.DeviceProductId(), c.product);
        EXPECT_EQ(rig.usb.DeviceRelease(), c.release);
        // Both ReadDeviceHardwareIds and ReadUsbIds run for each case, so the bad-hex case raises
        // its box twice, and the bad product reads as 0 while the release is still read.
        EXPECT_EQ(rig.boxes.size(), 2 * c.boxes);
    }
}

TEST(RqCypressPrimitives, RequestLayoutsAndResults) {
    CypressRig rig;
    rig.Open();
    // JtagData is preset to 0xC0 upward, so each shift request shows how many of these bytes it
    // carries.
    for (int i = 0; i < 8; ++i) rig.usbu2.JtagData()[i] = static_cast<uint8_t>(0xC0 + i);
    EXPECT_TRUE(rig.usbu2.CypressShiftIR(8, 0x1C));
    EXPECT_TRUE(rig.usbu2.CypressIdleClocks(0x1234));
    EXPECT_TRUE(rig.usbu2.CypressShiftDR(13));
    EXPECT_TRUE(rig.usbu2.CypressShiftDRCapture(64));
    // Layouts: IR shift is 0x20, bit count, value. Idle clocks is 0x23 with a little-endian count
    // (0x1234 gives 0x34, 0x12). DR shift 0x21 and capture 0x24 carry a little-endian 16-bit bit
    // count, then one byte per started 8 bits (13 bits give 2 bytes, 64 give 8).
    EXPECT_EQ(rig.device.Requests(), (std::vector<Bytes>{{0x20, 8, 0x1C},
                                                         {0x23, 0x34, 0x12},
                                                         {0x21, 13, 0, 0xC0, 0xC1},
                                                         {0x24, 64, 0, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7}}));
    // The reply of each primitive is the link's reply packet (the captured bits for a shift).
    EXPECT_EQ(Bytes(rig.link.Reply(), rig.link.Reply() + 8), Bytes(rig.usbu2.JtagData(), rig.usbu2.JtagData() + 8));
    // The IDCODE of the Cypress FPGA, first byte most significant (the reply is what is looked at).
    (void)rig.usbu2.CypressShiftIR(8, 0x16);
    (void)rig.usbu2.CypressShiftDR(32);
    const uint8_t* r = rig.link.Reply();
    // The IDCODE is assembled from the first four reply bytes, most significant first.
    EXPECT_EQ(static_cast<uint32_t>(r[0]) << 24 | r[1] << 16 | r[2] << 8 | r[3], sim::kRqIdcodeCypress);
    EXPECT_TRUE(rig.model.Faults().empty());
}

TEST(RqCypressPrimitives, RefusalsAndTheLostLink) {
    CypressRig rig;
    rig.Open();
    // More bits than the buffers hold: nothing goes out.
    EXPECT_FALSE(rig.usbu2.CypressShiftDR(509 * 8 + 1));
    EXPECT_TRUE(rig.usbu2.CypressShiftDR(509 * 8));
    EXPECT_FALSE(rig.link.EmulatorLinkError());
    // The very next control call fails, so the IR shift returns false and raises the link error.
    rig.device.FailControlCallAt(rig.device.ControlCalls() + 1);
    EXPECT_FALSE(rig.usbu2.CypressShiftIR(8, 0x16));
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    // While the link error stands, every primitive refuses without sending, so the request count
    // stays where it was.
    size_t sent = rig.device.Requests().size();
    EXPECT_FALSE(rig.usbu2.CypressShiftIR(8, 0x16));
    EXPECT_FALSE(rig.usbu2.CypressIdleClocks(1));
    EXPECT_FALSE(rig.usbu2.CypressShiftDR(8));
    EXPECT_FALSE(rig.usbu2.CypressShiftDRCapture(8));
    EXPECT_EQ(rig.device.Requests().size(), sent);
}
