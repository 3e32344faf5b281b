/*
 * Serves the CyUSB seam of the simulated probe: interface lookup, open and close, and the control
 * calls, each taken under the one mutex so every entry point sees a consistent state. IoControl
 * picks a path by control code and input length. Bulk transfers are checked header byte by header
 * byte and then handed to the write or read side with the caller's output buffer. Endpoint-0
 * control transfers carry the FX2 firmware load, which either sets the CPU control register or
 * copies bytes into the simulated RAM. Any call that fits neither shape goes to Reject, and the
 * fault switches (presence, detail, open) are read at each call, so a test can flip them between
 * calls.
 */
#include "sim/ProbeSim.h"

#include <cstring>

#include "link/common/LittleEndian.h"
#include "sim/ProbeWire.h"

namespace sim {

namespace {
// data4 is an eight-byte array, so it is compared with memcmp rather than field by field.
bool SameGuid(const platform::Guid& a, const platform::Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// True when the header bytes 14 to 37 (driver outputs, isochronous fields, buffer fields) and
// the index and reserved bytes are all zero, as a bulk header must have them.
bool BulkTailZero(const uint8_t* h) {
    using namespace cyusb;
    // The length field is checked too: a bulk transfer's size comes from the output buffer passed
    // to BulkWrite or BulkRead, not from the header.
    if (h[kIndexAt] || h[kIndexAt + 1] || h[kLengthAt] || h[kLengthAt + 1] || h[kReservedAt]) return false;
    for (size_t i = kNtStatusAt; i < kHeaderSize; ++i)
        if (h[i]) return false;
    return true;
}
}  // namespace

platform::FindResult ProbeSimulator::FindFirstInterface(const platform::Guid& classGuid, std::string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    CountFind();
    // A foreign class GUID and an absent device look the same to the caller: no interface.
    if (!SameGuid(classGuid, cyusb::kInterfaceClass) || !present_) {
        lastError_ = "No more data is available.";
        return platform::FindResult::NoInterface;
    }
    // Checked only after presence, so the detail failure shows only while the device is present.
    if (detailFails_) {
        lastError_ = "The data area passed to a system call is too small.";
        return platform::FindResult::NoDetail;
    }
    path = kDevicePath;
    return platform::FindResult::Found;
}

platform::DeviceHandle ProbeSimulator::Open(const std::string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    // OpenHandle gets false when an open failure is injected, the device is absent or the path
    // differs from kDevicePath.
    return OpenHandle(!openFails_ && present_ && path == kDevicePath);
}

void ProbeSimulator::Close(platform::DeviceHandle h) {
    std::lock_guard<std::mutex> g(mutex_);
    CloseHandle(h);
}

std::string ProbeSimulator::LastErrorText() {
    std::lock_guard<std::mutex> g(mutex_);
    return lastError_;
}

bool ProbeSimulator::IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength,
                               void* out, uint32_t outLength, uint32_t& returned) {
    std::lock_guard<std::mutex> g(mutex_);
    // Zeroed first, so every failing path in this file reports nothing transferred.
    returned = 0;
    if (!BeginControlCall(h)) return false;
    const uint8_t* header = static_cast<const uint8_t*>(in);
    // A bulk header is exactly 38 bytes; a control transfer has its payload after the header, so
    // it needs at least 38.
    if (code == cyusb::kBulkTransfer && header && inLength == cyusb::kHeaderSize)
        return BulkTransfer(header, out, outLength, returned);
    if (code == cyusb::kControlTransfer && header && inLength >= cyusb::kHeaderSize)
        return FirmwareLoad(header, inLength, out, outLength, returned);
    return Reject("control call with code " + std::to_string(code) + " and input length " + std::to_string(inLength));
}

bool ProbeSimulator::BulkTransfer(const uint8_t* h, void* out, uint32_t outLength, uint32_t& returned) {
    using namespace cyusb;
    // Direction is decided by request type, code and endpoint together; a header that mixes the
    // two triples is neither and is rejected.
    bool write = h[kRequestTypeAt] == kWriteRequestType && h[kRequestCodeAt] == kWriteRequestCode &&
                 h[kEndpointAt] == kWriteEndpoint;
    bool read = h[kRequestTypeAt] == kReadRequestType && h[kRequestCodeAt] == kReadRequestCode &&
                h[kEndpointAt] == kReadEndpoint;
    if ((!write && !read) || tslink::GetLe16(h + kValueAt) != 0 ||
        tslink::GetLe32(h + kTimeoutAt) != kBulkTimeoutSeconds || !BulkTailZero(h) || out == nullptr)
        return Reject("malformed bulk transfer header");
    // The output buffer is the transfer buffer in both directions.
    uint8_t* buffer = static_cast<uint8_t*>(out);
    return write ? BulkWrite(buffer, outLength, returned) : BulkRead(buffer, outLength, returned);
}

bool ProbeSimulator::FirmwareLoad(const uint8_t* h, uint32_t inLength, const void* out, uint32_t outLength,
                                  uint32_t& returned) {
    using namespace cyusb;
    uint16_t address = tslink::GetLe16(h + kValueAt);
    uint16_t length = tslink::GetLe16(h + kLengthAt);
    uint32_t timeout = tslink::GetLe32(h + kTimeoutAt);
    // The load is one in-place buffer: header then payload, buffer offset 38 pointing just past
    // the header, buffer length equal to the header's length, and the output the same pointer and
    // size as the input; a time-out of 5 or 1 is accepted.
    bool shapeOk = h[kRequestTypeAt] == fx2::kLoadRequestType && h[kRequestCodeAt] == fx2::kLoadRequest &&
                   tslink::GetLe16(h + kIndexAt) == 0 && h[kReservedAt] == 0 && h[kEndpointAt] == 0 &&
                   tslink::GetLe32(h + kNtStatusAt) == 0 && tslink::GetLe32(h + kUsbdStatusAt) == 0 &&
                   tslink::GetLe32(h + kIsoOffsetAt) == 0 && tslink::GetLe32(h + kIsoLengthAt) == 0 &&
                   tslink::GetLe32(h + kBufferOffsetAt) == kHeaderSize &&
                   tslink::GetLe32(h + kBufferLengthAt) == length && inLength == cyusb::kHeaderSize + length &&
                   out == h && outLength == inLength && (timeout == 5 || timeout == 1);
    // Only a one-byte write to 0xE600 counts as CPUCS; a longer block there falls through to the
    // RAM bounds check.
    bool cpucs = address == fx2::kCpucs && length == 1;
    // Widened to size_t so a block near the top cannot wrap: address 0xFFF0 plus length 0x20 is
    // 0x10010, not 0x0010.
    if (!shapeOk || (!cpucs && static_cast<size_t>(address) + length > kRamSize))
        return Reject("malformed firmware load", address);
    const uint8_t* payload = h + cyusb::kHeaderSize;
    if (cpucs)
        WriteCpuControl(payload[0]);
    else
        LoadRam(address, payload, length);
    // Success reports the whole input, header included, as returned.
    returned = inLength;
    // The trace keeps the address and payload, the CPUCS byte included.
    Record(ProbeTraceEntry::Kind::FirmwareLoad, address, std::vector<uint8_t>(payload, payload + length), true);
    return true;
}

void ProbeSimulator::SetDetailFails(bool fails) { std::lock_guard<std::mutex> g(mutex_); detailFails_ = fails; }
void ProbeSimulator::SetOpenFails(bool fails) { std::lock_guard<std::mutex> g(mutex_); openFails_ = fails; }

}  // namespace sim
