#include "sim/ProbeSim.h"

#include <cstring>

#include "link/common/LittleEndian.h"
#include "link/probe/USBCypress.h"

namespace sim {

namespace {
constexpr size_t kHeaderSize = tslink::kCyUsbHeaderSize;

bool SameGuid(const platform::Guid& a, const platform::Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// True when the header bytes 14 to 37 (driver outputs, isochronous fields, buffer fields) and
// the index and reserved bytes are all zero, as a bulk header must have them.
bool BulkTailZero(const uint8_t* h) {
    if (h[4] || h[5] || h[6] || h[7] || h[12]) return false;
    for (size_t i = 14; i < kHeaderSize; ++i)
        if (h[i]) return false;
    return true;
}
}  // namespace

platform::FindResult ProbeSimulator::FindFirstInterface(const platform::Guid& classGuid, std::string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    CountFind();
    if (!SameGuid(classGuid, tslink::kCyUsbInterfaceClass) || !present_) {
        lastError_ = "No more data is available.";
        return platform::FindResult::NoInterface;
    }
    if (detailFails_) {
        lastError_ = "The data area passed to a system call is too small.";
        return platform::FindResult::NoDetail;
    }
    path = kDevicePath;
    return platform::FindResult::Found;
}

platform::DeviceHandle ProbeSimulator::Open(const std::string& path) {
    std::lock_guard<std::mutex> g(mutex_);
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
    returned = 0;
    if (!BeginControlCall(h)) return false;
    const uint8_t* header = static_cast<const uint8_t*>(in);
    if (code == tslink::kCyUsbBulkTransfer && header && inLength == kHeaderSize)
        return BulkTransfer(header, out, outLength, returned);
    if (code == tslink::kCyUsbControlTransfer && header && inLength >= kHeaderSize)
        return FirmwareLoad(header, inLength, out, outLength, returned);
    return Reject("control call with code " + std::to_string(code) + " and input length " + std::to_string(inLength));
}

bool ProbeSimulator::BulkTransfer(const uint8_t* h, void* out, uint32_t outLength, uint32_t& returned) {
    bool write = h[0] == 0x00 && h[1] == 0x00 && h[13] == tslink::kProbeWriteEndpoint;
    bool read = h[0] == 0xC0 && h[1] == 0xBD && h[13] == tslink::kProbeReadEndpoint;
    if ((!write && !read) || tslink::GetLe16(h + 2) != 0 || tslink::GetLe32(h + 8) != 1 || !BulkTailZero(h) || out == nullptr)
        return Reject("malformed bulk transfer header");
    uint8_t* buffer = static_cast<uint8_t*>(out);
    return write ? BulkWrite(buffer, outLength, returned) : BulkRead(buffer, outLength, returned);
}

bool ProbeSimulator::FirmwareLoad(const uint8_t* h, uint32_t inLength, const void* out, uint32_t outLength,
                                  uint32_t& returned) {
    uint16_t address = tslink::GetLe16(h + 2);
    uint16_t length = tslink::GetLe16(h + 6);
    uint32_t timeout = tslink::GetLe32(h + 8);
    bool shapeOk = h[0] == tslink::kFirmwareLoadRequestType && h[1] == tslink::kFirmwareLoadRequest &&
                   tslink::GetLe16(h + 4) == 0 && h[12] == 0 && h[13] == 0 && tslink::GetLe32(h + 14) == 0 && tslink::GetLe32(h + 18) == 0 &&
                   tslink::GetLe32(h + 22) == 0 && tslink::GetLe32(h + 26) == 0 && tslink::GetLe32(h + 30) == kHeaderSize &&
                   tslink::GetLe32(h + 34) == length && inLength == kHeaderSize + length && out == h &&
                   outLength == inLength && (timeout == 5 || timeout == 1);
    bool cpucs = address == tslink::kFx2Cpucs && length == 1;
    if (!shapeOk || (!cpucs && static_cast<size_t>(address) + length > kRamSize))
        return Reject("malformed firmware load", address);
    const uint8_t* payload = h + kHeaderSize;
    if (cpucs)
        WriteCpuControl(payload[0]);
    else
        LoadRam(address, payload, length);
    returned = inLength;
    Record(ProbeTraceEntry::Kind::FirmwareLoad, address, std::vector<uint8_t>(payload, payload + length), true);
    return true;
}

void ProbeSimulator::SetDetailFails(bool fails) { std::lock_guard<std::mutex> g(mutex_); detailFails_ = fails; }
void ProbeSimulator::SetOpenFails(bool fails) { std::lock_guard<std::mutex> g(mutex_); openFails_ = fails; }

}  // namespace sim
