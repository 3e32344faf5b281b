// The DLL's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock); and the exports under their undecorated names.
#include <windows.h>

#include "mcs51-probe-uvision/dll/Lpc950Exports.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/EzusbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/win32/Win32Backend.h"

namespace lpc950 {

namespace {
// The driver object with the window backend its forms and boxes use.
struct Win32Driver {
    ui::Win32Backend backend{platform::SystemCodePage()};
    Lpc950Deliverable deliverable{DriverSeams{platform::Win32EzusbPort(), platform::SystemClock(),
                                              platform::SystemCodePage(), platform::SystemFiles(), backend,
                                              platform::SystemHostWindow()}};
};
}  // namespace

Lpc950Deliverable& TheDeliverable() {
    static Win32Driver driver;
    return driver.deliverable;
}

}  // namespace lpc950

TS_AGDI_DLL_EXPORTS(lpc950::EntryPoints, EnumUv351)
