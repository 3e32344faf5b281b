// The uVision host window as the driver reaches it: posted and sent window messages.
#pragma once
#include <cstdint>

namespace arm7 {

class HostWindow {
public:
    virtual ~HostWindow() = default;
    virtual void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual intptr_t Send(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

}  // namespace arm7
