// The folder chooser: a drive box tied to a folder list, and a label that shows the folder
// chosen. The owner sets the captions for each use, presets the folder, shows it modally and
// reads Directory() unless it was cancelled.
#pragma once
#include <string>
#include <vector>

#include "platform/Files.h"
#include "ui/Form.h"

namespace tslink {

class TDirForm : public ui::Form {
public:
    TDirForm(ui::Backend& backend, platform::Files& files);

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

    platform::Files& files_;
    std::string directory_;
    std::vector<std::string> paths_;  // the folder of each list entry
    int level_ = 0;
};

// "C:\Keil\" and "c:/keil" alike become "C:\Keil"; a root stays "C:\". Empty when the text is
// not an absolute drive path.
std::string NormaliseFolder(const std::string& folder);

}  // namespace tslink
