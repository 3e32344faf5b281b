// The RQ emulator driver's project option dialog and each of its CPU option dialogs shown on real
// windows: every control has its window with its caption, each caption fits, and a screenshot of
// each lands in the build folder (English under code page 1252, Chinese under 936).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mcs51-emulator-uvision/PrjOptForm.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "tests/mcs51-emulator-uvision/MdbFixture.h"
#include "ui/win32/Win32Backend.h"
#include "tests/ui/win32/FormInspection.h"

namespace {

using winui::g_codePage;
using winui::g_shots;

struct NoProgress : rq::ClockProgress {
    void ShowProgress(uint16_t, const std::string&) override {}
    void StepProgress() override {}
    void CloseProgress() override {}
};

// The dialogs on this machine: a data folder with a small RQ.MDB, the built-in tables, a CPU
// with every peripheral.
struct RqRig {
    platform::FixedCodePage codePage{g_codePage};
    tslink::Messages messages{rq::RqMessageTable(), codePage};
    ui::Win32Backend backend{codePage};
    platform::Files& files = platform::SystemFiles();
    std::string folder;
    rq::TMcuDatabase db;
    rq::EmulatorModelTable emulators = rq::EmulatorModels();
    rq::PodTable pods = rq::PodCatalogue();
    rq::TDskSettings settings = rq::BlankDskSettings();
    rq::TClockSettings clock{};
    NoProgress progress;
    rq::TCpuDescription description;
    rq::OptionContext context{backend, messages, files, folder, db, emulators, pods, settings, clock, progress,
                              description};
    std::vector<std::string> shown;

    RqRig() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "ts-win-rq\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        using rq::testing::FixtureMcu;
        files.WriteAll(folder + "RQ.MDB", rq::testing::MdbFile({
                                              {"Acorn", {FixtureMcu{"A51", 1 << 2}, FixtureMcu{"A52", 1 << 0, -1, 0xFF}}},
                                              {"Cedar", {FixtureMcu{"C56", 1 << 28}, FixtureMcu{"C10", 1 << 8}}},
                                          }));
        EXPECT_TRUE(rq::ReadMcuDatabase(files, folder, db));
        settings.OscillatorHz = 12000000;
        settings.CpuConfigBytes[0] = 0x7B;
        settings.CpuConfigBytes[1] = 0xFF;
        backend.OnShown = [this](ui::Form& form) {
            shown.push_back(form.Name());
            winui::InspectForm(backend, form, g_codePage, g_shots);
            form.UserClose();
        };
    }
};

TEST(WinRqForms, ProjectOptionDialog) {
    RqRig rig;
    rig.settings.EmulatorIndex = 9;  // the trainer: the emulation modes show
    rig.settings.PodIndex = 55;
    EXPECT_FALSE(rq::ShowProjectOptions(rig.context));
    EXPECT_EQ(rig.shown, std::vector<std::string>{"PrjOptF"});
    EXPECT_EQ(rig.settings.McuSelection, 2 << 16 | 3);
}

TEST(WinRqForms, EachCpuOptionDialog) {
    struct Case {
        int podRow;
        uint16_t kind;
        const char* form;
    };
    const Case cases[] = {
        {1, 1, "CPU_O01F"}, {3, 10, "CPU_00AF"}, {6, 2, "CPU_O02F"}, {9, 3, "CPU_O03F"},
        {19, 4, "CPU_O04F"}, {36, 5, "CPU_O05F"}, {5, 6, "CPU_O06F"}, {5, 7, "CPU_O07F"},
        {5, 8, "CPU_O08F"}, {5, 9, "CPU_O09F"},  {10, 11, "CPU_O0B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        RqRig rig;
        rig.description.values[2] = 0xFF;
        rig.settings.PodIndex = c.podRow - 1;
        std::unique_ptr<rq::CpuOptionForm> dialog = rq::CreateCpuOptionDialog(rig.context, c.podRow, c.kind);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->ShowOptions(), ui::mrCancel);
        EXPECT_EQ(rig.shown, std::vector<std::string>{c.form});
    }
}

}  // namespace
