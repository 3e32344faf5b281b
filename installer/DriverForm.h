// The installer's window: the log, a check box per host step, the Keil and ARM ADS folders with
// their browse buttons, and the Install button.
#pragma once
#include <string>

#include "installer/DriverInstall.h"
#include "link/forms/DirFormU.h"
#include "link/common/umessage.h"
#include "platform/Files.h"
#include "ui/Form.h"

namespace installer {

class TDriverForm : public ui::Form, public InstallerView {
public:
    // dirForm: the folder chooser behind both browse buttons. programPath: the installer
    // program's own file, whose folder holds the files to install.
    TDriverForm(ui::Backend& backend, platform::Files& files, const tslink::Messages& messages,
                tslink::TDirForm& dirForm, const std::string& programPath);

    // Captions from the message table, the Install button focused, and the hosts looked up.
    void InitInstaller();

    // Handlers.
    void InstallK51Click() { CheckIfTicked(HostKind::C51); }
    void InstallK166Click() { CheckIfTicked(HostKind::C166); }
    void InstallKARMClick() { CheckIfTicked(HostKind::Arm); }
    void InstallADSClick() { CheckIfTicked(HostKind::Ads); }
    void DirBtnKeilClick() { ChooseFolder("Keil ", "PathKeil"); }
    void DirBtnADSClick() { ChooseFolder("ARM ADS ", "PathADS"); }
    void InstallClick() { install_.InstallClick(); }

    DriverInstall& Installer() { return install_; }

    // InstallerView
    std::string KeilPathText() override { return Ctl("PathKeil").Text(); }
    void SetKeilPathText(const std::string& text) override { Ctl("PathKeil").SetText(text); }
    std::string AdsPathText() override { return Ctl("PathADS").Text(); }
    void SetAdsPathText(const std::string& text) override { Ctl("PathADS").SetText(text); }
    bool Ticked(HostKind kind) override { return Ctl(BoxName(kind)).Checked(); }
    void SetTicked(HostKind kind, bool ticked) override { Ctl(BoxName(kind)).SetChecked(ticked); }
    void ClearLog() override { Ctl("Memo1").ClearItems(); }
    void AddLogLine(const std::string& text) override { Ctl("Memo1").AddItem(text); }

    static const char* BoxName(HostKind kind);

private:
    void CheckIfTicked(HostKind kind);
    void ChooseFolder(const char* captionPrefix, const char* pathBox);

    const tslink::Messages& messages_;
    tslink::TDirForm& dirForm_;
    DriverInstall install_;
};

}  // namespace installer
