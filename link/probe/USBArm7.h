// The probe's ARM7 debug commands (codes 33 to 46): EmbeddedICE register writes, reset, the core
// state block, halt, start and memory blocks. They go through the probe command layer's buffer,
// ProbeTransact and latch; while ProbeLinkError is set nothing is sent and each command answers
// its neutral result (WriteIceRegister and ResetTargetCommand 1, the status reads 0, the blocks
// false).
#pragma once
#include <cstdint>

#include "link/probe/ArmCoreState.h"
#include "link/probe/USBU2.h"

namespace tslink {

enum TArm7ProbeCommand : uint8_t {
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

class USBArm7 {
public:
    static constexpr uint32_t kMaxReadBlock = 224;
    // Largest write block: code, count, address and padding (8 bytes) plus data fill the request area.
    static constexpr uint32_t kMaxWriteBlock = (USBU2::kRequestAreaSize - 8) / 4 * 4;

    explicit USBArm7(USBU2& probe) : probe_(probe) {}

    [[nodiscard]] uint8_t WriteIceRegister(uint32_t value, uint8_t iceRegister);
    [[nodiscard]] uint8_t ResetTargetCommand(uint8_t mode);
    // Decodes the block; right after a reset (SetJustReset) it reports the state the core leaves
    // reset with, otherwise the pc corrected for the debug entry.
    void ReadCoreState(TArmRegisters& regs);
    void WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints);
    [[nodiscard]] uint8_t ReadHaltStatus();
    [[nodiscard]] uint8_t StartCoreCommand();
    [[nodiscard]] uint8_t RequestHalt();
    void EnterDebugCommand();
    // At most kMaxReadBlock bytes; a larger block is refused (false, nothing sent, dest untouched).
    [[nodiscard]] bool ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length);
    // length / 4 whole words, at most kMaxWriteBlock bytes; a larger block is refused.
    [[nodiscard]] bool WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length);

    // Set by the ARM7 reset; the next ReadCoreState consumes it.
    void SetJustReset(bool value) { justReset_ = value; }
    bool JustReset() const { return justReset_; }

    USBU2& Probe() { return probe_; }

private:
    USBU2& probe_;
    bool justReset_ = false;
};

}  // namespace tslink
