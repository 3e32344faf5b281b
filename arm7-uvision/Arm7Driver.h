// The TS_ARM driver object: the shared AGDI host layer over the ARM7 target. The target decodes
// the ARM7 codes of the memory, register and attribute exports and drives the ARM7 engine; the
// register view image and its history record are this driver's.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "arm7-uvision/SetOptU.h"
#include "arm7/Arm7Engine.h"
#include "arm7/ProbeDebugPort.h"
#include "link/agdi/AgdiDriver.h"
#include "link/agdi/AgdiHost.h"
#include "link/agdi/ProbeDriverSeams.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "link/common/umessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"

namespace arm7 {

using tslink::kAgNoPage;
using tslink::kAgNotHandled;
using tslink::kAgOk;
using tslink::kAgReadError;
using tslink::kAgRefused;
using tslink::kAgWriteError;
using tslink::kGoRun;
using tslink::kGoStep;
using tslink::kGoStop;
using tslink::kGoUntil;
using tslink::kMemCheck;
using tslink::kMemDownload;
using tslink::kMemRead;
using tslink::kMemReadUncached;
using tslink::kMemWrite;
// AG_RegAcc register numbers beyond r0..r15.
constexpr uint32_t kRegCpsr = 16, kRegSpsr = 17, kRegPcAlias = 1280;

using DriverSeams = tslink::ProbeDriverSeams<platform::CyUsbPort>;

// Pieces added by the flash download, the register views and the setup dialog.
struct DriverExtensions : tslink::DownloadHooks {
    // After a successful connect: hand the register views to the host (HostCallback code 3).
    std::function<void()> registerViews;
    // The host's pc variable was handed over (AG_Init 0x30F).
    std::function<void(uint32_t* pc)> pcVariable;
    // The setup dialog of DllUv3Cap; without one the record is taken as it stands.
    std::function<tslink::SetupDialogPort<TDriverSettings>*()> setupDialog;
};

// The ARM7 engine as uVision's go-until policy drives it. An address is armed with the wide
// watchpoint mask when its attribute word says so (AG_MemAtt code 3).
class Arm7RunControl : public tslink::RunControl {
public:
    explicit Arm7RunControl(Arm7Engine& engine) : engine_(engine) {}
    bool TakeStopBeforeGo() override { return engine_.TakeStopBeforeGo(); }
    bool StopRequested() override { return engine_.StopPending(); }
    void StepOnce() override { engine_.StepOnce(); }
    void GoOnce() override { engine_.GoOnce(); }
    uint32_t ReadStopAddress() override { return engine_.ReadPC(); }
    uint32_t CurrentPc() override;
    bool ArmedForGo(uint32_t address) override { return engine_.ArmedForGo(address); }
    void InvalidateCache() override { engine_.Cache().InvalidateMemoryCache(); }
    bool CheckLinkLost() override { return engine_.CheckLinkLost(); }
    void ChangeBreakpoint(bool insert, uint32_t address) override { Change(insert, address, false); }
    // The go-until address heads the list: with it a go arms both watchpoint units.
    void ChangeGoUntilAddress(bool insert, uint32_t address) override { Change(insert, address, true); }

private:
    void Change(bool insert, uint32_t address, bool goUntil);
    Arm7Engine& engine_;
};

class Arm7Driver : public tslink::AgdiDriver, private tslink::AgdiTarget, private EngineHost {
public:
    explicit Arm7Driver(DriverSeams seams);
    ~Arm7Driver() override;

    // The setup exports.
    int32_t DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block);
    int32_t EnumUvARM7(tslink::TUvOptionsBlock* block, uint32_t code);

    // 0 when the range lies inside the download window of one used flash row, else 1.
    int InFlashRanges(uint32_t address, uint32_t length);
    // uVision's stop does nothing while no run of its own is active: a core a download left
    // running (reset and run) is halted here, before the next step, go, register or memory access
    // or download, and the host is given its real pc.
    void HaltFreeRun();

    Arm7Engine& Engine() { return engine_; }
    SettingsUnit& Settings() { return settings_; }
    tslink::USBU2& Probe() { return probe_; }
    DriverExtensions& Extensions() { return extensions_; }
    platform::Files& Files() { return seams_.files; }
    platform::Clock& Clock() { return seams_.clock; }

    // The register view image: a reset copies the 40 register words into it; the history record
    // of AG_HistFunc fills words 40 to 50.
    static constexpr size_t kRegViewWords = 64;
    std::array<int32_t, kRegViewWords>& RegisterView() { return regView_; }

private:
    // AgdiTarget
    uint32_t Connect() override;
    void Disconnect() override { engine_.Disconnect(); }
    void Reset() override { engine_.ResetTargetDefault(); }
    bool LinkLost() override { return engine_.LostConnection(); }
    bool CheckLinkLost() override { return engine_.CheckLinkLost(); }
    void ClearMemoryCache() override { engine_.Cache().ClearMemoryCache(); }
    uint32_t MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) override;
    void MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord& record) override;
    tslink::AttributeRef AttributeAt(uint32_t address) override;
    uint32_t AllReg(uint32_t code, void* registers) override;
    uint32_t RegAcc(uint32_t code, uint32_t number, uint32_t* value) override;
    void BeginRun() override {
        HaltFreeRun();
        engine_.BeginRun();
    }
    void EndRun() override { engine_.EndRun(); }
    bool Executing() override { return engine_.Executing(); }
    bool StopPending() override { return engine_.StopPending(); }
    uint32_t Stop() override;
    uint32_t ReadPcForHost() override;
    void BreakpointsChanged() override { engine_.ClearBreakAddresses(); }
    uint32_t HandOver(uint32_t code, void* argument) override;
    void HistoryRecord() override;

    // EngineHost
    void ShowMessage(uint16_t number, bool warning) override { AgdiDriver::ShowMessage(number, warning); }
    void CoreReset(const TArmRegisters& regs) override;
    uint16_t CheckIdcode(int32_t idcode) override;

    uint32_t ReadRegister(uint32_t number, uint32_t* value);
    uint32_t WriteRegister(uint32_t number, uint32_t value);
    uint8_t CurrentSpsrSlot() const;
    // Reads the written range back (the image takes the target's bytes): kAgOk, or kAgWriteError
    // with the first byte the target does not hold (a download skips the reserved vector).
    uint32_t VerifyWritten(uint32_t address, const uint8_t* data, uint32_t length, tslink::TAgMemAccRecord& record,
                           bool download);

    DriverSeams seams_;
    SettingsUnit settings_;
    tslink::USBCypress usb_;
    tslink::USBU2 probe_;
    ProbeDebugPort port_;
    Arm7Engine engine_;
    Arm7RunControl run_;
    DriverExtensions extensions_;
    std::array<int32_t, kRegViewWords> regView_{};
};

}  // namespace arm7
