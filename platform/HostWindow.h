// The uVision host window as a driver reaches it: posted and sent window messages.
#pragma once
#include <cstdint>

namespace platform {

class HostWindow {
public:
    virtual ~HostWindow() = default;
    virtual void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual intptr_t Send(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// A window that takes every message and answers 0 (the benchmarks' and tests' host).
class QuietHostWindow : public HostWindow {
public:
    void Post(uintptr_t, uint32_t, uintptr_t, intptr_t) override {}
    intptr_t Send(uintptr_t, uint32_t, uintptr_t, intptr_t) override { return 0; }
};

// The real host window: PostMessage and SendMessage (Windows only).
HostWindow& SystemHostWindow();

}  // namespace platform
