// The platform seams an ADS driver is built on: its link to the hardware (the probe's USB port or
// the emulator's pipes), the clock, the code page, the files, the host's ToolConf and the dialogs.
#pragma once
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "ui/Backend.h"

namespace ads {

template <class Link>
struct RdiDriverSeams {
    Link& link;
    platform::Clock& clock;
    platform::CodePage& codePage;
    platform::Files& files;
    platform::ToolConf& toolConf;
    ui::Backend& ui;
};

}  // namespace ads
