/*
 * Carries out the EZ-USB link's operations through Operate, which opens the named device, issues
 * one driver control code, closes it again and records the outcome in status_. The CPU hold and
 * release go as a vendor request record, the firmware as an anchor download, and each probe
 * request and reply as a bulk write on pipe 0 followed by a bulk read on pipe 2. UsbInit sets the
 * device name that every open uses. The firmware download runs hold, load and release in turn,
 * stops at the first failure, then polls the descriptor for the probe's product and release.
 */
#include "link/probe/USBEzusb.h"

#include <cstring>

#include "link/common/LittleEndian.h"

namespace tslink {

USBEzusb::USBEzusb(platform::EzusbPort& port, platform::Clock& clock) : port_(port), clock_(clock) {}

std::string USBEzusb::EzusbDevicePath(const std::string& name) { return kEzusbDevicePrefix + name; }

platform::DeviceHandle USBEzusb::OpenEzusbDevice(const std::string& name) { return port_.Open(EzusbDevicePath(name)); }

// Each call replaces status_, so callers see only the outcome of the latest operation; returned is
// cleared first so that a failed open reports no bytes.
int32_t USBEzusb::Operate(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                          uint32_t& returned, int32_t failure) {
    returned = 0;
    platform::DeviceHandle h = OpenEzusbDevice(name_);
    if (h == platform::kInvalidDeviceHandle) {
        status_ = kEzusbNoDevice;
        return status_;
    }
    bool ok = port_.IoControl(h, code, in, inLength, out, outLength, returned);
    // The driver cannot have moved more than the buffer holds; a larger count is not believed.
    if (returned > outLength) returned = outLength;
    // A failed call reports no bytes even when the driver gave a count.
    if (!ok) returned = 0;
    status_ = ok ? kEzusbOk : failure;
    port_.Close(h);
    return status_;
}

int32_t USBEzusb::SetEzusbCpuReset(bool run) {
    TEzusbVendorRequest record;
    std::memset(&record, 0, sizeof record);
    record.request = kEzusbLoadRequest;
    record.value = kEzusbCpucs;
    record.index = 0;
    record.length = 1;
    record.direction = 0;
    // Written into the CPU control register: run true gives 0 (the 8051 runs), run false gives 1
    // (held).
    record.data = run ? 0 : 1;
    uint32_t returned = 0;
    return Operate(kEzusbVendorRequest, &record, sizeof record, nullptr, 0, returned, kEzusbCpuResetFailed);
}

int32_t USBEzusb::ReadEzusbDescriptor(uint8_t (&descriptor)[kEzusbDescriptorSize]) {
    std::memset(descriptor, 0, sizeof descriptor);
    uint32_t returned = 0;
    const int32_t status =
        Operate(kEzusbGetDeviceDescriptor, nullptr, 0, descriptor, sizeof descriptor, returned, kEzusbDescriptorFailed);
    // A descriptor cut short cannot show the probe's identity: it is a failed read.
    if (status == kEzusbOk && returned != kEzusbDescriptorSize) status_ = kEzusbDescriptorFailed;
    // Returns status_, not status, so that a short read (say 12 of the 18 bytes) reports 7
    // although the control call itself succeeded.
    return status_;
}

int32_t USBEzusb::EzusbAnchorDownload(uint16_t address, const uint8_t* data, uint32_t size) {
    // The start address goes as two little-endian input bytes; the image travels as the call's
    // output buffer.
    uint8_t start[2];
    PutLe16(start, address);
    uint32_t returned = 0;
    return Operate(kEzusbAnchorDownload, start, sizeof start, const_cast<uint8_t*>(data), size, returned,
                   kEzusbDownloadFailed);
}

int32_t USBEzusb::EzusbBulkWrite(uint32_t pipe, const uint8_t* data, uint32_t& size) {
    // The pipe number goes as four little-endian input bytes; size is both the count to move and,
    // on return, the count moved.
    uint8_t pipeNumber[4];
    PutLe32(pipeNumber, pipe);
    return Operate(kEzusbBulkWrite, pipeNumber, sizeof pipeNumber, const_cast<uint8_t*>(data), size, size,
                   kEzusbBulkWriteFailed);
}

int32_t USBEzusb::EzusbBulkRead(uint32_t pipe, uint8_t* buffer, uint32_t& size) {
    uint8_t pipeNumber[4];
    PutLe32(pipeNumber, pipe);
    return Operate(kEzusbBulkRead, pipeNumber, sizeof pipeNumber, buffer, size, size, kEzusbBulkReadFailed);
}

int32_t USBEzusb::DownloadProbeFirmwareEzusb(const uint8_t* image, uint32_t size) {
    // An empty image, or one of 8192 bytes or more, is refused without opening the device: status
    // 8.
    if (image == nullptr || !FirmwareSizeAccepted(size)) {
        status_ = kEzusbDownloadFailed;
        return status_;
    }
    // A firmware loaded into a running 8051, or left in a held one, cannot come back: a failed
    // hold or release ends the download with its status.
    if (SetEzusbCpuReset(false) != kEzusbOk) return status_;
    if (EzusbAnchorDownload(0, image, size) != kEzusbOk) return status_;
    if (SetEzusbCpuReset(true) != kEzusbOk) return status_;
    // 30 polls with 200 ms after each miss: about 6 s before status 12.
    for (int attempt = 1; attempt <= kEzusbReturnPolls; ++attempt) {
        uint8_t descriptor[kEzusbDescriptorSize];
        if (ReadEzusbDescriptor(descriptor) == kEzusbOk &&
            GetLe16(descriptor + kDescriptorProductOffset) == kEzusbProbeProduct &&
            GetLe16(descriptor + kDescriptorReleaseOffset) == kEzusbProbeRelease) {
            // Back at once: give it the time to settle before the first command.
            if (attempt == 1) clock_.SleepMs(kEzusbReturnPollMs);
            status_ = kEzusbOk;
            return status_;
        }
        clock_.SleepMs(kEzusbReturnPollMs);
    }
    status_ = kEzusbProbeNotBack;
    return status_;
}

int32_t USBEzusb::EzusbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t& replyLength) {
    uint32_t written = requestLength;
    // A failed write skips the read; replyLength is zeroed and the write's status (9, or 5 when
    // the device did not open) is returned.
    if (EzusbBulkWrite(kEzusbRequestPipe, request, written) != kEzusbOk) {
        replyLength = 0;
        return status_;
    }
    // The read's status becomes the transact's; replyLength comes back as the bytes read, capped
    // at the room given.
    return EzusbBulkRead(kEzusbReplyPipe, reply, replyLength);
}

// Opens and closes only; when the device opens, an earlier failure status is cleared to 0.
void USBEzusb::CheckUsbDevice() {
    platform::DeviceHandle h = OpenEzusbDevice(name_);
    if (h == platform::kInvalidDeviceHandle) {
        status_ = kEzusbNoDevice;
        return;
    }
    port_.Close(h);
    status_ = kEzusbOk;
}

int32_t USBEzusb::UsbInit() {
    name_ = kEzusbDeviceName;
    return status_;
}

int32_t USBEzusb::UsbFindDevice() {
    CheckUsbDevice();
    return status_;
}

// No handle is held between operations, so the status is returned as it stands.
int32_t USBEzusb::UsbDisconnect() { return status_; }

}  // namespace tslink
