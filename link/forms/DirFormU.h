// The folder chooser: a drive box tied to a folder list, and a label that shows the folder
// chosen. The owner sets the captions for each use, presets the folder, shows it modally and
// reads Directory() unless it was cancelled.
//
// Folder texts are UTF-8, as every text of a form is; the names the file system hands out and
// takes are in the ANSI code page (GBK under 936) and are converted where they cross.
#pragma once
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "ui/Form.h"

namespace tslink {

class TDirForm : public ui::Form {
public:
    TDirForm(ui::Backend& backend, platform::Files& files, platform::CodePage& codePage = platform::SystemCodePage());

    // Goes to the folder (a Windows path such as "C:\Keil\ARM\Flash"). A folder that does not
    // exist gives its nearest existing parent, else the root of the first ready drive.
    void SetDirectory(const std::string& folder);
    // The folder shown by SelectDir: no trailing backslash except at a drive root ("C:\").
    const std::string& Directory() const { return directory_; }

    // The folder list: the parents from the drive root down to the current folder, then the
    // current folder's subfolders. Entries from 0 to CurrentLevel() are the parents and the
    // folder itself.
    int CurrentLevel() const { return level_; }

private:
    void Fill();
    void ChooseFolderItem();
    void ChooseDrive();
    bool Exists(const std::string& folder);
    std::string Ansi(const std::string& utf8) const;

    platform::Files& files_;
    platform::CodePage& codePage_;
    std::string directory_;           // UTF-8
    std::vector<std::string> paths_;  // the folder of each list entry, UTF-8
    int level_ = 0;
};

// "C:\Keil\" and "c:/keil" alike become "C:\Keil"; a root stays "C:\". Empty when the text is
// not an absolute drive path.
std::string NormaliseFolder(const std::string& folder);

}  // namespace tslink
