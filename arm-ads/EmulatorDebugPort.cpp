#include "arm-ads/EmulatorDebugPort.h"

namespace ads {

using arm7::PortStatus;

// Each operation answers from the emulator link's latch; the reply bytes of the reset, the core
// start, the halt request and the EmbeddedICE write are not passed on, as no caller examines them.

PortStatus EmulatorDebugPort::Status() const {
    return emulator_.EmulatorLinkError() ? PortStatus::kLinkLost : PortStatus::kOk;
}

PortStatus EmulatorDebugPort::Failure() const {
    return emulator_.EmulatorLinkError() ? PortStatus::kLinkLost : PortStatus::kRefused;
}

PortStatus EmulatorDebugPort::ResetTargetCommand(uint8_t mode) {
    (void)emulator_.ResetTargetCommand(mode);
    return Status();
}

PortStatus EmulatorDebugPort::SetRunIndicator(bool running) {
    emulator_.SetRunIndicator(running);
    return Status();
}

PortStatus EmulatorDebugPort::ReadCoreState(arm7::TArmRegisters& regs) {
    // The block is decoded only when all three parts arrived; a lost link leaves regs as they were.
    emulator_.ReadCoreState(regs);
    return Status();
}

PortStatus EmulatorDebugPort::WriteCoreState(arm7::TArmRegisters& regs, const arm7::TWatchpointSet& watchpoints) {
    emulator_.WriteCoreState(regs, watchpoints);
    return Status();
}

PortStatus EmulatorDebugPort::ReadHaltStatus(uint8_t& status) {
    status = emulator_.ReadHaltStatus();
    return Status();
}

PortStatus EmulatorDebugPort::StartCoreCommand() {
    (void)emulator_.StartCoreCommand();
    return Status();
}

PortStatus EmulatorDebugPort::RequestHalt() {
    (void)emulator_.RequestHalt();
    return Status();
}

PortStatus EmulatorDebugPort::EnterDebugCommand() {
    emulator_.EnterDebugCommand();
    return Status();
}

PortStatus EmulatorDebugPort::WriteIceRegister(uint32_t value, uint8_t iceRegister) {
    (void)emulator_.WriteIceRegister(value, iceRegister);
    return Status();
}

PortStatus EmulatorDebugPort::ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) {
    if (length > BlockSize()) return PortStatus::kRefused;
    return emulator_.EmulatorReadMemory(dest, address, length) ? PortStatus::kOk : Failure();
}

PortStatus EmulatorDebugPort::WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) {
    if (length > BlockSize()) return PortStatus::kRefused;
    return emulator_.EmulatorWriteMemory(source, address, length) ? PortStatus::kOk : Failure();
}

}  // namespace ads
