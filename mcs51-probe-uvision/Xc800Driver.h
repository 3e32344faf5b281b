// The TS_XC800 driver object: the 8051 probe face (Mcs51ProbeDriver) over the XC800 engine, with
// this driver's messages and chip families, its flash download, the 8051 setup dialog and the 8051
// register view. Built once, on the first export call.
#pragma once
#include <cstdint>

#include "link/agdi/AgdiDownloadHost.h"
#include "link/agdi/ProbeDriverSeams.h"
#include "mcs51-probe-uvision/Mcs51ProbeDriver.h"
#include "mcs51-probe-uvision/Mcs51SetOptForm.h"
#include "mcs51-probe-uvision/Xc800Engine.h"
#include "mcs51-probe-uvision/Xc800FlashDownload.h"
#include "mcs51/uvision/Mcs51RegView.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"

namespace xc800 {

using DriverSeams = tslink::ProbeDriverSeams<platform::CyUsbPort>;

using Xc800Parts = mcs51::EngineParts<Xc800Engine, EngineSeams>;

class Xc800Driver : private Xc800Parts, public mcs51::Mcs51ProbeDriver {
public:
    explicit Xc800Driver(DriverSeams seams);
    ~Xc800Driver() override;

    Xc800Engine& Xc800() { return engine; }
    platform::Files& Files() { return seams_.files; }
    Xc800FlashDownload& Flash() { return flash_; }
    mcs51::Mcs51RegView& RegView() { return view_; }
    mcs51::Mcs51SetupDialog& Setup() { return setup_; }

private:
    DriverSeams seams_;
    tslink::AgdiDownloadHost downloadHost_;
    Xc800FlashDownload flash_;
    // Edits in the view are refused: registers are edited through AG_RegAcc.
    mcs51::Mcs51RegView view_;
    mcs51::SetOptContext setupContext_;
    mcs51::Mcs51SetupDialog setup_;
};

}  // namespace xc800
