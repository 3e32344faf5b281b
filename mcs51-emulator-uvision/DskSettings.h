// The RQ emulator driver's settings: the 1340-byte record TDskSettings, which is the whole of the
// settings file TARQKEIL.DSK in the data folder (integers little-endian).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mcs51-emulator-uvision/CY22393.h"
#include "platform/Files.h"

namespace rq {

extern const char kSettingsFileName[];      // "TARQKEIL.DSK"
extern const char kSettingsTempFileName[];  // written first, then renamed over the settings file
constexpr size_t kDskSettingsSize = 1340;

#pragma pack(push, 1)
struct TDskSettings {
    uint8_t Signature[256];  // length-prefixed; valid: kDskSignature
    int32_t EmulatorIndex;   // row of the emulator model table - 1
    int32_t PodIndex;        // row of the POD table - 1
    int32_t McuSelection;    // vendor << 16 | MCU (both from 1); 0: none
    uint8_t Reserved268[542];
    uint8_t CpuConfigBytes[17];  // configuration bytes of the emulated chip
    uint8_t Reserved827[241];
    int32_t OscillatorHz;
    int32_t EmulationMode;  // 0..2
    int32_t Reserved1076;   // 0 in a default record
    int32_t Reserved1080;   // 1 in a default record
    uint8_t Reserved1084;
    uint8_t PodOptionBytes[7];  // speed, XTAL2, WDT, XDATA place, IRST, ORST, freeze mask
    uint8_t Reserved1092[10];
    uint8_t PodFamilyChanged;  // set to 1 by the project option dialog; not read
    uint8_t Reserved1103[13];
    TClockSettings ClockRecord;  // the stored clock record
    uint8_t LowVoltage;          // the low-voltage choice of the CPU option dialogs
    uint8_t Reserved1149[191];
};
#pragma pack(pop)

static_assert(offsetof(TDskSettings, Signature) == 0, "settings record");
static_assert(offsetof(TDskSettings, EmulatorIndex) == 256, "settings record");
static_assert(offsetof(TDskSettings, PodIndex) == 260, "settings record");
static_assert(offsetof(TDskSettings, McuSelection) == 264, "settings record");
static_assert(offsetof(TDskSettings, Reserved268) == 268, "settings record");
static_assert(offsetof(TDskSettings, CpuConfigBytes) == 810, "settings record");
static_assert(offsetof(TDskSettings, Reserved827) == 827, "settings record");
static_assert(offsetof(TDskSettings, OscillatorHz) == 1068, "settings record");
static_assert(offsetof(TDskSettings, EmulationMode) == 1072, "settings record");
static_assert(offsetof(TDskSettings, Reserved1076) == 1076, "settings record");
static_assert(offsetof(TDskSettings, Reserved1080) == 1080, "settings record");
static_assert(offsetof(TDskSettings, Reserved1084) == 1084, "settings record");
static_assert(offsetof(TDskSettings, PodOptionBytes) == 1085, "settings record");
static_assert(offsetof(TDskSettings, Reserved1092) == 1092, "settings record");
static_assert(offsetof(TDskSettings, PodFamilyChanged) == 1102, "settings record");
static_assert(offsetof(TDskSettings, Reserved1103) == 1103, "settings record");
static_assert(offsetof(TDskSettings, ClockRecord) == 1116, "settings record");
static_assert(offsetof(TDskSettings, LowVoltage) == 1148, "settings record");
static_assert(offsetof(TDskSettings, Reserved1149) == 1149, "settings record");
static_assert(sizeof(TDskSettings) == kDskSettingsSize, "settings record");

// The valid signature: length byte 32, "Tarq DSK file for Keil", seven blanks, CR, LF, 0x1A.
const std::string& DskSignature();

// A record of zeros.
TDskSettings BlankDskSettings();

// Reads dataFolder + TARQKEIL.DSK over the record: as many of its first 1340 bytes as the file
// has. A missing file, a shorter one or another signature gets the valid signature and the
// defaults (EmulatorIndex, PodIndex, McuSelection, EmulationMode and Reserved1076 0,
// Reserved1080 1); every other byte keeps what it held or what the file brought. Then the stored
// clock record becomes the working one. Returns true when the file was taken as it is.
bool LoadSettings(platform::Files& files, const std::string& dataFolder, TDskSettings& settings,
                  TClockSettings& workingClock);

// The record as the file's bytes, and the reverse (bytes past the file's end keep their values).
std::vector<uint8_t> DskSettingsBytes(const TDskSettings& settings);
void ReadDskSettingsBytes(const std::vector<uint8_t>& bytes, TDskSettings& settings);

// Writes the record to a temporary file in the data folder and renames it over TARQKEIL.DSK, so a
// failed write leaves the previous file. The caller ignores the result.
bool SaveSettings(platform::Files& files, const std::string& dataFolder, const TDskSettings& settings);

}  // namespace rq
