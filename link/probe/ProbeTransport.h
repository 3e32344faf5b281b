// What the probe command layer (USBU2) needs of the USB device layer under it: the presence
// check, the firmware download into the probe's USB controller, and one request with its reply.
// USBCypress serves it through the CyUSB kernel driver; a probe behind another kernel driver
// brings its own implementation. Statuses are the device layer's: kUsbOk, kUsbNoDevice,
// kUsbIoError, and whatever further values an implementation documents.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tslink {

// USB status values.
constexpr int32_t kUsbOk = 0;
constexpr int32_t kUsbNoDevice = 5;
constexpr int32_t kUsbIoError = 9;

class ProbeTransport {
public:
    virtual ~ProbeTransport() = default;

    // Prepares the layer for a new link (the device's identity); returns the status.
    virtual int32_t UsbInit() = 0;
    // Presence check: 0 when the probe is there, else the status that says why not.
    [[nodiscard]] virtual int32_t UsbFindDevice() = 0;
    // Ends the link; the device holds nothing between transfers.
    [[nodiscard]] virtual int32_t UsbDisconnect() = 0;
    // Whether an image of this size can be downloaded at all (the link is not opened otherwise).
    virtual bool FirmwareSizeAccepted(size_t size) const = 0;
    // Downloads the probe's firmware and waits until the probe is back with it. A non-zero
    // status means the probe is not there to serve: the link stays unconnected.
    [[nodiscard]] virtual int32_t DownloadProbeFirmware(const uint8_t* image, uint32_t size) = 0;
    // Request then reply; returns the status. replyLength: in the room, out the bytes read
    // (0 on failure).
    [[nodiscard]] virtual int32_t UsbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                              uint32_t& replyLength) = 0;
    // The status of the last operation.
    virtual int32_t Status() const = 0;
};

}  // namespace tslink
