/*
 * Moves the emulator's packets and four JTAG primitives over the Cypress FX2 bulk path.
 * Construction registers the object as the link's packet path and destruction removes it, so the
 * link sends through it only while it exists. OpenCypressEmulator comes first: it opens the device
 * and either accepts a monitor of the POD's version that is already running or downloads monitor
 * firmware. Every transfer goes through CypressTransact under the link's recursive lock, using the
 * shared request_ and reply_ buffers. A failed transfer latches the link error, and after that
 * ExchangePacket and the primitives send nothing.
 */
#include "mcs51-emulator-uvision/USBU2.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace rq {

using Guard = std::lock_guard<platform::RecursiveLock>;

USBU2::USBU2(tslink::EmulatorCommands& commands, tslink::USBCypress& usb, FmdEntrySource& entries)
    : commands_(commands), link_(commands.Link()), usb_(usb), entries_(entries) {
    link_.SetPacketPath(this);
}

USBU2::~USBU2() { link_.SetPacketPath(nullptr); }

void USBU2::OpenCypressEmulator(const TPodType& pod) {
    // Closing an open link latches its error, so the error is cleared again below before the
    // reopen.
    if (link_.EmulatorLinkOpen()) CloseCypressEmulator();
    link_.SetEmulatorLinkOpen(false);
    link_.ClearEmulatorLinkError();
    link_.SetCypressPathActive(true);
    // The device layer's own state; the open that follows is what decides.
    (void)usb_.UsbInit();
    link_.SetEmulatorLinkOpen(usb_.UsbOpen() == tslink::kUsbOk);
    if (!link_.EmulatorLinkOpen()) return;
    // UsbIdsRead() below says whether the ids came.
    (void)usb_.ReadUsbIds();
    // One identify is tried only on a device whose product id and release match the running
    // monitor. A matching monitor version returns at once, with the link open and the Cypress path
    // selected.
    if (usb_.UsbIdsRead() && usb_.DeviceProductId() == kMonitorProductId && usb_.DeviceRelease() == kMonitorRelease) {
        // The monitor version the answer carried decides (a failed read leaves the old one).
        (void)commands_.ReadIdentity();
        if (commands_.MonitorVersion() == pod.MonitorVersion) return;
    }
    // The entries are tried in order: the POD's own monitor entry, then the fallback. When neither
    // is found, the function returns with the link state that the open left.
    int32_t length = entries_.LoadEntry(pod.MonitorKey, false);
    if (length <= 0) length = entries_.LoadEntry(kFallbackMonitorKey, false);
    if (length <= 0) return;
    // For example, a 9000-byte entry sends 8176 bytes, and a 3000-byte entry is sent whole.
    uint32_t size = std::min(static_cast<uint32_t>(length), kCypressFirmwareLimit);
    // A download that answers 0 counts as success. Both the open flag and the path flag follow
    // that result.
    bool up = usb_.DownloadProbeFirmware(entries_.Buffer(), size) == 0;
    link_.SetEmulatorLinkOpen(up);
    link_.SetCypressPathActive(up);
}

void USBU2::CloseCypressEmulator() {
    if (!link_.EmulatorLinkOpen()) return;
    // The path is closed whatever the device layer answers.
    (void)usb_.UsbClose();
    link_.SetEmulatorLinkOpen(false);
    link_.SetEmulatorLinkError();
}

void USBU2::CypressTransact(uint32_t requestLength, uint32_t expectedReplyLength) {
    Guard guard(link_.Lock());
    // A link that is not open is treated as an error, so the transfer below is skipped.
    if (!link_.EmulatorLinkOpen()) link_.SetEmulatorLinkError();
    if (link_.EmulatorLinkError()) return;
    // The transfer asks for up to 256 bytes. The length it reports back must equal the expected
    // one.
    uint32_t replyLength = kCypressReplyLength;
    int32_t status = usb_.UsbTransact(request_.data(), requestLength, reply_.data(), replyLength);
    if (status != tslink::kUsbOk || replyLength != expectedReplyLength) {
        link_.SetEmulatorLinkError();
        lastError_ = status;
    }
}

// The error is tested first, so a reply byte left from an earlier exchange cannot count as an
// acknowledgement when this exchange sent nothing.
bool USBU2::CypressAcked() const { return !link_.EmulatorLinkError() && reply_[0] == tslink::kEmulatorAck; }

bool USBU2::ExchangePacket(const uint8_t* request, uint8_t* reply) {
    // The lock is recursive: CypressTransact takes it again while this hold is still in place.
    Guard guard(link_.Lock());
    std::memcpy(request_.data(), request, tslink::kEmulatorPacketSize);
    CypressTransact(tslink::kEmulatorPacketSize, tslink::kEmulatorPacketSize);
    if (link_.EmulatorLinkError()) return false;
    std::memcpy(reply, reply_.data(), tslink::kEmulatorPacketSize);
    return true;
}

// Every primitive expects a full emulator packet in reply. That packet becomes the link's reply
// packet.
bool USBU2::Primitive(uint32_t requestLength) {
    CypressTransact(requestLength, tslink::kEmulatorPacketSize);
    if (link_.EmulatorLinkError()) return false;
    std::memcpy(link_.Reply(), reply_.data(), tslink::kEmulatorPacketSize);
    return true;
}

bool USBU2::CypressShiftIR(uint8_t length, uint8_t instruction) {
    Guard guard(link_.Lock());
    if (link_.EmulatorLinkError()) return false;
    request_[0] = kCyShiftIR;
    request_[1] = length;
    request_[2] = instruction;
    return Primitive(3) && CypressAcked();
}

bool USBU2::CypressIdleClocks(uint16_t count) {
    Guard guard(link_.Lock());
    if (link_.EmulatorLinkError()) return false;
    request_[0] = kCyIdleClocks;
    // The 16-bit clock count goes low byte first, at bytes 1 and 2.
    request_[1] = static_cast<uint8_t>(count);
    request_[2] = static_cast<uint8_t>(count >> 8);
    return Primitive(3) && CypressAcked();
}

bool USBU2::ShiftData(uint8_t code, uint32_t bits) {
    Guard guard(link_.Lock());
    if (link_.EmulatorLinkError()) return false;
    // The bit count is rounded up to whole bytes, for example 13 bits to 2 bytes. With a 3-byte
    // header, the 512-byte request buffer allows at most 509 data bytes, so 4073 bits or more are
    // refused.
    uint32_t n = (bits + 7) / 8;
    if (bits > 0xFFFF || n > kJtagDataSize || 3 + n > kCypressBufferSize) return false;
    request_[0] = code;
    request_[1] = static_cast<uint8_t>(bits);
    request_[2] = static_cast<uint8_t>(bits >> 8);
    std::memcpy(request_.data() + 3, jtag_.data(), n);
    return Primitive(3 + n);
}

// The two shifts differ only in the primitive code they send.
bool USBU2::CypressShiftDR(uint32_t bits) { return ShiftData(kCyShiftDR, bits); }
bool USBU2::CypressShiftDRCapture(uint32_t bits) { return ShiftData(kCyShiftDRCapture, bits); }

}  // namespace rq
