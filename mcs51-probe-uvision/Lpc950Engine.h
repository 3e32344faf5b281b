// The LPC950 engine: the 8051 engine over the probe firmware's LPC950 commands. Its per-space
// routines read direct data (DATA and IDATA below 0x80) with the direct read, XDATA over the whole
// 64 KB and code through the probe; its runs write the context with up to four breakpoints, step
// or go, and read the context back. A breakpoint stops the core before its instruction, so the
// context of a run that stopped by itself reports the breakpoint + 1: the engine takes 1 off.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "link/AG_DLL_DEF.h"
#include "link/TargetRun.h"
#include "link/USBEzusb.h"
#include "link/USBU2.h"
#include "mcs51-probe-uvision/Mcs51Engine.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51-probe-uvision/USBLpc950.h"
#include "platform/Clock.h"
#include "platform/EzusbPort.h"
#include "platform/Files.h"

namespace lpc950 {

// Message numbers of the engine.
enum Lpc950Message : uint16_t {
    kMsgNoChip = 2,
    kMsgUnknownChip = 3,
    kMsgTooManyBreakpoints = 4,
    kMsgNoProbe = 5,
    kMsgNotLpc95x = 6,
    kMsgIdcodeMismatch = 7,
    kMsgLinkError = 8,
};

constexpr size_t kHardwareBreakpoints = 4;
constexpr uint32_t kPollMs = 50;
constexpr uint32_t kStopSettleMs = 200;
// The chip id automatic detection needs.
constexpr int32_t kLpc95xChipId = 16;
// AG_MemAcc's answer for bytes the target cannot give.
constexpr uint32_t kReadError = 2;

struct EngineSeams {
    platform::EzusbPort& usbPort;
    platform::Clock& clock;
    platform::Files& files;
    // An error (warning: the warning type) box with the message's text.
    std::function<void(uint16_t number, bool warning)> showMessage;
};

class Lpc950Engine : public mcs51::Mcs51Engine, private tslink::RunHooks {
public:
    Lpc950Engine(EngineSeams seams, mcs51::TDriverSettings& settings);

    // ---- Mcs51Engine
    uint32_t ConnectAndReset() override;
    // The target id read again, the core reset, the run indicator off.
    void ResetTarget() override;
    bool PortLinkError() override { return probe_.ProbeLinkError(); }
    void RunTarget(bool step) override;
    uint32_t StopTarget() override;
    void ReadCoreRegisters(mcs51::T8051Registers& regs) override;
    // Register edits reach the target with the next context write: nothing is sent now.
    void WriteSfr(uint8_t) override {}
    uint32_t CacheOptions() override { return uint32_t(settings_.optionFlags) & 0x07; }

    // Connects and checks the target against the settings; a failure shows its message. On
    // success the target is reset.
    bool ConnectTarget();
    // AG_AllReg: 1 fills the register block, 2 stores it back into the images and the current pc;
    // 1 while a run executes or the link is lost, 3 for other codes.
    uint32_t AllReg(uint32_t code);
    // The flash download's reset and run: the target reset and started from its reset vector with
    // no breakpoint armed; it counts as running until the next run or stop.
    void ResetAndRun();

    // ---- SpaceBackend
    uint32_t ReadData(uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteCode(const uint8_t* buffer, uint32_t address, uint32_t count) override;

    USBLpc950& Link() { return link_; }
    tslink::USBU2& Probe() { return probe_; }
    tslink::USBEzusb& Usb() { return usb_; }
    // How many breakpoints the last go armed.
    size_t BpUsed() const { return bpUsed_; }

private:
    // RunHooks
    void BeforeStart(bool step) override;
    void StartCore(bool step) override;
    bool PollHalted() override;
    void HaltCore() override;
    void ReadBack(bool byStop) override;
    void FinishRun() override;
    bool LinkError() override { return probe_.ProbeLinkError(); }
    bool CheckLinkLost() override { return Mcs51Engine::CheckLinkLost(); }
    bool LinkLost() override { return Mcs51Engine::LinkLost(); }

    bool ArmedAt(uint16_t pc) const;
    // The pc the context reported becomes the current pc and the register block's pc.
    void TakeContextPc(uint16_t pc);
    // The bytes of a range copied from the image into the cache and the host's buffer.
    void StoreAndCopy(uint8_t* buffer, uint32_t address, uint32_t count, const uint8_t* source);

    EngineSeams seams_;
    mcs51::TDriverSettings& settings_;
    tslink::USBEzusb usb_;
    tslink::USBU2 probe_;
    USBLpc950 link_;
    tslink::JtagDeviceList jtag_;
    size_t bpUsed_ = 0;
    bool stepping_ = false;
    // The go ended at its own start: it stepped off a breakpoint onto another one.
    bool endedAtStart_ = false;
    // Where the last go of the host's run stopped at a breakpoint (a pass the host counts down
    // and goes on from): the next go steps off it first.
    std::optional<uint16_t> resumeFrom_;
};

}  // namespace lpc950
