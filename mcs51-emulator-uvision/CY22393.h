// The emulator's programmable clock chip: the PLL search for an oscillator frequency, the clock
// record kept in the settings file with its checksum, and the 23-byte image the clock-chip
// command carries. Pure arithmetic: nothing here talks to the emulator.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/forms/ProgBar.h"
#include "link/common/umessage.h"

namespace rq {

#pragma pack(push, 1)
// One PLL setting of the clock chip, as stored in the clock record.
struct TPllSetting {
    uint8_t postDivider;  // 1..127; 0 when no setting was found
    uint8_t qRegister;    // Qtotal - 2
    uint8_t pbLow;        // low byte of PB
    uint8_t control;      // 0x40 (PLL on) + 8 x charge pump + 4 x P0 + the two high bits of PB
    uint8_t scale;        // 1 when the target was below 1 MHz and searched at 128 times its value
};

// The clock record (32 bytes, little-endian), kept in memory and in the settings file.
struct TClockSettings {
    int32_t oscillatorHz;  // the oscillator frequency the record was computed for
    int32_t achievedA;     // frequency achieved by setting A (for f)
    int32_t achievedB;     // frequency achieved by setting B (for 2f)
    TPllSetting settingA;
    TPllSetting settingB;
    uint8_t clockMode;  // 3, 4 or 6
    uint8_t calX;       // 1..2
    uint8_t calY;       // 0..1
    uint8_t calI;       // 0..31
    uint8_t calD;       // 0..1
    uint8_t calValid;   // 1 when the calibration holds
    int32_t checksum;   // ClockSettingsChecksum
};
#pragma pack(pop)

static_assert(sizeof(TPllSetting) == 5, "PLL setting");
static_assert(offsetof(TClockSettings, oscillatorHz) == 0, "clock record");
static_assert(offsetof(TClockSettings, achievedA) == 4, "clock record");
static_assert(offsetof(TClockSettings, achievedB) == 8, "clock record");
static_assert(offsetof(TClockSettings, settingA) == 12, "clock record");
static_assert(offsetof(TClockSettings, settingB) == 17, "clock record");
static_assert(offsetof(TClockSettings, clockMode) == 22, "clock record");
static_assert(offsetof(TClockSettings, calX) == 23, "clock record");
static_assert(offsetof(TClockSettings, calD) == 26, "clock record");
static_assert(offsetof(TClockSettings, calValid) == 27, "clock record");
static_assert(offsetof(TClockSettings, checksum) == 28, "clock record");
static_assert(sizeof(TClockSettings) == 32, "clock record");

constexpr int32_t kDefaultOscillatorHz = 10000000;
constexpr int32_t kPllToleranceFactor = 50;

// The progress window as the clock set-up drives it.
using ClockProgress = tslink::ProgressSteps;

struct TPllSearch {
    TPllSetting setting{};  // post divider 0: nothing found
    int32_t achievedHz = 0;
    uint64_t iterations = 0;  // (n, p, q) candidates tried
};

// The PLL control byte of the clock chip for a P counter value p (51..1500).
uint8_t PllControlByte(int32_t p);

// The first setting (tolerance, then n from 127 down, p up, q up) whose output lies within the
// growing tolerance of targetHz / 8. Calls StepProgress when n is a multiple of 8.
TPllSearch SearchPllSetting(int32_t targetHz, int32_t toleranceFactor, ClockProgress* progress = nullptr);

// The sum of the three int32 fields and of the 16 bytes at offsets 12 to 27.
int32_t ClockSettingsChecksum(const TClockSettings& record);

// Valid when 20,000 <= hz <= 100,000,000.
bool CheckOscillatorFrequency(int32_t hz);

// Brings the working record in line with the oscillator: an oscillator outside the valid range
// becomes 10,000,000 Hz; a changed oscillator or a checksum that does not hold recomputes both
// settings (with the progress window), invalidates the calibration and copies the record into
// storedRecord (the settings file's copy). Returns true when it searched.
bool UpdateClockSettings(int32_t& oscillatorHz, TClockSettings& record, TClockSettings& storedRecord,
                         ClockProgress& progress, const tslink::Messages& messages);

// The clock-chip image of command 14 (23 bytes) and what builds it.
using ClockChipImage = std::array<uint8_t, 23>;
extern const ClockChipImage kClockChipTemplate;

// A row of the clock-source table: divider byte, three PLL bytes, selector.
using ClockSourceRow = std::array<uint8_t, 5>;
// The row the driver uses (row 14 of the table).
extern const ClockSourceRow kClockSourceRow14;

// The setting the clock chip runs from: setting B when the POD is a bond-out, standard or hooks
// POD and the record's clock mode is 3 or 4, setting A otherwise.
const TPllSetting& ActivePllSetting(const TClockSettings& record, bool bondOutStandardOrHooks);

// Sub-operation 1: the template with the PLL setting's post divider (byte 0), Q register (9),
// PB low byte (10) and control byte (11).
ClockChipImage ClockChipPllImage(const TPllSetting& setting);
// Sub-operation 2: the template with the row's divider byte (byte 2) and PLL bytes (20 to 22).
ClockChipImage ClockChipSourceImage(const ClockSourceRow& row);
// The image of a sub-operation: 1 the PLL of the active setting, 2 clock-source row 14, any other
// (3) the template as it is. Every image starts from the template.
ClockChipImage BuildClockChipImage(uint8_t subOperation, const TClockSettings& record, bool bondOutStandardOrHooks);
// Control word 3 for sub-operation 2: bits 3 and 4 cleared, then bit 3 set for selector 1 and
// bit 4 for selector 2.
uint16_t ClockSourceControlWord3(uint16_t controlWord3, const ClockSourceRow& row);

}  // namespace rq
