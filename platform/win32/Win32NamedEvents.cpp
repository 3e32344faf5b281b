// Named events on Windows: CreateEventA (manual reset, not signalled) and CloseHandle.
#include <windows.h>

#include "platform/NamedEvents.h"

namespace platform {

namespace {
class Win32Events : public NamedEvents {
public:
    EventHandle CreateManualResetEvent(const std::string& name) override {
        HANDLE h = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
        return reinterpret_cast<EventHandle>(h);
    }
    void FreeEvent(EventHandle event) override {
        if (event != 0) ::CloseHandle(reinterpret_cast<HANDLE>(event));
    }
};
}  // namespace

NamedEvents& SystemNamedEvents() {
    static Win32Events events;
    return events;
}

}  // namespace platform
