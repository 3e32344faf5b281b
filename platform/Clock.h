// Time as the drivers see it: a millisecond sleep and a millisecond tick count.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
    virtual uint32_t TickCount() = 0;
};

// The real clock of the machine (Sleep/GetTickCount on Windows, steady_clock elsewhere).
Clock& SystemClock();

// Test clock: never sleeps; every wait is recorded and advances the tick count.
class FakeClock : public Clock {
public:
    void SleepMs(uint32_t ms) override {
        waits_.push_back(ms);
        now_ += ms;
    }
    uint32_t TickCount() override { return now_; }
    void Advance(uint32_t ms) { now_ += ms; }
    const std::vector<uint32_t>& Waits() const { return waits_; }
    void ClearWaits() { waits_.clear(); }

private:
    std::vector<uint32_t> waits_;
    uint32_t now_ = 0;
};

}  // namespace platform
