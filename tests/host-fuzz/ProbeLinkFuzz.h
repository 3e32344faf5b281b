// The simulated probe as the host-call fuzzers of the probe drivers drive it: the CyUSB seam in
// front of sim::ProbeSimulator (or the EZ-USB seam in front of sim::EzusbProbeSimulator) that
// counts every control call into the fuzzer's Watch, fails the exchanges the input chose, and
// delivers a host's stop request during a run.
//
// The stop without a second thread: uVision stops a run from another thread, which gets the
// probe between two status polls of the run loop. Here the stop is called on the run's own
// thread at the start of a chosen status poll of the run loop, before anything of that poll has
// gone out: the probe layer's buffer (which holds the poll's request) is kept aside and put back
// afterwards, so the poll then goes out as it would have. If the stop lost the link, the poll
// fails too (the probe is gone). Only polls of the run loop qualify: those are the places where
// the real stop thread can get the probe; the driver names them (IsRunPoll).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBEzusb.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "platform/CyUsbPort.h"
#include "platform/EzusbPort.h"
#include "platform/HostWindow.h"
#include "sim/EzusbProbeSim.h"
#include "sim/ProbeSim.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace hostfuzz {

// The host's stop delivered at a chosen run-loop poll; shared by the probe ports of both kernel
// drivers.
class PollStop {
public:
    // buffer, size: the probe layer's one buffer (kept across a stop); requestOffset: where the
    // request lies in it; isRunPoll: true for the request code of the run loop's status poll.
    void SetProbeBuffer(uint8_t* buffer, size_t size, size_t requestOffset, std::function<bool(uint8_t)> isRunPoll,
                        std::function<bool()> linkError) {
        buffer_ = buffer;
        size_ = size;
        requestOffset_ = requestOffset;
        isRunPoll_ = std::move(isRunPoll);
        linkError_ = std::move(linkError);
    }
    // The same for a driver's probe layer u2 (its buffer, its link error).
    void SetProbe(tslink::USBU2& u2, std::function<bool(uint8_t)> isRunPoll) {
        SetProbeBuffer(u2.TProbeBuffer(), tslink::USBU2::kProbeBufferSize, tslink::USBU2::kRequestOffset,
                       std::move(isRunPoll), [&u2] { return u2.ProbeLinkError(); });
    }
    // stop runs at the start of the poll-th run-loop poll from now (1: the next one), once.
    void StopAtPoll(uint32_t poll, std::function<void()> stop) {
        pollsToStop_ = poll;
        stop_ = std::move(stop);
    }
    void CancelStop() { stop_ = nullptr; }
    bool StopPending() const { return stop_ != nullptr; }

protected:
    // At the start of an exchange (never between a request and the read of its reply): runs the
    // stop when this is the chosen poll. False when the stop lost the link (the poll fails too).
    bool BeforeExchange() {
        if (stop_ && !readPending_ && buffer_ && isRunPoll_(buffer_[requestOffset_]) && --pollsToStop_ == 0) {
            std::vector<uint8_t> kept(buffer_, buffer_ + size_);
            auto stop = std::move(stop_);
            stop_ = nullptr;
            stop();
            std::memcpy(buffer_, kept.data(), size_);
            if (linkError_()) return false;
        }
        return true;
    }
    // A request that went out is followed by the read of its reply: no stop between them.
    void RequestSent(bool sent) { readPending_ = sent; }

private:
    uint8_t* buffer_ = nullptr;
    size_t size_ = 0;
    size_t requestOffset_ = 0;
    std::function<bool(uint8_t)> isRunPoll_;
    std::function<bool()> linkError_;
    std::function<void()> stop_;
    uint32_t pollsToStop_ = 0;
    bool readPending_ = false;
};

class FuzzProbePort : public platform::CyUsbPort, public PollStop {
public:
    FuzzProbePort(sim::ProbeSimulator& probe, Watch& watch) : probe_(probe), watch_(watch) {}

    // The control call `ahead` calls from now fails (1: the next one).
    void FailAhead(uint32_t ahead) { probe_.FailExchangeAt(probe_.ControlCalls() + ahead); }

    platform::FindResult FindFirstInterface(const platform::Guid& guid, std::string& path) override {
        if (!BeforeExchange()) return platform::FindResult::NoInterface;
        return probe_.FindFirstInterface(guid, path);
    }
    platform::DeviceHandle Open(const std::string& path) override { return probe_.Open(path); }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        watch_.Exchange();
        bool ok = probe_.IoControl(h, code, in, inLength, out, outLength, returned);
        const auto* header = static_cast<const uint8_t*>(in);
        if (code == tslink::kCyUsbBulkTransfer && inLength >= tslink::kCyUsbHeaderSize)
            RequestSent(ok && header[offsetof(tslink::TCyUsbTransferHeader, endpointAddress)] == tslink::kProbeWriteEndpoint);
        return ok;
    }
    void Close(platform::DeviceHandle h) override { probe_.Close(h); }
    std::string LastErrorText() override { return probe_.LastErrorText(); }

private:
    sim::ProbeSimulator& probe_;
    Watch& watch_;
};

// The same in front of the EZ-USB front of the simulated probe (the LPC950 driver's link), where
// every operation opens the device by its name.
class FuzzEzusbPort : public platform::EzusbPort, public PollStop {
public:
    FuzzEzusbPort(sim::EzusbProbeSimulator& probe, Watch& watch) : probe_(probe), watch_(watch) {}

    void FailAhead(uint32_t ahead) { probe_.FailExchangeAt(probe_.ControlCalls() + ahead); }

    platform::DeviceHandle Open(const std::string& path) override {
        if (!BeforeExchange()) return platform::kInvalidDeviceHandle;
        return probe_.Open(path);
    }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        watch_.Exchange();
        bool ok = probe_.IoControl(h, code, in, inLength, out, outLength, returned);
        if (code == tslink::kEzusbBulkWrite) RequestSent(ok);
        if (code == tslink::kEzusbBulkRead) RequestSent(false);
        return ok;
    }
    void Close(platform::DeviceHandle h) override { probe_.Close(h); }

private:
    sim::EzusbProbeSimulator& probe_;
    Watch& watch_;
};

// The injected clock, its waits counted into the Watch.
class FuzzClock : public platform::FakeClock {
public:
    explicit FuzzClock(Watch& watch) : watch_(watch) {}
    void SleepMs(uint32_t ms) override {
        watch_.Slept(ms);
        FakeClock::SleepMs(ms);
    }

private:
    Watch& watch_;
};

// Operations every probe driver's fuzzer has. The rig holds port (FuzzProbePort), probe
// (sim::ProbeSimulator) and watch.

// A failed control call some calls ahead.
template <class Rig>
void FailCallAhead(Rig& rig, Input& in) {
    const uint32_t ahead = 1 + in.Below(200);
    rig.watch.Detail("fail call +" + std::to_string(ahead));
    rig.port.FailAhead(ahead);
}

// A reply of the wrong length to a command from firstCommand on (count commands).
template <class Rig>
void WrongReplyLength(Rig& rig, Input& in, uint8_t firstCommand, uint32_t count) {
    const uint8_t command = uint8_t(firstCommand + in.Below(count));
    const int delta = int(in.Below(9)) - 4;
    rig.watch.Detail("reply to " + std::to_string(command) + " " + std::to_string(delta));
    rig.probe.AdjustNextReply(command, delta);
}

// A link fault: one of the two above.
template <class Rig>
void LinkFaultOperation(Rig& rig, Input& in, uint8_t firstCommand = 33, uint32_t count = 14) {
    if (in.Flag())
        FailCallAhead(rig, in);
    else
        WrongReplyLength(rig, in, firstCommand, count);
}

// The simulated core's faults: it ignores halt requests, and how far it runs between polls.
template <class Target>
void CorePaceFault(Target& target, Input& in) {
    target.SetIgnoreHaltRequests(in.Below(4) == 0);
    target.SetInstructionsPerPoll(1 + in.Below(256));
}

}  // namespace hostfuzz
