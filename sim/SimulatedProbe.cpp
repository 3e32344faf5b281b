/*
 * Simulates the probe's FX2 and its command set for the USB fronts that derive from it. A front
 * opens handles through OpenHandle and starts each control call with BeginControlCall. It loads a
 * firmware image into RAM while WriteCpuControl holds the CPU, and a release starts the image only
 * if it matches a known one. BulkWrite passes each request to Answer, which serves the probe's own
 * commands and hands codes from probe::kFirstTarget up to the attached TargetModel; the reply
 * waits in pendingReply_ until BulkRead takes it. Every step lands in trace_, the counters or
 * faults_, which the set-up and observation methods read and change under mutex_.
 */
#include "sim/SimulatedProbe.h"

#include <algorithm>
#include <cstring>

#include "link/common/LittleEndian.h"
#include "sim/ProbeWire.h"

namespace sim {

namespace {
// The one-byte acknowledgement for commands that return no data.
std::vector<uint8_t> Ack() { return {probe::kAck}; }
}  // namespace

// RAM starts zeroed and the accepted images start as KnownProbeFirmware(), so active_ 0 selects
// its first row; no target is attached until attach.
SimulatedProbe::SimulatedProbe() : ram_(kRamSize, 0), known_(KnownProbeFirmware()) {}

void SimulatedProbe::attach(TargetModel* target) {
    std::lock_guard<std::mutex> g(mutex_);
    // A null target leaves every target command unanswered from the next request on.
    target_ = target;
}

// --- what the fronts use

bool SimulatedProbe::Fail(const std::string& error) {
    lastError_ = error;
    return false;
}

void SimulatedProbe::Fault(const std::string& text) { faults_.push_back(text); }

// Only successful bulk writes count as round trips, so failed writes, reads and rejected calls
// appear in the trace but not in RoundTrips.
void SimulatedProbe::Record(ProbeTraceEntry::Kind kind, uint16_t value, std::vector<uint8_t> data, bool ok) {
    if (kind == ProbeTraceEntry::Kind::BulkWrite && ok) ++roundTrips_;
    trace_.Add({kind, value, std::move(data), ok});
}

bool SimulatedProbe::Reject(const std::string& fault, uint16_t value) {
    Fault(fault);
    // The refused argument goes into the trace entry's value so it can be seen later.
    Record(ProbeTraceEntry::Kind::Rejected, value, {}, false);
    return Fail("The parameter is incorrect.");
}

platform::DeviceHandle SimulatedProbe::OpenHandle(bool accepted) {
    // Every open is counted, accepted or not; each accepted one takes the next number from 0x100
    // upward.
    ++opens_;
    if (!accepted) {
        lastError_ = "The system cannot find the file specified.";
        return platform::kInvalidDeviceHandle;
    }
    platform::DeviceHandle h = nextHandle_++;
    handles_.insert(h);
    return h;
}

void SimulatedProbe::CloseHandle(platform::DeviceHandle h) {
    ++closes_;
    // The close is counted even for an unknown handle; erase returning 0 is what marks a double
    // close as a fault.
    if (handles_.erase(h) == 0) Fault("close of a handle that is not open");
}

bool SimulatedProbe::BeginControlCall(platform::DeviceHandle h) {
    // The call number is counted before any check, so FailExchangeAt counts rejected calls too:
    // with FailExchangeAt(3), the third call fails even if the first two used handles that were
    // not open.
    ++calls_;
    if (handles_.count(h) == 0) {
        Fault("control call on a handle that is not open");
        Record(ProbeTraceEntry::Kind::Rejected, 0, {}, false);
        return Fail("The handle is invalid.");
    }
    if (failAt_.count(calls_)) {
        // An injected failure drops any reply still waiting, so the next BulkRead times out.
        pendingReply_.reset();
        Record(ProbeTraceEntry::Kind::Rejected, 0, {}, false);
        return Fail("A device attached to the system is not functioning.");
    }
    return true;
}

bool SimulatedProbe::WriteCpuControl(uint8_t value) {
    // Setting bit 0 wipes RAM and the high-water mark so a new download starts from nothing; false
    // because nothing starts.
    if (value & 1) {
        cpuHeld_ = true;
        firmwareRunning_ = false;
        pendingReply_.reset();
        std::fill(ram_.begin(), ram_.end(), 0);
        ramHighWater_ = 0;
        return false;
    }
    // A clear without a prior hold changes nothing, so a second release does not restart the
    // firmware.
    if (!cpuHeld_) return false;
    cpuHeld_ = false;
    // Only bytes below ramHighWater_ form the image: 0x100 bytes at 0 and 0x20 bytes at 0x200 give
    // a 0x220-byte image with a zero gap.
    loaded_.assign(ram_.begin(), ram_.begin() + static_cast<std::ptrdiff_t>(ramHighWater_));
    // The probe restarts with what was loaded; only a known firmware answers the commands.
    firmwareRunning_ = false;
    // An empty load matches nothing; the first row whose bytes equal the image becomes active_,
    // and otherwise active_ keeps the image that ran last.
    for (size_t i = 0; i < known_.size() && !loaded_.empty(); ++i) {
        if (known_[i].firmware == loaded_) {
            active_ = i;
            firmwareRunning_ = true;
            break;
        }
    }
    // A restart clears the JTAG instruction and the logic-configuration progress, so LogicMatches
    // judges only the blocks shifted after this start.
    ir_ = 0xFF;
    logicBlocks_ = 0;
    logicMatches_ = true;
    return firmwareRunning_;
}

bool SimulatedProbe::LoadRam(uint32_t address, const uint8_t* data, size_t length) {
    // The bound check comes first, so an oversized load is refused without a fault; a load while
    // the CPU runs is still performed but recorded as a fault.
    if (static_cast<size_t>(address) + length > kRamSize) return false;
    if (!cpuHeld_) Fault("firmware load while the FX2 CPU runs");
    if (length) std::memcpy(ram_.data() + address, data, length);
    // The mark only grows, so the image reaches the furthest byte written since the last hold,
    // whatever the order of the loads.
    if (address + length > ramHighWater_) ramHighWater_ = address + length;
    return true;
}

bool SimulatedProbe::BulkWrite(const uint8_t* data, uint32_t length, uint32_t& returned) {
    returned = 0;
    // With no firmware running the write is refused and traced as failed, so it adds no round
    // trip.
    if (!firmwareRunning_) {
        Record(ProbeTraceEntry::Kind::BulkWrite, 0, {}, false);
        return Fail("A device attached to the system is not functioning.");
    }
    std::vector<uint8_t> request(data, data + length);
    // A request sent before the previous reply was read is counted and faulted, and its reply
    // replaces the unread one.
    if (pendingReply_) {
        ++overlaps_;
        Fault("request arrived before the previous reply was read");
    }
    pendingReply_.reset();
    // An empty write is accepted and counted but leaves no reply, since there is no command byte
    // to answer.
    if (!request.empty()) {
        auto reply = Answer(request);
        if (reply) {
            // An adjustment applies once, to the next answered reply of that code: a 3-byte
            // version reply becomes 1 byte with delta -2, empty with -5, and gains two zero bytes
            // with +2. An unanswered request leaves the adjustment waiting.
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
    // The whole length is reported as taken even when the request was malformed or unanswered;
    // that shows only in faults_ and as a later read timeout.
    returned = length;
    Record(ProbeTraceEntry::Kind::BulkWrite, 0, std::move(request), true);
    return true;
}

bool SimulatedProbe::BulkRead(uint8_t* buffer, uint32_t room, uint32_t& returned) {
    returned = 0;
    if (!firmwareRunning_) {
        Record(ProbeTraceEntry::Kind::BulkRead, 0, {}, false);
        return Fail("A device attached to the system is not functioning.");
    }
    // This timeout is how unanswered and malformed requests reach the caller.
    if (!pendingReply_) {
        Record(ProbeTraceEntry::Kind::BulkRead, 0, {}, false);
        return Fail("The semaphore timeout period has expired.");
    }
    // The reply is taken whole: bytes beyond room are dropped rather than kept for another read,
    // and the trace records only what was delivered.
    std::vector<uint8_t> reply = std::move(*pendingReply_);
    pendingReply_.reset();
    size_t n = reply.size() < room ? reply.size() : room;
    if (n) std::memcpy(buffer, reply.data(), n);
    returned = static_cast<uint32_t>(n);
    reply.resize(n);
    Record(ProbeTraceEntry::Kind::BulkRead, 0, std::move(reply), true);
    return true;
}

// --- the probe's commands

std::optional<std::vector<uint8_t>> SimulatedProbe::Answer(const std::vector<uint8_t>& req) {
    // BulkWrite calls this only with a non-empty request. The lambda records a fault naming the
    // code and size and yields no reply.
    uint8_t code = req[0];
    size_t n = req.size();
    auto malformed = [&]() -> std::optional<std::vector<uint8_t>> {
        Fault("malformed request for command " + std::to_string(code) + " (" + std::to_string(n) + " bytes)");
        return std::nullopt;
    };
    // Target codes skip the length checks here; the model judges them, and with no target attached
    // they go unanswered without a fault.
    if (code >= probe::kFirstTarget) {
        if (!target_) return std::nullopt;
        return target_->HandleCommand(req.data(), n);
    }
    switch (code) {
        case probe::kReadVersion: {
            if (n != 1) return malformed();
            // A version from SetVersion wins over the running image's; the 24-bit value goes out
            // high byte first, so 0x010203 is sent as 01 02 03.
            uint32_t version = version_.value_or(known_[active_].version);
            return std::vector<uint8_t>{static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version >> 8),
                                        static_cast<uint8_t>(version)};
        }
        case probe::kStart:
            if (n != 1) return malformed();
            return Ack();
        case probe::kReadInfo: {
            if (n != 1) return malformed();
            // The held voltage code and mode sit at bytes 5 and 6 of the 17-byte block, so a
            // connect reads back what HoldVoltage or the voltage control last set.
            std::vector<uint8_t> info(17, 0);
            info[0] = 0x54;
            info[1] = 0x01;
            info[5] = heldVoltage_;
            info[6] = heldAuto_ ? 1 : 0;
            return info;
        }
        case probe::kWriteRegister:
            if (n != 3) return malformed();
            // ProbeRegister reads this array back; kReadRegister below does not read it but passes
            // its byte to ProbeRegisterCode.
            registers_[req[1]] = req[2];
            return Ack();
        case probe::kReadRegister:
            if (n != 2) return malformed();
            return ProbeRegisterCode(req[1]);
        case probe::kShiftIR:
            // The instruction length must be 1 to 8 bits; only the value is kept, and it decides
            // how Shift treats data shifts.
            if (n != 3 || req[1] == 0 || req[1] > 8) return malformed();
            ir_ = req[2];
            return Ack();
        case probe::kShiftDRCapture:
        case probe::kShiftDR:
            // The data must be exactly the bytes the bit count needs, rounded up: 33 bits need (33
            // + 7) / 8 = 5 bytes, so a 7-byte request.
            if (n < 2 || req[1] == 0 || n != 2 + (req[1] + 7u) / 8u) return malformed();
            return Shift(code, req);
        case probe::kIdleClocks:
            if (n != 3) return malformed();
            // Each request adds a little-endian 16-bit count, summed for IdleClocks.
            idleClocks_ += tslink::GetLe16(req.data() + 1);
            return Ack();
        case probe::kReadIdcode: {
            if (n != 1) return malformed();
            uint32_t raw = 0xFFFFFFFF;  // nothing drives TDO: all ones
            // An injected word outranks the target's IDCODE; the word goes out least significant
            // byte first.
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
            // Unknown probe codes go unanswered and, unlike malformed ones, leave no fault.
            return std::nullopt;
    }
}

// The probe's voltage control: 0x1n and 0x2n load the low and high nibble of a latch; 0x34 or
// 0x35 followed by 0x70 enable a write of the voltage code or the automatic mode, which 0x60 or
// 0x50 then take from the latch; 0x41 measures the target voltage and 0x00 answers it.
std::optional<std::vector<uint8_t>> SimulatedProbe::ProbeRegisterCode(uint8_t code) {
    // Every accepted code echoes itself except 0x60, 0x50 and 0x00.
    uint8_t answer = code;
    switch (code & 0xF0) {
        // Nibble loads compose the latch: 0x1A then 0x2B leave 0xBA.
        case 0x10: latch_ = static_cast<uint8_t>((latch_ & 0xF0) | (code & 0x0F)); break;
        case 0x20: latch_ = static_cast<uint8_t>((latch_ & 0x0F) | (code & 0x0F) << 4); break;
        default:
            switch (code) {
                // Arming cancels an earlier enable, so 0x70 must come after the 0x34 or 0x35 it
                // confirms.
                case 0x34: armed_ = 1; writeEnabled_ = false; break;
                case 0x35: armed_ = 2; writeEnabled_ = false; break;
                case 0x70: writeEnabled_ = armed_ != 0; break;
                case 0x60:
                    // Without a matching armed enable, 0x60 only reads the held code; either way
                    // the arming is spent, so each write needs the full three-code sequence again.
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
                // The measurement is a snapshot: a later SetTargetVoltageByte shows only after
                // another 0x41.
                case 0x41: measured_ = targetVoltage_; break;
                case 0x00: answer = measured_; break;
                default: return std::nullopt;
            }
    }
    return std::vector<uint8_t>{answer};
}

std::vector<uint8_t> SimulatedProbe::Shift(uint8_t command, const std::vector<uint8_t>& req) {
    uint8_t bits = req[1];
    std::vector<uint8_t> in(req.begin() + 2, req.end());
    // With instruction 0x21 each kShiftDR is one block of the logic image; it matches only at full
    // block size and at the offset set by the blocks already counted, and one mismatch clears
    // logicMatches_ until the next firmware start.
    if (command == probe::kShiftDR && ir_ == 0x21) {
        const std::vector<uint8_t>& logic = known_[active_].logic;
        size_t offset = logicBlocks_ * probe::kLogicBlockBytes;
        bool match = bits == probe::kLogicBlockBytes * 8 && offset + in.size() <= logic.size() &&
                     std::equal(in.begin(), in.end(), logic.begin() + static_cast<std::ptrdiff_t>(offset));
        if (!match) logicMatches_ = false;
        ++logicBlocks_;
    }
    // The reply is 32 bytes. With instruction 0x17 or 0x16 and a 32-bit shift it carries the
    // identity word, least significant byte first; otherwise the shifted-in bytes come back padded
    // with zeros.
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

void SimulatedProbe::SetVersion(uint32_t v) { std::lock_guard<std::mutex> g(mutex_); version_ = v; }
void SimulatedProbe::SetIdentityWords(uint32_t w1, uint32_t w2) {
    std::lock_guard<std::mutex> g(mutex_);
    idWord1_ = w1;
    idWord2_ = w2;
}
void SimulatedProbe::HoldVoltage(uint8_t code, bool autoMode) {
    std::lock_guard<std::mutex> g(mutex_);
    heldVoltage_ = code;
    heldAuto_ = autoMode;
}
void SimulatedProbe::SetTargetVoltageByte(uint8_t v) { std::lock_guard<std::mutex> g(mutex_); targetVoltage_ = v; }
void SimulatedProbe::AddFirmware(ProbeFirmware firmware) {
    std::lock_guard<std::mutex> g(mutex_);
    // Rows are matched by firmware bytes, so adding a known image replaces its logic and version
    // instead of adding a second row.
    for (ProbeFirmware& known : known_) {
        if (known.firmware == firmware.firmware) {
            known = std::move(firmware);
            return;
        }
    }
    known_.push_back(std::move(firmware));
}
void SimulatedProbe::SetExpectedFirmware(std::vector<uint8_t> image) {
    std::lock_guard<std::mutex> g(mutex_);
    ProbeFirmware only{std::move(image), known_[active_].logic, known_[active_].version};
    known_.assign(1, std::move(only));
    // The sole row is now row 0, keeping the logic and version of the image that was active.
    active_ = 0;
}
void SimulatedProbe::SetExpectedLogic(std::vector<uint8_t> image) {
    std::lock_guard<std::mutex> g(mutex_);
    // Only the active row changes; other known images keep their logic.
    known_[active_].logic = std::move(image);
}
void SimulatedProbe::SetFirmwareRunning(bool running) {
    std::lock_guard<std::mutex> g(mutex_);
    firmwareRunning_ = running;
}
void SimulatedProbe::SetDevicePresent(bool present) { std::lock_guard<std::mutex> g(mutex_); present_ = present; }
void SimulatedProbe::FailExchangeAt(size_t exchange) {
    std::lock_guard<std::mutex> g(mutex_);
    // Exchange numbers are values of calls_, which ResetRecord sets back to 0 while clearing this
    // set.
    failAt_.insert(exchange);
}
void SimulatedProbe::AdjustNextReply(uint8_t command, int delta) {
    std::lock_guard<std::mutex> g(mutex_);
    adjustNext_[command] = delta;
}
void SimulatedProbe::SetIdcodeReply(std::optional<uint32_t> raw) {
    std::lock_guard<std::mutex> g(mutex_);
    idcodeReply_ = raw;
}

// --- observation

std::vector<ProbeTraceEntry> SimulatedProbe::Trace() const {
    std::lock_guard<std::mutex> g(mutex_);
    return trace_.Entries();
}
std::vector<std::vector<uint8_t>> SimulatedProbe::Requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<std::vector<uint8_t>> out;
    // Only successful writes the ring still keeps are listed, so with a small trace limit older
    // requests drop out while RoundTrips still counts them.
    for (const auto& e : trace_.Kept())
        if (e.kind == ProbeTraceEntry::Kind::BulkWrite && e.ok) out.push_back(e.data);
    return out;
}
void SimulatedProbe::SetTraceLimit(size_t entries) {
    std::lock_guard<std::mutex> g(mutex_);
    trace_.SetLimit(entries);
}
size_t SimulatedProbe::TraceEntriesMade() const {
    std::lock_guard<std::mutex> g(mutex_);
    return trace_.Made();
}
size_t SimulatedProbe::RoundTrips() const {
    std::lock_guard<std::mutex> g(mutex_);
    return roundTrips_;
}
size_t SimulatedProbe::Finds() const { std::lock_guard<std::mutex> g(mutex_); return finds_; }
size_t SimulatedProbe::Opens() const { std::lock_guard<std::mutex> g(mutex_); return opens_; }
size_t SimulatedProbe::Closes() const { std::lock_guard<std::mutex> g(mutex_); return closes_; }
size_t SimulatedProbe::ControlCalls() const { std::lock_guard<std::mutex> g(mutex_); return calls_; }
size_t SimulatedProbe::OpenHandles() const { std::lock_guard<std::mutex> g(mutex_); return handles_.size(); }
std::vector<std::string> SimulatedProbe::Faults() const { std::lock_guard<std::mutex> g(mutex_); return faults_; }
size_t SimulatedProbe::OverlapFaults() const { std::lock_guard<std::mutex> g(mutex_); return overlaps_; }
bool SimulatedProbe::CpuHeld() const { std::lock_guard<std::mutex> g(mutex_); return cpuHeld_; }
bool SimulatedProbe::FirmwareRunning() const { std::lock_guard<std::mutex> g(mutex_); return firmwareRunning_; }
std::vector<uint8_t> SimulatedProbe::LoadedFirmware() const { std::lock_guard<std::mutex> g(mutex_); return loaded_; }
uint8_t SimulatedProbe::HeldVoltageCode() const { std::lock_guard<std::mutex> g(mutex_); return heldVoltage_; }
bool SimulatedProbe::HeldAutoVoltage() const { std::lock_guard<std::mutex> g(mutex_); return heldAuto_; }
uint8_t SimulatedProbe::ProbeRegister(uint8_t reg) const { std::lock_guard<std::mutex> g(mutex_); return registers_[reg]; }
size_t SimulatedProbe::LogicBlocks() const { std::lock_guard<std::mutex> g(mutex_); return logicBlocks_; }
bool SimulatedProbe::LogicMatches() const {
    std::lock_guard<std::mutex> g(mutex_);
    // A full match also needs exactly as many blocks as the image holds: with 64-byte blocks, a
    // 640-byte image needs exactly 10 shifts, and 9 or 11 fail.
    return logicMatches_ && logicBlocks_ == known_[active_].logic.size() / probe::kLogicBlockBytes;
}
uint32_t SimulatedProbe::IdleClocks() const { std::lock_guard<std::mutex> g(mutex_); return idleClocks_; }

// Firmware, voltage, register and pending reply-length adjustments stay; only the record and
// counters restart.
void SimulatedProbe::ResetRecord() {
    std::lock_guard<std::mutex> g(mutex_);
    trace_.Clear();
    faults_.clear();
    overlaps_ = 0;
    finds_ = opens_ = closes_ = calls_ = roundTrips_ = 0;
    failAt_.clear();
}

}  // namespace sim
