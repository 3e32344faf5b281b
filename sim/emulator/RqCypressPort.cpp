/*
 * Sits between CyUSB callers and two simulators. Discovery, opening, closing and every control
 * code except the bulk transfer go to the FX2 probe simulator. Bulk transfers reach the RQ model,
 * but only while monitorRunning_ is set. After each forwarded control call the port reads the
 * FX2's state back: a held CPU stops the monitor, and loaded firmware equal to an accepted image
 * starts it. A bulk write computes the model's reply at once and parks it in pending_, which the
 * next bulk read delivers and clears; one mutex guards all of this state.
 */
#include "sim/emulator/RqCypressPort.h"

#include <cstring>

#include "sim/ProbeWire.h"

namespace sim {

// HardwareId gives the first while monitorRunning_ is false and the second once a monitor runs,
// unless SetHardwareId has set an override.
const char kRqBootHardwareId[] = "USB\\VID_0471&PID_0866&REV_0001";
const char kRqMonitorHardwareId[] = "USB\\VID_0471&PID_0867&REV_0004";

// Both simulators are held by reference, so they must outlive the port.
RqCypressPort::RqCypressPort(ProbeSimulator& fx2, RqModel& model) : fx2_(fx2), model_(model) {}

// IoControl matches images by full byte equality with the FX2's loaded firmware; when two entries
// match, the later one's version is the one the model keeps.
void RqCypressPort::AcceptMonitorFirmware(std::vector<uint8_t> image, uint8_t version) {
    std::lock_guard<std::mutex> g(mutex_);
    firmware_.emplace_back(std::move(image), version);
}

// Starts the monitor without any firmware load going through the FX2.
void RqCypressPort::SetMonitorRunning(uint8_t version) {
    std::lock_guard<std::mutex> g(mutex_);
    monitorRunning_ = true;
    model_.SetUsbMonitorVersion(version);
}

// calls_ is incremented before the check, so the first call is 1 and n = 0 never fires; the set
// makes a repeated n harmless.
void RqCypressPort::FailControlCallAt(size_t n) {
    std::lock_guard<std::mutex> g(mutex_);
    failAt_.insert(n);
}

// An outer value replaces the boot or monitor choice; an inner nullopt makes HardwareId answer an
// empty string, the same as an absent device.
void RqCypressPort::SetHardwareId(std::optional<std::string> text) {
    std::lock_guard<std::mutex> g(mutex_);
    hardwareId_ = std::move(text);
}

platform::FindResult RqCypressPort::FindFirstInterface(const platform::Guid& classGuid, std::string& path) {
    return fx2_.FindFirstInterface(classGuid, path);
}

platform::DeviceHandle RqCypressPort::Open(const std::string& path) {
    platform::DeviceHandle h = fx2_.Open(path);
    std::lock_guard<std::mutex> g(mutex_);
    // Only valid handles are recorded, and a bulk transfer on a handle outside this set is
    // rejected.
    if (h != platform::kInvalidDeviceHandle) handles_.insert(h);
    return h;
}

void RqCypressPort::Close(platform::DeviceHandle h) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The handle is forgotten before the FX2 closes it, and the FX2 call runs outside this
        // port's lock.
        handles_.erase(h);
    }
    fx2_.Close(h);
}

std::string RqCypressPort::LastErrorText() {
    std::lock_guard<std::mutex> g(mutex_);
    // lastError_ is cleared at the start of each IoControl, so the FX2's text shows only when this
    // port's own handling set none.
    return lastError_.empty() ? fx2_.LastErrorText() : lastError_;
}

std::string RqCypressPort::HardwareId(const platform::Guid& classGuid) {
    std::string path;
    bool present = fx2_.FindFirstInterface(classGuid, path) == platform::FindResult::Found;
    std::lock_guard<std::mutex> g(mutex_);
    // Counted even when the device is absent, so HardwareIdReads counts attempts, not answers.
    ++idReads_;
    if (!present) return {};
    if (hardwareId_) return hardwareId_->value_or("");
    return monitorRunning_ ? kRqMonitorHardwareId : kRqBootHardwareId;
}

bool RqCypressPort::IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                              uint32_t outLength, uint32_t& returned) {
    std::unique_lock<std::mutex> g(mutex_);
    ++calls_;
    // Every call, bulk or forwarded, counts towards calls_ and starts with no bytes returned and
    // no error of its own.
    returned = 0;
    lastError_.clear();
    if (failAt_.count(calls_)) {
        // An injected failure also drops a parked reply, so a following read times out; the
        // attempt is traced as a failed read.
        pending_.reset();
        lastError_ = "A device attached to the system is not functioning.";
        trace_.Add({false, {}, false});
        return false;
    }
    if (code == cyusb::kBulkTransfer) {
        // The bulk transfer carries its header in 'in' and its data in 'out', in both directions.
        if (handles_.count(h) == 0 || in == nullptr || inLength != cyusb::kHeaderSize) {
            faults_.push_back("bulk transfer on an unknown handle or with a malformed header");
            lastError_ = "The parameter is incorrect.";
            return false;
        }
        return Bulk(static_cast<const uint8_t*>(in), out, outLength, returned);
    }
    // Everything else is the FX2's: the firmware loader.
    g.unlock();
    bool ok = fx2_.IoControl(h, code, in, inLength, out, outLength, returned);
    bool held = fx2_.CpuHeld();
    std::vector<uint8_t> loaded = fx2_.LoadedFirmware();
    g.lock();
    // A held CPU means the monitor no longer runs, and any reply computed for it is discarded.
    if (held) {
        monitorRunning_ = false;
        pending_.reset();
    } else {
        // Checked after every forwarded call, not only after loads; an empty loaded image never
        // matches, even if an empty image was accepted.
        for (const auto& [image, version] : firmware_) {
            if (!loaded.empty() && loaded == image) {
                monitorRunning_ = true;
                model_.SetUsbMonitorVersion(version);
            }
        }
    }
    return ok;
}

bool RqCypressPort::Bulk(const uint8_t* h, void* out, uint32_t outLength, uint32_t& returned) {
    uint8_t endpoint = h[cyusb::kEndpointAt];
    bool headerOk = endpoint == cyusb::kWriteEndpoint || endpoint == cyusb::kReadEndpoint;
    // Every header byte except the endpoint byte must be zero.
    for (size_t i = 0; i < cyusb::kHeaderSize; ++i)
        if (i != cyusb::kEndpointAt && h[i] != 0) headerOk = false;
    if (!headerOk || out == nullptr) {
        faults_.push_back("bulk header other than zero-filled with the endpoint only");
        lastError_ = "The parameter is incorrect.";
        return false;
    }
    bool write = endpoint == cyusb::kWriteEndpoint;
    uint8_t* buffer = static_cast<uint8_t*>(out);
    // Without a running monitor both directions fail, but the attempt is still traced.
    if (!monitorRunning_) {
        trace_.Add({write, {}, false});
        lastError_ = "A device attached to the system is not functioning.";
        return false;
    }
    if (write) {
        // The request is the first outLength bytes of the out buffer.
        std::vector<uint8_t> request(buffer, buffer + outLength);
        // A second write before a read is recorded as a fault, and its reply replaces the unread
        // one.
        if (pending_) faults_.push_back("request written before the previous reply was read");
        // A request of exactly 64 bytes is an emulator command; any other length goes to the JTAG
        // primitives.
        pending_ = request.size() == kEmulatorPacket ? model_.Exchange(request) : model_.Primitive(request);
        returned = outLength;
        ++roundTrips_;
        trace_.Add({true, std::move(request), true});
        return true;
    }
    if (!pending_) {
        trace_.Add({false, {}, false});
        lastError_ = "The semaphore timeout period has expired.";
        return false;
    }
    // A short buffer truncates the reply: a 64-byte reply read into 16 bytes returns 16, and the
    // other 48 are lost when pending_ is reset.
    size_t n = std::min<size_t>(pending_->size(), outLength);
    std::memcpy(buffer, pending_->data(), n);
    returned = static_cast<uint32_t>(n);
    trace_.Add({false, std::vector<uint8_t>(pending_->begin(), pending_->begin() + n), true});
    pending_.reset();
    return true;
}

bool RqCypressPort::MonitorRunning() const {
    std::lock_guard<std::mutex> g(mutex_);
    return monitorRunning_;
}

std::vector<RqCypressTraceEntry> RqCypressPort::Trace() const {
    std::lock_guard<std::mutex> g(mutex_);
    return trace_.Entries();
}

std::vector<std::vector<uint8_t>> RqCypressPort::Requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<std::vector<uint8_t>> out;
    // Built from the kept entries only, so requests dropped by the trace limit are absent; failed
    // writes are skipped.
    for (const auto& e : trace_.Kept())
        if (e.write && e.ok) out.push_back(e.data);
    return out;
}

void RqCypressPort::SetTraceLimit(size_t entries) {
    std::lock_guard<std::mutex> g(mutex_);
    trace_.SetLimit(entries);
}

size_t RqCypressPort::TraceEntriesMade() const {
    std::lock_guard<std::mutex> g(mutex_);
    return trace_.Made();
}

size_t RqCypressPort::RoundTrips() const {
    std::lock_guard<std::mutex> g(mutex_);
    return roundTrips_;
}

size_t RqCypressPort::ControlCalls() const {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_;
}

size_t RqCypressPort::HardwareIdReads() const {
    std::lock_guard<std::mutex> g(mutex_);
    return idReads_;
}

std::vector<std::string> RqCypressPort::Faults() const {
    std::lock_guard<std::mutex> g(mutex_);
    return faults_;
}

// Clears the record and the failure plan, but keeps the monitor state, the open handles, any
// parked reply and the hardware id override.
void RqCypressPort::ResetRecord() {
    std::lock_guard<std::mutex> g(mutex_);
    trace_.Clear();
    faults_.clear();
    failAt_.clear();
    calls_ = 0;
    roundTrips_ = 0;
    idReads_ = 0;
}

}  // namespace sim
