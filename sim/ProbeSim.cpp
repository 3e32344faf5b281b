#include "sim/ProbeSim.h"
#include "link/LittleEndian.h"

#include <cstring>

#include "link/USBCypress.h"
#include "link/USBU2.h"

namespace sim {

namespace {
constexpr size_t kFx2RamSize = 0x4000;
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

std::vector<uint8_t> Ack() { return {tslink::kProbeAck}; }
}  // namespace

ProbeSimulator::ProbeSimulator() : ram_(kFx2RamSize, 0), known_(KnownProbeFirmware()) {}

void ProbeSimulator::attach(TargetModel* target) {
    std::lock_guard<std::mutex> g(mutex_);
    target_ = target;
}

bool ProbeSimulator::Fail(const std::string& error) {
    lastError_ = error;
    return false;
}

void ProbeSimulator::Fault(const std::string& text) { faults_.push_back(text); }

platform::FindResult ProbeSimulator::FindFirstInterface(const platform::Guid& classGuid, std::string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    ++finds_;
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
    ++opens_;
    if (openFails_ || !present_ || path != kDevicePath) {
        lastError_ = "The system cannot find the file specified.";
        return platform::kInvalidDeviceHandle;
    }
    platform::DeviceHandle h = nextHandle_++;
    handles_.insert(h);
    return h;
}

void ProbeSimulator::Close(platform::DeviceHandle h) {
    std::lock_guard<std::mutex> g(mutex_);
    ++closes_;
    if (handles_.erase(h) == 0) Fault("close of a handle that is not open");
}

std::string ProbeSimulator::LastErrorText() {
    std::lock_guard<std::mutex> g(mutex_);
    return lastError_;
}

bool ProbeSimulator::IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength,
                               void* out, uint32_t outLength, uint32_t& returned) {
    std::lock_guard<std::mutex> g(mutex_);
    ++calls_;
    returned = 0;
    if (handles_.count(h) == 0) {
        Fault("control call on a handle that is not open");
        trace_.push_back({ProbeTraceEntry::Kind::Rejected, 0, {}, false});
        return Fail("The handle is invalid.");
    }
    if (failAt_.count(calls_)) {
        pendingReply_.reset();
        trace_.push_back({ProbeTraceEntry::Kind::Rejected, 0, {}, false});
        return Fail("A device attached to the system is not functioning.");
    }
    const uint8_t* header = static_cast<const uint8_t*>(in);
    if (code == tslink::kCyUsbBulkTransfer && header && inLength == kHeaderSize)
        return BulkTransfer(header, out, outLength, returned);
    if (code == tslink::kCyUsbControlTransfer && header && inLength >= kHeaderSize)
        return FirmwareLoad(header, inLength, out, outLength, returned);
    Fault("control call with code " + std::to_string(code) + " and input length " + std::to_string(inLength));
    trace_.push_back({ProbeTraceEntry::Kind::Rejected, 0, {}, false});
    return Fail("The parameter is incorrect.");
}

bool ProbeSimulator::BulkTransfer(const uint8_t* h, void* out, uint32_t outLength, uint32_t& returned) {
    bool write = h[0] == 0x00 && h[1] == 0x00 && h[13] == tslink::kProbeWriteEndpoint;
    bool read = h[0] == 0xC0 && h[1] == 0xBD && h[13] == tslink::kProbeReadEndpoint;
    if ((!write && !read) || tslink::GetLe16(h + 2) != 0 || tslink::GetLe32(h + 8) != 1 || !BulkTailZero(h) || out == nullptr) {
        Fault("malformed bulk transfer header");
        trace_.push_back({ProbeTraceEntry::Kind::Rejected, 0, {}, false});
        return Fail("The parameter is incorrect.");
    }
    if (!firmwareRunning_) {
        trace_.push_back({write ? ProbeTraceEntry::Kind::BulkWrite : ProbeTraceEntry::Kind::BulkRead, 0, {}, false});
        return Fail("A device attached to the system is not functioning.");
    }
    uint8_t* buffer = static_cast<uint8_t*>(out);
    if (write) {
        std::vector<uint8_t> request(buffer, buffer + outLength);
        if (pendingReply_) {
            ++overlaps_;
            Fault("request arrived before the previous reply was read");
        }
        pendingReply_.reset();
        if (!request.empty()) {
            auto reply = Answer(request);
            if (reply) {
                auto adj = adjustNext_.find(request[0]);
                if (adj != adjustNext_.end()) {
                    int delta = adj->second;
                    adjustNext_.erase(adj);
                    if (delta < 0)
                        reply->resize(reply->size() > static_cast<size_t>(-delta) ? reply->size() + delta : 0);
                    else
                        reply->resize(reply->size() + static_cast<size_t>(delta), 0);
                }
                pendingReply_ = std::move(reply);
            }
        }
        returned = outLength;
        trace_.push_back({ProbeTraceEntry::Kind::BulkWrite, 0, std::move(request), true});
        return true;
    }
    if (!pendingReply_) {
        trace_.push_back({ProbeTraceEntry::Kind::BulkRead, 0, {}, false});
        return Fail("The semaphore timeout period has expired.");
    }
    std::vector<uint8_t> reply = std::move(*pendingReply_);
    pendingReply_.reset();
    size_t n = reply.size() < outLength ? reply.size() : outLength;
    std::memcpy(buffer, reply.data(), n);
    returned = static_cast<uint32_t>(n);
    reply.resize(n);
    trace_.push_back({ProbeTraceEntry::Kind::BulkRead, 0, std::move(reply), true});
    return true;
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
    if (!shapeOk || (!cpucs && static_cast<size_t>(address) + length > kFx2RamSize)) {
        Fault("malformed firmware load");
        trace_.push_back({ProbeTraceEntry::Kind::Rejected, address, {}, false});
        return Fail("The parameter is incorrect.");
    }
    const uint8_t* payload = h + kHeaderSize;
    if (cpucs) {
        if (payload[0] & 1) {
            cpuHeld_ = true;
            firmwareRunning_ = false;
            pendingReply_.reset();
            std::fill(ram_.begin(), ram_.end(), 0);
            ramHighWater_ = 0;
        } else if (cpuHeld_) {
            cpuHeld_ = false;
            loaded_.assign(ram_.begin(), ram_.begin() + static_cast<std::ptrdiff_t>(ramHighWater_));
            // The probe restarts with what was loaded; only a known firmware answers the commands.
            firmwareRunning_ = false;
            for (size_t i = 0; i < known_.size() && !loaded_.empty(); ++i) {
                if (known_[i].firmware == loaded_) {
                    active_ = i;
                    firmwareRunning_ = true;
                    break;
                }
            }
            ir_ = 0xFF;
            logicBlocks_ = 0;
            logicMatches_ = true;
        }
    } else {
        if (!cpuHeld_) Fault("firmware load while the FX2 CPU runs");
        std::memcpy(ram_.data() + address, payload, length);
        if (static_cast<size_t>(address) + length > ramHighWater_) ramHighWater_ = address + length;
    }
    returned = inLength;
    trace_.push_back({ProbeTraceEntry::Kind::FirmwareLoad, address,
                      std::vector<uint8_t>(payload, payload + length), true});
    return true;
}

std::optional<std::vector<uint8_t>> ProbeSimulator::Answer(const std::vector<uint8_t>& req) {
    uint8_t code = req[0];
    size_t n = req.size();
    auto malformed = [&]() -> std::optional<std::vector<uint8_t>> {
        Fault("malformed request for command " + std::to_string(code) + " (" + std::to_string(n) + " bytes)");
        return std::nullopt;
    };
    if (code >= tslink::kCmdFirstTarget) {
        if (!target_) return std::nullopt;
        return target_->HandleCommand(req.data(), n);
    }
    switch (code) {
        case tslink::kCmdReadProbeVersion: {
            if (n != 1) return malformed();
            uint32_t version = version_.value_or(known_[active_].version);
            return std::vector<uint8_t>{static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version >> 8),
                                        static_cast<uint8_t>(version)};
        }
        case tslink::kCmdProbeStart:
            if (n != 1) return malformed();
            return Ack();
        case tslink::kCmdReadProbeInfo: {
            if (n != 1) return malformed();
            std::vector<uint8_t> info(17, 0);
            info[0] = 0x54;
            info[1] = 0x01;
            info[5] = heldVoltage_;
            info[6] = heldAuto_ ? 1 : 0;
            return info;
        }
        case tslink::kCmdWriteProbeRegister:
            if (n != 3) return malformed();
            registers_[req[1]] = req[2];
            return Ack();
        case tslink::kCmdReadProbeRegister:
            if (n != 2) return malformed();
            return ProbeRegisterCode(req[1]);
        case tslink::kCmdShiftIR:
            if (n != 3 || req[1] == 0 || req[1] > 8) return malformed();
            ir_ = req[2];
            return Ack();
        case tslink::kCmdShiftDRCapture:
        case tslink::kCmdShiftDR:
            if (n < 2 || req[1] == 0 || n != 2 + (req[1] + 7u) / 8u) return malformed();
            return Shift(code, req);
        case tslink::kCmdJtagIdleClocks:
            if (n != 3) return malformed();
            idleClocks_ += tslink::GetLe16(req.data() + 1);
            return Ack();
        case tslink::kCmdReadTargetIdcode: {
            if (n != 1) return malformed();
            uint32_t raw = 0xFFFFFFFF;  // nothing drives TDO: all ones
            if (idcodeReply_) {
                raw = *idcodeReply_;
            } else if (target_) {
                auto id = target_->Idcode();
                if (id) raw = *id;
            }
            return std::vector<uint8_t>{static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8),
                                        static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 24)};
        }
        default:
            return std::nullopt;
    }
}

// The probe's voltage control: 0x1n and 0x2n load the low and high nibble of a latch; 0x34 or
// 0x35 followed by 0x70 enable a write of the voltage code or the automatic mode, which 0x60 or
// 0x50 then take from the latch; 0x41 measures the target voltage and 0x00 answers it.
std::optional<std::vector<uint8_t>> ProbeSimulator::ProbeRegisterCode(uint8_t code) {
    uint8_t answer = code;
    switch (code & 0xF0) {
        case 0x10: latch_ = static_cast<uint8_t>((latch_ & 0xF0) | (code & 0x0F)); break;
        case 0x20: latch_ = static_cast<uint8_t>((latch_ & 0x0F) | (code & 0x0F) << 4); break;
        default:
            switch (code) {
                case 0x34: armed_ = 1; writeEnabled_ = false; break;
                case 0x35: armed_ = 2; writeEnabled_ = false; break;
                case 0x70: writeEnabled_ = armed_ != 0; break;
                case 0x60:
                    if (writeEnabled_ && armed_ == 1) heldVoltage_ = latch_;
                    answer = heldVoltage_;
                    armed_ = 0;
                    writeEnabled_ = false;
                    break;
                case 0x50:
                    if (writeEnabled_ && armed_ == 2) heldAuto_ = latch_ != 0;
                    answer = heldAuto_ ? 1 : 0;
                    armed_ = 0;
                    writeEnabled_ = false;
                    break;
                case 0x41: measured_ = targetVoltage_; break;
                case 0x00: answer = measured_; break;
                default: return std::nullopt;
            }
    }
    return std::vector<uint8_t>{answer};
}

std::vector<uint8_t> ProbeSimulator::Shift(uint8_t command, const std::vector<uint8_t>& req) {
    uint8_t bits = req[1];
    std::vector<uint8_t> in(req.begin() + 2, req.end());
    if (command == tslink::kCmdShiftDR && ir_ == 0x21) {
        const std::vector<uint8_t>& logic = known_[active_].logic;
        size_t offset = logicBlocks_ * tslink::kLogicBlockBytes;
        bool match = bits == tslink::kLogicBlockBytes * 8 && offset + in.size() <= logic.size() &&
                     std::equal(in.begin(), in.end(), logic.begin() + static_cast<std::ptrdiff_t>(offset));
        if (!match) logicMatches_ = false;
        ++logicBlocks_;
    }
    std::vector<uint8_t> reply(32, 0);
    uint32_t word = 0;
    bool identity = true;
    if (ir_ == 0x17) word = idWord1_;
    else if (ir_ == 0x16) word = idWord2_;
    else identity = false;
    if (identity && bits == 32) {
        for (int i = 0; i < 4; ++i) reply[static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    } else {
        std::copy(in.begin(), in.end(), reply.begin());
    }
    return reply;
}

// --- set-up and faults

void ProbeSimulator::SetVersion(uint32_t v) { std::lock_guard<std::mutex> g(mutex_); version_ = v; }
void ProbeSimulator::SetIdentityWords(uint32_t w1, uint32_t w2) {
    std::lock_guard<std::mutex> g(mutex_);
    idWord1_ = w1;
    idWord2_ = w2;
}
void ProbeSimulator::HoldVoltage(uint8_t code, bool autoMode) {
    std::lock_guard<std::mutex> g(mutex_);
    heldVoltage_ = code;
    heldAuto_ = autoMode;
}
void ProbeSimulator::SetTargetVoltageByte(uint8_t v) { std::lock_guard<std::mutex> g(mutex_); targetVoltage_ = v; }
void ProbeSimulator::AddFirmware(ProbeFirmware firmware) {
    std::lock_guard<std::mutex> g(mutex_);
    for (ProbeFirmware& known : known_) {
        if (known.firmware == firmware.firmware) {
            known = std::move(firmware);
            return;
        }
    }
    known_.push_back(std::move(firmware));
}
void ProbeSimulator::SetExpectedFirmware(std::vector<uint8_t> image) {
    std::lock_guard<std::mutex> g(mutex_);
    ProbeFirmware only{std::move(image), known_[active_].logic, known_[active_].version};
    known_.assign(1, std::move(only));
    active_ = 0;
}
void ProbeSimulator::SetExpectedLogic(std::vector<uint8_t> image) {
    std::lock_guard<std::mutex> g(mutex_);
    known_[active_].logic = std::move(image);
}
void ProbeSimulator::SetFirmwareRunning(bool running) {
    std::lock_guard<std::mutex> g(mutex_);
    firmwareRunning_ = running;
}
void ProbeSimulator::SetDevicePresent(bool present) { std::lock_guard<std::mutex> g(mutex_); present_ = present; }
void ProbeSimulator::SetDetailFails(bool fails) { std::lock_guard<std::mutex> g(mutex_); detailFails_ = fails; }
void ProbeSimulator::SetOpenFails(bool fails) { std::lock_guard<std::mutex> g(mutex_); openFails_ = fails; }
void ProbeSimulator::FailExchangeAt(size_t exchange) {
    std::lock_guard<std::mutex> g(mutex_);
    failAt_.insert(exchange);
}
void ProbeSimulator::AdjustNextReply(uint8_t command, int delta) {
    std::lock_guard<std::mutex> g(mutex_);
    adjustNext_[command] = delta;
}
void ProbeSimulator::SetIdcodeReply(std::optional<uint32_t> raw) {
    std::lock_guard<std::mutex> g(mutex_);
    idcodeReply_ = raw;
}

// --- observation

std::vector<ProbeTraceEntry> ProbeSimulator::Trace() const {
    std::lock_guard<std::mutex> g(mutex_);
    return trace_;
}
std::vector<std::vector<uint8_t>> ProbeSimulator::Requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& e : trace_)
        if (e.kind == ProbeTraceEntry::Kind::BulkWrite && e.ok) out.push_back(e.data);
    return out;
}
size_t ProbeSimulator::Finds() const { std::lock_guard<std::mutex> g(mutex_); return finds_; }
size_t ProbeSimulator::Opens() const { std::lock_guard<std::mutex> g(mutex_); return opens_; }
size_t ProbeSimulator::Closes() const { std::lock_guard<std::mutex> g(mutex_); return closes_; }
size_t ProbeSimulator::ControlCalls() const { std::lock_guard<std::mutex> g(mutex_); return calls_; }
size_t ProbeSimulator::OpenHandles() const { std::lock_guard<std::mutex> g(mutex_); return handles_.size(); }
std::vector<std::string> ProbeSimulator::Faults() const { std::lock_guard<std::mutex> g(mutex_); return faults_; }
size_t ProbeSimulator::OverlapFaults() const { std::lock_guard<std::mutex> g(mutex_); return overlaps_; }
bool ProbeSimulator::CpuHeld() const { std::lock_guard<std::mutex> g(mutex_); return cpuHeld_; }
bool ProbeSimulator::FirmwareRunning() const { std::lock_guard<std::mutex> g(mutex_); return firmwareRunning_; }
std::vector<uint8_t> ProbeSimulator::LoadedFirmware() const { std::lock_guard<std::mutex> g(mutex_); return loaded_; }
uint8_t ProbeSimulator::HeldVoltageCode() const { std::lock_guard<std::mutex> g(mutex_); return heldVoltage_; }
bool ProbeSimulator::HeldAutoVoltage() const { std::lock_guard<std::mutex> g(mutex_); return heldAuto_; }
uint8_t ProbeSimulator::ProbeRegister(uint8_t reg) const { std::lock_guard<std::mutex> g(mutex_); return registers_[reg]; }
size_t ProbeSimulator::LogicBlocks() const { std::lock_guard<std::mutex> g(mutex_); return logicBlocks_; }
bool ProbeSimulator::LogicMatches() const {
    std::lock_guard<std::mutex> g(mutex_);
    return logicMatches_ && logicBlocks_ == known_[active_].logic.size() / tslink::kLogicBlockBytes;
}
uint32_t ProbeSimulator::IdleClocks() const { std::lock_guard<std::mutex> g(mutex_); return idleClocks_; }

void ProbeSimulator::ResetRecord() {
    std::lock_guard<std::mutex> g(mutex_);
    trace_.clear();
    faults_.clear();
    overlaps_ = 0;
    finds_ = opens_ = closes_ = calls_ = 0;
    failAt_.clear();
}

}  // namespace sim
