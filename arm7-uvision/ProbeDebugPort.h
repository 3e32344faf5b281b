// The debug port over the probe's command layer (tslink::USBU2).
#pragma once
#include "arm7-uvision/DebugPort.h"

namespace arm7 {

class ProbeDebugPort : public DebugPort {
public:
    explicit ProbeDebugPort(tslink::USBU2& probe) : probe_(probe) {}

    int32_t ConnectAndReadIdcode() override { return probe_.ConnectAndReadIdcode(); }
    bool LinkError() const override { return probe_.ProbeLinkError(); }
    uint8_t ResetTargetCommand(uint8_t mode) override { return probe_.ResetTargetCommand(mode); }
    void SetJustReset() override { probe_.SetJustReset(true); }
    void SetRunIndicator(bool running) override { probe_.SetRunIndicator(running); }
    void ReadCoreState(TArmRegisters& regs) override { probe_.ReadCoreState(regs); }
    void WriteCoreState(TArmRegisters& regs, const TWatchpointSet& wp) override { probe_.WriteCoreState(regs, wp); }
    uint8_t ReadHaltStatus() override { return probe_.ReadHaltStatus(); }
    void StartCoreCommand() override { probe_.StartCoreCommand(); }
    void RequestHalt() override { probe_.RequestHalt(); }
    void EnterDebugCommand() override { probe_.EnterDebugCommand(); }
    uint8_t WriteIceRegister(uint32_t value, uint8_t reg) override { return probe_.WriteIceRegister(value, reg); }
    void ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override {
        probe_.ReadMemoryBlock(dest, address, length);
    }
    void WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override {
        probe_.WriteMemoryBlock(source, address, length);
    }
    tslink::USBU2& Probe() { return probe_; }

private:
    tslink::USBU2& probe_;
};

}  // namespace arm7
