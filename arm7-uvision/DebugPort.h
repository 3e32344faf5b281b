// The debug port the ARM7 engine drives: the probe's ARM7 debug commands (ProbeDebugPort) or,
// for the ADS drivers, the Y6 emulator. Every operation is one exchange with the port; a failed
// exchange latches LinkError() until the next Connect().
#pragma once
#include <cstdint>

#include "link/ArmCoreState.h"

namespace arm7 {

using tslink::TArmRegisters;
using tslink::TWatchpointSet;

class DebugPort {
public:
    virtual ~DebugPort() = default;

    // 0: no debug unit or the link failed at open; -1: no valid IDCODE; else the target IDCODE.
    virtual int32_t ConnectAndReadIdcode() = 0;
    virtual bool LinkError() const = 0;

    virtual uint8_t ResetTargetCommand(uint8_t mode) = 0;
    // The next ReadCoreState reports the state the core leaves reset with.
    virtual void SetJustReset() = 0;
    virtual void SetRunIndicator(bool running) = 0;
    virtual void ReadCoreState(TArmRegisters& regs) = 0;
    virtual void WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints) = 0;
    // Bit 0 set: the core halted in debug state.
    virtual uint8_t ReadHaltStatus() = 0;
    virtual void StartCoreCommand() = 0;
    virtual void RequestHalt() = 0;
    virtual void EnterDebugCommand() = 0;
    virtual uint8_t WriteIceRegister(uint32_t value, uint8_t iceRegister) = 0;
    // Whole words covering length bytes; the caller keeps a block within one exchange.
    virtual void ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) = 0;
    // length / 4 whole words.
    virtual void WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) = 0;
};

}  // namespace arm7
