// Each form of the ARM7 and of the XC166 setup shown on real windows: every control of the model has its window,
// of the right class, with its caption in the ANSI code page; a screenshot of the form is saved
// (BMP, turned into PNG by the script that runs this program).
//   win_ui_forms --shots=FOLDER --cp=1252|936
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arm7/forms/AdvancedARM7.h"
#include "link/probe/ArmMessageTable.h"
#include "arm7/forms/SetOptForm.h"
#include "arm7-uvision/SetOptU.h"
#include "tests/common/ElfBuilder.h"
#include "link/forms/DirFormU.h"
#include "link/forms/ProgBar.h"
#include "link/probe/USBCypress.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CyUsbPort.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "tools/flxwriter/FlxWriter.h"
#include "ui/Dialogs.h"
#include "ui/win32/Win32Backend.h"
#include "tests/ui/win32/FormInspection.h"
#include "xc166-uvision/Xc166Driver.h"
#include "xc166-uvision/XcSetOptForm.h"

namespace {

using winui::g_codePage;
using winui::g_shots;
using winui::TextOf;

// No probe on this machine.
struct NoProbe : platform::CyUsbPort {
    platform::FindResult FindFirstInterface(const platform::Guid&, std::string&) override {
        return platform::FindResult::NoInterface;
    }
    platform::DeviceHandle Open(const std::string&) override { return platform::kInvalidDeviceHandle; }
    bool IoControl(platform::DeviceHandle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t&) override {
        return false;
    }
    void Close(platform::DeviceHandle) override {}
    std::string LastErrorText() override { return "no device"; }
};

// The setup of the ARM7 driver on this machine, without a probe, with one algorithm file.
struct Rig {
    platform::FixedCodePage codePage{g_codePage};
    tslink::Messages messages{tslink::kArmMessageTable, codePage};
    ui::Win32Backend backend{codePage};
    arm7::SettingsUnit unit;
    NoProbe port;
    platform::FakeClock clock;
    tslink::USBCypress usb{port, clock};
    tslink::USBU2 u2{usb, clock, unit.settings.probe};
    platform::Files& files = platform::SystemFiles();
    arm7::Elf elf{files};
    tslink::JtagDeviceList jtag;
    tslink::ProbeHardware hardware{u2};
    arm7::SetupContext context{backend, messages, unit, elf, files, jtag, hardware};
    arm7::SetupDialog dialog{context};
    std::string root;
    std::vector<std::string> shown;

    Rig() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "ts-win-ui";
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA((root + "\\BIN").c_str(), nullptr);
        CreateDirectoryA((root + "\\BIN\\Flash").c_str(), nullptr);
        std::vector<uint8_t> device = flashtest::DeviceBytes(1, 0, 0x40000, 256, {{0x2000, 0}});
        std::strcpy(reinterpret_cast<char*>(&device[2]), "Board Flash 256kB");
        std::vector<uint8_t> elfBytes = flashtest::AlgorithmElf(device).Build();
        std::ofstream(root + "\\BIN\\Flash\\BOARD.FLX", std::ios::binary)
            .write(reinterpret_cast<const char*>(elfBytes.data()), static_cast<std::streamsize>(elfBytes.size()));
        arm7::InitDriverState(unit);
        arm7::ParseOptionString(unit.settings, 10000000, root + "\\BIN", "-O32769 -F1792 -Q0\"BOARD\" -M000000100");
        u2.ConnectAndReadIdcode();
        backend.OnShown = [this](ui::Form& form) { Inspect(form); };
    }

    // Every control has its window, of its class, with its caption; then the screenshot; then the
    // form is closed as by its close box.
    void Inspect(ui::Form& form) {
        shown.push_back(form.Name());
        winui::InspectForm(backend, form, g_codePage, g_shots);
        form.UserClose();
    }
};

TEST(WinForms, SetOptShowsEveryControlWithItsCaption) {
    Rig rig;
    rig.dialog.SetOpt().FillSetupDialog();
    EXPECT_EQ(rig.dialog.SetOpt().ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.shown, std::vector<std::string>{"SetOpt"});
    EXPECT_EQ(rig.dialog.SetOpt()["eModel"].Text(), rig.messages.MessageText(1));
    EXPECT_EQ(rig.dialog.SetOpt()["AlgorithmGrid"].RowCount(), 2);
}

TEST(WinForms, AlgorithmChooser) {
    Rig rig;
    rig.dialog.SetOpt().FillSetupDialog();
    rig.dialog.SetOpt().FillAlgoFileDialog();
    EXPECT_EQ(rig.dialog.FlashAlgoFile().ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.shown, std::vector<std::string>{"fFlashAlgoFile"});
}

TEST(WinForms, FolderChooser) {
    Rig rig;
    tslink::TDirForm dir(rig.backend, rig.files, rig.codePage);
    dir.SetDirectory(rig.root + "\\BIN");
    dir.SetCaption(rig.messages.MessageText(260));
    dir["Okbtn"].SetCaption(rig.messages.MessageText(142));
    dir["Cancel"].SetCaption(rig.messages.MessageText(143));
    dir["Help"].SetCaption(rig.messages.MessageText(144));
    EXPECT_EQ(dir.ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.shown, std::vector<std::string>{"DirForm"});
}

TEST(WinForms, AdvancedForm) {
    Rig rig;
    rig.unit.settings.devices[0].type = 128;
    EXPECT_EQ(rig.dialog.AdvancedForm().ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.shown, std::vector<std::string>{"AdvancedForm"});
}

TEST(WinForms, ProgressWindow) {
    Rig rig;
    tslink::TProgForm progress(rig.backend);
    progress.SetProgress(40);
    EXPECT_EQ(progress.ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.shown, std::vector<std::string>{"ProgForm"});
}

TEST(WinForms, ErrorBoxHasASingleYesButton) {
    Rig rig;
    std::vector<std::string> buttons;
    rig.backend.OnShown = [&](ui::Form& form) {
        for (auto& c : form.Controls()) {
            if (c->GetKind() == ui::Kind::Button) buttons.push_back(c->Caption());
        }
        rig.Inspect(form);
    };
    ui::ErrorBox(rig.backend, rig.messages.MessageText(8));
    EXPECT_EQ(rig.shown, std::vector<std::string>{"MessageDlg"});
    EXPECT_EQ(buttons, std::vector<std::string>{"&Yes"});
}

// What the user does on the real windows reaches the model and its handlers: typing into an edit
// and leaving it commits the number, a click on a check box and a radio item runs its handler,
// OK closes the dialog.
TEST(WinForms, UserActionsOnTheWindowsReachTheHandlers) {
    Rig rig;
    rig.dialog.SetOpt().FillSetupDialog();
    rig.backend.OnShown = [&](ui::Form& form) {
        auto window = [&](const char* name) { return static_cast<HWND>(rig.backend.WindowOf(form[name])); };
        SetFocus(window("eStart"));
        SetWindowTextA(window("eStart"), "  0x100");
        SetFocus(window("eOffset"));
        EXPECT_EQ(TextOf(window("eStart")), "0x00000100") << "shown again in hexadecimal";
        SendMessageA(window("cCacheCode"), BM_CLICK, 0, 0);
        std::vector<void*> erase = rig.backend.ItemWindowsOf(form["EraseSelect"]);
        ASSERT_EQ(erase.size(), 3u);
        SendMessageA(static_cast<HWND>(erase[2]), BM_CLICK, 0, 0);
        SendMessageA(window("OKBtn"), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(rig.dialog.SetOpt().ShowModal(), ui::mrOk);
    EXPECT_EQ(rig.unit.settings.ranges[0].start, 0x100);
    EXPECT_EQ(rig.unit.settings.optionFlags, 0x8003);
    EXPECT_EQ(rig.unit.settings.flashFlags & 0x1100, 0) << "Do not Erase";
}

// Typing into the device-type combo one key at a time: the keys land one after the other, also
// when the text typed so far is the name of one of its items.
TEST(WinForms, TypingIntoAComboKeepsEveryKey) {
    Rig rig;
    rig.unit.settings.optionFlags = 0;  // manual configuration: the device boxes are open
    rig.dialog.SetOpt().FillSetupDialog();
    const std::string typed = "ARM7TDMI-S";
    ASSERT_GE(rig.dialog.SetOpt()["eDeviceType"].IndexOfItem("ARM7TDMI"), 0) << "an item on the way";
    std::string shown;
    rig.backend.OnShown = [&](ui::Form& form) {
        HWND combo = static_cast<HWND>(rig.backend.WindowOf(form["eDeviceType"]));
        HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        SetWindowTextA(edit, "");
        for (char key : typed) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(key), 0);
        shown = TextOf(combo);
        SetFocus(static_cast<HWND>(rig.backend.WindowOf(form["eDeviceName"])));
        SendMessageA(static_cast<HWND>(rig.backend.WindowOf(form["OKBtn"])), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(rig.dialog.SetOpt().ShowModal(), ui::mrOk);
    EXPECT_EQ(shown, typed);
    EXPECT_EQ(rig.unit.settings.devices[0].type, tslink::ChipIdByName(typed));
}

// The XC166 driver's setup on this machine, without a probe, with one algorithm file. Its
// screenshots carry the driver's name (its forms have the ARM7 forms' names).
struct XcRig {
    platform::FixedCodePage codePage{g_codePage};
    ui::Win32Backend backend{codePage};
    NoProbe port;
    platform::FakeClock clock;
    xc166::Xc166Driver driver{xc166::DriverSeams{port, clock, codePage, platform::SystemFiles(), backend,
                                                 platform::SystemHostWindow()}};
    xc166::Xc166SetupDialog setup{driver};
    std::vector<std::string> shown;

    XcRig() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        std::string root = std::string(temp) + "ts-win-ui-xc166";
        for (const std::string& dir : {root, root + "\\BIN", root + "\\BIN\\Flash"})
            CreateDirectoryA(dir.c_str(), nullptr);
        std::vector<uint8_t> flx;
        std::string error;
        EXPECT_TRUE(flxwriter::BuildFlx("description XC166 Board Flash 256kB\ntype 1\nbase 0xC00000\nsize 0x40000\n"
                                        "sectors 128,0 -1,-1 0x2000,0 -1,-2\nsegment 0 0 header 0 600\n"
                                        "segment 0 0x258 header 600 586\n",
                                        flx, error))
            << error;
        std::ofstream(root + "\\BIN\\Flash\\XC256.FLX", std::ios::binary)
            .write(reinterpret_cast<const char*>(flx.data()), static_cast<std::streamsize>(flx.size()));
        xc166::ParseOptionString(driver.Settings(), root + "\\BIN", "-O32769 -F1792 -Q0\"XC256\" -L0C00000");
        // A box would wait for a user: none is expected, any is noted.
        backend.OnMessageBox = [this](ui::BoxKind, ui::BoxButtons, const std::string&, const std::string& text) {
            shown.push_back("box: " + text);
            return ui::mrOk;
        };
        driver.Probe().ConnectAndReadIdcode();
        backend.OnShown = [this](ui::Form& form) {
            shown.push_back(form.Name());
            winui::InspectForm(backend, form, g_codePage, g_shots, "TS_XC166-" + form.Name());
            form.UserClose();
        };
    }
};

TEST(WinForms, Xc166SetOptShowsEveryControlWithItsCaption) {
    XcRig rig;
    xc166::TSetOpt& form = rig.setup.Dialog().SetOpt();
    form.FillSetupDialog();
    EXPECT_EQ(form.ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.shown, std::vector<std::string>{"SetOpt"});
    EXPECT_EQ(form["eModel"].Text(), rig.driver.Messages().MessageText(1));
    EXPECT_EQ(form["AlgorithmGrid"].RowCount(), 2);
    EXPECT_EQ(form["AlgorithmGrid"].Cell(2, 1), "0xC00000 - 0xC3FFFF");
}

TEST(WinForms, Xc166AlgorithmChooser) {
    XcRig rig;
    rig.setup.Dialog().SetOpt().FillSetupDialog();
    rig.setup.Dialog().SetOpt().FillAlgoFileDialog();
    EXPECT_EQ(rig.setup.Dialog().FlashAlgoFile().ShowModal(), ui::mrCancel);
    EXPECT_EQ(rig.shown, std::vector<std::string>{"fFlashAlgoFile"});
    EXPECT_EQ(rig.setup.Dialog().FlashAlgoFile()["AlgorithmGrid"].Cell(0, 1), "XC166 Board Flash 256kB");
}

// A handler that throws closes its form; the exception comes out of ShowModal, not through the
// system's frames.
TEST(WinForms, AHandlerThatThrowsClosesItsForm) {
    Rig rig;
    ui::Form form(rig.backend, "Thrower", "Thrower", {0, 0, 200, 80});
    form.AddButton("bThrow", nullptr, {10, 10, 90, 25}, "Throw").OnClick = [] { throw std::runtime_error("handler"); };
    rig.backend.OnShown = [&](ui::Form& f) {
        SendMessageA(static_cast<HWND>(rig.backend.WindowOf(f["bThrow"])), BM_CLICK, 0, 0);
    };
    EXPECT_THROW(form.ShowModal(), std::runtime_error);
    EXPECT_FALSE(form.Showing());
    EXPECT_EQ(rig.backend.WindowOf(form), nullptr);
}

// An exception before the form's message loop (here from its OnActivate) leaves neither the
// form's windows nor a disabled host window behind.
TEST(WinForms, AnExceptionWhileShowingGivesTheHostItsWindowBack) {
    Rig rig;
    rig.backend.OnShown = nullptr;
    HWND host = CreateWindowExA(0, "Static", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    SetActiveWindow(host);
    ASSERT_EQ(GetActiveWindow(), host);
    ui::Form form(rig.backend, "Thrower", "Thrower", {0, 0, 200, 80});
    form.AddButton("bOk", nullptr, {10, 10, 90, 25}, "OK", ui::mrOk);
    HWND shown = nullptr;
    bool hostDisabled = false;
    form.OnActivate = [&] {
        shown = static_cast<HWND>(rig.backend.WindowOf(form));
        hostDisabled = !IsWindowEnabled(host);
        throw std::runtime_error("activate");
    };
    EXPECT_THROW(form.ShowModal(), std::runtime_error);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(hostDisabled) << "the host's window is disabled while the form is up";
    EXPECT_TRUE(IsWindowEnabled(host));
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(rig.backend.WindowOf(form), nullptr);
    EXPECT_FALSE(form.Showing());
    DestroyWindow(host);
}

}  // namespace

namespace winui {
std::string g_shots = ".";
uint32_t g_codePage = 1252;
}  // namespace winui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--shots=", 0) == 0) g_shots = arg.substr(8);
        if (arg.rfind("--cp=", 0) == 0) g_codePage = static_cast<uint32_t>(std::stoul(arg.substr(5)));
    }
    return RUN_ALL_TESTS();
}
