// A simulated RQ emulator made ready for a driver that reads its data from a folder: it takes any
// FPGA image of the folder's RQ.FMD as its configuration, expects the monitor program of the POD
// row it carries, and with state=current already holds that configuration and monitor. uvhost's
// emulator and the stand-in USBLNK.DLL both prepare theirs this way.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "sim/emulator/EmulatorOptions.h"
#include "sim/emulator/RqModel.h"

namespace sim {

// The firmware the FX2 of a Cypress emulator accepts: the POD's USB monitor (or the fallback one).
struct RqUsbMonitor {
    std::vector<uint8_t> image;
    uint8_t version = 0;
};

// dataFolder ends with a backslash. Answers the USB monitor for a Cypress emulator (family digit
// 2) when the container holds one; nothing for the others.
std::optional<RqUsbMonitor> PrepareRqModel(RqModel& model, const EmulatorOptions& options, platform::Files& files,
                                           const std::string& dataFolder);

}  // namespace sim
