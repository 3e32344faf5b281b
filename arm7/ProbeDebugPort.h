// The debug port over the probe's ARM7 commands (tslink::USBArm7 on tslink::USBU2). What each operation does on a
// lost link is the probe layer's rule: nothing goes on the wire once an exchange has failed. Each operation answers
// from that latch; the reply bytes of the reset, the core start, the halt request and the EmbeddedICE write are not
// passed on, as no caller examines them.
#pragma once
#include "arm7/DebugPort.h"
#include "link/probe/USBArm7.h"

namespace arm7 {

class ProbeDebugPort : public DebugPort {
public:
    explicit ProbeDebugPort(tslink::USBU2& probe) : probe_(probe), arm_(probe) {}

    int32_t ConnectAndReadIdcode() override { return probe_.ConnectAndReadIdcode(); }
    bool LinkError() const override { return probe_.ProbeLinkError(); }
    // The probe's read blocks are the smaller of its two limits.
    uint32_t BlockSize() const override { return tslink::USBArm7::kMaxReadBlock; }
    PortStatus ResetTargetCommand(uint8_t mode) override {
        (void)arm_.ResetTargetCommand(mode);
        return Status();
    }
    void SetJustReset() override { arm_.SetJustReset(true); }
    PortStatus SetRunIndicator(bool running) override {
        probe_.SetRunIndicator(running);
        return Status();
    }
    PortStatus ReadCoreState(TArmRegisters& regs) override {
        arm_.ReadCoreState(regs);
        return Status();
    }
    PortStatus WriteCoreState(TArmRegisters& regs, const TWatchpointSet& wp) override {
        arm_.WriteCoreState(regs, wp);
        return Status();
    }
    PortStatus ReadHaltStatus(uint8_t& status) override {
        status = arm_.ReadHaltStatus();
        return Status();
    }
    PortStatus StartCoreCommand() override {
        (void)arm_.StartCoreCommand();
        return Status();
    }
    PortStatus RequestHalt() override {
        (void)arm_.RequestHalt();
        return Status();
    }
    PortStatus EnterDebugCommand() override {
        arm_.EnterDebugCommand();
        return Status();
    }
    PortStatus WriteIceRegister(uint32_t value, uint8_t reg) override {
        (void)arm_.WriteIceRegister(value, reg);
        return Status();
    }
    PortStatus ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override {
        if (length > BlockSize()) return PortStatus::kRefused;
        return arm_.ReadMemoryBlock(dest, address, length) ? PortStatus::kOk : Failure();
    }
    PortStatus WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override {
        if (length > BlockSize()) return PortStatus::kRefused;
        return arm_.WriteMemoryBlock(source, address, length) ? PortStatus::kOk : Failure();
    }
    tslink::USBU2& Probe() { return probe_; }

private:
    PortStatus Status() const { return probe_.ProbeLinkError() ? PortStatus::kLinkLost : PortStatus::kOk; }
    // A block the probe layer did not send: refused unless the link is down.
    PortStatus Failure() const { return probe_.ProbeLinkError() ? PortStatus::kLinkLost : PortStatus::kRefused; }

    tslink::USBU2& probe_;
    tslink::USBArm7 arm_;
};

}  // namespace arm7
