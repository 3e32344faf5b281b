// The DLL's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock); and the exports under their undecorated names.
#include <windows.h>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/win32/Win32Backend.h"
#include "xc166-uvision/dll/Deliverable.h"
#include "xc166-uvision/dll/Exports.h"

namespace xc166 {

namespace {
// The driver object with the window backend its forms and boxes use.
struct Win32Driver {
    ui::Win32Backend backend{platform::SystemCodePage()};
    Xc166Deliverable deliverable{DriverSeams{platform::Win32CyUsbPort(), platform::SystemClock(),
                                             platform::SystemCodePage(), platform::SystemFiles(), backend,
                                             platform::SystemHostWindow()}};
};
}  // namespace

Xc166Deliverable& TheDeliverable() {
    static Win32Driver driver;
    return driver.deliverable;
}

}  // namespace xc166

TS_AGDI_DLL_EXPORTS(xc166::EntryPoints, EnumUv3167)
