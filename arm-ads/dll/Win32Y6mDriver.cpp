// Y6M_ADS.dll's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock; USBLNK.DLL is loaded from the DLL's own folder at the
// first pipe open); and the exports under their undecorated names.
#include <windows.h>

#include "arm-ads/Y6mAdsDriver.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/EmulatorPipes.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "ui/win32/Win32Backend.h"

namespace ads {

namespace {
// The driver object with the window backend its boxes and forms use.
struct Win32Driver {
    ui::Win32Backend backend{platform::SystemCodePage()};
    Y6mAdsDriver driver{Y6mAdsSeams{platform::Win32EmulatorPipes(), platform::SystemClock(), platform::SystemCodePage(),
                                    platform::SystemFiles(), platform::SystemToolConf(), backend}};
};
}  // namespace

Y6mAdsDriver& TheY6mAds() {
    static Win32Driver driver;
    return driver.driver;
}

}  // namespace ads

TS_RDI_DLL_EXPORTS(ads::Y6mAdsEntryPoints)
