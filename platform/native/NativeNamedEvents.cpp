// Native named events: there is no other program to signal, so an event is its name.
#include <mutex>

#include "platform/NamedEvents.h"

namespace platform {

namespace {
class NameOnlyEvents : public NamedEvents {
public:
    EventHandle CreateManualResetEvent(const std::string& name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.CreateManualResetEvent(name);
    }
    void FreeEvent(EventHandle event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.FreeEvent(event);
    }

private:
    std::mutex mutex_;
    FakeNamedEvents events_;
};
}  // namespace

NamedEvents& SystemNamedEvents() {
    static NameOnlyEvents events;
    return events;
}

}  // namespace platform
