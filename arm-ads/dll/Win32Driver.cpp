// The DLL's one global: the driver object, built on the Win32 seams at its first use (never in
// DllMain, which runs under the loader lock); and the exports under their undecorated names.
#include <windows.h>

#include "arm-ads/TsAdsDriver.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"

namespace ads {

TsAdsDriver& TheTsAds() {
    static TsAdsDriver driver(TsAdsSeams{platform::Win32CyUsbPort(), platform::SystemClock(),
                                         platform::SystemCodePage(), platform::SystemFiles(),
                                         platform::SystemToolConf()});
    return driver;
}

}  // namespace ads

TS_RDI_DLL_EXPORTS(ads::TsAdsEntryPoints)
