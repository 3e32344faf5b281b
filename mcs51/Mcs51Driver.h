// The uVision face shared by the 8051 probe drivers: the AGDI host layer over an 8051 engine.
// It decodes the memory codes (1 read, 2 write, 3 download write, 4 code read), the attribute
// codes (1 set, 2 the attribute word), the register numbers, and drives the engine's runs through
// uVision's go-until policy (breakpoints compared by their 16-bit code offset, at most the
// family's hardware breakpoints armed). The family adds its engine, messages and settings.
#pragma once
#include <cstdint>
#include <functional>

#include "link/agdi/AgdiDriver.h"
#include "link/agdi/AgdiHost.h"
#include "link/common/umessage.h"
#include "mcs51/Mcs51Engine.h"
#include "mcs51/Mcs51Settings.h"
#include "platform/CodePage.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"

namespace mcs51 {

// AG_MemAcc codes.
enum TMemAccCode : uint32_t { kMemRead = 1, kMemWrite = 2, kMemDownload = 3, kMemCodeRead = 4 };

// Pieces hooked in by the flash download, the register view and the setup dialog.
struct DriverExtensions : tslink::DownloadHooks {
    // After every successful connect.
    std::function<void()> registerViews;
    // The setup dialog of DllUv3Cap.
    std::function<SetupDialogPort*()> setupDialog;
};

// The family's values.
struct Mcs51DriverParams {
    const tslink::MessageTable* messages = nullptr;
    uint16_t msgLinkError = 8;
    // The chip list of the setup dialog (the driver's families).
    tslink::ChipList chips;
};

// A driver's settings and its family's engine over them, made before the host layer that uses
// them (the driver's first base).
template <class Engine, class EngineSeams>
struct EngineParts {
    explicit EngineParts(EngineSeams seams) : engine(seams, settings.settings) {}
    SettingsUnit settings;
    Engine engine;
};

class Mcs51Driver : public tslink::AgdiDriver, protected tslink::AgdiTarget, private tslink::RunControl {
public:
    Mcs51Driver(Mcs51Engine& engine, SettingsUnit& settings, tslink::AgdiSeams seams, const Mcs51DriverParams& params);
    ~Mcs51Driver() override;

    // The setup exports: the probe drivers' setup flow over the settings; a driver without an
    // option string answers them its own way.
    virtual int32_t DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block);
    virtual int32_t EnumUv351(tslink::TUvOptionsBlock* block, uint32_t code) {
        return EnumUv351Impl(block, code, settings_);
    }

    Mcs51Engine& Engine() { return engine_; }
    SettingsUnit& Settings() { return settings_; }
    DriverExtensions& Extensions() { return extensions_; }

protected:
    // AgdiTarget
    uint32_t Connect() override;
    void Disconnect() override;
    void Reset() override;
    bool LinkLost() override { return engine_.LinkLost(); }
    bool CheckLinkLost() override { return engine_.CheckLinkLost(); }
    void ClearMemoryCache() override { engine_.Cache().ClearMemoryCache(); }
    uint32_t MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) override;
    void MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord& record) override;
    tslink::AttributeRef AttributeAt(uint32_t address) override;
    uint32_t AllReg(uint32_t, void*) override { return 0; }
    uint32_t RegAcc(uint32_t code, uint32_t number, uint32_t* value) override;
    void BeginRun() override { engine_.BeginHostRun(); }
    void EndRun() override;
    bool Executing() override { return engine_.Run().Executing(); }
    bool StopPending() override { return engine_.Run().StopPending(); }
    uint32_t Stop() override { return engine_.StopTarget(); }
    uint32_t ReadPcForHost() override;
    void BreakpointsChanged() override { engine_.Breakpoints().Clear(); }
    uint32_t HandOver(uint32_t code, void* argument) override;
    void HistoryRecord() override {}

private:
    // RunControl
    bool TakeStopBeforeGo() override { return engine_.Run().TakeStopBeforeGo(); }
    bool StopRequested() override { return engine_.Run().StopPending(); }
    void StepOnce() override { engine_.RunTarget(true); }
    void GoOnce() override { engine_.RunTarget(false); }
    uint32_t ReadStopAddress() override { return engine_.HostPc(); }
    void InvalidateCache() override { engine_.InvalidateMemoryCache(); }
    void ChangeBreakpoint(bool insert, uint32_t address) override;

    Mcs51Engine& engine_;
    SettingsUnit& settings_;
    DriverExtensions extensions_;
};

}  // namespace mcs51
