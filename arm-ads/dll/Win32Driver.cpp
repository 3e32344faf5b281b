// The DLL's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock); and the exports under their undecorated names.
#include <windows.h>

#include "arm-ads/TsAdsDriver.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "ui/win32/Win32Backend.h"

namespace ads {

namespace {
// The driver object with the window backend its boxes and forms use.
struct Win32Driver {
    ui::Win32Backend backend{platform::SystemCodePage()};
    TsAdsDriver driver{TsAdsSeams{platform::Win32CyUsbPort(), platform::SystemClock(), platform::SystemCodePage(),
                                  platform::SystemFiles(), platform::SystemToolConf(), backend}};
};
}  // namespace

TsAdsDriver& TheTsAds() {
    static Win32Driver driver;
    return driver.driver;
}

}  // namespace ads

TS_RDI_DLL_EXPORTS(ads::TsAdsEntryPoints)
