// The platform seams a uVision probe driver is built on: the probe's USB port (of the driver's
// transport), the clock, the code page, the files, the dialogs and the host's window.
#pragma once
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"

namespace tslink {

template <class UsbPort>
struct ProbeDriverSeams {
    UsbPort& usbPort;
    platform::Clock& clock;
    platform::CodePage& codePage;
    platform::Files& files;
    ui::Backend& ui;
    platform::HostWindow& window;
};

}  // namespace tslink
