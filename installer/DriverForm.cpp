/*
 * Runs the installer's main window: a read-only memo, four host check boxes, a path box with a
 * folder button for each of two hosts, and an Install button. InitInstaller has to be called after
 * construction to set the message captions and have the installer, which holds a reference to this
 * form, look for installed hosts. Folder buttons open the shared folder chooser, preset from the
 * path box.
 */
#include "installer/DriverForm.h"

#include "installer/umessage.h"

namespace installer {

// HostKind::Ads, and any value outside the four cases, falls through to InstallADS.
const char* TDriverForm::BoxName(HostKind kind) {
    switch (kind) {
        case HostKind::C51: return "InstallK51";
        case HostKind::C166: return "InstallK166";
        case HostKind::Arm: return "InstallKARM";
        case HostKind::Ads: break;
    }
    return "InstallADS";
}

TDriverForm::TDriverForm(ui::Backend& backend, platform::Files& files, const tslink::Messages& messages,
                         tslink::TDirForm& dirForm, const std::string& programPath)
    : ui::Form(backend, "DriverForm", "", {0, 0, 567, 528}),
      messages_(messages),
      dirForm_(dirForm),
      install_(files, messages, *this) {
    using ui::Kind;
    ui::Control& memo = Add(Kind::Memo, "Memo1", nullptr, {19, 12, 529, 249});
    memo.SetReadOnly(true);
    Add(Kind::CheckBox, "InstallK51", nullptr, {19, 290, 200, 21}).OnClick = [this] { InstallK51Click(); };
    Add(Kind::CheckBox, "InstallK166", nullptr, {19, 322, 200, 21}).OnClick = [this] { InstallK166Click(); };
    Add(Kind::CheckBox, "InstallKARM", nullptr, {19, 354, 200, 21}).OnClick = [this] { InstallKARMClick(); };
    Add(Kind::CheckBox, "InstallADS", nullptr, {19, 418, 200, 21}).OnClick = [this] { InstallADSClick(); };
    ui::Control& keil = Add(Kind::GroupBox, "BoxKeil", nullptr, {232, 276, 316, 96});
    Add(Kind::Edit, "PathKeil", &keil, {12, 28, 292, 21});
    Add(Kind::Button, "DirBtnKeil", &keil, {229, 60, 75, 25}).OnClick = [this] { DirBtnKeilClick(); };
    ui::Control& ads = Add(Kind::GroupBox, "BoxADS", nullptr, {232, 392, 316, 96});
    Add(Kind::Edit, "PathADS", &ads, {12, 28, 292, 21});
    Add(Kind::Button, "DirBtnADS", &ads, {229, 60, 75, 25}).OnClick = [this] { DirBtnADSClick(); };
    ui::Control& install = Add(Kind::Button, "Install", nullptr, {448, 494, 100, 27});
    install.SetDefault(true);
    install.OnClick = [this] { InstallClick(); };
    // The program path is handed over at construction, before InitInstaller calls FindHosts.
    install_.SetProgramPath(programPath);
}

void TDriverForm::InitInstaller() {
    SetCaption(messages_.MessageText(kMsgWindowCaption));
    Ctl("InstallK51").SetCaption(messages_.MessageText(kMsgInstallC51));
    Ctl("InstallK166").SetCaption(messages_.MessageText(kMsgInstallC166));
    Ctl("InstallKARM").SetCaption(messages_.MessageText(kMsgInstallArm));
    Ctl("InstallADS").SetCaption(messages_.MessageText(kMsgInstallAds));
    Ctl("BoxKeil").SetCaption("Keil " + messages_.MessageText(kMsgDirectory));
    Ctl("BoxADS").SetCaption("ARM ADS " + messages_.MessageText(kMsgDirectory));
    Ctl("DirBtnKeil").SetCaption(messages_.MessageText(kMsgBrowse));
    Ctl("DirBtnADS").SetCaption(messages_.MessageText(kMsgBrowse));
    Ctl("Install").SetCaption(messages_.MessageText(kMsgInstallButton));
    SetActiveControl(&Ctl("Install"));
    install_.FindHosts();
}

void TDriverForm::CheckIfTicked(HostKind kind) {
    // Hosts whose box is not ticked are skipped.
    if (Ticked(kind)) install_.CheckHostInstall(kind);
}

void TDriverForm::ChooseFolder(const char* captionPrefix, const char* pathBox) {
    // The chooser is shared, so its focus and every caption are set again on each call.
    dirForm_.SetActiveControl(&dirForm_["Okbtn"]);
    dirForm_.SetCaption(captionPrefix + messages_.MessageText(kMsgDirectory));
    dirForm_["Okbtn"].SetCaption(messages_.MessageText(kMsgOk));
    dirForm_["Cancel"].SetCaption(messages_.MessageText(kMsgCancel));
    dirForm_["Help"].SetCaption(messages_.MessageText(kMsgHelp));
    // The chooser opens on the folder the box names, when there is one.
    const std::string current = TrimTrailingBlanks(Ctl(pathBox).Text());
    // When the box holds no usable folder, the chooser keeps the directory it last had.
    if (UsableFolder(current, 0)) dirForm_.SetDirectory(current);
    // Any result other than mrOk leaves the path box as it was.
    if (dirForm_.ShowModal() != ui::mrOk) return;
    Ctl(pathBox).SetText(dirForm_.Directory());
}

}  // namespace installer
