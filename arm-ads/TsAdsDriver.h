// The TS_ADS driver object: the RDI layer over the ARM engine behind the probe's ARM7 debug port.
#pragma once
#include "arm-ads/ARM_DLL.h"
#include "arm-ads/RdiDriverSeams.h"
#include "arm-ads/RdiEntryPoints.h"
#include "arm-ads/RdiFlashDownload.h"
#include "arm-ads/RdiLayer.h"
#include "arm7/ProbeDebugPort.h"
#include "link/probe/USBArm7.h"
#include "link/probe/USBCypress.h"
#include "link/forms/ProbePanel.h"
#include "link/probe/USBU2.h"
#include "link/common/umessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "ui/Backend.h"

namespace ads {

using TsAdsSeams = RdiDriverSeams<platform::CyUsbPort>;

class TsAdsDriver {
public:
    explicit TsAdsDriver(TsAdsSeams seams);
    TsAdsDriver(const TsAdsDriver&) = delete;
    TsAdsDriver& operator=(const TsAdsDriver&) = delete;

    RdiLayer& Layer() { return layer_; }
    ArmDll& Arm() { return arm_; }
    tslink::USBU2& Probe() { return probe_; }
    TDriverSettings& Settings() { return settings_; }
    RdiDriverHooks& Hooks() { return hooks_; }
    RdiFlashDownload& Download() { return download_; }

private:
    TDriverSettings settings_;
    tslink::Messages messages_;
    tslink::USBCypress usb_;
    tslink::USBU2 probe_;
    tslink::ProbeHardware hardware_{probe_};
    arm7::ProbeDebugPort port_;
    // The reset command with its reply (the port passes no reply on).
    tslink::USBArm7 resetCommand_{probe_};
    ArmDll arm_;
    RdiLayer layer_;
    RdiFlashDownload download_;
    RdiDriverHooks hooks_;
};

// The one driver object of the process (the DLL's, or one a native host binds to its simulators)
// and the entry points over it.
TsAdsDriver& TheTsAds();
inline RdiLayer& TheTsAdsLayer() { return TheTsAds().Layer(); }
inline RdiDriverHooks& TheTsAdsHooks() { return TheTsAds().Hooks(); }
using TsAdsEntryPoints = RdiEntryPoints<&TheTsAdsLayer, &TheTsAdsHooks>;

}  // namespace ads
