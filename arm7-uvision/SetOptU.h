// The ARM7 driver's settings record, its option string, the setup entry points and the settings
// part of the start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/AG_DLL_DEF.h"
#include "link/AgdiHost.h"
#include "link/OptionCodec.h"
#include "link/USBU2.h"

namespace arm7 {

// -O flag word
constexpr int32_t kOptCacheMemory = 0x0001;
constexpr int32_t kOptCacheCode = 0x0002;
constexpr int32_t kOptAutoDetect = 0x8000;

// -F flag word
constexpr int32_t kFlashEraseFull = 0x0100;
constexpr int32_t kFlashProgram = 0x0200;
constexpr int32_t kFlashVerify = 0x0400;
constexpr int32_t kFlashResetRun = 0x0800;
constexpr int32_t kFlashEraseSectors = 0x1000;
constexpr int32_t kFlashVerifyDownload = 0x2000;

constexpr size_t kManualDevices = 9;
constexpr size_t kFlashRanges = 16;
constexpr size_t kShortText = 255;   // model text, -B text, paths
constexpr size_t kNameText = 40;     // device and algorithm names

// One manual JTAG device (entry 0 is the device used without automatic detection).
struct TManualJtagDevice {
    std::string name;        // -G
    int32_t idcode = 0;      // -H
    int32_t type = 0;        // -D: a chip id
    int32_t fourth = 0;      // -P
};

// One flash algorithm row.
struct TFlashRange {
    std::string name;        // -Q: the algorithm file name without ".FLX"
    int16_t value = 0;       // -J: the device type of the algorithm
    int32_t start = 0;       // -L
    int32_t size = 0;        // -N
    int32_t offset = 0;      // -M
    // A row is used when any of its fields is set.
    bool Used() const { return !name.empty() || value != 0 || start != 0 || size != 0 || offset != 0; }
};

struct TDriverSettings {
    int32_t optionFlags = 0;                         // -O
    int32_t flashFlags = 0;                          // -F
    std::string probeModel;                          // -U
    int32_t cValue = 0;                              // -C (carried, not used)
    std::string bText;                               // -B (carried, not used)
    std::array<TManualJtagDevice, kManualDevices> devices;
    std::array<TFlashRange, kFlashRanges> ranges;
    int32_t crystal = 0;                             // -WR, Hz
    std::string algorithmDir;                        // -WP
    // -WH firmware, -WS software, -WD clock index, -WC voltage index; the IDCODE of the connect.
    tslink::ProbeConnectSettings probe{};
    int32_t endian = 0;                              // -WE: 0 little, 1 big
    int32_t modelMask = 0;                           // the probe model's family mask
    std::string uvPath;                              // the path uVision passes
    std::string driverDir;                           // uvPath less its last component: JTAG.INI
    int32_t algoRamStart = 0;                        // -AB
    int32_t algoRamSize = 0;                         // -AS
};

bool operator==(const TManualJtagDevice& a, const TManualJtagDevice& b);
bool operator==(const TFlashRange& a, const TFlashRange& b);
bool operator==(const TDriverSettings& a, const TDriverSettings& b);
inline bool operator!=(const TDriverSettings& a, const TDriverSettings& b) { return !(a == b); }

// The ARM7 switch set.
const tslink::OptSwitchSet& Arm7Switches();

// Defaults, then the switches of optionText. hostCrystal is the crystal of the options block
// (below 1000 means 10 MHz). Notes name the values the record could not take.
std::vector<std::string> ParseOptionString(TDriverSettings& s, int32_t hostCrystal,
                                           const std::string& pathText,
                                           const std::string& optionText);
// The option string of the record.
std::string BuildOptionString(const TDriverSettings& s);
// Into the host's buffer (kOptionBufferSize bytes). A string longer than the buffer holds leaves
// the buffer untouched and answers false.
bool BuildOptionString(const TDriverSettings& s, char* buffer, size_t size = tslink::kOptionBufferSize);

// The settings part of the start-up: the chip list of the ARM7 driver and the record's start
// values (-F 0x700, everything else empty).
struct SettingsUnit {
    TDriverSettings settings;
    tslink::ChipList chips;
    // What the options block carried besides the texts (kept, not used further).
    int32_t hostCrystal = 0;
    std::string hostText1, hostText2;
    // The switches of the last parsed option string that the record could not take, as written.
    std::vector<std::string> parseNotes;
};
void InitDriverState(SettingsUnit& unit);

// What DllUv3Cap needs of the setup dialog (the form layer implements it).
class SetupDialogPort {
public:
    virtual ~SetupDialogPort() = default;
    // Connects to the probe and reads the IDCODE so that the dialog shows them (into s.probe and
    // the model fields).
    virtual void ConnectAndReadIdcode(TDriverSettings& s) = 0;
    // Fills the dialog from the record and shows it modally; true for OK, false for Cancel.
    virtual bool ShowModal(TDriverSettings& s) = 0;
    // An error box with the given text.
    virtual void ShowError(const std::string& text) = 0;
};

// DllUv3Cap: 100 and 109 answer 1, 2 answers 7, 1 and 110 run the setup dialog (1 on OK with the
// option string rebuilt into the block's buffer, 0 on Cancel with the record restored), others 0.
// A nil block answers 0. An option string that does not fit the host's buffer keeps the buffer
// and the record as they were, shows tooLongText and answers 0. When ignoredText is given and the
// project's string has switches the record could not take, an error box shows ignoredText
// followed by those switches before the dialog opens.
int32_t DllUv3CapImpl(uint32_t code, tslink::TUvOptionsBlock* block, SettingsUnit& unit,
                      SetupDialogPort& dialog, const std::string& tooLongText,
                      const std::string& ignoredText = {}, uint32_t hostCodePage = 1252);
// EnumUvARM7: code 2 parses the block's inline texts and answers 7; others 0.
int32_t EnumUvARM7Impl(tslink::TUvOptionsBlock* block, uint32_t code, SettingsUnit& unit);

}  // namespace arm7
