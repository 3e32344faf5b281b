// The XC800 engine: the 8051 engine over the XC800's OCDS through the probe. Its per-space memory
// routines serve DATA and IDATA below 0x80 from the images refreshed at every stop, SFRs through
// the probe (page bits kept), XDATA inside the on-chip XRAM window and code through the probe;
// its runs program up to four OCDS breakpoints, start the core and poll it until it halts.
#pragma once
#include <cstdint>
#include <functional>

#include "link/common/TargetRun.h"
#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "mcs51-probe-uvision/Mcs51ProbeEngine.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51-probe-uvision/USBXc800.h"
#include "platform/Clock.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"

namespace xc800 {

// The engine's messages are the probe engines' (Mcs51ProbeEngine.h).
using mcs51::kMsgLinkError;

// The breakpoint enable register's value for 0 to 4 breakpoints.
constexpr uint8_t kBreakEnable[mcs51::kHardwareBreakpoints + 1] = {0, 1, 5, 21, 85};

struct EngineSeams {
    platform::CyUsbPort& usbPort;
    platform::Clock& clock;
    platform::Files& files;
    // An error (warning: the warning type) box with the message's text.
    std::function<void(uint16_t number, bool warning)> showMessage;
    // A plain box with a text (a failed transfer's system error text).
    std::function<void(const std::string&)> plainBox;
};

class Xc800Engine : public mcs51::Mcs51ProbeEngine {
public:
    Xc800Engine(EngineSeams seams, mcs51::TDriverSettings& settings);

    // ---- Mcs51Engine
    void ResetTarget() override;
    [[nodiscard]] bool PortLinkError() override { return link_.LinkError(); }
    [[nodiscard]] uint32_t StopTarget() override;
    // Register edits go to the target at once.
    [[nodiscard]] bool WriteSfr(uint8_t sfr) override { return link_.WriteSfrBlock(sfr, 1, &images_.DataAt(sfr)); }
    [[nodiscard]] bool WriteRegisterRam(uint8_t offset) override {
        return link_.WriteRamBlock(offset, 1, &images_.DataAt(offset));
    }
    tslink::USBU2& Probe() override { return probe_; }

    // The reset and run of a flash download: a new session, the pc at 0, no breakpoint, and the
    // core started; nothing polls it. It counts as running until the next run (which halts it
    // first), a reset or a connect.
    void RunFromReset();
    bool FreeRunning() const { return freeRunning_; }
    void HaltFreeRun() override;

    // ---- SpaceBackend
    [[nodiscard]] bool ReadData(uint8_t* buffer, uint32_t address, uint32_t count) override {
        return ReadDirect(buffer, address, count, true);
    }
    [[nodiscard]] bool ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) override {
        return ReadDirect(buffer, address, count, false);
    }
    // XDATA and code fill the cache but are never served from it.
    [[nodiscard]] bool ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) override {
        return CacheFetched(link_.ReadXdata(uint16_t(address), count, buffer), buffer, address, count);
    }
    [[nodiscard]] bool ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) override {
        return CacheFetched(link_.ReadCode(uint16_t(address), count, buffer), buffer, address, count);
    }
    [[nodiscard]] bool WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) override {
        return WriteDirect(buffer, address, count, true);
    }
    [[nodiscard]] bool WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) override {
        return WriteDirect(buffer, address, count, false);
    }
    [[nodiscard]] bool WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) override {
        return link_.WriteXdata(uint16_t(address), count, buffer);
    }
    [[nodiscard]] bool ReadCodeBack(uint16_t offset, uint32_t count, uint8_t* to) override {
        return link_.ReadCode(offset, count, to);
    }

    USBXc800& Link() { return link_; }

private:
    // Mcs51ProbeEngine
    [[nodiscard]] int32_t ConnectProbe() override { return link_.ConnectProbe(images_.Data(), UpperRam()); }
    uint16_t FindDevice(const tslink::JtagDeviceList& list, uint32_t idcode) override {
        return FindXc800Device(list, idcode, link_.Selection());
    }
    // Chip ids 1 to 3 are XC16x parts this driver cannot debug.
    bool FamilyChip(int32_t chipId) const override { return chipId == 4 || chipId == 5; }
    // The regions and XRAM window of the part the configuration names.
    void ManualDevice(int32_t chipId, uint32_t idcode) override { SelectXc800Part(chipId, idcode, link_.Selection()); }
    [[nodiscard]] bool RefreshRegisterSfrs() override;

    // RunHooks
    void StartCore(bool step) override;
    bool PollHalted() override;
    void HaltCore() override;
    void ReadBack(bool byStop) override;
    void FinishRun() override;

    // Polls the status back to back (up to kHaltPolls + 1 reads); true when halted, else the
    // result gets kResultHaltTimeout.
    [[nodiscard]] bool WaitHalted();
    // WaitHalted after a step; a core that did not halt latches the link error.
    [[nodiscard]] bool StepHalted();
    // DATA (sfrs: 0x80-0xFF are SFRs, read from the target; a page form without a mapping fails)
    // or IDATA (0x80-0xFF the upper RAM image): served from the cache when it holds every byte,
    // else from the images.
    [[nodiscard]] bool ReadDirect(uint8_t* buffer, uint32_t address, uint32_t count, bool sfrs);
    // DATA (sfrs: the image, then RAM or the SFR at once; a page form without a mapping fails) or
    // IDATA (the images, then the RAM at once), byte by byte while the cache takes them.
    [[nodiscard]] bool WriteDirect(const uint8_t* buffer, uint32_t address, uint32_t count, bool sfrs);
    // The core's state read back (the pc, the saved bytes, the register banks) or set (the pc at
    // a reset): a block the target refused (taken false) leaves the driver without the core's
    // true state, and the link counts as lost.
    void ReadBackOrLose(bool taken);
    // The stop pc, the saved XRAM bytes and (banks) the register banks read back.
    [[nodiscard]] bool ReadStopState(bool banks);
    // The upper half of internal RAM in the IDATA image.
    uint8_t* UpperRam() { return images_.Idata() + 0x80; }

    tslink::USBCypress usb_;
    tslink::USBU2 probe_;
    USBXc800 link_;
    // Started by RunFromReset and not halted since.
    std::atomic<bool> freeRunning_{false};
};

}  // namespace xc800
