// The TS_XC800 driver object: the 8051 probe face (Mcs51ProbeDriver) over the XC800 engine, with
// this driver's messages and chip families. Its flash download, the 8051 setup dialog and the 8051
// register view hook into it in the deliverable (dll/Xc800Deliverable.h).
#pragma once
#include <cstdint>

#include "link/agdi/ProbeDriverSeams.h"
#include "mcs51-probe-uvision/Mcs51ProbeDriver.h"
#include "mcs51-probe-uvision/Xc800Engine.h"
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

private:
    DriverSeams seams_;
};

}  // namespace xc800
