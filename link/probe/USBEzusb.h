// The probe's USB device layer behind the EZ-USB general-purpose kernel driver (the LPC950
// driver's link): the device is opened by its name, its 8051 is held and released through the
// CPU control register, the probe firmware goes in by the anchor download, the probe is polled
// until it shows its new identity, and every probe request and reply moves as two bulk
// transfers. No device handle is held between operations: each one opens the device, issues one
// control code and closes it again. The command layer (USBU2) runs on it unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/probe/ProbeTransport.h"
#include "platform/Clock.h"
#include "platform/EzusbPort.h"

namespace tslink {

// Outcome of the last operation of the EZ-USB link.
enum EzusbStatusValue : int32_t {
    kEzusbOk = 0,
    kEzusbNoDevice = 5,          // the device cannot be opened
    kEzusbCpuResetFailed = 6,    // the CPU hold/release vendor request failed
    kEzusbDescriptorFailed = 7,  // the device descriptor could not be read
    kEzusbDownloadFailed = 8,    // the firmware download failed
    kEzusbBulkWriteFailed = 9,
    kEzusbBulkReadFailed = 10,
    kEzusbProbeNotBack = 12,  // the probe did not come back after the firmware download
};
static_assert(kEzusbNoDevice == kUsbNoDevice, "the command layer reads 5 as no device");

constexpr const char* kEzusbDeviceName = "Ezusb-0";
constexpr const char* kEzusbDevicePrefix = "\\\\.\\";

// Control codes of the EZ-USB kernel driver.
constexpr uint32_t kEzusbGetDeviceDescriptor = 0x222004;
constexpr uint32_t kEzusbVendorRequest = 0x222014;
constexpr uint32_t kEzusbAnchorDownload = 0x22206D;
constexpr uint32_t kEzusbBulkWrite = 0x222051;
constexpr uint32_t kEzusbBulkRead = 0x22204E;

// The bulk pipes of the probe: requests out on 0, replies in on 2.
constexpr uint32_t kEzusbRequestPipe = 0;
constexpr uint32_t kEzusbReplyPipe = 2;

// The vendor request record the kernel driver takes: its C structure, whose 16-bit fields sit on
// even offsets (a pad byte follows the request byte). The record goes out as these 10 bytes.
struct TEzusbVendorRequest {
    uint8_t request;
    uint8_t pad;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    uint8_t direction;  // 0: host to device
    uint8_t data;
};
static_assert(sizeof(TEzusbVendorRequest) == 10, "the vendor request record is 10 bytes");
static_assert(offsetof(TEzusbVendorRequest, request) == 0);
static_assert(offsetof(TEzusbVendorRequest, value) == 2);
static_assert(offsetof(TEzusbVendorRequest, index) == 4);
static_assert(offsetof(TEzusbVendorRequest, length) == 6);
static_assert(offsetof(TEzusbVendorRequest, direction) == 8);
static_assert(offsetof(TEzusbVendorRequest, data) == 9);

// The EZ-USB's own firmware-load request and its CPU control register (1 holds the 8051, 0 lets
// it run).
constexpr uint8_t kEzusbLoadRequest = 0xA0;
constexpr uint16_t kEzusbCpucs = 0xE600;

// The standard device descriptor and where the probe's identity sits in it.
constexpr size_t kEzusbDescriptorSize = 18;
constexpr size_t kDescriptorProductOffset = 10;
constexpr size_t kDescriptorReleaseOffset = 12;
constexpr uint16_t kEzusbProbeProduct = 0x0867;
constexpr uint16_t kEzusbProbeRelease = 0x0004;

// The firmware download's limits and its wait for the probe to come back.
constexpr uint32_t kEzusbFirmwareLimit = 8192;  // an image must be shorter
constexpr int kEzusbReturnPolls = 30;
constexpr uint32_t kEzusbReturnPollMs = 200;

class USBEzusb : public ProbeTransport {
public:
    USBEzusb(platform::EzusbPort& port, platform::Clock& clock);

    // "\\.\" followed by the device name.
    static std::string EzusbDevicePath(const std::string& name);
    // Opens the named device (write access, write sharing, existing only); kInvalidDeviceHandle
    // when it cannot be opened.
    platform::DeviceHandle OpenEzusbDevice(const std::string& name);

    // Each of these opens the device, issues one control code and closes it again; the result is
    // the status it leaves (kEzusbNoDevice when the open fails, else 0 or its own failure value).
    // run false holds the 8051 (1 into the CPU control register), true lets it run (0).
    [[nodiscard]] int32_t SetEzusbCpuReset(bool run);
    // The 18-byte device descriptor; a read that delivers fewer bytes fails.
    [[nodiscard]] int32_t ReadEzusbDescriptor(uint8_t (&descriptor)[kEzusbDescriptorSize]);
    [[nodiscard]] int32_t EzusbAnchorDownload(uint16_t address, const uint8_t* data, uint32_t size);
    // size: in the bytes to move, out the bytes moved (0 after a failure).
    [[nodiscard]] int32_t EzusbBulkWrite(uint32_t pipe, const uint8_t* data, uint32_t& size);
    [[nodiscard]] int32_t EzusbBulkRead(uint32_t pipe, uint8_t* buffer, uint32_t& size);

    // Holds the 8051, loads the image at 0, lets it run and polls the descriptor until the probe
    // shows its identity (status 12 after the last poll). A failed hold or release ends it.
    [[nodiscard]] int32_t DownloadProbeFirmwareEzusb(const uint8_t* image, uint32_t size);
    // The request on pipe 0, then the reply from pipe 2. replyLength: in the room, out the bytes
    // read (0 when a transfer failed).
    [[nodiscard]] int32_t EzusbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                        uint32_t& replyLength);
    // Opens and closes the device: status 0 or 5.
    void CheckUsbDevice();

    // --- ProbeTransport
    // Sets the device name.
    int32_t UsbInit() override;
    [[nodiscard]] int32_t UsbFindDevice() override;
    // Nothing is held: nothing to do.
    [[nodiscard]] int32_t UsbDisconnect() override;
    bool FirmwareSizeAccepted(size_t size) const override { return size > 0 && size < kEzusbFirmwareLimit; }
    [[nodiscard]] int32_t DownloadProbeFirmware(const uint8_t* image, uint32_t size) override {
        return DownloadProbeFirmwareEzusb(image, size);
    }
    [[nodiscard]] int32_t UsbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                      uint32_t& replyLength) override {
        return EzusbTransact(request, requestLength, reply, replyLength);
    }
    int32_t Status() const override { return status_; }

    int32_t EzusbStatus() const { return status_; }
    const std::string& DeviceName() const { return name_; }

private:
    // Opens the device, issues one control code and closes it; status 0 on success, failure
    // when the call fails, 5 when the device does not open.
    [[nodiscard]] int32_t Operate(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                                  uint32_t& returned, int32_t failure);

    platform::EzusbPort& port_;
    platform::Clock& clock_;
    std::string name_;
    int32_t status_ = kEzusbOk;
};

}  // namespace tslink
