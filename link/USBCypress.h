// The probe's USB device layer: finds the probe through the CyUSB device-interface class, moves
// one request and one reply over the bulk endpoints 0x02 and 0x86, and loads the probe firmware
// into the EZ-USB FX2. No device handle is held between calls: every transfer opens the device,
// issues one control call and closes it again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "link/ProbeTransport.h"
#include "platform/Clock.h"
#include "platform/CyUsbPort.h"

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

class USBCypress : public ProbeTransport {
public:
    // Shows a text in a plain message box with one OK button (the system's error text of a
    // failed transfer).
    using MessageBoxSink = std::function<void(const std::string&)>;

    USBCypress(platform::CyUsbPort& port, platform::Clock& clock, MessageBoxSink messageBox = {});

    // Finds the first CyUSB interface and opens it. True when the device path was obtained
    // (the handle may still be invalid when the open itself failed).
    bool OpenCyUsbDevice(platform::DeviceHandle& handle);
    // Diagnostic hook; does nothing.
    void UsbDebugMessage(const std::string& text);
    // One bulk transfer: mode kUsbWrite sends length bytes to endpoint 0x02, kUsbRead reads up to
    // length bytes from endpoint 0x86. On a completed control call length holds its byte count.
    void CyUsbTransfer(int mode, uint8_t* buffer, uint32_t& length);
    // Request then reply; returns the USB status. replyLength: in the room, out the bytes read.
    int32_t UsbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                        uint32_t& replyLength) override;
    // Presence check: the only place that sets the status back to 0.
    void CheckUsbDevice();
    int32_t UsbInit() override;
    int32_t UsbFindDevice() override;
    int32_t UsbDisconnect() override;
    // The FX2 loader takes more than its first 4 KB and at most 8 KB.
    bool FirmwareSizeAccepted(size_t size) const override {
        return size >= kFirmwareMinSize && size <= kFirmwareMaxSize;
    }
    // FX2 firmware download; always returns 0.
    int32_t LoadEzUsbFirmware(const uint8_t* image, uint32_t size);
    // LoadEzUsbFirmware, then the wait for the probe to come back with its new firmware.
    int32_t DownloadProbeFirmware(const uint8_t* image, uint32_t size) override;

    int32_t Status() const override { return status_; }
    uint16_t VendorId() const { return vendorId_; }
    uint16_t ProductId() const { return productId_; }
    const uint8_t* LastReplyBuffer() const { return replyBuffer_; }
    uint32_t LastReplyRoom() const { return replyRoom_; }

private:
    void SetProbeUsbIds();
    void CloseUsbDevice();
    void ShowLastError();
    bool FirmwareWrite(platform::DeviceHandle h, uint16_t address, const uint8_t* data, uint32_t n,
                       uint32_t timeoutSeconds);

    platform::CyUsbPort& port_;
    platform::Clock& clock_;
    MessageBoxSink messageBox_;
    int32_t status_ = kUsbOk;
    platform::DeviceHandle handle_ = 0;
    uint16_t vendorId_ = 0;
    uint16_t productId_ = 0;
    const uint8_t* replyBuffer_ = nullptr;
    uint32_t replyRoom_ = 0;
};

}  // namespace tslink
