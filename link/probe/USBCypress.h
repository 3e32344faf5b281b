// The CyUSB device layer: finds the device through the CyUSB device-interface class, moves one
// request and one reply over the bulk endpoints 0x02 and 0x86, and loads firmware into the
// EZ-USB FX2. No device handle is held between calls: every transfer opens the device, issues one
// control call and closes it again.
//
// Two variants share it, told apart by a policy: the probe's (TS_ARM and the ARM drivers), and
// the one the 8051 emulator driver and the XC800 probe driver carry, which lays out its bulk
// headers with the endpoint only, shows no box on a failed call, lets every completed call set
// the status, and reads the device's ids from its hardware id.
#pragma once
#include <cstddef>
#include <cstdint>
#include <array>
#include <functional>
#include <string>

#include "link/probe/ProbeTransport.h"
#include "platform/Clock.h"
#include "platform/CyUsbPort.h"
#include "platform/NamedEvents.h"

namespace tslink {

// The CyUSB driver's single-transfer record that heads every control call (packed, little-endian).
#pragma pack(push, 1)
struct TCyUsbTransferHeader {
    uint8_t requestType;
    uint8_t requestCode;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    uint32_t timeoutSeconds;
    uint8_t reserved;
    uint8_t endpointAddress;
    uint32_t ntStatus;
    uint32_t usbdStatus;
    uint32_t isoPacketOffset;
    uint32_t isoPacketLength;
    uint32_t bufferOffset;
    uint32_t bufferLength;
};
#pragma pack(pop)

static_assert(sizeof(TCyUsbTransferHeader) == 38, "CyUSB transfer header is 38 bytes");
static_assert(offsetof(TCyUsbTransferHeader, requestType) == 0);
static_assert(offsetof(TCyUsbTransferHeader, requestCode) == 1);
static_assert(offsetof(TCyUsbTransferHeader, value) == 2);
static_assert(offsetof(TCyUsbTransferHeader, index) == 4);
static_assert(offsetof(TCyUsbTransferHeader, length) == 6);
static_assert(offsetof(TCyUsbTransferHeader, timeoutSeconds) == 8);
static_assert(offsetof(TCyUsbTransferHeader, reserved) == 12);
static_assert(offsetof(TCyUsbTransferHeader, endpointAddress) == 13);
static_assert(offsetof(TCyUsbTransferHeader, ntStatus) == 14);
static_assert(offsetof(TCyUsbTransferHeader, usbdStatus) == 18);
static_assert(offsetof(TCyUsbTransferHeader, isoPacketOffset) == 22);
static_assert(offsetof(TCyUsbTransferHeader, isoPacketLength) == 26);
static_assert(offsetof(TCyUsbTransferHeader, bufferOffset) == 30);
static_assert(offsetof(TCyUsbTransferHeader, bufferLength) == 34);

constexpr size_t kCyUsbHeaderSize = sizeof(TCyUsbTransferHeader);

// Control codes of the CyUSB driver.
constexpr uint32_t kCyUsbBulkTransfer = 0x22004B;     // direct non-control-endpoint transfer
constexpr uint32_t kCyUsbControlTransfer = 0x220020;  // endpoint-0 control transfer

constexpr uint8_t kProbeWriteEndpoint = 0x02;
constexpr uint8_t kProbeReadEndpoint = 0x86;

// FX2 firmware-load vendor request and its CPU control register.
constexpr uint8_t kFirmwareLoadRequestType = 0x40;
constexpr uint8_t kFirmwareLoadRequest = 0xA0;
constexpr uint16_t kFx2Cpucs = 0xE600;
constexpr uint32_t kFirmwareFirstPart = 4096;
constexpr uint32_t kFirmwareMinSize = 4097;
constexpr uint32_t kFirmwareMaxSize = 8192;
constexpr uint32_t kProbeRestartWaitMs = 3500;

// {AE18AA60-7F6A-11D4-97DD-00010229B959}
constexpr platform::Guid kCyUsbInterfaceClass = {
    0xAE18AA60, 0x7F6A, 0x11D4, {0x97, 0xDD, 0x00, 0x01, 0x02, 0x29, 0xB9, 0x59}};

constexpr uint16_t kProbeVendorId = 0x0471;
constexpr uint16_t kProbeProductId = 0x0867;

// Transfer modes of CyUsbTransfer.
constexpr int kUsbWrite = 0;
constexpr int kUsbRead = 2;

// What differs between the two variants of the layer.
struct CyUsbPolicy {
    // Bulk headers carry the request type, request code and time-out (else they are zero-filled
    // with only the endpoint address set).
    bool fullBulkHeader;
    // A failed control call shows the system's error text in a box.
    bool boxOnFailedCall;
    // A completed control call sets the status back to 0 (else only the presence check does,
    // and a transact is refused while an earlier failure stands).
    bool callSetsStatus;
};
constexpr CyUsbPolicy kProbeCyUsb{true, true, false};
constexpr CyUsbPolicy kEmulatorCyUsb{false, false, true};

// The name of the event the emulator variant creates on UsbOpen.
constexpr const char* kWaitUsbReadEvent = "WaitUSBRead";

// A USB device descriptor as ReadDeviceHardwareIds fills it: length byte 18 first, vendor id at
// offset 8, product id at 10, device release number at 12 (little-endian).
constexpr size_t kDeviceDescriptorSize = 18;
using TUsbDeviceDescriptor = std::array<uint8_t, kDeviceDescriptorSize>;

class USBCypress : public ProbeTransport {
public:
    // Shows a text in a plain message box with one OK button (the system's error text of a
    // failed transfer).
    using MessageBoxSink = std::function<void(const std::string&)>;

    // events: where the emulator variant's UsbOpen creates its event (nullptr: no event).
    USBCypress(platform::CyUsbPort& port, platform::Clock& clock, MessageBoxSink messageBox = {},
               const CyUsbPolicy& policy = kProbeCyUsb, platform::NamedEvents* events = nullptr);

    // Finds the first CyUSB interface and opens it. True when the device path was obtained
    // (the handle may still be invalid when the open itself failed).
    [[nodiscard]] bool OpenCyUsbDevice(platform::DeviceHandle& handle);
    // Diagnostic hook; does nothing.
    void UsbDebugMessage(const std::string& text);
    // One bulk transfer: mode kUsbWrite sends length bytes to endpoint 0x02, kUsbRead reads up to
    // length bytes from endpoint 0x86. On a completed control call length holds its byte count.
    void CyUsbTransfer(int mode, uint8_t* buffer, uint32_t& length);
    // Request then reply; returns the USB status. replyLength: in the room, out the bytes read.
    [[nodiscard]] int32_t UsbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                      uint32_t& replyLength) override;
    // Presence check: the only place that sets the status back to 0.
    void CheckUsbDevice();
    [[nodiscard]] int32_t UsbInit() override;
    [[nodiscard]] int32_t UsbFindDevice() override;
    [[nodiscard]] int32_t UsbDisconnect() override;
    // The FX2 loader takes more than its first 4 KB and at most 8 KB.
    bool FirmwareSizeAccepted(size_t size) const override {
        return size >= kFirmwareMinSize && size <= kFirmwareMaxSize;
    }
    // FX2 firmware download; always returns 0.
    int32_t LoadEzUsbFirmware(const uint8_t* image, uint32_t size);
    // LoadEzUsbFirmware, then the wait for the probe to come back with its new firmware.
    [[nodiscard]] int32_t DownloadProbeFirmware(const uint8_t* image, uint32_t size) override;

    // --- the emulator variant
    // Creates the "WaitUSBRead" event and sets the handle to 0; no device is opened. A new link
    // starts from status 0, so that a failure of an earlier link does not refuse it for good.
    [[nodiscard]] int32_t UsbOpen();
    // Frees the event; returns the status.
    [[nodiscard]] int32_t UsbClose();
    // ReadDeviceHardwareIds, then keeps the product id and the device release number it gave.
    [[nodiscard]] int32_t ReadUsbIds();
    // Fills the descriptor's vendor id, product id and release number from the four hex digits
    // after "VID_", "PID_" and "REV_" at the fixed places of the first device's hardware id
    // (characters 9, 18 and 27, counting from 1). False, the descriptor untouched, when the
    // hardware id cannot be read or is too short to hold the three.
    [[nodiscard]] bool ReadDeviceHardwareIds(TUsbDeviceDescriptor& descriptor);
    // The hardware-id property of the first present device of the CyUSB class; false when it
    // cannot be read.
    [[nodiscard]] bool GetDeviceRegistryProperty(std::string& text);
    // Upper-cases the text and reads it as hexadecimal digits; at the first other character the
    // box says so and the result is 0. An empty text gives 0.
    int32_t HexTextToInt(const std::string& text);
    // Whether ReadUsbIds could read the ids, and what it read.
    bool UsbIdsRead() const { return idsRead_; }
    uint16_t DeviceProductId() const { return deviceProductId_; }
    uint16_t DeviceRelease() const { return deviceRelease_; }

    int32_t Status() const override { return status_; }
    const CyUsbPolicy& Policy() const { return policy_; }
    uint16_t VendorId() const { return vendorId_; }
    uint16_t ProductId() const { return productId_; }
    const uint8_t* LastReplyBuffer() const { return replyBuffer_; }
    uint32_t LastReplyRoom() const { return replyRoom_; }

private:
    void SetProbeUsbIds();
    void CloseUsbDevice();
    void ShowLastError();
    [[nodiscard]] bool FirmwareWrite(platform::DeviceHandle h, uint16_t address, const uint8_t* data, uint32_t n,
                                     uint32_t timeoutSeconds);

    platform::CyUsbPort& port_;
    platform::Clock& clock_;
    MessageBoxSink messageBox_;
    CyUsbPolicy policy_;
    platform::NamedEvents* events_;
    platform::EventHandle waitUsbRead_ = 0;
    bool idsRead_ = false;
    uint16_t deviceProductId_ = 0;
    uint16_t deviceRelease_ = 0;
    int32_t status_ = kUsbOk;
    platform::DeviceHandle handle_ = 0;
    uint16_t vendorId_ = 0;
    uint16_t productId_ = 0;
    const uint8_t* replyBuffer_ = nullptr;
    uint32_t replyRoom_ = 0;
};

}  // namespace tslink
