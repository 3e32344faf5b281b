// The TS_LPC950 driver object: the 8051 probe face (Mcs51ProbeDriver) over the LPC950 engine, with
// this driver's messages, chip family, register reads and writes of AG_AllReg, its flash download
// and the 8051 setup dialog of DllUv3Cap.
// The algorithm chooser form is made with the driver, as the driver's start-up makes it, and is
// never shown. Built once, on the first export call.
#pragma once
#include <cstdint>
#include <memory>

#include "link/agdi/AgdiDownloadHost.h"
#include "link/forms/uFlashAlgoFile.h"
#include "link/agdi/ProbeDriverSeams.h"
#include "mcs51-probe-uvision/Lpc950Engine.h"
#include "mcs51-probe-uvision/Lpc950Flash.h"
#include "mcs51-probe-uvision/Mcs51ProbeDriver.h"
#include "mcs51-probe-uvision/Mcs51SetOptForm.h"
#include "mcs51/uvision/Mcs51RegView.h"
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
    Lpc950Flash& Flash() { return flash_; }
    mcs51::Mcs51RegView& RegView() { return view_; }
    platform::Files& Files() { return seams_.files; }
    mcs51::Mcs51SetupDialog& Setup() { return setup_; }

protected:
    uint32_t AllReg(uint32_t code, void* argument) override;

private:
    DriverSeams seams_;
    tslink::AgdiDownloadHost downloadHost_;
    Lpc950Flash flash_;
    std::unique_ptr<tslink::TfFlashAlgoFile> algoForm_;
    // The register view accepts edits: they reach the target with the next run.
    mcs51::Mcs51RegView view_;
    mcs51::SetOptContext setupContext_;
    mcs51::Mcs51SetupDialog setup_;
};

}  // namespace lpc950
