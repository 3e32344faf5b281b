#include "link/probe/USBCypress.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace tslink {

namespace {
// The emulator variant's header is zero-filled with only the endpoint address set.
TCyUsbTransferHeader BulkHeader(int mode, bool full) {
    TCyUsbTransferHeader h;
    std::memset(&h, 0, sizeof h);
    if (!full) {
        h.endpointAddress = mode == kUsbRead ? kProbeReadEndpoint : kProbeWriteEndpoint;
        return h;
    }
    if (mode == kUsbRead) {
        h.requestType = 0xC0;
        h.requestCode = 0xBD;
        h.endpointAddress = kProbeReadEndpoint;
    } else {
        h.endpointAddress = kProbeWriteEndpoint;
    }
    h.timeoutSeconds = 1;
    return h;
}

bool ValidHandle(platform::DeviceHandle h) { return h != platform::kInvalidDeviceHandle && h != 0; }
}  // namespace

USBCypress::USBCypress(platform::CyUsbPort& port, platform::Clock& clock, MessageBoxSink messageBox,
                       const CyUsbPolicy& policy, platform::NamedEvents* events)
    : port_(port), clock_(clock), messageBox_(std::move(messageBox)), policy_(policy), events_(events) {}

void USBCypress::UsbDebugMessage(const std::string&) {}

bool USBCypress::OpenCyUsbDevice(platform::DeviceHandle& handle) {
    std::string path;
    platform::FindResult found = port_.FindFirstInterface(kCyUsbInterfaceClass, path);
    if (found != platform::FindResult::Found) {
        UsbDebugMessage(port_.LastErrorText());
        handle = 0;
        return false;
    }
    handle = port_.Open(path);
    return true;
}

void USBCypress::ShowLastError() {
    std::string text = port_.LastErrorText();
    if (policy_.boxOnFailedCall && messageBox_) messageBox_(text);
}

void USBCypress::CyUsbTransfer(int mode, uint8_t* buffer, uint32_t& length) {
    TCyUsbTransferHeader header = BulkHeader(mode, policy_.fullBulkHeader);
    if (!OpenCyUsbDevice(handle_)) {
        status_ = kUsbNoDevice;
        handle_ = 0;
        return;
    }
    if (!ValidHandle(handle_)) {
        // The path was found but the device would not open: a failed transfer with nothing to
        // issue the control call on and nothing to close.
        status_ = kUsbIoError;
        handle_ = 0;
        length = 0;
        ShowLastError();
        return;
    }
    uint32_t returned = 0;
    bool ok = port_.IoControl(handle_, kCyUsbBulkTransfer, &header, kCyUsbHeaderSize, buffer, length, returned);
    // The driver cannot have moved more than the buffer holds; a larger count is not believed.
    length = returned < length ? returned : length;
    if (!ok) {
        status_ = kUsbIoError;
        ShowLastError();
    } else if (policy_.callSetsStatus) {
        status_ = kUsbOk;
    }
    port_.Close(handle_);
    handle_ = 0;
}

int32_t USBCypress::UsbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t& replyLength) {
    // A status left at 5 or 9 by an earlier transfer stays until the next presence check; no
    // request goes out whose reply would not be read. (In the variant whose calls set the status
    // each transfer starts afresh.)
    if (!policy_.callSetsStatus && status_ != kUsbOk) {
        replyLength = 0;
        return status_;
    }
    uint32_t written = requestLength;
    CyUsbTransfer(kUsbWrite, const_cast<uint8_t*>(request), written);
    if (status_ != kUsbOk) {
        replyLength = 0;
        return status_;
    }
    replyBuffer_ = reply;
    replyRoom_ = replyLength;
    CyUsbTransfer(kUsbRead, reply, replyLength);
    if (status_ != kUsbOk) replyLength = 0;
    return status_;
}

void USBCypress::CheckUsbDevice() {
    platform::DeviceHandle h = 0;
    if (OpenCyUsbDevice(h)) {
        status_ = kUsbOk;
        if (ValidHandle(h)) port_.Close(h);
    } else {
        status_ = kUsbNoDevice;
    }
    handle_ = 0;
}

void USBCypress::SetProbeUsbIds() {
    vendorId_ = kProbeVendorId;
    productId_ = kProbeProductId;
}

int32_t USBCypress::UsbInit() {
    SetProbeUsbIds();
    return status_;
}

int32_t USBCypress::UsbFindDevice() {
    CheckUsbDevice();
    return status_;
}

void USBCypress::CloseUsbDevice() {}

int32_t USBCypress::UsbDisconnect() {
    CloseUsbDevice();
    return status_;
}

bool USBCypress::FirmwareWrite(platform::DeviceHandle h, uint16_t address, const uint8_t* data, uint32_t n,
                               uint32_t timeoutSeconds) {
    std::vector<uint8_t> block(kCyUsbHeaderSize + n, 0);
    TCyUsbTransferHeader header;
    std::memset(&header, 0, sizeof header);
    header.requestType = kFirmwareLoadRequestType;
    header.requestCode = kFirmwareLoadRequest;
    header.value = address;
    header.length = static_cast<uint16_t>(n);
    header.timeoutSeconds = timeoutSeconds;
    header.bufferOffset = kCyUsbHeaderSize;
    header.bufferLength = n;
    std::memcpy(block.data(), &header, kCyUsbHeaderSize);
    std::memcpy(block.data() + kCyUsbHeaderSize, data, n);
    uint32_t returned = 0;
    return port_.IoControl(h, kCyUsbControlTransfer, block.data(), static_cast<uint32_t>(block.size()), block.data(),
                           static_cast<uint32_t>(block.size()), returned);
}

int32_t USBCypress::LoadEzUsbFirmware(const uint8_t* image, uint32_t size) {
    // The FX2 takes at most 8 KB here, and an image that does not reach past the first 4 KB
    // would leave the second load empty: such an image is not sent at all.
    if (image == nullptr || !FirmwareSizeAccepted(size)) return 0;
    std::vector<uint8_t> local(image, image + size);
    platform::DeviceHandle h = 0;
    if (!OpenCyUsbDevice(h)) {
        status_ = kUsbNoDevice;
        return 0;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(h & 0xFFFF));
    UsbDebugMessage(text);
    if (!ValidHandle(h)) {
        status_ = kUsbIoError;
        return 0;
    }
    const uint8_t hold = 1, release = 0;
    // The image goes only into a held CPU: when the hold does not reach the FX2, nothing more is
    // written (the probe's first command then fails, as for any image the probe did not take).
    if (!FirmwareWrite(h, kFx2Cpucs, &hold, 1, 5)) {
        port_.Close(h);
        return 0;
    }
    clock_.SleepMs(100);
    // From here on the writes are not checked: an image the FX2 did not take shows as the probe's
    // first command failing, and the CPU is released in any case.
    (void)FirmwareWrite(h, 0x0000, local.data(), kFirmwareFirstPart, 5);
    (void)FirmwareWrite(h, static_cast<uint16_t>(kFirmwareFirstPart), local.data() + kFirmwareFirstPart,
                        size - kFirmwareFirstPart, 5);
    clock_.SleepMs(100);
    (void)FirmwareWrite(h, kFx2Cpucs, &release, 1, 1);
    port_.Close(h);
    return 0;
}

int32_t USBCypress::UsbOpen() {
    if (events_ && waitUsbRead_ == 0) waitUsbRead_ = events_->CreateManualResetEvent(kWaitUsbReadEvent);
    handle_ = 0;
    status_ = kUsbOk;
    return status_;
}

int32_t USBCypress::UsbClose() {
    if (events_ && waitUsbRead_ != 0) events_->FreeEvent(waitUsbRead_);
    waitUsbRead_ = 0;
    return status_;
}

int32_t USBCypress::ReadUsbIds() {
    TUsbDeviceDescriptor descriptor{};
    idsRead_ = ReadDeviceHardwareIds(descriptor);
    deviceProductId_ = idsRead_ ? static_cast<uint16_t>(descriptor[10] | descriptor[11] << 8) : 0;
    deviceRelease_ = idsRead_ ? static_cast<uint16_t>(descriptor[12] | descriptor[13] << 8) : 0;
    return status_;
}

bool USBCypress::GetDeviceRegistryProperty(std::string& text) {
    text = port_.HardwareId(kCyUsbInterfaceClass);
    return !text.empty();
}

bool USBCypress::ReadDeviceHardwareIds(TUsbDeviceDescriptor& descriptor) {
    // "USB\VID_vvvv&PID_pppp&REV_rrrr": the four digits of each at characters 9, 18 and 27.
    constexpr size_t kVendorAt = 8, kProductAt = 17, kReleaseAt = 26, kDigits = 4;
    std::string id;
    if (!GetDeviceRegistryProperty(id)) {
        UsbDebugMessage(port_.LastErrorText());
        return false;
    }
    if (id.size() < kReleaseAt + kDigits) return false;
    auto put = [&](size_t offset, size_t at) {
        int32_t v = HexTextToInt(id.substr(at, kDigits));
        descriptor[offset] = static_cast<uint8_t>(v);
        descriptor[offset + 1] = static_cast<uint8_t>(v >> 8);
    };
    descriptor[0] = static_cast<uint8_t>(kDeviceDescriptorSize);
    put(8, kVendorAt);
    put(10, kProductAt);
    put(12, kReleaseAt);
    return true;
}

int32_t USBCypress::HexTextToInt(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    uint32_t value = 0;
    for (char c : upper) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            if (messageBox_) messageBox_("\"" + std::string(1, c) + "\" in \"" + upper + "\" is not Hex number!");
            return 0;
        }
        value = value * 16 + digit;
    }
    return static_cast<int32_t>(value);
}

int32_t USBCypress::DownloadProbeFirmware(const uint8_t* image, uint32_t size) {
    LoadEzUsbFirmware(image, size);
    clock_.SleepMs(kProbeRestartWaitMs);
    return 0;
}

}  // namespace tslink
