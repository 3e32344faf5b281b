// The debug port over the probe's ARM7 commands (tslink::USBU2). What each operation does on a
// lost link is the probe layer's rule: nothing goes on the wire once an exchange has failed.
#pragma once
#include "arm7/DebugPort.h"
#include "link/USBU2.h"

namespace arm7 {

class ProbeDebugPort : public DebugPort {
public:
    explicit ProbeDebugPort(tslink::USBU2& probe) : probe_(probe) {}

    int32_t ConnectAndReadIdcode() override { return probe_.ConnectAndReadIdcode(); }
    bool LinkError() const override { return probe_.ProbeLinkError(); }
    // The probe's read blocks are the smaller of its two limits.
    uint32_t BlockSize() const override { return tslink::USBU2::kMaxReadBlock; }
    PortStatus ResetTargetCommand(uint8_t mode) override {
        probe_.ResetTargetCommand(mode);
        return Status();
    }
    void SetJustReset() override { probe_.SetJustReset(true); }
    PortStatus SetRunIndicator(bool running) override {
        probe_.SetRunIndicator(running);
        return Status();
    }
    PortStatus ReadCoreState(TArmRegisters& regs) override {
        probe_.ReadCoreState(regs);
        return Status();
    }
    PortStatus WriteCoreState(TArmRegisters& regs, const TWatchpointSet& wp) override {
        probe_.WriteCoreState(regs, wp);
        return Status();
    }
    PortStatus ReadHaltStatus(uint8_t& status) override {
        status = probe_.ReadHaltStatus();
        return Status();
    }
    PortStatus StartCoreCommand() override {
        probe_.StartCoreCommand();
        return Status();
    }
    PortStatus RequestHalt() override {
        probe_.RequestHalt();
        return Status();
    }
    PortStatus EnterDebugCommand() override {
        probe_.EnterDebugCommand();
        return Status();
    }
    PortStatus WriteIceRegister(uint32_t value, uint8_t reg) override {
        probe_.WriteIceRegister(value, reg);
        return Status();
    }
    PortStatus ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override {
        if (length > BlockSize()) return PortStatus::kRefused;
        return probe_.ReadMemoryBlock(dest, address, length) ? PortStatus::kOk : Failure();
    }
    PortStatus WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override {
        if (length > BlockSize()) return PortStatus::kRefused;
        return probe_.WriteMemoryBlock(source, address, length) ? PortStatus::kOk : Failure();
    }
    tslink::USBU2& Probe() { return probe_; }

private:
    PortStatus Status() const { return probe_.ProbeLinkError() ? PortStatus::kLinkLost : PortStatus::kOk; }
    // A block the probe layer did not send: refused unless the link is down.
    PortStatus Failure() const { return probe_.ProbeLinkError() ? PortStatus::kLinkLost : PortStatus::kRefused; }

    tslink::USBU2& probe_;
};

}  // namespace arm7
