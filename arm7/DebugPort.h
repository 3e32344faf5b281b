// The debug port the ARM7 engine drives: the probe's ARM7 debug commands (ProbeDebugPort) or,
// for the ADS drivers, the Y6 emulator. Every operation is one exchange with the port and
// answers how it went. A failed exchange latches LinkError() until the next connect; from then on
// every operation answers kLinkLost at once, sends nothing and leaves its outputs as they were.
#pragma once
#include <cstdint>

#include "arm7/ArmCoreState.h"

namespace arm7 {

enum class PortStatus : uint8_t {
    kOk,        // the exchange took place
    kRefused,   // the request was not sent (a block longer than the port moves, no buffer)
    kLinkLost,  // the exchange failed now or earlier: the link is down
};

// Drops the status of a port operation inside a sequence that tests the latch (LinkError(), through
// the engine's CheckLinkLost) before it relies on what the sequence did: after a failed exchange
// every later operation sends nothing, so the one test stands for all of them.
inline void Latched(PortStatus) {}

class DebugPort {
public:
    virtual ~DebugPort() = default;

    // 0: no debug unit or the link failed at open; -1: no valid IDCODE; else the target IDCODE.
    // A connect starts a new link: it clears a latched failure before it tries.
    [[nodiscard]] virtual int32_t ConnectAndReadIdcode() = 0;
    // True once an exchange has failed (until the next connect). Exchanges nothing.
    virtual bool LinkError() const = 0;
    // The largest block one memory exchange moves, in bytes (a multiple of 4): the block size of
    // the memory cache and the flash download. Exchanges nothing.
    virtual uint32_t BlockSize() const = 0;

    // Lost link: nothing is sent.
    [[nodiscard]] virtual PortStatus ResetTargetCommand(uint8_t mode) = 0;
    // The next ReadCoreState reports the state the core leaves reset with. Exchanges nothing.
    virtual void SetJustReset() = 0;
    // Lost link: nothing is sent.
    [[nodiscard]] virtual PortStatus SetRunIndicator(bool running) = 0;
    // Lost link: regs keep their values.
    [[nodiscard]] virtual PortStatus ReadCoreState(TArmRegisters& regs) = 0;
    // Marks Thumb state in regs' status word from the cpsr, then sends. Lost link: nothing is sent.
    [[nodiscard]] virtual PortStatus WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints) = 0;
    // status bit 0 set: the core halted in debug state. Lost link: status 0.
    [[nodiscard]] virtual PortStatus ReadHaltStatus(uint8_t& status) = 0;
    // Lost link: nothing is sent.
    [[nodiscard]] virtual PortStatus StartCoreCommand() = 0;
    // Lost link: nothing is sent.
    [[nodiscard]] virtual PortStatus RequestHalt() = 0;
    // Lost link: nothing is sent.
    [[nodiscard]] virtual PortStatus EnterDebugCommand() = 0;
    // Lost link: nothing is sent.
    [[nodiscard]] virtual PortStatus WriteIceRegister(uint32_t value, uint8_t iceRegister) = 0;
    // Whole words covering length bytes into dest (length bytes). A block above BlockSize() is
    // refused. Refused or lost link: dest untouched.
    [[nodiscard]] virtual PortStatus ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) = 0;
    // length / 4 whole words. A block above BlockSize() is refused. Refused or lost link: nothing
    // is written.
    [[nodiscard]] virtual PortStatus WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) = 0;
};

}  // namespace arm7
