// A simulated RQ emulator made ready for a driver that reads its data from a folder: it takes any
// FPGA image of the folder's RQ.FMD as its configuration, expects the monitor program of the POD
// row it carries, and with state=current already holds that configuration and monitor. uvhost's
// emulator and the stand-in USBLNK.DLL both prepare theirs this way.
//
// The simulator reads the folder with its own container reader (RqContainer.h) and its own view
// of the POD catalogue delivered in data/rq, and works out the FPGA image key as the emulator's
// identification makes it; the driver's copies are held beside these by a table test.
#pragma once
#include <array>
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

// The monitor program of a POD keeps at most this many bytes of its container entry; the USB
// monitor of a Cypress emulator at most this many; the USB monitor a Cypress emulator boots when
// the POD's own is not in the container.
constexpr size_t kRqMonitorLimit = 6144;
constexpr size_t kRqUsbMonitorLimit = 8176;
constexpr const char* kRqFallbackUsbMonitor = "MON5KPOD51";

// dataFolder ends with a backslash. Answers the USB monitor for a Cypress emulator (family digit
// 2) when the container holds one; nothing for the others. A container that is missing or not
// one leaves the emulator expecting no image (the reason in error, when given: empty when the
// container was read).
std::optional<RqUsbMonitor> PrepareRqModel(RqModel& model, const EmulatorOptions& options, platform::Files& files,
                                           const std::string& dataFolder, std::string* error = nullptr);

// --- the catalogue as the emulator sees it

// What a row of the POD catalogue (data/rq/pod-catalogue.txt) fixes for the emulator carrying
// that POD: its FPGA key, its monitor key, the code it reports and its monitor version. A row the
// catalogue does not list is all empty.
struct RqPodRow {
    std::string fpgaKey;
    std::string monitorKey;
    uint8_t podCode = 0;
    uint8_t monitorVersion = 0;
};
constexpr int kRqPodRows = 59;
// Rows 1 to 59 (index 0 empty).
const std::array<RqPodRow, kRqPodRows + 1>& RqPodCatalogue();

// The model codes of the emulator model rows 1 to 10, by their 0-based index.
constexpr std::array<uint8_t, 10> kRqEmulatorModelCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16};
// The 0-based index of the last row with that model code; 0 when none has it.
int RqEmulatorIndex(uint8_t modelCode);

// What the identification finds out about the emulator, as far as its FPGA image depends on it.
struct RqImageFlags {
    bool lowVoltage = false;
    bool lUnderscore = false;  // the "L_" images
    bool secondFpga = false;   // the "A" images
};
// The container key of the FPGA image for a POD's FPGA key: family digit 0 puts a prefix by the
// emulator index and the flags in front, other family digits use the key as it is.
std::string RqFpgaImageKey(const std::string& podFpgaKey, uint8_t familyDigit, int emulatorIndex,
                           const RqImageFlags& flags);

// The data folder of a host program's full path: the C51\BIN folder beside the program's folder,
// with its final backslash ("C:\Keil\UV4\Uv4.exe" gives "C:\Keil\C51\BIN\"); empty when the path
// has no folder above the program's own.
std::string RqDataFolderOf(const std::string& programPath);

}  // namespace sim
