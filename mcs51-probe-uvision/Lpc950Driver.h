// The TS_LPC950 driver object: the 8051 probe face (Mcs51ProbeDriver) over the LPC950 engine, with
// this driver's messages, chip family and register reads and writes of AG_AllReg. Its flash
// download, the 8051 register view and the 8051 setup dialog of DllUv3Cap hook into it in the
// deliverable (dll/Lpc950Deliverable.h).
#pragma once
#include <cstdint>

#include "link/agdi/ProbeDriverSeams.h"
#include "mcs51-probe-uvision/Lpc950Engine.h"
#include "mcs51-probe-uvision/Mcs51ProbeDriver.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/EzusbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"

namespace lpc950 {

using DriverSeams = tslink::ProbeDriverSeams<platform::EzusbPort>;

using Lpc950Parts = mcs51::EngineParts<Lpc950Engine, EngineSeams>;

class Lpc950Driver : private Lpc950Parts, public mcs51::Mcs51ProbeDriver {
public:
    explicit Lpc950Driver(DriverSeams seams);
    ~Lpc950Driver() override;

    Lpc950Engine& Lpc950() { return engine; }
    platform::Files& Files() { return seams_.files; }

protected:
    uint32_t AllReg(uint32_t code, void* argument) override;

private:
    DriverSeams seams_;
};

}  // namespace lpc950
