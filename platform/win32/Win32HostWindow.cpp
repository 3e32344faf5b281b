// The host window seam on Windows: PostMessageA and SendMessageA.
#include <windows.h>

#include "platform/HostWindow.h"

namespace platform {

namespace {
// Window handles travel as uintptr_t and are cast back to HWND. Post queues the message, returns
// at once and ignores PostMessageA's result. Send waits for the window procedure and returns what
// it answers.
class Win32HostWindow : public HostWindow {
public:
    void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        PostMessageA(reinterpret_cast<HWND>(window), message, wParam, lParam);
    }
    intptr_t Send(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        return SendMessageA(reinterpret_cast<HWND>(window), message, wParam, lParam);
    }
};
}  // namespace

HostWindow& SystemHostWindow() {
    // There is one shared instance for the process.
    static Win32HostWindow window;
    return window;
}

}  // namespace platform
