// The simulated emulator at the pipe seam, for both emulator kinds: the pipes that USBLNK.DLL
// hands out and their faults belong to the simulator, the command set to a model (the Y6 model
// here). Every request packet is handed whole to the model, and its 64-byte reply waits for the
// driver's reads. Every open, close, write and read is recorded. Safe to use from several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/EmulatorPipes.h"
#include "sim/common/TraceRing.h"

namespace sim {

constexpr size_t kEmulatorPacket = 64;

// The emulator behind the pipes: one request packet in, one reply packet out.
class EmulatorModel {
public:
    virtual ~EmulatorModel() = default;
    // request holds 64 bytes; the reply is 64 bytes.
    virtual std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request) = 0;
};

struct EmulatorTraceEntry {
    enum class Kind { OpenWrite, OpenRead, Close, Write, Read };
    Kind kind;
    platform::PipeHandle handle;  // kInvalidPipe for a failed open
    std::vector<uint8_t> data;    // the request written or the bytes a read delivered
    bool ok;
};

class EmulatorSimulator : public platform::EmulatorPipes {
public:
    explicit EmulatorSimulator(EmulatorModel& model);

    // --- the pipe seam
    platform::PipeHandle OpenWritePipe() override;
    platform::PipeHandle OpenReadPipe() override;
    bool Write(platform::PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) override;
    // Nothing waiting: true with 0 bytes (the pipes never block).
    bool Read(platform::PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) override;
    void Close(platform::PipeHandle h) override;

    // --- faults
    // No emulator: every open gives kInvalidPipe.
    void SetPipesPresent(bool present);
    // The first k opens (of either pipe, counted from construction or ResetRecord) fail.
    void FailFirstOpens(uint32_t k);
    // The identify request (command 1) is answered with these bytes at the head of the reply.
    void SetIdentifyAnswer(std::optional<std::string> text);
    // Every reply is there only after this many reads that bring nothing.
    void SetLateReply(uint32_t emptyReads);
    // The write of exchange n (1 = the first request written) fails; nothing reaches the model.
    void FailWriteAt(size_t exchange);
    // Every read of exchange n's reply fails.
    void FailExchangeAt(size_t exchange);
    // Exchange n's reply comes with only this many bytes.
    void ShortReplyAt(size_t exchange, uint32_t bytes);

    // --- observation
    // The record of the pipes: the last kDefaultTraceLimit entries unless SetTraceLimit says
    // otherwise (the counters below count everything).
    std::vector<EmulatorTraceEntry> Trace() const;
    // The request packets that reached the model, in order, as far as the record keeps them.
    std::vector<std::vector<uint8_t>> Requests() const;
    void SetTraceLimit(size_t entries);
    // Entries made since construction or ResetRecord, kept or dropped.
    size_t TraceEntriesMade() const;
    // Request packets written (a write made to fail counts too).
    size_t Exchanges() const;
    // Request packets that reached the model, each answered by one reply packet: the round trips.
    size_t RoundTrips() const;
    size_t Opens() const;
    size_t FailedOpens() const;
    size_t Closes() const;
    size_t Reads() const;
    size_t OpenHandles() const;
    // Protocol faults: unknown handles, packets of another size, a request written before the
    // previous reply was read.
    std::vector<std::string> Faults() const;
    size_t OverlapFaults() const;
    // Clears the record, the counters and the pending faults; exchanges and opens count from 1 again.
    void ResetRecord();

private:
    platform::PipeHandle Open(bool writePipe);
    void Fault(const std::string& text);

    struct Pending {
        bool active = false;
        bool fail = false;
        uint32_t emptyLeft = 0;
        std::vector<uint8_t> bytes;
    };

    mutable std::mutex mutex_;
    EmulatorModel& model_;
    bool present_ = true;
    uint32_t failFirstOpens_ = 0;
    std::optional<std::string> answer_;
    uint32_t lateReply_ = 0;
    std::set<size_t> failWrite_;
    std::set<size_t> failExchange_;
    std::map<size_t, uint32_t> shortReply_;
    std::map<platform::PipeHandle, bool> handles_;  // handle -> is the write pipe
    platform::PipeHandle next_ = 0x200;
    Pending pending_;
    TraceRing<EmulatorTraceEntry> trace_;
    TraceRing<std::vector<uint8_t>> requests_;
    std::vector<std::string> faults_;
    size_t overlaps_ = 0;
    size_t exchanges_ = 0, opens_ = 0, failedOpens_ = 0, closes_ = 0, reads_ = 0;
};

}  // namespace sim
