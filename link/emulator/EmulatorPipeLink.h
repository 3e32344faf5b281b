// The emulators' link: one 64-byte request packet and one 64-byte reply packet per exchange over
// the two pipes of USBLNK.DLL, the open with its identify check ("V1"), the latched link-lost
// flag and the reason it was latched for. One link serves both emulator drivers; where the two
// differ on purpose the difference is a parameter (kY6PipeParams, kRqPipeParams). The RQ driver
// may also move the packets over a second path (its Cypress path, EmulatorPacketPath), which a
// flag selects exchange by exchange.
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

// Why the link was declared lost (EmulatorErrorKind). The link itself sets only kind 1; the
// drivers' identification and set-up set their own kinds.
constexpr uint8_t kErrorKindNone = 0;
constexpr uint8_t kErrorKindExchange = 1;  // an exchange failed (or the identify answer was wrong)

// A second path for the packets. ExchangePacket sends the 64-byte request and fills the 64-byte
// reply; false when the exchange failed (the path keeps its own reason).
class EmulatorPacketPath {
public:
    virtual ~EmulatorPacketPath() = default;
    [[nodiscard]] virtual bool ExchangePacket(const uint8_t* request, uint8_t* reply) = 0;
};

struct PipeReadBudget {
    uint32_t passes;        // a pass without a whole reply is followed by a 1 ms pause
    uint32_t readsPerPass;  // a pass ends as soon as one read brings the whole packet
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
    // Sends the request packet and reads the reply packet, over the second path while
    // CypressPathActive() is set, else over the pipes. A link that is not open latches the link
    // error; a pipe that is not there, a failed write or a reply that does not come whole within
    // the read budget latches it with kind 1; a failed exchange on the second path latches it and
    // leaves the kind. While it is set nothing is sent and the reply is left as it was. True when
    // the exchange succeeded.
    [[nodiscard]] bool EmulatorTransact();

    bool EmulatorLinkOpen() const { return open_; }
    // The second path's open and close set and clear it.
    void SetEmulatorLinkOpen(bool open) { open_ = open; }
    bool EmulatorLinkError() const { return error_; }
    void SetEmulatorLinkError() { error_ = true; }
    void ClearEmulatorLinkError() { error_ = false; }
    uint8_t EmulatorErrorKind() const { return kind_; }
    void SetEmulatorErrorKind(uint8_t kind) { kind_ = kind; }

    // The second path, and whether the exchanges take it.
    void SetPacketPath(EmulatorPacketPath* path) { path_ = path; }
    bool CypressPathActive() const { return pathActive_; }
    void SetCypressPathActive(bool active) { pathActive_ = active; }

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
    [[nodiscard]] bool WriteRequest();
    [[nodiscard]] bool ReadReply(const PipeReadBudget& budget);
    [[nodiscard]] bool Identify();

    platform::EmulatorPipes& pipes_;
    platform::Clock& clock_;
    platform::RecursiveLock& lock_;
    EmulatorPipeParams params_;
    platform::PipeHandle write_ = platform::kInvalidPipe;
    platform::PipeHandle read_ = platform::kInvalidPipe;
    std::atomic<bool> open_{false};
    std::atomic<bool> error_{false};
    std::atomic<uint8_t> kind_{kErrorKindNone};
    EmulatorPacketPath* path_ = nullptr;
    std::atomic<bool> pathActive_{false};
    uint8_t request_[kEmulatorPacketSize] = {};
    uint8_t reply_[kEmulatorPacketSize] = {};
};

}  // namespace tslink
