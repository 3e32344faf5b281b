// The RQ_DLL driver object: every unit of the 8051 emulator driver over its platform seams, and
// the library's start-up. The start-up (EmulatorLibraryMain) opens the emulator link, reads the
// data files, may show a box and creates forms, none of which may run under the loader lock: it
// runs once, on the first call of any export (EnsureStarted), whichever thread makes it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "link/emulator/EmulatorPipeLink.h"
#include "link/forms/ProgBar.h"
#include "link/probe/USBCypress.h"
#include "link/common/umessage.h"
#include "mcs51-emulator-uvision/DataFolder.h"
#include "mcs51-emulator-uvision/DskSettings.h"
#include "mcs51-emulator-uvision/EmulatorSetUp.h"
#include "mcs51-emulator-uvision/FMDU.h"
#include "mcs51-emulator-uvision/McuDatabase.h"
#include "mcs51-emulator-uvision/OptionContext.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/PrjOpt.h"
#include "mcs51-emulator-uvision/USBU2.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/EmulatorPipes.h"
#include "platform/Files.h"
#include "platform/HostProgram.h"
#include "platform/Lock.h"
#include "platform/NamedEvents.h"
#include "ui/Backend.h"

namespace rq {

// The named event the start-up creates (manual reset, not signalled; nothing here waits on it).
constexpr const char* kWaitMsEvent = "WaitMS";
// What DllUv3Cap 2 and a successful EnumUv351 answer.
constexpr int32_t kFamily8051 = 8051;

struct RqSeams {
    platform::Files& files;
    platform::HostProgram& hostProgram;
    platform::EmulatorPipes& pipes;
    platform::CyUsbPort& usbPort;
    platform::Clock& clock;
    platform::CodePage& codePage;
    platform::NamedEvents& events;
    ui::Backend& ui;
};

class RqDriver : private IdentificationHost {
public:
    explicit RqDriver(const RqSeams& seams);
    ~RqDriver() override;
    RqDriver(const RqDriver&) = delete;
    RqDriver& operator=(const RqDriver&) = delete;

    // Runs EmulatorLibraryMain the first time it is called, on whichever thread; later calls (and
    // calls from other threads while it runs) wait for it and do nothing.
    void EnsureStarted();

    // Both data files were found at start-up.
    bool Ready() const { return ready_; }
    const std::string& DataFolder() const { return dataFolder_; }

    // The identification with the project option dialog after a failure; the settings file is
    // saved afterwards. True when the emulator is up.
    [[nodiscard]] bool IdentifyEmulator();
    // The identification again after a lost link, at a connect: its progress shows, a failure
    // shows no dialog. The settings file is saved. True when the emulator is up.
    [[nodiscard]] bool Reidentify();
    // The project option dialog of DllUv3Cap: the settings file is loaded before it and saved
    // after it, whatever the answer; while the link is lost its title names the failure's kind.
    // True when the user confirmed it.
    bool ShowProjectOptionsDialog();

    // The setup exports (the options block is not read by this driver). Nothing (0) until the
    // driver is ready. DllUv3Cap 2: the family, 8051; 1: the project option dialog, 1 when it was
    // confirmed. EnumUv351 with code 2: the identification and the settings file saved; 8051 when
    // the emulator is up, else 0 after an error box.
    int32_t DllUv3Cap(uint32_t code);
    int32_t EnumUv351(uint32_t code);
    bool DialogActive() const { return dialogActive_; }
    // The error box of a failed EnumUv351: the Chinese text under code page 936, an English one of
    // ours with its meaning under any other (the Chinese bytes cannot be shown there).
    std::string EnumFailureText() const;

    // --- the units
    const tslink::Messages& Messages() const { return messages_; }
    TDskSettings& Settings() { return settings_; }
    TClockSettings& WorkingClock() { return clock_; }
    const TMcuDatabase& Database() const { return database_; }
    TCpuDescription& CpuDescription() { return cpu_; }
    PodTable& Pods() { return pods_; }
    FMDU& Fmdu() { return fmdu_; }
    tslink::EmulatorPipeLink& Link() { return link_; }
    UUSB& Commands() { return uusb_; }
    USBU2& Cypress() { return usbu2_; }
    EmulatorSetUp& SetUp() { return setUp_; }
    tslink::TProgForm& ProgressForm() { return progForm_; }
    platform::RecursiveLock& EmulatorLinkLock() { return linkLock_; }
    platform::RecursiveLock& RunLock() { return runLock_; }
    const RqSeams& Seams() const { return seams_; }
    OptionContext& Options() { return options_; }

private:
    void EmulatorLibraryMain();
    // Message 1680 with the missing file's path, in an information box.
    void MissingDataFile(const char* name);
    // IdentificationHost
    void ShowProgressWindow() override;
    void HideProgressWindow() override;
    bool ConfirmProjectOptions(const EmulatorFailure& failure) override;
    bool dialogAfterFailure_ = true;

    RqSeams seams_;
    std::once_flag started_;
    platform::RecursiveLock linkLock_;
    platform::RecursiveLock runLock_;
    tslink::Messages messages_;
    std::string dataFolder_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> dialogActive_{false};
    TMcuDatabase database_;
    TDskSettings settings_ = BlankDskSettings();
    TClockSettings clock_{};
    TCpuDescription cpu_;
    PodTable pods_;
    platform::EventHandle waitMs_ = 0;
    tslink::TProgForm progForm_;
    FMDU fmdu_;
    FmdEntryBox notice_;
    FmduEntrySource source_;
    tslink::EmulatorPipeLink link_;
    tslink::USBCypress usb_;
    UUSB uusb_;
    USBU2 usbu2_;
    EmulatorSetUp setUp_;
    OptionContext options_;
};

}  // namespace rq
