// The LPC950 engine: the 8051 engine over the probe firmware's LPC950 commands. Its per-space
// routines read direct data (DATA and IDATA below 0x80) with the direct read, XDATA over the whole
// 64 KB and code through the probe; its runs write the context with up to four breakpoints, step
// or go, and read the context back. A breakpoint stops the core before its instruction, so the
// context of a run that stopped by itself reports the breakpoint + 1: the engine takes 1 off.
#pragma once
#include <cstdint>
#include <functional>

#include "link/common/TargetRun.h"
#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBEzusb.h"
#include "link/probe/USBU2.h"
#include "mcs51-probe-uvision/Mcs51ProbeEngine.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51-probe-uvision/USBLpc950.h"
#include "platform/Clock.h"
#include "platform/EzusbPort.h"
#include "platform/Files.h"

namespace lpc950 {

// The engine's messages are the probe engines' (Mcs51ProbeEngine.h).
using mcs51::kMsgLinkError;

// The chip id automatic detection needs.
constexpr int32_t kLpc95xChipId = 16;

struct EngineSeams {
    platform::EzusbPort& usbPort;
    platform::Clock& clock;
    platform::Files& files;
    // An error (warning: the warning type) box with the message's text.
    std::function<void(uint16_t number, bool warning)> showMessage;
};

class Lpc950Engine : public mcs51::Mcs51ProbeEngine {
public:
    Lpc950Engine(EngineSeams seams, mcs51::TDriverSettings& settings);

    // ---- Mcs51Engine
    // The target id read again, the core reset, the run indicator off.
    void ResetTarget() override;
    [[nodiscard]] bool PortLinkError() override { return probe_.ProbeLinkError(); }
    [[nodiscard]] uint32_t StopTarget() override;
    // Register edits reach the target with the next context write: nothing is sent now.
    [[nodiscard]] bool WriteSfr(uint8_t sfr) override {
        link_.HostEdited(sfr);
        return true;
    }
    [[nodiscard]] bool WriteRegisterRam(uint8_t offset) override {
        link_.HostEdited(offset);
        return true;
    }
    tslink::USBU2& Probe() override { return probe_; }

    // What AllReg did.
    enum class AllRegOutcome { kDone, kRefused };
    // The host's whole register block: a read fills it, a write stores it back into the images
    // and the current pc; refused while a run executes or the link is lost.
    [[nodiscard]] AllRegOutcome AllReg(bool write);
    bool AllRegRefused() { return run_.Executing() || LinkLost(); }
    // The flash download's reset and run: the target reset and started from its reset vector with
    // no breakpoint armed; it counts as running until the next run or stop.
    void ResetAndRun();
    void HaltFreeRun() override;

    // ---- SpaceBackend
    [[nodiscard]] bool ReadData(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool ReadCodeBack(uint16_t offset, uint32_t count, uint8_t* to) override {
        return link_.ReadProgramRange(offset, count, to);
    }

    USBLpc950& Link() { return link_; }
    tslink::USBEzusb& Usb() { return usb_; }

private:
    // Mcs51ProbeEngine: the masked device lookup; a connect that checked out resets the target.
    [[nodiscard]] int32_t ConnectProbe() override { return link_.ConnectProbe(); }
    uint16_t FindDevice(const tslink::JtagDeviceList& list, uint32_t idcode) override {
        return list.FindJtagDeviceMasked(idcode);
    }
    bool FamilyChip(int32_t chipId) const override { return chipId == kLpc95xChipId; }
    void Connected() override { link_.LpcResetTarget(); }
    // The context read at the stop filled the images; SP is read again, a core SFR the image no
    // longer holds (a write the target did not acknowledge may or may not have landed) is read
    // again, the PSW before the bank it selects, and R0-R7 of the bank the PSW image selects where
    // the image does not hold them yet (after a bank switch). A failed read leaves the image as the
    // stop left it.
    [[nodiscard]] bool RefreshRegisterSfrs() override {
        bool sfrs = true;
        for (uint8_t sfr : {mcs51::kSfrPsw, mcs51::kSfrAcc, mcs51::kSfrB, mcs51::kSfrDpl, mcs51::kSfrDph})
            if (!link_.Known(sfr) && !link_.LpcReadDirect(sfr, 1)) sfrs = false;
        const bool sp = link_.LpcReadDirect(mcs51::kSfrSp, 1);
        return link_.ReadActiveBank() && sp && sfrs;
    }

    // The halt of HaltFreeRun, also at the start of a run of the engine.
    void HaltResetRun();

    // RunHooks
    void StartCore(bool step) override;
    bool PollHalted() override;
    void HaltCore() override;
    void ReadBack(bool byStop) override;
    void FinishRun() override;

    tslink::USBEzusb usb_;
    tslink::USBU2 probe_;
    USBLpc950 link_;
    // The run's core was halted on request (its context reports the pc exactly).
    bool haltRequested_ = false;
    // The go's core was left running for a poll's wait (it may have stopped by itself since).
    bool leftRunning_ = false;
};

}  // namespace lpc950
