// The debug port over the probe's ARM7 commands (tslink::USBArm7 on tslink::USBU2).
#pragma once
#include "arm7-uvision/DebugPort.h"
#include "link/USBArm7.h"

namespace arm7 {

// Implements DebugPort by forwarding each call. Connect, link error and run indicator go to the
// probe itself, while core and memory commands go to a USBArm7 built on the same probe. The probe
// is held by reference, so it must outlive this port.
class ProbeDebugPort : public DebugPort {
public:
    explicit ProbeDebugPort(tslink::USBU2& probe) : probe_(probe), arm_(probe) {}

    int32_t ConnectAndReadIdcode() override { return probe_.ConnectAndReadIdcode(); }
    bool LinkError() const override { return probe_.ProbeLinkError(); }
    uint8_t ResetTargetCommand(uint8_t mode) override { return arm_.ResetTargetCommand(mode); }
    // Passes true only; this port has no call that clears the flag.
    void SetJustReset() override { arm_.SetJustReset(true); }
    void SetRunIndicator(bool running) override { probe_.SetRunIndicator(running); }
    void ReadCoreState(TArmRegisters& regs) override { arm_.ReadCoreState(regs); }
    void WriteCoreState(TArmRegisters& regs, const TWatchpointSet& wp) override { arm_.WriteCoreState(regs, wp); }
    uint8_t ReadHaltStatus() override { return arm_.ReadHaltStatus(); }
    void StartCoreCommand() override { arm_.StartCoreCommand(); }
    void RequestHalt() override { arm_.RequestHalt(); }
    void EnterDebugCommand() override { arm_.EnterDebugCommand(); }
    uint8_t WriteIceRegister(uint32_t value, uint8_t reg) override { return arm_.WriteIceRegister(value, reg); }
    void ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override {
        arm_.ReadMemoryBlock(dest, address, length);
    }
    void WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override {
        arm_.WriteMemoryBlock(source, address, length);
    }
    // Gives callers the underlying probe for operations that DebugPort does not carry.
    tslink::USBU2& Probe() { return probe_; }

private:
    tslink::USBU2& probe_;
    tslink::USBArm7 arm_;
};

}  // namespace arm7
