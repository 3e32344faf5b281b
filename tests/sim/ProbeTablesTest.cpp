// The numbers the probe drivers put on the wire beside the numbers the simulated probe serves:
// each side keeps its own copy, so a number that is wrong on one side shows here by name.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "link/probe/USBCypress.h"
#include "link/probe/USBEzusb.h"
#include "link/probe/USBU2.h"
#include "sim/EzusbProbeSim.h"
#include "sim/ProbeFirmware.h"
#include "sim/ProbeWire.h"

namespace {

// Holds one named number from each side. uint64_t is wide enough for control codes, offsets and
// sizes alike.
struct Pair {
    const char* name;
    uint64_t driver;
    uint64_t simulator;
};

// Compares the pairs one by one and names each pair that differs, so one wrong number does not
// hide the others.
void ExpectSame(const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs) EXPECT_EQ(p.driver, p.simulator) << p.name;
}

}  // namespace

TEST(ProbeTables, CyUsbControlCallsAndTheirHeader) {
    using H = tslink::TCyUsbTransferHeader;
    namespace c = sim::cyusb;
    // The header offsets come from the driver's struct through offsetof, and the simulator's from
    // its own constants, so a change to the struct's layout shows up as a named offset.
    ExpectSame({
        {"bulk transfer code", tslink::kCyUsbBulkTransfer, c::kBulkTransfer},
        {"control transfer code", tslink::kCyUsbControlTransfer, c::kControlTransfer},
        {"header size", tslink::kCyUsbHeaderSize, c::kHeaderSize},
        {"request type at", offsetof(H, requestType), c::kRequestTypeAt},
        {"request code at", offsetof(H, requestCode), c::kRequestCodeAt},
        {"value at", offsetof(H, value), c::kValueAt},
        {"index at", offsetof(H, index), c::kIndexAt},
        {"length at", offsetof(H, length), c::kLengthAt},
        {"time-out at", offsetof(H, timeoutSeconds), c::kTimeoutAt},
        {"reserved at", offsetof(H, reserved), c::kReservedAt},
        {"endpoint at", offsetof(H, endpointAddress), c::kEndpointAt},
        {"NT status at", offsetof(H, ntStatus), c::kNtStatusAt},
        {"USBD status at", offsetof(H, usbdStatus), c::kUsbdStatusAt},
        {"isochronous offset at", offsetof(H, isoPacketOffset), c::kIsoOffsetAt},
        {"isochronous length at", offsetof(H, isoPacketLength), c::kIsoLengthAt},
        {"buffer offset at", offsetof(H, bufferOffset), c::kBufferOffsetAt},
        {"buffer length at", offsetof(H, bufferLength), c::kBufferLengthAt},
        {"write endpoint", tslink::kProbeWriteEndpoint, c::kWriteEndpoint},
        {"read endpoint", tslink::kProbeReadEndpoint, c::kReadEndpoint},
        {"firmware load request type", tslink::kFirmwareLoadRequestType, sim::fx2::kLoadRequestType},
        {"firmware load request", tslink::kFirmwareLoadRequest, sim::fx2::kLoadRequest},
        {"FX2 CPU control register", tslink::kFx2Cpucs, sim::fx2::kCpucs},
    });
    // Compares the two interface GUIDs field by field, with data4 compared as raw bytes over its
    // whole size.
    const platform::Guid& d = tslink::kCyUsbInterfaceClass;
    const platform::Guid& s = c::kInterfaceClass;
    EXPECT_TRUE(d.data1 == s.data1 && d.data2 == s.data2 && d.data3 == s.data3 &&
                std::memcmp(d.data4, s.data4, sizeof d.data4) == 0)
        << "the CyUSB interface class";
}

TEST(ProbeTables, EzusbControlCallsPipesAndVendorRecord) {
    using R = tslink::TEzusbVendorRequest;
    namespace e = sim::ezusb;
    // The vendor record is checked for both its size and each field offset. The CyUSB product id
    // is checked against the EZ-USB simulator's probe product, so both drivers must name the same
    // probe.
    ExpectSame({
        {"get device descriptor code", tslink::kEzusbGetDeviceDescriptor, e::kGetDeviceDescriptor},
        {"vendor request code", tslink::kEzusbVendorRequest, e::kVendorRequest},
        {"anchor download code", tslink::kEzusbAnchorDownload, e::kAnchorDownload},
        {"bulk write code", tslink::kEzusbBulkWrite, e::kBulkWrite},
        {"bulk read code", tslink::kEzusbBulkRead, e::kBulkRead},
        {"request pipe", tslink::kEzusbRequestPipe, e::kRequestPipe},
        {"reply pipe", tslink::kEzusbReplyPipe, e::kReplyPipe},
        {"descriptor size", tslink::kEzusbDescriptorSize, e::kDescriptorSize},
        {"vendor record size", sizeof(R), e::kVendorRecordSize},
        {"vendor request at", offsetof(R, request), e::kVendorRequestAt},
        {"vendor pad at", offsetof(R, pad), e::kVendorPadAt},
        {"vendor value at", offsetof(R, value), e::kVendorValueAt},
        {"vendor index at", offsetof(R, index), e::kVendorIndexAt},
        {"vendor length at", offsetof(R, length), e::kVendorLengthAt},
        {"vendor direction at", offsetof(R, direction), e::kVendorDirectionAt},
        {"vendor data at", offsetof(R, data), e::kVendorDataAt},
        {"load request", tslink::kEzusbLoadRequest, sim::fx2::kLoadRequest},
        {"CPU control register", tslink::kEzusbCpucs, sim::fx2::kCpucs},
        {"probe product", tslink::kEzusbProbeProduct, sim::EzusbProbeSimulator::kProbeProduct},
        {"probe release", tslink::kEzusbProbeRelease, sim::EzusbProbeSimulator::kProbeRelease},
        {"probe vendor (CyUSB ids)", tslink::kProbeVendorId, sim::EzusbProbeSimulator::kProbeVendor},
        {"probe product (CyUSB ids)", tslink::kProbeProductId, sim::EzusbProbeSimulator::kProbeProduct},
    });
    // The driver builds the device path from its device name, and the result must equal the one
    // path the simulator serves.
    EXPECT_EQ(tslink::USBEzusb::EzusbDevicePath(tslink::kEzusbDeviceName), sim::EzusbProbeSimulator::kDevicePath);
}

TEST(ProbeTables, ProbeCommandsAndTheLogicBlocks) {
    namespace p = sim::probe;
    // Checks each probe command code, the acknowledge byte and the logic block size against the
    // simulator's own copies.
    ExpectSame({
        {"read version", tslink::kCmdReadProbeVersion, p::kReadVersion},
        {"start", tslink::kCmdProbeStart, p::kStart},
        {"read information", tslink::kCmdReadProbeInfo, p::kReadInfo},
        {"write probe register", tslink::kCmdWriteProbeRegister, p::kWriteRegister},
        {"read probe register", tslink::kCmdReadProbeRegister, p::kReadRegister},
        {"shift IR", tslink::kCmdShiftIR, p::kShiftIR},
        {"shift DR with capture", tslink::kCmdShiftDRCapture, p::kShiftDRCapture},
        {"idle clocks", tslink::kCmdJtagIdleClocks, p::kIdleClocks},
        {"shift DR", tslink::kCmdShiftDR, p::kShiftDR},
        {"read IDCODE", tslink::kCmdReadTargetIdcode, p::kReadIdcode},
        {"first target command", tslink::kCmdFirstTarget, p::kFirstTarget},
        {"acknowledge", tslink::kProbeAck, p::kAck},
        {"logic block bytes", tslink::kLogicBlockBytes, p::kLogicBlockBytes},
    });
}

// The probe's own images come from data/ to both sides: the firmware the driver downloads is the
// one the simulated probe starts, and its logic image the one the probe compares.
TEST(ProbeTables, BothSidesTakeTheDeliveredProbeImages) {
    const tslink::ProbeImages driver = tslink::BuiltInProbeImages();
    // The driver's built-in images are compared with the first entry in the simulator's list of
    // known firmware.
    const sim::ProbeFirmware probe = sim::KnownProbeFirmware().front();
    EXPECT_EQ(std::vector<uint8_t>(driver.firmware, driver.firmware + driver.firmwareSize), probe.firmware);
    EXPECT_EQ(std::vector<uint8_t>(driver.logic, driver.logic + driver.logicSize), probe.logic);
    // The logic image must be exactly the driver's block count times its block size, with no
    // partial block.
    EXPECT_EQ(probe.logic.size(), tslink::kLogicBlocks * tslink::kLogicBlockBytes);
}
