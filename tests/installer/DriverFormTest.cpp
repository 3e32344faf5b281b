// The installer's window driven as a user would through the scripted backend.
#include "InstallFixture.h"

#include "installer/DriverForm.h"
#include "ui/ScriptedBackend.h"

namespace installer::testing {
namespace {

class DriverFormTest : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        // InitInstaller fills the captions and the host paths that
        // StartShowsCaptionsAndTheHostsFound checks; it runs after InstallFixture::SetUp, so the
        // fixture's folders are already there when it looks for the hosts.
        form_.InitInstaller();
    }
    // Runs a user's session in the shown window.
    void Session(ui::ScriptedBackend::Script script) {
        // The script is queued before ShowModal, which hands it the shown window; CloseWindow ends
        // the modal run so that ShowModal returns, and the pending count then proves that every
        // queued window, including any DirForm a test added, was shown.
        backend_.Expect("DriverForm", [&](ui::User& u) {
            script(u);
            u.CloseWindow();
        });
        form_.ShowModal();
        EXPECT_EQ(backend_.PendingScripts(), 0u);
    }
    // The log the installer writes is the memo's item list, one line per item.
    std::vector<std::string> Log() { return form_["Memo1"].Items(); }

    ui::ScriptedBackend backend_;
    // Members are built in declaration order, so backend_ and dirForm_ must stay above form_,
    // which keeps references to both.
    tslink::TDirForm dirForm_{backend_, files_};
    TDriverForm form_{backend_, files_, messages_, dirForm_, "S:\\Placer\\Placer.exe"};
};

// A folder list entry by its name (entries are indented by their depth).
int FolderItem(ui::User& u, const std::string& name) {
    // Entries carry indentation for their depth, so the name is matched at the end of each entry;
    // the first match wins.
    const auto& items = u["DirectoryListBox1"].Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].size() >= name.size() && items[i].compare(items[i].size() - name.size(), name.size(), name) == 0)
            return static_cast<int>(i);
    // ADD_FAILURE fails the test without stopping the script, and -1 is returned so the caller
    // still gets an index.
    ADD_FAILURE() << "no folder " << name;
    return -1;
}

TEST_F(DriverFormTest, StartShowsCaptionsAndTheHostsFound) {
    EXPECT_EQ(form_.Caption(), "Install Tarq emulator Driver");
    const std::pair<const char*, const char*> captions[] = {
        {"InstallK51", "Install Keil C51 driver"}, {"InstallK166", "Install Keil C166 driver"},
        {"InstallKARM", "Install Keil ARM driver"}, {"InstallADS", "Install ARM ADS driver"},
        {"BoxKeil", "Keil Directory"},           {"BoxADS", "ARM ADS Directory"},
        {"DirBtnKeil", "Browse..."},             {"DirBtnADS", "Browse..."},
        {"Install", "Install"},
    };
    for (const auto& [name, caption] : captions) EXPECT_EQ(form_[name].Caption(), caption) << name;
    for (const char* box : {"InstallK51", "InstallK166", "InstallKARM", "InstallADS"}) EXPECT_FALSE(form_[box].Checked());
    EXPECT_EQ(form_["PathKeil"].Text(), "D:\\Keil");
    EXPECT_EQ(form_["PathADS"].Text(), "F:\\Program Files\\ARM\\ADSv1_2");
    // Install has the focus and is the default button; EnterPressesInstall relies on this.
    EXPECT_EQ(form_.ActiveControl(), &form_["Install"]);
    EXPECT_TRUE(form_["Install"].IsDefault());
    EXPECT_EQ(form_.GetBounds().width, 567);
    EXPECT_EQ(form_["Memo1"].GetBounds().width, 529);
    EXPECT_EQ(form_["Memo1"].GetBounds().height, 249);
}

TEST_F(DriverFormTest, ChineseCaptions) {
    codePage_.Set(936);
    tslink::Messages chinese(PlacerMessageTable(), codePage_);
    TDriverForm form(backend_, files_, chinese, dirForm_, "S:\\Placer\\Placer.exe");
    // With Keil gone from both drives the search finds no Keil, and the path box shows the
    // "install first" message instead of a folder.
    fs::remove_all(root_ / "d/Keil");
    fs::remove_all(root_ / "f/Keil");
    form.InitInstaller();
    EXPECT_EQ(form.Caption(), "安装Tarq仿真器驱动程序");
    EXPECT_EQ(form["BoxKeil"].Caption(), "Keil 路径");
    EXPECT_EQ(form["InstallADS"].Caption(), "安装 ARM ADS 驱动程序");
    EXPECT_EQ(form["PathKeil"].Text(), "请先安装 Keil 软件");
}

TEST_F(DriverFormTest, TickingChecksTheHostAndUnticksWhenAFileIsMissing) {
    // Only the C51 check needs RQ.FMD, so ticking C51 fails and unticks while C166 stays ticked.
    fs::remove(root_ / "s/Placer/RQ.FMD");
    Session([&](ui::User& u) {
        u.Click("InstallK51");
        EXPECT_FALSE(u["InstallK51"].Checked());
        u.Click("InstallK166");
        EXPECT_TRUE(u["InstallK166"].Checked());
        // Unticking runs no check.
        u.Click("InstallK166");
        EXPECT_FALSE(u["InstallK166"].Checked());
    });
    // Only one line is expected, so neither the C166 tick nor the untick logged anything.
    EXPECT_EQ(Log(), std::vector<std::string>{"File not found: RQ.FMD"});
}

TEST_F(DriverFormTest, InstallTrimsTheTypedPathAndInstalls) {
    Session([&](ui::User& u) {
        // Ticking a box trims the typed trailing blanks, and Install trims them again before
        // installing.
        u.Type("PathKeil", "D:\\Keil   ");
        u.Click("InstallK166");
        EXPECT_EQ(u["PathKeil"].Text(), "D:\\Keil");
        u.Type("PathKeil", "D:\\Keil  ");
        u.Click("Install");
        EXPECT_EQ(u["PathKeil"].Text(), "D:\\Keil");
    });
    EXPECT_EQ(Log(), std::vector<std::string>{"C166: KEIL Driver installed"});
    EXPECT_EQ(Read("d/Keil/C166/BIN/TS_XC166.DLL"), "contents of TS_XC166.DLL");
}

TEST_F(DriverFormTest, EnterPressesInstall) {
    // With nothing ticked, Enter presses the default Install button, which asks for a driver.
    Session([&](ui::User& u) { u.PressEnter(); });
    EXPECT_EQ(Log(), std::vector<std::string>{"Please select driver to be installed"});
}

TEST_F(DriverFormTest, BrowseButtonsFillTheirBoxUnlessCancelled) {
    // The DirForm scripts answer the browse windows in order: the first is Keil's, the second
    // ADS's.
    backend_.Expect("DirForm", [&](ui::User& u) {
        EXPECT_EQ(u.GetForm().Caption(), "Keil Directory");
        EXPECT_EQ(u["Okbtn"].Caption(), "Ok");
        EXPECT_EQ(u["Cancel"].Caption(), "Cancel");
        EXPECT_EQ(u["Help"].Caption(), "Help");
        EXPECT_EQ(u.GetForm().Focused(), &u["Okbtn"]);
        // The chooser opens on the folder in the box.
        EXPECT_EQ(u["SelectDir"].Caption(), "D:\\Keil");
        // Choosing drive f: and then its Keil folder gives "F:\Keil", with the drive letter upper
        // case.
        u.Choose("DriveComboBox1", "f:");
        u.Choose("DirectoryListBox1", FolderItem(u, "Keil"));
        u.Ok();
    });
    backend_.Expect("DirForm", [&](ui::User& u) {
        EXPECT_EQ(u.GetForm().Caption(), "ARM ADS Directory");
        u.Choose("DriveComboBox1", "d:");
        // After a cancel the ADS box keeps its path, even though the drive was changed to d:.
        u.Cancel();
    });
    Session([&](ui::User& u) {
        u.Click("DirBtnKeil");
        EXPECT_EQ(u["PathKeil"].Text(), "F:\\Keil");
        u.Click("DirBtnADS");
        EXPECT_EQ(u["PathADS"].Text(), "F:\\Program Files\\ARM\\ADSv1_2");
    });
}

}  // namespace
}  // namespace installer::testing
