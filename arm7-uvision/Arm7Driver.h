// The TS_ARM driver object: the host layer behind the AGDI exports. It decodes each export's
// code, calls the memory cache and the engine, and ends every export with the lost-link rule.
// It is the one place that reads and writes the host's records.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "arm7-uvision/Arm7Engine.h"
#include "arm7-uvision/HostWindow.h"
#include "arm7-uvision/ProbeDebugPort.h"
#include "arm7-uvision/SetOptU.h"
#include "link/AgdiHost.h"
#include "link/USBCypress.h"
#include "link/USBU2.h"
#include "link/umessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "ui/Backend.h"

namespace arm7 {

// Export results.
constexpr uint32_t kAgOk = 0;
constexpr uint32_t kAgRefused = 1;
constexpr uint32_t kAgReadError = 2;
constexpr uint32_t kAgNotHandled = 3;
constexpr uint32_t kAgWriteError = 5;
constexpr uint32_t kAgNoPage = 0x80000000u;

// AG_MemAcc codes.
enum TMemAccCode : uint32_t { kMemRead = 1, kMemWrite = 2, kMemDownload = 3, kMemReadUncached = 4, kMemCheck = 10 };
// AG_GoStep codes.
enum TGoStepCode : uint32_t { kGoStop = 1, kGoStep = 2, kGoUntil = 3, kGoRun = 4 };
// AG_RegAcc register numbers beyond r0..r15.
constexpr uint32_t kRegCpsr = 16, kRegSpsr = 17, kRegPcAlias = 1280;

// The platform seams the driver is built on.
struct DriverSeams {
    platform::CyUsbPort& usbPort;
    platform::Clock& clock;
    platform::CodePage& codePage;
    platform::Files& files;
    ui::Backend& ui;
    HostWindow& window;
};

// Pieces added by the flash download and the register views: one place per AG_Init code.
struct DriverExtensions {
    // AG_Init 0x313 and 0x314; result of the export.
    std::function<uint32_t(void* argument)> checkDownload;
    std::function<uint32_t(void* argument)> runDownload;
    // After a successful connect: hand the register views to the host (HostCallback code 3).
    std::function<void()> registerViews;
    // The host's pc variable was handed over (AG_Init 0x30F).
    std::function<void(uint32_t* pc)> pcVariable;
    // The setup dialog of DllUv3Cap; without one the record is taken as it stands.
    std::function<SetupDialogPort*()> setupDialog;
};

class Arm7Driver : private EngineHost {
public:
    explicit Arm7Driver(DriverSeams seams);
    ~Arm7Driver() override;

    // The AGDI exports.
    uint32_t AG_Init(uint32_t code, void* argument);
    uint32_t AG_MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord* address, uint32_t length);
    uint32_t AG_AllReg(uint32_t code, void* registers);
    uint32_t AG_RegAcc(uint32_t code, uint32_t number, uint32_t* value);
    uint32_t AG_MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord* record);
    uint32_t AG_BpInfo(uint32_t code, uint32_t* address);
    tslink::TUvBreakpoint* AG_BreakFunc(uint32_t code, uint32_t unused, uint32_t* address, tslink::TUvBreakpoint* bp);
    uint32_t AG_GoStep(uint32_t code, uint32_t count, uint32_t* address);
    uint32_t AG_Serial(uint32_t code, uint32_t number, uint32_t length, void* data);
    uint32_t AG_HistFunc(uint32_t code, int32_t index, int32_t direction, void* data);
    int32_t DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block);
    int32_t EnumUvARM7(tslink::TUvOptionsBlock* block, uint32_t code);

    // Host-layer helpers.
    int InFlashRanges(uint32_t address, uint32_t length);
    // The lost-link rule at the end of an export: true when the link is lost.
    bool CheckLinkLostTail(bool showBox, bool mayFreeCache = true);
    // The host's output window (window message code 6), one line.
    void OutputLine(const std::string& utf8);
    void OutputError(const std::string& utf8) { OutputLine("*** Error: " + utf8); }
    void ShowError(uint16_t number) { ShowMessage(number, false); }
    // The host's callback, when it gave one.
    void* CallHost(int32_t code, void* argument);

    Arm7Engine& Engine() { return engine_; }
    SettingsUnit& Settings() { return settings_; }
    tslink::USBU2& Probe() { return probe_; }
    tslink::Messages& Messages() { return messages_; }
    DriverExtensions& Extensions() { return extensions_; }
    ui::Backend& Ui() { return seams_.ui; }
    platform::Files& Files() { return seams_.files; }
    platform::Clock& Clock() { return seams_.clock; }
    int32_t TraceState() const { return traceState_; }
    uintptr_t HostWindowHandle() const { return window_; }
    uint32_t* HostPcVariable() const { return pcVariable_; }

private:
    // EngineHost
    void ShowMessage(uint16_t number, bool warning) override;
    void HostCommand(const std::string& text) override;
    void StorePc(uint32_t pc) override;
    std::vector<tslink::UvBreakpoint> Breakpoints() override;
    void SetBreakpointCount(size_t index, int32_t count) override;
    uint16_t CheckIdcode(int32_t idcode) override;

    bool Refused() const;
    uint32_t Connect();
    uint32_t HandOver(uint32_t code, void* argument);
    uint32_t Notice(uint32_t code);
    uint32_t ReadRegister(uint32_t number, uint32_t* value);
    uint32_t WriteRegister(uint32_t number, uint32_t value);
    int32_t* CurrentSpsr();
    uint32_t VerifyDownload(uint32_t address, const uint8_t* data, uint32_t length, tslink::TAgMemAccRecord* record);
    void AfterRun();

    DriverSeams seams_;
    tslink::Messages messages_;
    SettingsUnit settings_;
    tslink::USBCypress usb_;
    tslink::USBU2 probe_;
    ProbeDebugPort port_;
    Arm7Engine engine_;
    DriverExtensions extensions_;

    // Host state handed over through AG_Init 0x3xx.
    uintptr_t handles_[3] = {};
    uintptr_t window_ = 0;
    tslink::TUvBreakpoint** breakpointHead_ = nullptr;
    uint32_t* pcVariable_ = nullptr;
    uint32_t messageNumber_ = 0;
    tslink::THostCallback callback_ = nullptr;
    bool features_[8] = {};
    std::atomic<int32_t> traceState_{0};
    // A step or go export is in progress on the run's thread (from its first line to its return).
    std::atomic<bool> runExport_{false};
    // The loss in force has been shown and posted.
    std::atomic<bool> lossReported_{false};
};

}  // namespace arm7
