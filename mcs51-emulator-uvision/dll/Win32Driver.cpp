// The DLL's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock); and the exports under their undecorated names.
#include <windows.h>

#include "mcs51-emulator-uvision/dll/Exports.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/EmulatorPipes.h"
#include "platform/Files.h"
#include "platform/HostProgram.h"
#include "platform/HostWindow.h"
#include "platform/NamedEvents.h"
#include "ui/win32/Win32Backend.h"

namespace rq {

namespace {
// The driver object with the window backend its forms and boxes use.
struct Win32Driver {
    ui::Win32Backend backend{platform::SystemCodePage()};
    RqDeliverable deliverable{
        RqSeams{platform::SystemFiles(), platform::SystemHostProgram(), platform::Win32EmulatorPipes(),
                platform::Win32CyUsbPort(), platform::SystemClock(), platform::SystemCodePage(),
                platform::SystemNamedEvents(), backend},
        platform::SystemHostWindow()};
};
}  // namespace

RqDeliverable& TheDeliverable() {
    static Win32Driver driver;
    return driver.deliverable;
}

}  // namespace rq

TS_AGDI_DLL_EXPORTS(rq::EntryPoints, EnumUv351)
