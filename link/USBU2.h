// The probe command layer: one request headed by a command byte and one reply of a fixed length
// per probe operation, the connect sequence (firmware, version, information, JTAG voltage,
// identity words, probe logic, JTAG clock, IDCODE), the run indicator and the ARM7 debug commands.
// The first failed exchange latches ProbeLinkError; from then on nothing goes on the wire until
// the next OpenProbeLink.
#pragma once
#include <cstddef>
#include <cstdint>

#include "link/USBCypress.h"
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
    kCmdFirstTarget = 32,
    kCmdWriteIceRegister = 33,
    kCmdResetTarget = 35,
    kCmdReadCoreState = 36,
    kCmdWriteCoreState = 37,
    kCmdReadHaltStatus = 38,
    kCmdStartCore = 39,
    kCmdRequestHalt = 40,
    kCmdEnterDebug = 41,
    kCmdReadMemoryBlock = 45,
    kCmdWriteMemoryBlock = 46,
};

constexpr uint8_t kProbeAck = 0x81;

// The ARM7 core state block moved by commands 36 and 37.
struct TArmRegisters {
    static constexpr size_t kSlots = 40;
    enum Slot : size_t {
        R0 = 0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14,
        PC = 15,
        R8_FIQ = 16, R9_FIQ, R10_FIQ, R11_FIQ, R12_FIQ, R13_FIQ, R14_FIQ,
        R13_IRQ = 23, R14_IRQ,
        R13_SVC = 25, R14_SVC,
        R13_ABT = 27, R14_ABT,
        R13_UND = 29, R14_UND,
        CPSR = 31,
        SPSR_FIQ = 32, SPSR_IRQ, SPSR_SVC, SPSR_ABT, SPSR_UND,
        STATUS = 37,  // the probe's status word; bit 0x10 set = Thumb state
        SPARE1 = 38, SPARE2 = 39,
    };
    int32_t slot[kSlots] = {};
    int32_t& operator[](size_t i) { return slot[i]; }
    const int32_t& operator[](size_t i) const { return slot[i]; }
};

constexpr int32_t kStatusThumb = 0x10;
constexpr int32_t kCpsrThumb = 0x20;

// The EmbeddedICE register values sent at the end of command 37, in wire order.
struct TWatchpointSet {
    static constexpr size_t kCount = 13;
    enum Index : size_t {
        WP0_CONTROL_MASK = 0, WP0_CONTROL_VALUE, WP0_DATA_MASK, WP0_DATA_VALUE, WP0_ADDRESS_MASK,
        WP0_ADDRESS_VALUE,
        WP1_CONTROL_MASK = 6, WP1_CONTROL_VALUE, WP1_DATA_MASK, WP1_DATA_VALUE, WP1_ADDRESS_MASK,
        WP1_ADDRESS_VALUE,
        DEBUG_CONTROL = 12,
    };
    // EmbeddedICE register number of each value.
    static constexpr uint8_t kIceRegister[kCount] = {13, 12, 11, 10, 9, 8, 21, 20, 19, 18, 17, 16, 0};
    int32_t value[kCount] = {};
    int32_t& operator[](size_t i) { return value[i]; }
    const int32_t& operator[](size_t i) const { return value[i]; }
};

// The ARM7 core state as the probe's commands 36 and 37 carry it (the Y6 emulator moves the same
// bytes in pieces of its own packets).
constexpr size_t kCoreStateReplySize = 153;
constexpr size_t kCoreStateImageSize = 205;
// Decodes a 153-byte core-state reply into regs: the Thumb bit from the status byte, the state the
// core leaves reset with when justReset is set (which it clears), otherwise the pc corrected for
// the debug entry.
void DecodeCoreState(const uint8_t* reply, TArmRegisters& regs, bool& justReset);
// Builds the 205-byte core-state image into image: the code byte, then 51 little-endian words.
// The status slot of regs takes the Thumb state of the cpsr, as the image carries it.
void BuildCoreStateImage(uint8_t code, TArmRegisters& regs, const TWatchpointSet& watchpoints, uint8_t* image);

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
    static constexpr uint32_t kMaxReadBlock = 224;
    // Largest write block: code, count, address and padding (8 bytes) plus data fill the request area.
    static constexpr uint32_t kMaxWriteBlock = (kRequestAreaSize - 8) / 4 * 4;

    USBU2(USBCypress& usb, platform::Clock& clock, ProbeConnectSettings& settings,
          ProbeImages images = BuiltInProbeImages());

    // The transfer buffer and its areas; target commands of other drivers build their requests
    // in RequestArea() and read their replies from ReplyArea() around ProbeTransact.
    uint8_t* TProbeBuffer() { return buffer_; }
    uint8_t* ReplyArea() { return buffer_ + kReplyOffset; }
    uint8_t* RequestArea() { return buffer_ + kRequestOffset; }
    uint8_t* ShiftData() { return buffer_ + kShiftOffset; }
    const uint8_t* ReplyArea() const { return buffer_ + kReplyOffset; }

    // The exchange primitive. Returns true when the exchange succeeded (flag clear afterwards).
    bool ProbeTransact(uint32_t requestLength, uint32_t expectedReplyLength);
    bool ProbeAcked() const;
    bool ProbeLinkError() const { return linkError_; }
    bool Connected() const { return connected_; }
    int32_t LastFailedUsbStatus() const { return lastUsbStatus_; }

    // Probe commands 0 to 16.
    uint32_t ReadProbeVersion();
    bool ProbeStartCommand();
    void ReadProbeInfo();
    bool WriteProbeRegister(uint8_t reg, uint8_t value);
    uint8_t ReadProbeRegister(uint8_t code);
    bool ShiftIR(uint8_t bits, uint8_t instruction);
    bool ShiftDRCapture(uint8_t bits);
    bool JtagIdleClocks(uint16_t clocks);
    bool ShiftDR(uint8_t bits);
    int32_t ReadTargetIdcode();

    // ARM7 debug commands 33 to 46.
    uint8_t WriteIceRegister(uint32_t value, uint8_t iceRegister);
    uint8_t ResetTargetCommand(uint8_t mode);
    void ReadCoreState(TArmRegisters& regs);
    void WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints);
    uint8_t ReadHaltStatus();
    uint8_t StartCoreCommand();
    uint8_t RequestHalt();
    void EnterDebugCommand();
    // At most kMaxReadBlock bytes; a larger block is refused (false, nothing sent, dest untouched).
    bool ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length);
    // length / 4 whole words, at most kMaxWriteBlock bytes; a larger block is refused.
    bool WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length);

    void ClearShiftData();
    void OpenProbeLink();
    void CloseProbeLink();
    // 0: no probe or link failed at open; -1: no valid IDCODE; otherwise the target IDCODE.
    int32_t ConnectProbe();
    int32_t ConnectAndReadIdcode();
    void SetJtagClockAndVoltage();
    void ReadProbeIdWords();
    void ConfigureProbeLogic();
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

    void SetJustReset(bool value) { justReset_ = value; }
    bool JustReset() const { return justReset_; }

    ProbeConnectSettings& Settings() { return settings_; }
    USBCypress& Usb() { return usb_; }

    // Clears the link state as the library's unload does.
    void Unload();

private:
    bool SendCode(uint8_t code, uint32_t requestLength, uint32_t replyLength);
    bool ShiftDataCommand(uint8_t code, uint8_t bits);
    void Capture();

    USBCypress& usb_;
    platform::Clock& clock_;
    ProbeConnectSettings& settings_;
    ProbeImages images_;
    uint8_t buffer_[kProbeBufferSize] = {};
    bool connected_ = false;
    bool linkError_ = false;
    int32_t lastUsbStatus_ = 0;
    uint8_t runIndicator_ = 0;
    bool justReset_ = false;
    uint8_t voltageCode_ = 0;
    uint8_t autoVoltage_ = 0;
    uint8_t targetVoltage_ = 0;
    uint32_t idWord1_ = 0;
    uint32_t idWord2_ = 0;
};

}  // namespace tslink
