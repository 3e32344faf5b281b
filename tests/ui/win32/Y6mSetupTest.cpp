// The setup dialog of Y6M_ADS on real windows: the ARM7 setup form over the Y6 emulator (the
// simulated emulator in this process, a scripted ARM7 target behind it): the emulator's and POD's
// models, its serial number, versions 1.00 and the target voltage, the JTAG clock "1M" and
// voltage index 0 shown in disabled boxes whatever the record held; a screenshot of the form.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arm-ads/EmulatorDialogHardware.h"
#include "arm-ads/USBU.h"
#include "arm-ads/Y6mMessages.h"
#include "arm7/forms/SetOptForm.h"
#include "arm7-uvision/SetOptU.h"
#include "link/emulator/EmulatorPipeLink.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Lock.h"
#include "sim/ScriptedArm7.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"
#include "ui/win32/Win32Backend.h"
#include "tests/ui/win32/FormInspection.h"

namespace {

using winui::g_codePage;
using winui::g_shots;

struct Y6mSetupRig {
    platform::FixedCodePage codePage{g_codePage};
    tslink::Messages messages{ads::kY6mMessageTable, codePage};
    ui::Win32Backend backend{codePage};
    arm7::SettingsUnit unit;
    sim::Y6Model model;
    sim::ScriptedArm7 target;
    sim::EmulatorSimulator emulator{model};
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    tslink::EmulatorPipeLink link{emulator, clock, lock, tslink::kY6PipeParams};
    ads::USBU usbu{link, unit.settings.probe};
    ads::EmulatorDialogHardware hardware{usbu};
    platform::Files& files = platform::SystemFiles();
    arm7::Elf elf{files};
    tslink::JtagDeviceList jtag;
    arm7::SetupContext context{backend, messages, unit, elf, files, jtag, hardware};
    arm7::SetupDialog dialog{context};
    std::vector<std::string> seen;

    Y6mSetupRig() {
        model.Attach(&target);
        arm7::InitDriverState(unit);
        unit.settings.probe.jtagClockIndex = 2;
        unit.settings.probe.jtagVoltageIndex = 3;
        backend.OnShown = [this](ui::Form& form) {
            ui::Form& f = form;
            for (const char* name : {"eModel", "eSerial", "eFirmware", "eSoftware", "eTargetVolt", "eJTAGClock"})
                seen.push_back(f[name].Text());
            seen.push_back(f["eJTAGClock"].Enabled() || f["eJTAGVolt"].Enabled() ? "offered" : "fixed");
            winui::InspectForm(backend, form, g_codePage, g_shots, "Y6M_ADS-SetOpt");
            form.UserClose();
        };
    }
};

}  // namespace

TEST(WinForms, Y6mSetupShowsTheEmulatorWithItsFixedJtagChoices) {
    Y6mSetupRig rig;
    rig.dialog.ConnectAndReadIdcode(rig.unit.settings);
    rig.dialog.SetOpt().FillSetupDialog();
    EXPECT_EQ(rig.dialog.SetOpt().ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"Y6/T + POD-LPC2100", "20061200007", "V1.00", "V1.00", " 5.00V",
                                                  "1M", "fixed"}));
    EXPECT_EQ(rig.dialog.SetOpt()["eJTAGVolt"].ItemIndex(), 0);
    EXPECT_EQ(rig.unit.settings.probe.jtagClockIndex, 6u);
    EXPECT_EQ(rig.unit.settings.probe.jtagVoltageIndex, 0u);
}
