// The probe command layer: one request headed by a command byte and one reply of a fixed length
// per probe operation, the probe's own commands 0 to 16, the connect sequence (firmware, version,
// information, JTAG voltage, identity words, probe logic, JTAG clock, IDCODE) and the run
// indicator. The first failed exchange latches ProbeLinkError; from then on nothing goes on the
// wire until the next OpenProbeLink.
//
// Each target family's commands (from code 32 up) are a unit of their own beside this one
// (USBArm7 for the ARM7): they build their requests in RequestArea(), move them with
// ProbeTransact and so share the one buffer and the one latch.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "link/probe/ProbeTransport.h"
#include "platform/Clock.h"

namespace tslink {

// The probe part of a driver's settings record (the ARM7 record embeds it as its member `probe`).
struct ProbeConnectSettings {
    uint32_t jtagClockIndex;
    uint32_t jtagVoltageIndex;
    uint32_t firmwareVersion;
    uint32_t softwareVersion;
    int32_t targetIdcode;
};

enum TProbeCommand : uint8_t {
    kCmdReadProbeVersion = 0,
    kCmdProbeStart = 1,
    kCmdReadProbeInfo = 2,
    kCmdWriteProbeRegister = 3,
    kCmdReadProbeRegister = 5,
    kCmdShiftIR = 6,
    kCmdShiftDRCapture = 7,
    kCmdJtagIdleClocks = 9,
    kCmdShiftDR = 11,
    kCmdReadTargetIdcode = 16,
    kCmdFirstTarget = 32,  // the target commands of a family start here
};

constexpr uint8_t kProbeAck = 0x81;

// The probe images delivered with the driver (firmware for the FX2, the probe's logic image).
struct ProbeImages {
    const uint8_t* firmware;
    size_t firmwareSize;
    const uint8_t* logic;
    size_t logicSize;
};
constexpr size_t kProbeFirmwareSize = 8113;
constexpr size_t kProbeLogicSize = 7080;
constexpr size_t kLogicBlockBytes = 24;
constexpr size_t kLogicBlocks = 295;
// The built-in images.
ProbeImages BuiltInProbeImages();

// How a read IDCODE word is taken: with its bit 0 set and not 0 (the JTAG rule), or any word
// but 0.
enum class IdcodeRule : uint8_t { Bit0SetNotZero, NotZero };

// What differs between the drivers that drive the probe: the images they download, the probe
// register that takes the JTAG clock at the end of the logic configuration, the probe register
// and bit of the run indicator (the bit is clear while the target runs), and the command that
// reads the target's IDCODE (one code byte out, four bytes back) with its rule. The defaults are
// those of the probe's own command set, which the ARM7 driver uses as they are.
struct ProbeProfile {
    ProbeImages images = BuiltInProbeImages();
    uint8_t clockRegister = 1;
    uint8_t runIndicatorRegister = 2;
    uint8_t runIndicatorBit = 0x02;
    uint8_t idcodeCommand = kCmdReadTargetIdcode;
    IdcodeRule idcodeRule = IdcodeRule::Bit0SetNotZero;
    // The longest request the family's commands send. A request may run on from the request
    // area into the shift area (which no command uses at the same time), never further.
    uint32_t requestLimit = 512;
};

struct VoltageChoice {
    const char* text;
    uint8_t code;
};
struct ClockChoice {
    const char* text;
    uint8_t registerValue;  // JTAG clock = 48 MHz / (2 * (value + 1))
};
constexpr size_t kVoltageChoices = 7;
constexpr size_t kClockChoices = 10;
extern const VoltageChoice kJtagVoltageTable[kVoltageChoices];
extern const ClockChoice kJtagClockTable[kClockChoices];
constexpr uint32_t kDefaultClockIndex = 2;
constexpr uint32_t kDefaultVoltageIndex = 0;
constexpr uint32_t kSoftwareVersion = 0x100;

class USBU2 {
public:
    static constexpr size_t kProbeBufferSize = 2048;
    static constexpr size_t kReplyOffset = 0;
    static constexpr size_t kReplyAreaSize = 512;
    static constexpr size_t kRequestOffset = 512;
    static constexpr size_t kRequestAreaSize = 512;
    static constexpr size_t kShiftOffset = 1024;
    static constexpr size_t kShiftAreaSize = 1024;
    static constexpr uint32_t kReplyReadLength = 256;

    USBU2(ProbeTransport& usb, platform::Clock& clock, ProbeConnectSettings& settings,
          ProbeProfile profile = ProbeProfile());

    // The transfer buffer and its areas; the target command units build their requests in
    // RequestArea() and read their replies from ReplyArea() around ProbeTransact.
    uint8_t* TProbeBuffer() { return buffer_; }
    uint8_t* ReplyArea() { return buffer_ + kReplyOffset; }
    uint8_t* RequestArea() { return buffer_ + kRequestOffset; }
    uint8_t* ShiftData() { return buffer_ + kShiftOffset; }
    const uint8_t* ReplyArea() const { return buffer_ + kReplyOffset; }

    // The exchange primitive. Returns true when the exchange succeeded (flag clear afterwards).
    // A request longer than the request area, or a reply longer than a read holds, never goes
    // out and latches the flag.
    [[nodiscard]] bool ProbeTransact(uint32_t requestLength, uint32_t expectedReplyLength);
    // Puts the code at the head of the request area, then ProbeTransact.
    [[nodiscard]] bool SendCode(uint8_t code, uint32_t requestLength, uint32_t replyLength);
    bool ProbeAcked() const;
    bool ProbeLinkError() const { return linkError_; }
    bool Connected() const { return connected_; }
    int32_t LastFailedUsbStatus() const { return lastUsbStatus_; }

    // Probe commands 0 to 16.
    uint32_t ReadProbeVersion();
    [[nodiscard]] bool ProbeStartCommand();
    void ReadProbeInfo();
    [[nodiscard]] bool WriteProbeRegister(uint8_t reg, uint8_t value);
    uint8_t ReadProbeRegister(uint8_t code);
    [[nodiscard]] bool ShiftIR(uint8_t bits, uint8_t instruction);
    [[nodiscard]] bool ShiftDRCapture(uint8_t bits);
    [[nodiscard]] bool JtagIdleClocks(uint16_t clocks);
    [[nodiscard]] bool ShiftDR(uint8_t bits);
    // The profile's IDCODE command and rule; -1 when the word does not pass the rule (and while
    // the link is in error).
    [[nodiscard]] int32_t ReadTargetIdcode();

    void ClearShiftData();
    void OpenProbeLink();
    void CloseProbeLink();
    // 0: no probe or link failed at open; -1: no valid IDCODE; otherwise the target IDCODE.
    [[nodiscard]] int32_t ConnectProbe();
    [[nodiscard]] int32_t ConnectAndReadIdcode();
    void SetJtagClockAndVoltage();
    void ReadProbeIdWords();
    void ConfigureProbeLogic();
    // While the link is good: the profile's bit of the shadow cleared when running, set when
    // stopped, and the shadow written to the profile's register.
    void SetRunIndicator(bool running);

    // Little-endian words at a running offset of the reply / request area.
    uint32_t TakeReplyWord(size_t& offset) const;
    void PutRequestWord(size_t& offset, uint32_t value);

    // Probe information kept for the setup dialog.
    uint8_t VoltageCodeByte() const { return voltageCode_; }
    uint8_t AutoVoltageByte() const { return autoVoltage_; }
    uint8_t TargetVoltageByte() const { return targetVoltage_; }
    uint32_t ProbeIdWord1() const { return idWord1_; }
    uint32_t ProbeIdWord2() const { return idWord2_; }
    uint8_t RunIndicator() const { return runIndicator_; }

    ProbeConnectSettings& Settings() { return settings_; }
    const ProbeProfile& Profile() const { return profile_; }
    ProbeTransport& Transport() { return usb_; }

    // Clears the link state as the library's unload does.
    void Unload();
    // A failure the target commands saw in a reply they got (a refused step, a halt that did not
    // take): the link counts as failed from now on, as for a failed exchange.
    void LatchLinkError() { linkError_ = true; }

private:
    [[nodiscard]] bool ShiftDataCommand(uint8_t code, uint8_t bits);
    // The code, then whether the probe acknowledged (false after a failed exchange too).
    [[nodiscard]] bool SendAcked(uint8_t code, uint32_t requestLength);
    // The steps of the connect's JTAG sequences: an IR shift of 8 bits, idle clocks, a capture of
    // 32 bits, a data shift. No step's result is examined: a failed exchange latches
    // ProbeLinkError and every later step sends nothing, so the sequence's outcome is the latch.
    void IrStep(uint8_t instruction) { (void)ShiftIR(8, instruction); }
    void IdleStep(uint16_t clocks) { (void)JtagIdleClocks(clocks); }
    void Capture();
    void DrStep(uint8_t bits, bool capture) { (void)(capture ? ShiftDRCapture(bits) : ShiftDR(bits)); }

    ProbeTransport& usb_;
    platform::Clock& clock_;
    ProbeConnectSettings& settings_;
    ProbeProfile profile_;
    static_assert(kRequestOffset + kRequestAreaSize == kShiftOffset, "the shift area follows the request area");
    uint8_t buffer_[kProbeBufferSize] = {};
    bool connected_ = false;
    // Read by a stop request on another thread while the run's thread may latch it.
    std::atomic<bool> linkError_{false};
    int32_t lastUsbStatus_ = 0;
    uint8_t runIndicator_ = 0;
    uint8_t voltageCode_ = 0;
    uint8_t autoVoltage_ = 0;
    uint8_t targetVoltage_ = 0;
    uint32_t idWord1_ = 0;
    uint32_t idWord2_ = 0;
};

}  // namespace tslink
