// The XC800 engine: the 8051 engine over the XC800's OCDS through the probe. Its per-space memory
// routines serve DATA and IDATA below 0x80 from the images refreshed at every stop, SFRs through
// the probe (page bits kept), XDATA inside the on-chip XRAM window and code through the probe;
// its runs program up to four OCDS breakpoints, start the core and poll it until it halts.
#pragma once
#include <cstdint>
#include <functional>

#include "link/AG_DLL_DEF.h"
#include "link/TargetRun.h"
#include "link/USBCypress.h"
#include "link/USBU2.h"
#include "mcs51-probe-uvision/Mcs51Engine.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51-probe-uvision/USBXc800.h"
#include "platform/Clock.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"

namespace xc800 {

// Message numbers of the engine.
enum Xc800Message : uint16_t {
    kMsgNoChip = 2,
    kMsgUnknownChip = 3,
    kMsgTooManyBreakpoints = 4,
    kMsgNoProbe = 5,
    kMsgNotXc800 = 6,
    kMsgIdcodeMismatch = 7,
    kMsgLinkError = 8,
};

constexpr size_t kHardwareBreakpoints = 4;
constexpr uint32_t kPollMs = 50;
constexpr uint32_t kStopSettleMs = 200;
// The breakpoint enable register's value for 0 to 4 breakpoints.
constexpr uint8_t kBreakEnable[kHardwareBreakpoints + 1] = {0, 1, 5, 21, 85};

struct EngineSeams {
    platform::CyUsbPort& usbPort;
    platform::Clock& clock;
    platform::Files& files;
    // An error (warning: the warning type) box with the message's text.
    std::function<void(uint16_t number, bool warning)> showMessage;
    // A plain box with a text (a failed transfer's system error text).
    std::function<void(const std::string&)> plainBox;
};

class Xc800Engine : public mcs51::Mcs51Engine, private tslink::RunHooks {
public:
    Xc800Engine(EngineSeams seams, mcs51::TDriverSettings& settings);

    // ---- Mcs51Engine
    uint32_t ConnectAndReset() override;
    void ResetTarget() override;
    bool PortLinkError() override { return link_.LinkError(); }
    void RunTarget(bool step) override;
    uint32_t StopTarget() override;
    void ReadCoreRegisters(mcs51::T8051Registers& regs) override;
    void WriteSfr(uint8_t sfr) override { link_.WriteSfrBlock(sfr, 1); }
    uint32_t CacheOptions() override { return uint32_t(settings_.optionFlags) & 0x07; }

    // Connects and checks the IDCODE against the settings; a failure shows its message.
    bool ConnectTarget();
    // The reset and run of a flash download: a new session, the pc at 0, no breakpoint, and the
    // core started; nothing polls it. It counts as running until the next run (which halts it
    // first), a reset or a connect.
    void RunFromReset();
    bool FreeRunning() const { return freeRunning_; }

    // ---- SpaceBackend
    uint32_t ReadData(uint8_t* buffer, uint32_t address, uint32_t count) override {
        return ReadDirect(buffer, address, count, true);
    }
    uint32_t ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) override {
        return ReadDirect(buffer, address, count, false);
    }
    uint32_t ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    uint32_t WriteCode(const uint8_t* buffer, uint32_t address, uint32_t count) override;

    USBXc800& Link() { return link_; }
    tslink::USBU2& Probe() { return probe_; }
    // How many breakpoints the last go programmed.
    size_t BpUsed() const { return bpUsed_; }

private:
    // RunHooks
    void BeforeStart(bool step) override;
    void StartCore(bool step) override;
    bool PollHalted() override;
    void HaltCore() override;
    void ReadBack(bool byStop) override;
    void FinishRun() override;
    bool LinkError() override { return link_.LinkError(); }
    bool CheckLinkLost() override { return Mcs51Engine::CheckLinkLost(); }
    bool LinkLost() override { return Mcs51Engine::LinkLost(); }

    // Polls the status back to back (up to kHaltPolls + 1 reads); true when halted, else the
    // result gets kResultHaltTimeout.
    bool WaitHalted();
    // DATA (sfrs: 0x80-0xFF are SFRs, read from the target) or IDATA (0x80-0xFF the upper RAM
    // image): served from the cache when it holds every byte, else from the images.
    uint32_t ReadDirect(uint8_t* buffer, uint32_t address, uint32_t count, bool sfrs);
    bool ArmedAt(uint16_t pc) const;
    // Copies the bytes of a range out of the cache where its pages exist (the first missing page
    // ends the copy), after storing them there from source.
    void StoreAndCopy(uint8_t* buffer, uint32_t address, uint32_t count, const uint8_t* source);

    EngineSeams seams_;
    mcs51::TDriverSettings& settings_;
    tslink::USBCypress usb_;
    tslink::USBU2 probe_;
    USBXc800 link_;
    tslink::JtagDeviceList jtag_;
    size_t bpUsed_ = 0;
    bool stepping_ = false;
    // The go ended at its own start: it stepped off a breakpoint onto another one.
    bool endedAtStart_ = false;
    // Started by RunFromReset and not halted since.
    std::atomic<bool> freeRunning_{false};
};

}  // namespace xc800
