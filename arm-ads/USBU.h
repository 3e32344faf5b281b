// The Y6 emulator's command layer: the emulator commands both emulator drivers share, plus the
// Y6's own: the voltage samples, keeping the monitor program and the logic configuration current,
// the ARM debug commands (65 to 80, the probe's 33 to 46 in 64-byte packets) and the connect.
// The ARM commands take the same arguments and give the same results as the probe's (link/USBU2),
// so that a debug port over this layer is a thin adapter.
//
// Every operation holds the link lock (the driver's ProbeLock) for all of its exchanges: the
// packets and the staging buffer are shared, and a stop request from another thread must not
// land between the exchanges of a memory block or a core-state transfer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/emulator/EmulatorCommands.h"
#include "link/emulator/EmulatorLogic.h"
#include "link/probe/ArmCoreState.h"
#include "link/probe/USBU2.h"

namespace ads {

using tslink::TArmRegisters;
using tslink::TWatchpointSet;

enum TY6Command : uint8_t {
    kY6ReadVoltage = 8,
    kY6WriteIceRegister = 65,
    kY6ResetTarget = 67,
    kY6ReadCoreState = 68,
    kY6WriteCoreState = 69,
    kY6ReadHaltStatus = 70,
    kY6StartCore = 71,
    kY6RequestHalt = 72,
    kY6EnterDebug = 73,
    kY6ReadMemory = 77,   // "M"
    kY6WriteMemory = 78,  // "N"
    kY6ReadTargetIdcode = 80,
};

// The images delivered with the driver: the monitor program with its name and the two logic
// configurations.
struct Y6Images {
    const uint8_t* monitor;
    size_t monitorSize;
    std::string monitorName;
    const uint8_t* logicA;
    size_t logicASize;
    const uint8_t* logicB;
    size_t logicBSize;
};
constexpr size_t kMonitorImageSize = 6144;
constexpr size_t kLogicAImageSize = 145884;
constexpr size_t kLogicBImageSize = 67865;
Y6Images BuiltInY6Images();

// Logic device IDCODEs (as read most significant byte first).
constexpr uint32_t kLogicIdcodeA = tslink::kLogicIdcodeSecond;
constexpr uint32_t kLogicIdcodeB1 = tslink::kLogicIdcodePackets1;
constexpr uint32_t kLogicIdcodeB2 = tslink::kLogicIdcodePackets2;
// Names of the logic configurations in the emulator's identity record.
constexpr const char* kLogicNameA = "Y6AADPARM";
constexpr const char* kLogicNameB = "Y6ADPARM";
constexpr uint8_t kMonitorMajor = 1;
constexpr uint8_t kMonitorMinor = 16;
constexpr int32_t kVoltageScale = 37000;
constexpr uint32_t kEmulatorVersion = 0x100;
// The family mask of an ARM debugger (the probe models' ARM family bit).
constexpr int32_t kArmFamilyMask = 4;
// The clock chip image both selectors get.
constexpr uint8_t kClockTemplate[tslink::kClockImageBytes] = {0x08, 0x00, 0x19, 0x00, 0x00, 0x00, 0x06, 0x50,
                                                              0x55, 0x00, 0x2F, 0x60, 0x00, 0x00, 0x00, 0x00,
                                                              0x00, 0x00, 0xE9, 0x08, 0x17, 0xAD, 0x61};

// The three configuration-command writes that prepare a form-B logic device for its image.
using tslink::LogicSequence;
inline constexpr const LogicSequence (&kFormBSequences)[3] = tslink::kLogicConfigurePackets;

using tslink::DecodeEmulatorSerial;
using tslink::EmulatorSerial;
using tslink::FormatEmulatorSerial;
// The emulator model of a model code (the shared table alone: "Y6/L" for the codes it does not
// list).
using tslink::EmulatorModelName;
// The POD of a POD model code from the delivered catalogue (its default name for other codes).
std::string PodModelName(uint32_t code);
// Bits 1 to words set: the word mask of the memory commands.
uint16_t WordMask(uint32_t words);
// The voltage text of a sum of four samples and the voltage scale: " 5.00V", or "---V" above 11 V.
std::string VoltageText(uint32_t sampleSum, int32_t scale);

enum class LogicForm { A, B };

class USBU : public tslink::EmulatorCommands {
public:
    static constexpr size_t kStagingSize = 2000004;
    static constexpr uint32_t kMaxMemoryBlock = 56;
    // Reply area of the core-state read: three replies joined.
    static constexpr size_t kCoreStateBlock = 154;

    USBU(tslink::EmulatorPipeLink& link, tslink::ProbeConnectSettings& settings, Y6Images images = BuiltInY6Images());

    void OpenEmulatorLink() { Link().OpenEmulatorLink(); }
    void CloseEmulatorLink() { Link().CloseEmulatorLink(); }
    bool EmulatorLinkOpen() const;

    // --- connect
    // 0: link lost; -1: no target IDCODE; otherwise the target's IDCODE.
    [[nodiscard]] int32_t ConnectEmulator();
    // ConnectEmulator, its result stored as the target IDCODE of the settings.
    [[nodiscard]] int32_t ConnectAndReadIdcode();

    // --- firmware
    void EnsureMonitorProgram(const std::string& name, uint8_t major, uint8_t minor);
    void EnsureFpgaImage();
    // The staged image of length bytes into the logic device.
    void ConfigureFpga(LogicForm form, uint32_t length);
    uint32_t ReadLogicIdcode();
    void LogicStartup();
    void UpdateRunIndicator();
    // Clears bit 2 of the flag byte while running, sets it otherwise; nothing while the link is lost.
    int SetRunIndicator(bool running);

    // --- housekeeping
    void ReadVoltageWords();
    uint16_t VoltageWord(size_t i) const { return voltage_[i]; }
    // Four voltage reads; their second words summed and scaled.
    std::string FormatTargetVoltage();

    // --- ARM debug commands
    [[nodiscard]] uint8_t WriteIceRegister(uint32_t value, uint8_t iceRegister);
    [[nodiscard]] uint8_t ResetTargetCommand(uint8_t mode);
    void ReadCoreState(TArmRegisters& regs);
    void WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints);
    [[nodiscard]] uint8_t ReadHaltStatus();
    [[nodiscard]] uint8_t StartCoreCommand();
    [[nodiscard]] uint8_t RequestHalt();
    void EnterDebugCommand();
    // n from 1 to 56 bytes (ceil(n / 4) words asked for). False, nothing sent and dest untouched
    // for another n or when the exchange fails.
    [[nodiscard]] bool EmulatorReadMemory(uint8_t* dest, uint32_t address, uint32_t n);
    // n / 4 whole words of the n from 1 to 56 bytes; false, nothing sent, for another n.
    [[nodiscard]] bool EmulatorWriteMemory(const uint8_t* source, uint32_t address, uint32_t n);
    [[nodiscard]] int32_t ReadTargetIdcode();

    void SetJustReset(bool value) { justReset_ = value; }
    bool JustReset() const { return justReset_; }

    // --- state kept for the engine and the setup dialog
    bool AVariant() const { return aVariant_; }
    bool LogicReady() const { return logicReady_; }
    uint32_t EmulatorSerialWord() const;
    uint32_t PodSerialWord() const;
    int32_t VoltageScale() const { return voltageScale_; }
    // The emulator model of the code, " + " and the POD model of the POD serial word, with the ARM
    // family mask, into a driver's model fields.
    void EmulatorTitle(uint32_t modelCode, std::string& modelText, int32_t& modelMask) const;
    tslink::ProbeConnectSettings& Settings() { return settings_; }
    const Y6Images& Images() const { return images_; }

private:
    void SetFlagBit(bool set);

    tslink::ProbeConnectSettings& settings_;
    Y6Images images_;
    bool aVariant_ = false;
    bool logicReady_ = false;
    bool justReset_ = false;
    uint16_t voltage_[3] = {};
    int32_t voltageScale_ = 0;
};

}  // namespace ads
