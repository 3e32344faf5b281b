// The DLL's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock).
#include <windows.h>

#include "arm7-uvision/dll/Deliverable.h"
#include "arm7-uvision/dll/Exports.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "ui/win32/Win32Backend.h"

namespace arm7 {
namespace {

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

Arm7Driver& TheDriver() {
    static Win32HostWindow window;
    static ui::Win32Backend backend(platform::SystemCodePage());
    static Arm7Deliverable deliverable(DriverSeams{platform::Win32CyUsbPort(), platform::SystemClock(),
                                                   platform::SystemCodePage(), platform::SystemFiles(), backend,
                                                   window});
    return deliverable.Driver();
}

}  // namespace arm7
