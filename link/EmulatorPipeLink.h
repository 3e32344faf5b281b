// The emulators' pipe link: one 64-byte request packet and one 64-byte reply packet per exchange
// over the two pipes of USBLNK.DLL, the open with its identify check ("V1"), and the latched
// link-lost flag. One link serves both emulator drivers; where the two differ on purpose the
// difference is a parameter (kY6PipeParams, kRqPipeParams).
//
// The request and reply packets are shared by every command: a command fills the request, calls
// EmulatorTransact and reads the reply while it holds Lock() (the driver's recursive link lock),
// so that a stop request from another thread never lands between the two. Bytes of the request
// that a command does not set keep the values the previous request left there.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Clock.h"
#include "platform/EmulatorPipes.h"
#include "platform/Lock.h"

namespace tslink {

constexpr size_t kEmulatorPacketSize = 64;
constexpr uint8_t kEmulatorIdentify = 1;

struct PipeReadBudget {
    uint32_t passes;         // a pass without a whole reply is followed by a 1 ms pause
    uint32_t readsPerPass;   // a pass ends as soon as one read brings the whole packet
};

struct EmulatorPipeParams {
    bool writePipeFirst;          // open order: the write pipe before the read pipe
    uint32_t failureBudget;       // failed pipe opens allowed in the whole open
    uint32_t attemptsPerPipe;     // open attempts per pipe and pass (the budget may end them sooner)
    PipeReadBudget identify;      // reading the identify answer
    PipeReadBudget exchange;      // reading the reply of every other exchange
    bool lostAtOnceWithoutPipes;  // an open that ends without both pipes and "V1" closes the pipes
                                  // and latches the link error itself (else the first exchange does)
    uint32_t wrongAnswerPasses;   // passes in which both pipes opened but "V1" did not come back
};

// The Y6 ARM emulator.
constexpr EmulatorPipeParams kY6PipeParams{true, 8, UINT32_MAX, {10, 10}, {3, 3}, true, 8};
// The RQ 8051 emulators.
constexpr EmulatorPipeParams kRqPipeParams{false, 1, 100, {3, 3}, {100, 10}, false, 8};

class EmulatorPipeLink {
public:
    EmulatorPipeLink(platform::EmulatorPipes& pipes, platform::Clock& clock, platform::RecursiveLock& lock,
                     const EmulatorPipeParams& params);

    // Closes an open link, clears the link error and opens both pipes until the emulator answers
    // the identify request with "V1", the failure budget is spent, or wrongAnswerPasses passes
    // brought another answer. EmulatorLinkOpen() is set at the end in every case.
    void OpenEmulatorLink();
    // When the link is open: closes both pipes, clears EmulatorLinkOpen and latches the link error.
    void CloseEmulatorLink();
    // Sends the request packet and reads the reply packet. A link that is not open, a pipe that
    // is not there, a failed write or a reply that does not come whole within the read budget
    // latches the link error. While it is set nothing is sent and the reply is left as it was.
    // True when the exchange succeeded.
    bool EmulatorTransact();

    bool EmulatorLinkOpen() const { return open_; }
    bool EmulatorLinkError() const { return error_; }
    void SetEmulatorLinkError() { error_ = true; }
    void ClearEmulatorLinkError() { error_ = false; }

    uint8_t* Request() { return request_; }
    const uint8_t* Request() const { return request_; }
    uint8_t* Reply() { return reply_; }
    const uint8_t* Reply() const { return reply_; }

    platform::RecursiveLock& Lock() { return lock_; }
    const EmulatorPipeParams& Params() const { return params_; }
    platform::PipeHandle WritePipe() const { return write_; }
    platform::PipeHandle ReadPipe() const { return read_; }

private:
    // Up to attemptsPerPipe opens of one pipe while the budget lasts; each failure costs one
    // attempt and 1 ms.
    void OpenPipe(platform::PipeHandle& handle, bool writePipe, uint32_t& budget);
    void ClosePipes();
    bool WriteRequest();
    bool ReadReply(const PipeReadBudget& budget);
    bool Identify();

    platform::EmulatorPipes& pipes_;
    platform::Clock& clock_;
    platform::RecursiveLock& lock_;
    EmulatorPipeParams params_;
    platform::PipeHandle write_ = platform::kInvalidPipe;
    platform::PipeHandle read_ = platform::kInvalidPipe;
    std::atomic<bool> open_{false};
    std::atomic<bool> error_{false};
    uint8_t request_[kEmulatorPacketSize] = {};
    uint8_t reply_[kEmulatorPacketSize] = {};
};

}  // namespace tslink
