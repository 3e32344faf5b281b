// The TS_XC166 driver object: the shared AGDI host layer over the XC166 target. The target decodes
// the XC166 codes of the memory, register and attribute exports and drives the XC166 engine; the
// settings, the setup entry points and the hooks of the flash download, the register views and
// the setup dialog are this driver's.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/agdi/AgdiDriver.h"
#include "link/agdi/AgdiHost.h"
#include "link/agdi/SetupExports.h"
#include "link/agdi/ProbeDriverSeams.h"
#include "link/forms/SetupDialogPort.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "link/probe/USBXC1662.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"
#include "xc166-uvision/Xc166Engine.h"
#include "xc166-uvision/Xc166Settings.h"

namespace xc166 {

using tslink::kMemDownload;
using tslink::kMemRead;
using tslink::kMemReadUncached;
using tslink::kMemWrite;
// AG_RegAcc register numbers.
constexpr uint32_t kRegR0 = 0x100, kRegDpp0 = 0x400, kRegPc = 0x500;
// Breakpoint marks in the attribute words, and the bits AG_BpInfo codes 1 and 7 report.
constexpr uint32_t kAttrBreakEnabled = 0x08, kAttrBreakDisabled = 0x40, kAttrBreakInfo = 0x58;
// DllUv3Cap code 2 and EnumUv3167 code 2.
constexpr int32_t kDriverId = 80167;

using DriverSeams = tslink::ProbeDriverSeams<platform::CyUsbPort>;

// Pieces added by the flash download, the register views and the setup dialog.
struct DriverExtensions : tslink::DownloadHooks {
    // After a successful connect: hand the register view to the host.
    std::function<void()> registerViews;
    // The target was initialised with this block (the view's copy takes it).
    std::function<void(const XcRegisterBlock&)> coreInitialised;
    // The setup dialog of DllUv3Cap; without one the record is taken as it stands.
    std::function<tslink::SetupDialogPort<TDriverSettings>*()> setupDialog;
};

// The XC166 engine as uVision's go-until policy drives it.
class Xc166RunControl : public tslink::RunControl {
public:
    explicit Xc166RunControl(Xc166Engine& engine) : engine_(engine) {}
    bool TakeStopBeforeGo() override { return engine_.TakeStopBeforeGo(); }
    bool StopRequested() override { return engine_.StopPending(); }
    void StepOnce() override { engine_.StepOnce(); }
    void GoOnce() override { engine_.GoOnce(); }
    uint32_t ReadStopAddress() override { return engine_.ReadPC(); }
    // The pc the host sees: the register block's, read where it is stale.
    uint32_t CurrentPc() override {
        engine_.ReadRegisterBlock();
        return engine_.Block().pc;
    }
    bool ArmedForGo(uint32_t address) override { return engine_.ArmedForGo(address); }
    void InvalidateCache() override { engine_.Cache().InvalidateMemoryCache(); }
    bool CheckLinkLost() override { return engine_.CheckLinkLost(); }
    void ChangeBreakpoint(bool insert, uint32_t address) override {
        if (insert)
            engine_.AddBreakAddress(address & kTopAddress);
        else
            engine_.RemoveBreakAddress(address & kTopAddress);
    }

private:
    Xc166Engine& engine_;
};

class Xc166Driver : public tslink::AgdiDriver, private tslink::AgdiTarget, private XcEngineHost {
public:
    explicit Xc166Driver(DriverSeams seams);
    ~Xc166Driver() override;

    int32_t DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block);
    int32_t EnumUv3167(tslink::TUvOptionsBlock* block, uint32_t code);

    Xc166Engine& Engine() { return engine_; }
    TDriverSettings& Settings() { return settings_; }
    tslink::USBU2& Probe() { return probe_; }
    tslink::USBXC1662& Commands() { return xc_; }
    DriverExtensions& Extensions() { return extensions_; }
    platform::Files& Files() { return seams_.files; }
    platform::Clock& Clock() { return seams_.clock; }
    const std::array<int32_t, tslink::kHistoryRecordWords>& TraceArea() const { return traceArea_; }

private:
    // AgdiTarget
    uint32_t Connect() override;
    void Disconnect() override { engine_.Disconnect(); }
    void Reset() override { engine_.ResetTarget(); }
    bool LinkLost() override { return engine_.LostConnection(); }
    bool CheckLinkLost() override { return engine_.CheckLinkLost(); }
    void ClearMemoryCache() override { engine_.Cache().ClearMemoryCache(); }
    uint32_t MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) override;
    void MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord& record) override;
    // A plain write is read back only where the target keeps no debugger writes: inside a flash
    // row of the settings. There the write answers kAgWriteError with the first byte the flash
    // does not hold (or could not give back), and the cache shows the flash's bytes; elsewhere
    // the link's answer stands.
    bool InFlashRow(uint32_t address) const;
    uint32_t VerifyInFlashRows(uint32_t address, const uint8_t* data, uint32_t length, tslink::TAgMemAccRecord& record);
    uint32_t VerifyWritten(uint32_t address, const uint8_t* data, uint32_t length, tslink::TAgMemAccRecord& record);
    tslink::AttributeRef AttributeAt(uint32_t address) override;
    uint32_t AllReg(uint32_t code, void* registers) override;
    uint32_t RegAcc(uint32_t code, uint32_t number, uint32_t* value) override;
    // A core left running by a download is halted before the step or go starts from it.
    void BeginRun() override {
        engine_.BeginRun();
        (void)engine_.HaltFreeRunning();  // one that does not halt is run on, as a go runs it
    }
    void EndRun() override { engine_.EndRun(); }
    bool Executing() override { return engine_.Executing(); }
    bool StopPending() override { return engine_.StopPending(); }
    uint32_t Stop() override { return engine_.StopTarget() ? 1 : 0; }
    uint32_t ReadPcForHost() override;
    void BreakpointsChanged() override { engine_.ClearBreakAddresses(); }
    uint32_t HandOver(uint32_t code, void* argument) override;
    void HistoryRecord() override;

    // The setup exports' reader of the block's options into the record.
    tslink::ReadUvOptions ReadOptions();

    // XcEngineHost
    void ShowMessage(uint16_t number, bool warning) override { AgdiDriver::ShowMessage(number, warning); }
    uint16_t CheckIdcode(int32_t idcode) override;
    void CoreInitialised(const XcRegisterBlock& block) override;
    void PcWritten(uint32_t pc) override { StorePc(pc); }

    DriverSeams seams_;
    TDriverSettings settings_;
    tslink::USBCypress usb_;
    tslink::USBU2 probe_;
    tslink::USBXC1662 xc_;
    Xc166Engine engine_;
    Xc166RunControl run_;
    DriverExtensions extensions_;
    std::array<int32_t, tslink::kHistoryRecordWords> traceArea_{};
};

}  // namespace xc166
