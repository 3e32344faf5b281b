// The built-in tables of the RQ emulator driver: the emulator models and the POD catalogue (read
// from the catalogue text embedded at build time), their name procedures, and the container key
// of the FPGA image an emulator needs for a POD.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/emulator/EmulatorCommands.h"

namespace rq {

constexpr int kEmulatorModelRows = 10;  // rows 1..10; rows 0 and 11 are empty
constexpr int kPodRows = 59;            // rows 1..59; row 0 is empty
constexpr size_t kTableTextLength = 20;

struct TEmulatorModel {
    uint8_t Available = 0;
    std::string Name;  // at most 20 characters
    uint8_t ModelCode = 0;
};
using EmulatorModelTable = std::array<TEmulatorModel, kEmulatorModelRows + 2>;
const EmulatorModelTable& EmulatorModels();

struct TPodType {
    uint8_t Listed = 0;  // set while the project option dialog lists the row
    uint8_t Family = 0;  // 0 for the 8051 PODs
    uint8_t SubFamily = 0;
    uint16_t OptionKind = 0;  // selects the CPU option dialog
    std::string FpgaKey;      // at most 20 characters
    std::string DisplayName;  // at most 20 characters
    std::string MonitorKey;   // at most 20 characters
    uint8_t PodCode = 0;      // the code the POD reports
    uint8_t MonitorVersion = 0;
    uint16_t EmulatorSet = 0;  // bit n: emulator model row n can carry the POD

    bool Empty() const { return DisplayName.empty() && FpgaKey.empty() && EmulatorSet == 0; }
};
using PodTable = std::array<TPodType, kPodRows + 1>;

// The catalogue embedded into the driver.
const PodTable& PodCatalogue();
// A catalogue text (the format of data/rq/pod-catalogue.txt) as a table; lines that do not
// read as a row of 1..59 are left out.
PodTable ParsePodCatalogue(const std::string& text);

// The model this driver knows beyond the emulators' shared table.
constexpr tslink::EmulatorModelRow kRqOwnModel{16, "Tora7000"};
// The name of an emulator model code (as the identification prints it): the shared table with
// this driver's own model.
std::string EmulatorModelName(uint8_t modelCode);
// The display text of the POD with that code; codes without a row of their own get the text of
// the generic 8051 hooks POD (row 2).
std::string PodModelName(uint8_t podCode);

// What the identification found out about the emulator, as far as the FPGA image depends on it.
struct FpgaKeyFlags {
    bool lowVoltage = false;
    bool lUnderscore = false;  // the "L_" variant
    bool secondFpga = false;
};

// The container key of the FPGA image for a POD row's FPGA key: family digit 0 adds a prefix by
// the emulator index (0-based row of the emulator model table) and the flags; other family
// digits use the key as it is.
std::string FpgaImageKey(const std::string& podFpgaKey, uint8_t familyDigit, int32_t emulatorIndex,
                         const FpgaKeyFlags& flags);

}  // namespace rq
