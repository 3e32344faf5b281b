// Named events as the drivers create them: manual-reset, not signalled at creation. The drivers
// only create and free them (other programs may wait on them); nothing in a driver waits.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace platform {

using EventHandle = intptr_t;

class NamedEvents {
public:
    virtual ~NamedEvents() = default;
    // 0 when the event cannot be created.
    virtual EventHandle CreateManualResetEvent(const std::string& name) = 0;
    virtual void FreeEvent(EventHandle event) = 0;
};

// Windows: CreateEventA and CloseHandle. Native: events that exist by name only.
NamedEvents& SystemNamedEvents();

// Test double: the events alive, by handle.
class FakeNamedEvents : public NamedEvents {
public:
    EventHandle CreateManualResetEvent(const std::string& name) override {
        EventHandle h = next_++;
        alive_[h] = name;
        ++created_;
        return h;
    }
    void FreeEvent(EventHandle event) override {
        if (alive_.erase(event)) ++freed_;
    }
    const std::map<EventHandle, std::string>& Alive() const { return alive_; }
    int Created() const { return created_; }
    int Freed() const { return freed_; }

private:
    std::map<EventHandle, std::string> alive_;
    EventHandle next_ = 0x40;
    int created_ = 0;
    int freed_ = 0;
};

}  // namespace platform
