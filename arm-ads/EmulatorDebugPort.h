// The ARM7 engine's debug port over the Y6 emulator: the engine's operations carried out with the
// emulator's ARM commands (65 to 80) of USBU, memory in blocks of at most 56 bytes. What each
// operation does on a lost link is the emulator layer's rule: once an exchange has failed nothing
// goes on the pipes until the next connect.
#pragma once
#include "arm-ads/USBU.h"
#include "arm7/DebugPort.h"

namespace ads {

class EmulatorDebugPort : public arm7::DebugPort {
public:
    explicit EmulatorDebugPort(USBU& emulator) : emulator_(emulator) {}

    // ConnectEmulator: reopens the link and brings the monitor and the logic up to date first.
    int32_t ConnectAndReadIdcode() override { return emulator_.ConnectAndReadIdcode(); }
    bool LinkError() const override { return emulator_.EmulatorLinkError(); }
    uint32_t BlockSize() const override { return USBU::kMaxMemoryBlock; }

    arm7::PortStatus ResetTargetCommand(uint8_t mode) override;
    void SetJustReset() override { emulator_.SetJustReset(true); }
    arm7::PortStatus SetRunIndicator(bool running) override;
    arm7::PortStatus ReadCoreState(arm7::TArmRegisters& regs) override;
    arm7::PortStatus WriteCoreState(arm7::TArmRegisters& regs, const arm7::TWatchpointSet& watchpoints) override;
    arm7::PortStatus ReadHaltStatus(uint8_t& status) override;
    arm7::PortStatus StartCoreCommand() override;
    arm7::PortStatus RequestHalt() override;
    arm7::PortStatus EnterDebugCommand() override;
    arm7::PortStatus WriteIceRegister(uint32_t value, uint8_t iceRegister) override;
    arm7::PortStatus ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override;
    arm7::PortStatus WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override;

    USBU& Emulator() { return emulator_; }

private:
    arm7::PortStatus Status() const;
    // A block the emulator layer did not send: refused unless the link is down.
    arm7::PortStatus Failure() const;

    USBU& emulator_;
};

}  // namespace ads
