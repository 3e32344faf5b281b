// Native (non-Windows) implementations of the platform seams.
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Lock.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {

namespace {
class SteadyClock : public Clock {
public:
    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // This is steady_clock's count in milliseconds, cut to 32 bits. It wraps after 2^32 ms, about
    // 49.7 days, so only differences between two readings are meaningful.
    uint32_t TickCount() override {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
};

class EnvCodePage : public CodePage {
public:
    // The code page comes from the TS_ACP environment variable, read as decimal, so "936" gives
    // 936. When the variable is unset or empty the result is 1252. Text that strtoul cannot parse
    // gives 0.
    uint32_t GetACP() override {
        const char* v = std::getenv("TS_ACP");
        if (v && *v) return static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        return 1252;
    }
};
}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

CodePage& SystemCodePage() {
    static EnvCodePage cp;
    return cp;
}

// A std::recursive_mutex lets the thread that holds the lock take it again. Each lock needs its
// own unlock before another thread can enter.
struct RecursiveLock::Impl {
    std::recursive_mutex m;
};
RecursiveLock::RecursiveLock() : impl_(new Impl) {}
RecursiveLock::~RecursiveLock() = default;
void RecursiveLock::lock() { impl_->m.lock(); }
void RecursiveLock::unlock() { impl_->m.unlock(); }
bool RecursiveLock::try_lock() { return impl_->m.try_lock(); }

}  // namespace platform
