/*
 * Puts the emulator behind the driver's pipe calls, hands each 64-byte request to the model and
 * holds its reply as the one pending reply until a read takes it. Faults are switched on by the
 * setters, and each is keyed by open or exchange number. Every call takes the one mutex, so the
 * pipe calls, setters and counters can come from several threads. Each call is traced and counted.
 * ResetRecord clears the record, counters and per-exchange faults, but keeps the open handles, any
 * pending reply, the handle numbering and the pipe settings.
 */
#include "sim/emulator/EmulatorSim.h"

#include <algorithm>

namespace sim {

using Kind = EmulatorTraceEntry::Kind;

EmulatorSimulator::EmulatorSimulator(EmulatorModel& model) : model_(model) {}

void EmulatorSimulator::Fault(const std::string& text) { faults_.push_back(text); }

platform::PipeHandle EmulatorSimulator::Open(bool writePipe) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++opens_;
    Kind kind = writePipe ? Kind::OpenWrite : Kind::OpenRead;
    // opens_ is counted before this test, so FailFirstOpens(2) fails opens 1 and 2 and lets open 3
    // through; with present_ false every open fails whatever the count.
    if (!present_ || opens_ <= failFirstOpens_) {
        ++failedOpens_;
        trace_.Add({kind, platform::kInvalidPipe, {}, false});
        return platform::kInvalidPipe;
    }
    // Handles start at 0x200 and only grow, so a closed handle's number is never given out again
    // and a later call on it is a fault.
    platform::PipeHandle h = next_++;
    handles_[h] = writePipe;
    trace_.Add({kind, h, {}, true});
    return h;
}

platform::PipeHandle EmulatorSimulator::OpenWritePipe() { return Open(true); }
platform::PipeHandle EmulatorSimulator::OpenReadPipe() { return Open(false); }

bool EmulatorSimulator::Write(platform::PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) {
    std::lock_guard<std::mutex> lock(mutex_);
    written = 0;
    auto it = handles_.find(h);
    if (it == handles_.end() || !it->second) {
        Fault("write to a handle that is not an open write pipe");
        return false;
    }
    std::vector<uint8_t> request(data, data + length);
    // A packet of the wrong size is refused before it gets an exchange number, so it never shifts
    // which exchange a FailWriteAt or ShortReplyAt hits.
    if (length != kEmulatorPacket) {
        Fault("request of " + std::to_string(length) + " bytes");
        trace_.Add({Kind::Write, h, request, false});
        return false;
    }
    // The number is taken before the write-fault test, so a write made to fail still uses up its
    // number: with FailWriteAt(1), the next request written is exchange 2.
    size_t n = ++exchanges_;
    if (failWrite_.count(n)) {
        trace_.Add({Kind::Write, h, request, false});
        return false;
    }
    // The earlier reply is not kept: the assignment below replaces it, so it can no longer be
    // read.
    if (pending_.active) {
        ++overlaps_;
        Fault("request written before the previous reply was read");
    }
    trace_.Add({Kind::Write, h, request, true});
    requests_.Add(request);
    std::vector<uint8_t> reply = model_.Exchange(request);
    // The model's reply is padded with zeros, or cut, to exactly 64 bytes before the answer
    // override and any shortening are applied.
    reply.resize(kEmulatorPacket, 0);
    if (request[0] == 1 && answer_) {
        // Only the head of the reply is overwritten, up to 64 characters; the model's bytes after
        // the answer text stay as they were.
        size_t k = std::min(answer_->size(), kEmulatorPacket);
        std::copy(answer_->begin(), answer_->begin() + k, reply.begin());
    }
    auto shortIt = shortReply_.find(n);
    if (shortIt != shortReply_.end()) reply.resize(std::min<size_t>(shortIt->second, kEmulatorPacket));
    // The late-reply count is copied now, so a SetLateReply made while a reply waits only applies
    // to later exchanges.
    pending_ = {true, failExchange_.count(n) != 0, lateReply_, std::move(reply)};
    written = length;
    return true;
}

bool EmulatorSimulator::Read(platform::PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) {
    std::lock_guard<std::mutex> lock(mutex_);
    got = 0;
    ++reads_;
    auto it = handles_.find(h);
    if (it == handles_.end() || it->second) {
        Fault("read from a handle that is not an open read pipe");
        trace_.Add({Kind::Read, h, {}, false});
        return false;
    }
    if (!pending_.active) {
        trace_.Add({Kind::Read, h, {}, true});
        return true;
    }
    // With lateReply 2, reads 1 and 2 after the write succeed with 0 bytes and read 3 brings the
    // reply.
    if (pending_.emptyLeft > 0) {
        --pending_.emptyLeft;
        trace_.Add({Kind::Read, h, {}, true});
        return true;
    }
    // The pending reply is left in place, so every later read of it fails too, until a new write
    // replaces it or the read pipe is closed.
    if (pending_.fail) {
        trace_.Add({Kind::Read, h, {}, false});
        return false;
    }
    // A read shorter than the reply gets only its first length bytes; the rest is dropped, because
    // the whole pending reply is cleared below.
    size_t n = std::min<size_t>(length, pending_.bytes.size());
    std::copy(pending_.bytes.begin(), pending_.bytes.begin() + n, data);
    got = static_cast<uint32_t>(n);
    trace_.Add({Kind::Read, h, std::vector<uint8_t>(data, data + n), true});
    pending_ = Pending{};
    return true;
}

void EmulatorSimulator::Close(platform::PipeHandle h) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++closes_;
    auto it = handles_.find(h);
    if (it == handles_.end()) {
        Fault("close of a handle that is not open");
        trace_.Add({Kind::Close, h, {}, false});
        return;
    }
    // A reply nobody read goes with its pipe.
    if (!it->second) pending_ = Pending{};
    handles_.erase(it);
    trace_.Add({Kind::Close, h, {}, true});
}

void EmulatorSimulator::SetPipesPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

void EmulatorSimulator::FailFirstOpens(uint32_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    failFirstOpens_ = k;
}

void EmulatorSimulator::SetIdentifyAnswer(std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(text);
}

void EmulatorSimulator::SetLateReply(uint32_t emptyReads) {
    std::lock_guard<std::mutex> lock(mutex_);
    lateReply_ = emptyReads;
}

void EmulatorSimulator::FailWriteAt(size_t exchange) {
    std::lock_guard<std::mutex> lock(mutex_);
    failWrite_.insert(exchange);
}

void EmulatorSimulator::FailExchangeAt(size_t exchange) {
    std::lock_guard<std::mutex> lock(mutex_);
    failExchange_.insert(exchange);
}

void EmulatorSimulator::ShortReplyAt(size_t exchange, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    shortReply_[exchange] = bytes;
}

std::vector<EmulatorTraceEntry> EmulatorSimulator::Trace() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_.Entries();
}

std::vector<std::vector<uint8_t>> EmulatorSimulator::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.Entries();
}

void EmulatorSimulator::SetTraceLimit(size_t entries) {
    std::lock_guard<std::mutex> lock(mutex_);
    trace_.SetLimit(entries);
    // Both records get the same limit; the Made counts behind RoundTrips and TraceEntriesMade go
    // on counting what is dropped.
    requests_.SetLimit(entries);
}

size_t EmulatorSimulator::RoundTrips() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.Made();
}

size_t EmulatorSimulator::TraceEntriesMade() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_.Made();
}

size_t EmulatorSimulator::Exchanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchanges_;
}

size_t EmulatorSimulator::Opens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

size_t EmulatorSimulator::FailedOpens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedOpens_;
}

size_t EmulatorSimulator::Closes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_;
}

size_t EmulatorSimulator::Reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

size_t EmulatorSimulator::OpenHandles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_.size();
}

std::vector<std::string> EmulatorSimulator::Faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

size_t EmulatorSimulator::OverlapFaults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overlaps_;
}

void EmulatorSimulator::ResetRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    trace_.Clear();
    requests_.Clear();
    faults_.clear();
    failWrite_.clear();
    failExchange_.clear();
    shortReply_.clear();
    overlaps_ = exchanges_ = opens_ = failedOpens_ = closes_ = reads_ = 0;
}

}  // namespace sim
