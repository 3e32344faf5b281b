/*
 * Implements the folder chooser. NormaliseFolder turns any typed path into the form "X:\dir\sub",
 * SetDirectory walks up from it to a folder that exists, and Fill rebuilds the folder list and the
 * drive box for that folder. Fill keeps a path for each list entry in paths_, in step with the
 * names it shows, so a click or double-click on an entry (ChooseFolderItem) or a drive choice
 * (ChooseDrive) only has to pass a path back to SetDirectory. Paths are held in UTF-8 and are
 * converted to the ANSI code page only when they reach the file system.
 */
#include "link/forms/DirFormU.h"

#include <cctype>

namespace tslink {

// Traced: " c:/keil//arm/ " is trimmed to "c:\keil\\arm\", the drive is upper-cased, the doubled
// backslash is skipped and the trailing one is dropped, giving "C:\keil\arm". Only the drive
// letter changes case.
std::string NormaliseFolder(const std::string& folder) {
    std::string f;
    size_t start = 0;
    while (start < folder.size() && folder[start] == ' ') ++start;
    for (size_t i = start; i < folder.size(); ++i) f += folder[i] == '/' ? '\\' : folder[i];
    while (!f.empty() && f.back() == ' ') f.pop_back();
    // Text without a drive letter and colon, such as a relative path or one starting with "\\",
    // gives empty, which SetDirectory treats as no folder at all.
    if (f.size() < 2 || !std::isalpha(static_cast<unsigned char>(f[0])) || f[1] != ':') return "";
    f[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(f[0])));
    // A bare "C:" becomes the root "C:\". The root is the only result that keeps a trailing
    // backslash.
    if (f.size() == 2) return f + "\\";
    if (f[2] != '\\') return "";
    // Collapse doubled separators and drop the trailing one.
    std::string out = f.substr(0, 3);
    for (size_t i = 3; i < f.size(); ++i) {
        if (f[i] == '\\' && out.back() == '\\') continue;
        out += f[i];
    }
    if (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

TDirForm::TDirForm(ui::Backend& backend, platform::Files& files, platform::CodePage& codePage)
    : ui::Form(backend, "DirForm", "Destination", {0, 0, 313, 273}), files_(files), codePage_(codePage) {
    using ui::Kind;
    Add(Kind::Label, "SelectDir", nullptr, {8, 8, 297, 16});
    Add(Kind::ListBox, "DirectoryListBox1", nullptr, {8, 28, 297, 169}).OnClick = [this] { ChooseFolderItem(); };
    Ctl("DirectoryListBox1").OnDblClick = [this] { ChooseFolderItem(); };
    Add(Kind::DropDownList, "DriveComboBox1", nullptr, {8, 205, 297, 21}).OnChange = [this] { ChooseDrive(); };
    SetActiveControl(&AddButton("Okbtn", nullptr, {56, 238, 75, 25}, "OK", ui::mrOk));
    AddButton("Cancel", nullptr, {143, 238, 75, 25}, "Cancel", ui::mrCancel);
    AddButton("Help", nullptr, {230, 238, 75, 25}, "Help");
    SetDirectory("C:\\");
}

std::string TDirForm::Ansi(const std::string& utf8) const { return platform::Utf8ToAnsi(utf8, codePage_.GetACP()); }

bool TDirForm::Exists(const std::string& folder) {
    // Length 3 means a root, because NormaliseFolder and SetDirectory give that length only for
    // "X:\". A root is checked by whether its drive is ready rather than as a directory.
    if (folder.size() == 3) return files_.DriveReady(folder[0]);
    return files_.IsDirectory(Ansi(folder));
}

void TDirForm::SetDirectory(const std::string& folder) {
    std::string f = NormaliseFolder(folder);
    // Walks up one level per pass: "C:\a\b" is tried, then "C:\a", then "C:\". A root that does
    // not exist stops the walk with empty.
    while (!f.empty() && !Exists(f)) {
        if (f.size() == 3) {
            f.clear();
            break;
        }
        size_t cut = f.rfind('\\');
        // A cut at index 2 is the root's own backslash, so "C:\Keil" becomes "C:\" rather than
        // "C:".
        f = cut <= 2 ? f.substr(0, 3) : f.substr(0, cut);
    }
    if (f.empty()) {
        // Only drives C to Z are tried, so A and B are never picked as a fallback.
        for (char d = 'C'; d <= 'Z' && f.empty(); ++d) {
            if (files_.DriveReady(d)) f = std::string(1, d) + ":\\";
        }
        if (f.empty()) f = "C:\\";
    }
    directory_ = f;
    Fill();
}

void TDirForm::Fill() {
    paths_.clear();
    std::vector<std::string> names;
    // Parents from the root down to the folder itself.
    std::string root = directory_.substr(0, 3);
    paths_.push_back(root);
    names.push_back(root);
    std::string path = root;
    size_t pos = 3;
    while (pos < directory_.size()) {
        size_t end = directory_.find('\\', pos);
        std::string part = directory_.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        path += (path.size() > 3 ? "\\" : "") + part;
        paths_.push_back(path);
        // The indent equals the depth. "C:\Keil\ARM" shows "C:\", " Keil" and "  ARM", and level_
        // becomes 2.
        names.push_back(std::string(paths_.size() - 1, ' ') + part);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    level_ = static_cast<int>(paths_.size()) - 1;
    // Subfolders are indented one space deeper than the current folder (three spaces under
    // "C:\Keil\ARM").
    std::string indent(paths_.size(), ' ');
    uint32_t cp = codePage_.GetACP();
    for (const std::string& ansiName : files_.ListFolders(Ansi(directory_))) {
        std::string sub = platform::AnsiToUtf8(ansiName, cp);
        paths_.push_back(directory_ + (directory_.size() > 3 ? "\\" : "") + sub);
        names.push_back(indent + sub);
    }
    ui::Control& list = Ctl("DirectoryListBox1");
    list.SetItems(names);
    list.SetItemIndex(level_);
    Ctl("SelectDir").SetCaption(directory_);

    std::vector<std::string> drives;
    int current = -1;
    for (char d = 'A'; d <= 'Z'; ++d) {
        bool here = d == directory_[0];
        // A and B appear only when they hold the current folder. Other drives appear only when
        // ready, and the current drive always appears so that current is set.
        if (!here && (d < 'C' || !files_.DriveReady(d))) continue;
        if (here) current = static_cast<int>(drives.size());
        drives.push_back(std::string(1, static_cast<char>(std::tolower(d))) + ":");
    }
    ui::Control& driveBox = Ctl("DriveComboBox1");
    driveBox.SetItems(drives);
    driveBox.SetItemIndex(current);
}

void TDirForm::ChooseFolderItem() {
    int index = Ctl("DirectoryListBox1").ItemIndex();
    // Clicking the current folder's entry does nothing, which avoids rebuilding a list that would
    // not change.
    if (index < 0 || index >= static_cast<int>(paths_.size()) || index == level_) return;
    SetDirectory(paths_[index]);
}

void TDirForm::ChooseDrive() {
    std::string drive = Ctl("DriveComboBox1").Text();
    if (drive.size() < 2) return;
    // The box shows "c:". NormaliseFolder upper-cases the letter again.
    SetDirectory(drive.substr(0, 2) + "\\");
}

}  // namespace tslink
