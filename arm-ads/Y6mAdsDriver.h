// The Y6M_ADS driver object: the RDI layer of the ADS drivers over the ARM engine behind the Y6
// emulator's debug port. Everything but the link, the port, the vector's type name, the
// product's message texts, the setup dialog's hardware panel and fixed JTAG choices, and the flash
// algorithm's poll budget (the timeout itself) is TS_ADS's.
#pragma once
#include "arm-ads/ARM_DLL.h"
#include "arm-ads/EmulatorDebugPort.h"
#include "arm-ads/EmulatorDialogHardware.h"
#include "arm-ads/RdiDriverSeams.h"
#include "arm-ads/RdiEntryPoints.h"
#include "arm-ads/RdiFlashDownload.h"
#include "arm-ads/RdiLayer.h"
#include "arm-ads/USBU.h"
#include "link/emulator/EmulatorPipeLink.h"
#include "link/common/umessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/EmulatorPipes.h"
#include "platform/Files.h"
#include "platform/Lock.h"
#include "platform/ToolConf.h"

namespace ads {

using Y6mAdsSeams = RdiDriverSeams<platform::EmulatorPipes>;

// The vector's type name of Y6M_ADS.
constexpr const char* kY6mTypeName = "Y6/ADPARM";

class Y6mAdsDriver {
public:
    explicit Y6mAdsDriver(Y6mAdsSeams seams);
    Y6mAdsDriver(const Y6mAdsDriver&) = delete;
    Y6mAdsDriver& operator=(const Y6mAdsDriver&) = delete;

    RdiLayer& Layer() { return layer_; }
    ArmDll& Arm() { return arm_; }
    USBU& Emulator() { return emulator_; }
    tslink::EmulatorPipeLink& Link() { return link_; }
    TDriverSettings& Settings() { return settings_; }
    RdiDriverHooks& Hooks() { return hooks_; }
    RdiFlashDownload& Download() { return download_; }

private:
    TDriverSettings settings_;
    tslink::Messages messages_;
    // Every pipe exchange holds it: a stop from the host's other thread never lands between the
    // exchanges of one emulator command.
    platform::RecursiveLock linkLock_;
    tslink::EmulatorPipeLink link_;
    USBU emulator_;
    EmulatorDebugPort port_;
    EmulatorDialogHardware hardware_{emulator_};
    ArmDll arm_;
    RdiLayer layer_;
    RdiFlashDownload download_;
    RdiDriverHooks hooks_;
};

// The one driver object of the process and the entry points over it.
Y6mAdsDriver& TheY6mAds();
inline RdiLayer& TheY6mAdsLayer() { return TheY6mAds().Layer(); }
inline RdiDriverHooks& TheY6mAdsHooks() { return TheY6mAds().Hooks(); }
using Y6mAdsEntryPoints = RdiEntryPoints<&TheY6mAdsLayer, &TheY6mAdsHooks>;

}  // namespace ads
