// Bringing the emulator in line with the project, and finding out what it is: the FPGA image with
// its four configuration forms and the IDCODE read that picks one, the clock chip with the clock
// set-up and its timing calibration, the oscillator range with the POD's tail, and the
// identification of the emulator and its POD that runs when uVision enumerates the driver.
//
// Everything here runs on the calling thread through the command procedures of UUSB (each of
// which takes the link lock); what it needs of the project it reads from the settings record, the
// working clock record and the chosen CPU's description at the moment it needs it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "link/forms/ProgBar.h"
#include "link/common/umessage.h"
#include "mcs51-emulator-uvision/CY22393.h"
#include "mcs51-emulator-uvision/DskSettings.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/PrjOpt.h"
#include "mcs51-emulator-uvision/PrjOptForm.h"
#include "mcs51-emulator-uvision/USBU2.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "platform/Clock.h"

namespace rq {

// FPGA IDCODEs the set-up accepts.
constexpr uint32_t kIdcodeCypress = 0x43902901;
constexpr uint32_t kIdcodeLowVoltage = 0x43002411;

enum class FpgaForm { Cypress, LowVoltage, SecondFpga, Packets };

// What the identification found out.
struct TIdentification {
    uint8_t familyDigit = 0;  // 0 pipe-path emulators, 2 Cypress emulators
    uint8_t modelCode = 0;
    std::string emulatorText;  // model name, "-", year, month and serial
    uint8_t podCode = 0;
    std::string podText;
    bool lowVoltage = false;   // the "L" images
    bool lUnderscore = false;  // the "L_" variant
    bool builtInPod = false;
    bool secondFpga = false;                // the "A" images
    std::array<uint8_t, 4> identityWord{};  // the Cypress emulator's, shifted into its FPGA
};

// The clock calibration's result.
enum TCalibrationStatus : uint8_t {
    kCalibrated = 0,
    kCalibrationUnstable = 1,  // the clock type changed from read to read
    kCalibrationUnknown = 2,   // a clock type other than 3, 4 or 6
    kCalibrationNoTiming = 3,  // no good sample anywhere; the link stays up
};

// The identification's side of the host: its progress window and the project option dialog a
// failure shows.
class IdentificationHost {
public:
    virtual ~IdentificationHost() = default;
    virtual void ShowProgressWindow() = 0;
    virtual void HideProgressWindow() = 0;
    // The project option dialog with the failure in its caption; true when the user confirmed it.
    [[nodiscard]] virtual bool ConfirmProjectOptions(const EmulatorFailure& failure) = 0;
};

struct SetUpContext {
    UUSB& uusb;
    USBU2& usbu2;
    TDskSettings& settings;
    TClockSettings& clock;  // the working clock record
    const PodTable& pods;
    const EmulatorModelTable& emulators;
    const TCpuDescription& cpu;       // the chosen CPU's description
    tslink::ProgressSteps& progress;  // TProgForm's gauge
    const tslink::Messages& messages;
    platform::Clock& time;
};

class EmulatorSetUp {
public:
    explicit EmulatorSetUp(const SetUpContext& context);

    // --- identification
    // Runs the identification, and again for as long as the user confirms the project option
    // dialog a failure shows; then the final control-word writes. True when the emulator is up.
    [[nodiscard]] bool IdentifyEmulator(IdentificationHost& host);
    const TIdentification& Identification() const { return id_; }
    // A POD identity block of all 0x00 or all 0xFF: the POD carries none.
    static bool PodBlockAbsent(const std::array<uint8_t, 16>& block);

    // --- FPGA
    // The FPGA image the project needs, loaded when the FPGA holds another or none; then the
    // clock set-up and the breakpoint map. An FPGA left unconfigured fails the identification
    // with the FPGA board's kind (nothing is set up on it).
    void EnsureFpgaImage();
    // The image of length bytes (the loaded entry) into the FPGA with the form its family and
    // flags select. True when the form ran to its end.
    [[nodiscard]] bool ConfigureFpga(uint32_t length);
    FpgaForm SelectedForm() const;
    uint32_t ReadFpgaIdcode();
    // The image key of the selected POD row for this emulator.
    std::string FpgaKey() const;

    // --- clock
    // 1: the PLL of the active setting (the clock settings brought up to date first); 2: clock-
    // source row 14 (control word 3's source bits set in the mirror); 3: the bare template.
    void ProgramClockChip(uint8_t subOperation);
    void ClockSetup();
    // Returns whether the sample was good; LastClockType() is the type it reported.
    [[nodiscard]] bool ApplyTiming(uint8_t x, uint8_t y, uint8_t i, uint8_t d);
    uint8_t LastClockType() const { return lastType_; }
    [[nodiscard]] TCalibrationStatus CalibrateClock(uint8_t d);
    TCalibrationStatus CalibrationStatus() const { return calibration_; }
    void ConfigureClockSource();

    // The POD row the project selected (PodIndex + 1), and its catalogue entry (an empty row
    // when the index lies outside the table).
    int32_t PodRow() const { return ctx_.settings.PodIndex + 1; }
    const TPodType& Pod() const;
    // The command set follows the project's POD, clock mode and CPU.
    void SyncProject();

private:
    void IdentifyPass();
    void IdentifyEmulatorBlock();
    void IdentifyPod();
    void Fail(uint8_t kind);
    bool Up() const { return !ctx_.uusb.EmulatorLinkError(); }
    void Show(uint16_t steps, uint16_t message);
    uint32_t CapturedIdcode() const;
    [[nodiscard]] bool ConfigureCypress(uint32_t length);
    [[nodiscard]] bool ConfigureLowVoltage(uint32_t length);

    SetUpContext ctx_;
    TIdentification id_;
    uint8_t lastType_ = 0;
    TCalibrationStatus calibration_ = kCalibrated;
};

// The (speed class, divider code) of command 81 for an oscillator frequency.
std::pair<uint8_t, uint8_t> OscillatorBand(int32_t hz);

// The index a calibration sweep chooses: good[x - 1][y][i]. Rows are scanned (1, 0), (1, 1),
// (2, 0), (2, 1); a run of good entries ends at the first bad one and at index 30 at the latest;
// only a strictly longer run replaces the best; the chosen i is the run's second entry when it has
// more than one. False when no entry is good.
struct TimingChoice {
    uint8_t x = 0, y = 0, i = 0;
};
bool ChooseTiming(const bool (&good)[2][2][32], TimingChoice& choice);

}  // namespace rq
