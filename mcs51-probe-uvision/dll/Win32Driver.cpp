// The DLL's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock); and the exports under their undecorated names.
#include <windows.h>

#include "mcs51-probe-uvision/dll/Exports.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/win32/Win32Backend.h"

namespace xc800 {

namespace {
// The driver object with the window backend its forms and boxes use.
struct Win32Driver {
    ui::Win32Backend backend{platform::SystemCodePage()};
    Xc800Deliverable deliverable{DriverSeams{platform::Win32CyUsbPort(), platform::SystemClock(),
                                             platform::SystemCodePage(), platform::SystemFiles(), backend,
                                             platform::SystemHostWindow()}};
};
}  // namespace

Xc800Deliverable& TheDeliverable() {
    static Win32Driver driver;
    return driver.deliverable;
}

}  // namespace xc800

TS_AGDI_DLL_EXPORTS(xc800::EntryPoints, EnumUv351)
