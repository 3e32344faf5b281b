// The simulated emulator as the host-call fuzzers of the emulator drivers drive it: the pipe seam
// in front of sim::EmulatorSimulator that counts every request written into the fuzzer's Watch,
// fails the exchanges the input chose, and delivers a host's stop request during a run.
//
// The stop without a second thread (as ProbeLinkFuzz.h does it for the probe): the stop is called
// on the run's own thread just before a status poll of the run loop is written, before anything of
// it has gone out; the link's request packet (which holds the poll) is kept aside and put back
// afterwards, so the poll then goes out as it would have. If the stop lost the link, the poll's
// write fails too (the emulator is gone).
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "link/emulator/EmulatorPipeLink.h"
#include "platform/EmulatorPipes.h"
#include "sim/emulator/EmulatorSim.h"
#include "tests/host-fuzz/HostCallFuzz.h"

namespace hostfuzz {

class FuzzEmulatorPipes : public platform::EmulatorPipes {
public:
    FuzzEmulatorPipes(sim::EmulatorSimulator& emulator, Watch& watch) : emulator_(emulator), watch_(watch) {}
    // The link whose packet a stop may overwrite, and the request code of the run loop's poll.
    void SetLink(tslink::EmulatorPipeLink* link, uint8_t runPollCode) {
        link_ = link;
        runPollCode_ = runPollCode;
    }

    // The exchange `ahead` exchanges from now fails (1: the next one): its reply never comes whole.
    void FailAhead(uint32_t ahead) { emulator_.FailExchangeAt(emulator_.Exchanges() + ahead); }
    // The write of that exchange fails.
    void FailWriteAhead(uint32_t ahead) { emulator_.FailWriteAt(emulator_.Exchanges() + ahead); }
    // That exchange's reply comes short.
    void ShortReplyAhead(uint32_t ahead, uint32_t bytes) { emulator_.ShortReplyAt(emulator_.Exchanges() + ahead, bytes); }
    // stop runs before the poll-th run-loop poll from now (1: the next one), once.
    void StopAtPoll(uint32_t poll, std::function<void()> stop) {
        pollsToStop_ = poll;
        stop_ = std::move(stop);
    }
    void CancelStop() { stop_ = nullptr; }

    platform::PipeHandle OpenWritePipe() override { return emulator_.OpenWritePipe(); }
    platform::PipeHandle OpenReadPipe() override { return emulator_.OpenReadPipe(); }
    bool Write(platform::PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) override {
        if (stop_ && link_ && length > 0 && data[0] == runPollCode_ && --pollsToStop_ == 0) {
            uint8_t kept[tslink::kEmulatorPacketSize];
            std::memcpy(kept, link_->Request(), sizeof kept);
            auto stop = std::move(stop_);
            stop_ = nullptr;
            stop();
            std::memcpy(link_->Request(), kept, sizeof kept);
            if (link_->EmulatorLinkError()) {
                written = 0;
                return false;
            }
        }
        watch_.Exchange();
        return emulator_.Write(h, data, length, written);
    }
    bool Read(platform::PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) override {
        return emulator_.Read(h, data, length, got);
    }
    void Close(platform::PipeHandle h) override { emulator_.Close(h); }

private:
    sim::EmulatorSimulator& emulator_;
    Watch& watch_;
    tslink::EmulatorPipeLink* link_ = nullptr;
    uint8_t runPollCode_ = 0;
    std::function<void()> stop_;
    uint32_t pollsToStop_ = 0;
};

}  // namespace hostfuzz
