/*
 * Runs the emulator's fixed-size request and reply exchange over a write pipe and a read pipe, or
 * through a packet path when one is active. OpenEmulatorLink opens both pipes under a shared
 * failure budget and keeps them only when identify answers "V1". EmulatorTransact sends request_
 * and fills reply_. A close or failed exchange latches error_, and each later transaction fails
 * without sending until the link is opened again.
 */
#include "link/emulator/EmulatorPipeLink.h"

#include <mutex>

namespace tslink {

using Guard = std::lock_guard<platform::RecursiveLock>;

EmulatorPipeLink::EmulatorPipeLink(platform::EmulatorPipes& pipes, platform::Clock& clock,
                                   platform::RecursiveLock& lock, const EmulatorPipeParams& params)
    : pipes_(pipes), clock_(clock), lock_(lock), params_(params) {}

void EmulatorPipeLink::OpenPipe(platform::PipeHandle& handle, bool writePipe, uint32_t& budget) {
    // A handle already open is left alone, so a later pass retries only the pipe that failed. Each
    // failure spends one unit of the budget both pipes share: with a budget of 3, three failures
    // on the first pipe leave none for the second.
    for (uint32_t attempt = 0; handle == platform::kInvalidPipe && attempt < params_.attemptsPerPipe && budget > 0;
         ++attempt) {
        handle = writePipe ? pipes_.OpenWritePipe() : pipes_.OpenReadPipe();
        if (handle == platform::kInvalidPipe) {
            --budget;
            clock_.SleepMs(1);
        }
    }
}

void EmulatorPipeLink::ClosePipes() {
    if (write_ != platform::kInvalidPipe) pipes_.Close(write_);
    if (read_ != platform::kInvalidPipe) pipes_.Close(read_);
    write_ = platform::kInvalidPipe;
    read_ = platform::kInvalidPipe;
}

bool EmulatorPipeLink::WriteRequest() {
    uint32_t written = 0;
    // A short write counts as a failure.
    return pipes_.Write(write_, request_, kEmulatorPacketSize, written) && written == kEmulatorPacketSize;
}

bool EmulatorPipeLink::ReadReply(const PipeReadBudget& budget) {
    // Only a read that delivers a whole packet ends the wait, and it returns that read's own
    // result.
    for (uint32_t pass = 0; pass < budget.passes; ++pass) {
        for (uint32_t read = 0; read < budget.readsPerPass; ++read) {
            uint32_t got = 0;
            bool ok = pipes_.Read(read_, reply_, kEmulatorPacketSize, got);
            if (got == kEmulatorPacketSize) return ok;
        }
        clock_.SleepMs(1);
    }
    return false;
}

bool EmulatorPipeLink::Identify() {
    request_[0] = kEmulatorIdentify;
    // Clearing these bytes keeps a stale "V1" from an earlier reply from passing.
    reply_[0] = 0;
    reply_[1] = 0;
    if (!WriteRequest()) return false;
    if (!ReadReply(params_.identify)) {
        reply_[0] = 0;
        reply_[1] = 0;
        return false;
    }
    return reply_[0] == 'V' && reply_[1] == '1';
}

void EmulatorPipeLink::OpenEmulatorLink() {
    Guard guard(lock_);
    if (open_) CloseEmulatorLink();
    open_ = false;
    error_ = false;
    uint32_t budget = params_.failureBudget;
    uint32_t wrongAnswers = 0;
    bool connected = false;
    // Passes in which both pipes open but the emulator does not answer "V1" spend no budget; they
    // are bounded on their own so that a wrong answer cannot hold the open for ever.
    while (!connected && budget > 0 && wrongAnswers < params_.wrongAnswerPasses) {
        if (params_.writePipeFirst) {
            OpenPipe(write_, true, budget);
            OpenPipe(read_, false, budget);
        } else {
            OpenPipe(read_, false, budget);
            OpenPipe(write_, true, budget);
        }
        if (write_ == platform::kInvalidPipe || read_ == platform::kInvalidPipe) {
            clock_.SleepMs(1);
            continue;
        }
        if (Identify()) {
            connected = true;
        } else {
            // Both pipes are closed so the next pass reopens them from scratch.
            ClosePipes();
            ++wrongAnswers;
        }
    }
    if (!connected && params_.lostAtOnceWithoutPipes) {
        ClosePipes();
        error_ = true;
    }
    // Set even when no emulator answered, so a later exchange fails on the invalid pipe rather
    // than on open_.
    open_ = true;
}

void EmulatorPipeLink::CloseEmulatorLink() {
    Guard guard(lock_);
    if (!open_) return;
    ClosePipes();
    open_ = false;
    error_ = true;
}

bool EmulatorPipeLink::EmulatorTransact() {
    Guard guard(lock_);
    // Once latched, every call fails at once until OpenEmulatorLink clears the error.
    if (!open_) error_ = true;
    if (error_) return false;
    if (pathActive_) {
        // A failure here leaves kind_ as it was.
        if (path_ == nullptr || !path_->ExchangePacket(request_, reply_)) error_ = true;
        return !error_;
    }
    if (write_ == platform::kInvalidPipe || read_ == platform::kInvalidPipe || !WriteRequest() ||
        !ReadReply(params_.exchange)) {
        kind_ = kErrorKindExchange;
        error_ = true;
        return false;
    }
    return true;
}

}  // namespace tslink
