// What the project option dialog and the CPU option dialogs work with. Everything belongs to the
// driver: the dialogs edit the settings record in memory and never read or write its file.
#pragma once
#include <string>

#include "link/common/umessage.h"
#include "mcs51-emulator-uvision/CY22393.h"
#include "mcs51-emulator-uvision/DskSettings.h"
#include "mcs51-emulator-uvision/McuDatabase.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/PrjOpt.h"
#include "platform/Files.h"
#include "ui/Backend.h"

namespace rq {

struct OptionContext {
    ui::Backend& backend;
    const tslink::Messages& messages;
    platform::Files& files;
    const std::string& dataFolder;  // with its final backslash; RQ.MDB lies there
    const TMcuDatabase& database;   // the directory of RQ.MDB read at start-up
    const EmulatorModelTable& emulators;
    PodTable& pods;  // the project option dialog writes the Listed flags
    TDskSettings& settings;
    TClockSettings& workingClock;  // the clock record in use
    ClockProgress& progress;       // shown while the clock settings are searched
    TCpuDescription& description;  // the chosen CPU's description block

    // The chosen POD row (PodIndex + 1); 0 when the stored index lies outside the table.
    int PodRow() const { return settings.PodIndex >= 0 && settings.PodIndex < kPodRows ? settings.PodIndex + 1 : 0; }
};

}  // namespace rq
