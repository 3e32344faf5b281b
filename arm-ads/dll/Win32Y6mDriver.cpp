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

namespace ads {

Y6mAdsDriver& TheY6mAds() {
    static Y6mAdsDriver driver(Y6mAdsSeams{platform::Win32EmulatorPipes(), platform::SystemClock(),
                                           platform::SystemCodePage(), platform::SystemFiles(),
                                           platform::SystemToolConf()});
    return driver;
}

}  // namespace ads

TS_RDI_DLL_EXPORTS(ads::Y6mAdsEntryPoints)
