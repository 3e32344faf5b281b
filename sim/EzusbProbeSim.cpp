/*
 * Simulates an EZ-USB device behind the port's open, close and control calls. Open gives a usable
 * handle only while the device is present and the path is kDevicePath. IoControl checks each
 * code's buffers before it dispatches. Every public method takes mutex_, and the private helpers
 * run under it. A vendor write to the CPU-control register that WriteCpuControl accepts starts a
 * re-enumeration: descriptor and bulk calls fail until returnPolls_ descriptor polls have passed.
 * The descriptor shows the loader's identity until firmwareRunning_ is set, and the probe's after
 * that.
 */
#include "sim/EzusbProbeSim.h"

#include <algorithm>

#include "link/common/LittleEndian.h"
#include "sim/ProbeWire.h"

namespace sim {

namespace {
// Builds an 18-byte device descriptor. Bytes 8 to 13 hold vendor, product and release, each low
// byte first, so vendor 0x1234 gives 0x34 then 0x12.
std::vector<uint8_t> DescriptorOf(uint16_t vendor, uint16_t product, uint16_t release) {
    return {18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64,
            static_cast<uint8_t>(vendor), static_cast<uint8_t>(vendor >> 8),
            static_cast<uint8_t>(product), static_cast<uint8_t>(product >> 8),
            static_cast<uint8_t>(release), static_cast<uint8_t>(release >> 8), 0, 0, 0, 1};
}
}  // namespace

platform::DeviceHandle EzusbProbeSimulator::Open(const std::string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    // OpenHandle is told whether the open may succeed: only when the device is present and the
    // path is exactly kDevicePath.
    return OpenHandle(present_ && path == kDevicePath);
}

void EzusbProbeSimulator::Close(platform::DeviceHandle h) {
    std::lock_guard<std::mutex> g(mutex_);
    CloseHandle(h);
}

bool EzusbProbeSimulator::IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength,
                                    void* out, uint32_t outLength, uint32_t& returned) {
    std::lock_guard<std::mutex> g(mutex_);
    // returned is cleared first, so every rejected or failed call reports 0 bytes.
    returned = 0;
    if (!BeginControlCall(h)) return false;
    const uint8_t* input = static_cast<const uint8_t*>(in);
    uint8_t* buffer = static_cast<uint8_t*>(out);
    switch (code) {
        case ezusb::kGetDeviceDescriptor:
            if (buffer == nullptr || outLength < ezusb::kDescriptorSize)
                return Reject("descriptor read into " + std::to_string(outLength) + " bytes");
            return Descriptor(buffer, returned);
        case ezusb::kVendorRequest:
            if (input == nullptr || inLength != ezusb::kVendorRecordSize)
                return Reject("vendor request of " + std::to_string(inLength) + " bytes");
            return VendorRequest(input);
        case ezusb::kAnchorDownload:
            // The input is exactly the 2-byte little-endian load address. The image travels in the
            // out buffer, which may be null only when its length is 0.
            if (input == nullptr || inLength != 2 || (buffer == nullptr && outLength != 0))
                return Reject("malformed anchor download");
            return AnchorDownload(tslink::GetLe16(input), buffer, outLength, returned);
        case ezusb::kBulkWrite:
        case ezusb::kBulkRead: {
            bool write = code == ezusb::kBulkWrite;
            uint32_t pipe = write ? ezusb::kRequestPipe : ezusb::kReplyPipe;
            // The 4-byte input must name the request pipe for a write and the reply pipe for a
            // read, and a data buffer is always required.
            if (input == nullptr || inLength != 4 || tslink::GetLe32(input) != pipe || buffer == nullptr)
                return Reject(std::string("malformed bulk ") + (write ? "write" : "read"));
            // Bulk calls fail while a re-enumeration runs. Unlike descriptor reads, they do not
            // count pollsLeft_ down.
            if (pollsLeft_ > 0) {
                Record(write ? ProbeTraceEntry::Kind::BulkWrite : ProbeTraceEntry::Kind::BulkRead, 0, {}, false);
                return Fail("A device attached to the system is not functioning.");
            }
            return write ? BulkWrite(buffer, outLength, returned) : BulkRead(buffer, outLength, returned);
        }
        default:
            return Reject("control call with code " + std::to_string(code));
    }
}

std::vector<uint8_t> EzusbProbeSimulator::Identity() const {
    // The release comes from SetReturnRelease, while vendor and product are the fixed probe
    // constants.
    if (!firmwareRunning_) return DescriptorOf(kLoaderVendor, kLoaderProduct, kLoaderRelease);
    return DescriptorOf(kProbeVendor, kProbeProduct, returnRelease_);
}

bool EzusbProbeSimulator::Descriptor(uint8_t* out, uint32_t& returned) {
    if (pollsLeft_ > 0) {
        // Still re-enumerating: the device is not there to answer.
        if (pollsLeft_ != kNeverReturns) --pollsLeft_;
        Record(ProbeTraceEntry::Kind::Descriptor, 0, {}, false);
        return Fail("A device attached to the system is not functioning.");
    }
    std::vector<uint8_t> descriptor = Identity();
    // This relies on IoControl having checked that outLength is at least kDescriptorSize.
    std::copy(descriptor.begin(), descriptor.end(), out);
    returned = static_cast<uint32_t>(descriptor.size());
    Record(ProbeTraceEntry::Kind::Descriptor, 0, std::move(descriptor), true);
    return true;
}

bool EzusbProbeSimulator::VendorRequest(const uint8_t* r) {
    // The kernel driver's record, byte by byte: request, pad, value, index, length, direction,
    // data. Anything else would write another register (or read one).
    using namespace ezusb;
    const uint8_t data = r[kVendorDataAt];
    // Only the value 0 or 1 may be written, one byte, host to device, at index 0.
    bool ok = r[kVendorRequestAt] == fx2::kLoadRequest && r[kVendorPadAt] == 0 &&
              tslink::GetLe16(r + kVendorValueAt) == fx2::kCpucs && tslink::GetLe16(r + kVendorIndexAt) == 0 &&
              tslink::GetLe16(r + kVendorLengthAt) == 1 && r[kVendorDirectionAt] == 0 && (data == 0 || data == 1);
    if (!ok) return Reject("malformed vendor request", tslink::GetLe16(r + kVendorValueAt));
    // Every accepted write ends a running re-enumeration. A write that WriteCpuControl answers
    // true starts a new one at returnPolls_.
    pollsLeft_ = 0;
    if (WriteCpuControl(data)) pollsLeft_ = returnPolls_;
    Record(ProbeTraceEntry::Kind::FirmwareLoad, fx2::kCpucs, {data}, true);
    return true;
}

bool EzusbProbeSimulator::AnchorDownload(uint16_t address, const uint8_t* image, uint32_t size, uint32_t& returned) {
    // LoadRam refuses a range beyond the FX2's RAM. On success the whole image size is reported
    // back.
    if (!LoadRam(address, image, size)) return Reject("anchor download past the FX2's RAM", address);
    returned = size;
    Record(ProbeTraceEntry::Kind::FirmwareLoad, address, std::vector<uint8_t>(image, image + size), true);
    return true;
}

void EzusbProbeSimulator::SetReturnPolls(size_t polls) {
    std::lock_guard<std::mutex> g(mutex_);
    // The new count takes effect at the next accepted CPU-control write, not on a countdown
    // already under way.
    returnPolls_ = polls;
}

void EzusbProbeSimulator::SetReturnRelease(uint16_t release) {
    std::lock_guard<std::mutex> g(mutex_);
    returnRelease_ = release;
}

std::vector<uint8_t> EzusbProbeSimulator::DeviceDescriptor() const {
    // Takes the lock itself, unlike Descriptor, which calls Identity under the lock IoControl
    // already holds.
    std::lock_guard<std::mutex> g(mutex_);
    return Identity();
}

}  // namespace sim
