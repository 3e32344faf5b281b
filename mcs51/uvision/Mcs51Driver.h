// The uVision face of the 8051 drivers: the AGDI host layer over an 8051 engine. It decodes the
// memory codes (1 read, 2 write, 3 download write, 4 code read), the attribute codes (1 set, 2 the
// attribute word), the register numbers, and drives the engine's runs through uVision's go-until
// policy (breakpoints compared by their 16-bit code offset). The driver adds its engine, messages,
// setup exports and any settings of its own.
#pragma once
#include <cstdint>
#include <functional>

#include "link/agdi/AgdiDriver.h"
#include "link/agdi/AgdiHost.h"
#include "link/common/umessage.h"
#include "mcs51/Mcs51Engine.h"
#include "platform/CodePage.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"

namespace mcs51 {

using tslink::kMemCodeRead;
using tslink::kMemDownload;
using tslink::kMemRead;
using tslink::kMemWrite;

// Pieces hooked in by the flash download and the register view.
struct DriverExtensions : tslink::DownloadHooks {
    // After every successful connect.
    std::function<void()> registerViews;
};

// The driver's values.
struct Mcs51DriverParams {
    const tslink::MessageTable* messages = nullptr;
    uint16_t msgLinkError = 8;
};

class Mcs51Driver;

// The 8051 engine as uVision's go-until policy drives it. The pc the host sees and the breakpoint
// changes are the driver's (a probe driver halts a core left running before it reads the pc; the
// RQ driver keeps its own breakpoint limit).
class Mcs51RunControl : public tslink::RunControl {
public:
    Mcs51RunControl(Mcs51Engine& engine, Mcs51Driver& driver) : engine_(engine), driver_(driver) {}
    bool TakeStopBeforeGo() override { return engine_.Run().TakeStopBeforeGo(); }
    bool StopRequested() override { return engine_.Run().StopPending(); }
    void StepOnce() override { engine_.RunTarget(true); }
    void GoOnce() override { engine_.RunTarget(false); }
    uint32_t ReadStopAddress() override { return engine_.HostPc(); }
    uint32_t CurrentPc() override;
    bool ArmedForGo(uint32_t address) override { return engine_.ArmedForGo(uint16_t(address)); }
    void InvalidateCache() override { engine_.InvalidateMemoryCache(); }
    bool CheckLinkLost() override { return engine_.CheckLinkLost(); }
    void ChangeBreakpoint(bool insert, uint32_t address) override;

private:
    Mcs51Engine& engine_;
    Mcs51Driver& driver_;
};

class Mcs51Driver : public tslink::AgdiDriver, protected tslink::AgdiTarget {
public:
    Mcs51Driver(Mcs51Engine& engine, tslink::AgdiSeams seams, const Mcs51DriverParams& params);
    ~Mcs51Driver() override;

    Mcs51Engine& Engine() { return engine_; }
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

    // Arms (insert) or disarms a breakpoint address of the go-until policy: the engine's list.
    virtual void ChangeBreakpoint(bool insert, uint32_t address);

private:
    friend class Mcs51RunControl;

    Mcs51Engine& engine_;
    Mcs51RunControl run_;
    DriverExtensions extensions_;
};

}  // namespace mcs51
