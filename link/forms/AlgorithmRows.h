// The algorithm rows of a probe driver's setup dialog: the grid "AlgorithmGrid" (description,
// device type, address range, offset; grid row r shows settings row r - 1), the row edits
// eStart/eSize/eOffset, the buttons bAdd/bRemove and the algorithm chooser, over the settings'
// table of rows. Row is the driver's row record (name, value, start, size, offset, Used()); the
// driver gives the number format of its addresses and the loader of its algorithm files.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "link/forms/ProbePanel.h"
#include "link/forms/uFlashAlgoFile.h"
#include "link/common/umessage.h"
#include "platform/Files.h"
#include "ui/Form.h"

namespace tslink {

constexpr int kAlgorithmFilesMax = 255;

// What a dialog takes from an algorithm file.
struct AlgorithmInfo {
    std::string description;  // UTF-8
    std::string typeText;     // the device type as the grid shows it
    int16_t typeValue = 0;    // the device type as a row stores it
    uint32_t base = 0;
    uint32_t size = 0;
};

template <class Row, size_t N>
class AlgorithmRows {
public:
    static constexpr int kColumns = 4;
    using Format = std::string (*)(uint32_t);
    // Loads the named file of the algorithm folder; false when it does not load.
    using Loader = std::function<bool(const std::string& fileName, AlgorithmInfo& info)>;

    AlgorithmRows(ui::Form& form, std::array<Row, N>& rows, Format format, Loader load)
        : form_(form), rows_(rows), format_(format), load_(std::move(load)) {}

    int Shown() const { return Grid().RowCount() - 1; }

    // Adds the group box "ProgramAlgorithm" (at box) with the grid (its columns of the widths), Add,
    // Remove and the row edits, and ties the grid's click, Remove and the row edits to the rows;
    // add is Add's handler.
    void AddControls(ui::Bounds box, const std::array<int, kColumns>& widths, std::function<void()> add) {
        using ui::Kind;
        ui::Control& algo = form_.Add(Kind::GroupBox, "ProgramAlgorithm", nullptr, box);
        ui::Control& grid = form_.Add(Kind::StringGrid, "AlgorithmGrid", &algo, {8, 18, 444, 110});
        grid.SetColCount(kColumns);
        grid.SetFixedRows(1);
        grid.SetRowCount(1);
        for (int c = 0; c < kColumns; ++c) grid.SetColWidth(c, widths[c]);
        grid.OnClick = [this] { ShowRow(Grid().Row()); };
        form_.Add(Kind::Button, "bAdd", &algo, {460, 16, 68, 25}).OnClick = std::move(add);
        form_.Add(Kind::Button, "bRemove", &algo, {534, 16, 68, 25}).OnClick = [this] { Remove(); };
        const char* rowEdits[][2] = {{"sStart", "eStart"}, {"sSize", "eSize"}, {"sOffset", "eOffset"}};
        int y = 52;
        for (auto& row : rowEdits) {
            form_.Add(Kind::Label, row[0], &algo, {460, y + 3, 46, 16});
            form_.Add(Kind::Edit, row[1], &algo, {508, y, 94, 21});
            y += 26;
        }
        form_["eStart"].OnExit = [this] { EditExit("eStart", &Row::start); };
        form_["eSize"].OnExit = [this] { EditExit("eSize", &Row::size); };
        form_["eOffset"].OnExit = [this] { EditExit("eOffset", &Row::offset); };
    }

    // Add: with a row free, fill fills the chooser and files, and the chosen file becomes the next
    // row, its name cut to nameLength bytes of the code page in force.
    void AddClick(TfFlashAlgoFile& chooser, const std::function<void()>& fill, const std::vector<std::string>& files,
                  size_t nameLength, const Messages& messages) {
        if (Shown() >= static_cast<int>(N)) return;
        fill();
        AddChosen(chooser, files,
                  [&](const std::string& name) { return CutAnsi(name, nameLength, messages.CodePageInForce()); });
    }

    // A row beyond the table has no settings row to go to: Add is offered only while one is free.
    void UpdateAddButton() { form_["bAdd"].SetEnabled(Shown() < static_cast<int>(N)); }

    // Loads each used row's file (name + ".FLX") once; the rows that load move to the front, in
    // their order, with the device type and size of their files, and become the grid's rows.
    void Fill() {
        ui::Control& grid = Grid();
        grid.SetRowCount(1 + static_cast<int>(N));
        int shown = 0;
        AlgorithmInfo info;
        for (size_t i = 0; i < N; ++i) {
            if (!rows_[i].Used()) continue;
            if (!load_(rows_[i].name + ".FLX", info)) continue;
            if (static_cast<size_t>(shown) != i) {
                rows_[shown] = rows_[i];
                rows_[i] = Row();
            }
            Row& row = rows_[shown];
            row.value = info.typeValue;
            row.size = static_cast<int32_t>(info.size);
            ++shown;
            ShowNames(shown, info);
        }
        grid.SetRowCount(shown + 1);
        ShowRow(grid.Row());
        UpdateAddButton();
    }

    // The address range and offset cells of a grid row.
    void ShowCells(int gridRow) {
        ui::Control& grid = Grid();
        if (gridRow < 1 || gridRow > static_cast<int>(N) || gridRow >= grid.RowCount()) return;
        const Row& r = rows_[gridRow - 1];
        uint32_t start = static_cast<uint32_t>(r.start);
        grid.SetCell(2, gridRow, format_(start) + " - " + format_(start + static_cast<uint32_t>(r.size) - 1u));
        grid.SetCell(3, gridRow, format_(static_cast<uint32_t>(r.offset)));
    }

    // Selects the grid row (row 1 when out of range) and shows its Start, Size and Offset; with no
    // rows the row edits and Remove are disabled and empty.
    void ShowRow(int gridRow) {
        ui::Control& grid = Grid();
        bool any = grid.RowCount() > 1;
        for (const char* name : {"bRemove", "sStart", "eStart", "sSize", "eSize", "sOffset", "eOffset"})
            form_[name].SetEnabled(any);
        if (!any) {
            for (const char* name : {"eStart", "eSize", "eOffset"}) form_[name].SetText("");
            return;
        }
        if (gridRow < 1 || gridRow >= grid.RowCount()) gridRow = 1;
        grid.SetRow(gridRow);
        const Row& r = rows_[gridRow - 1];
        form_["eStart"].SetText(format_(static_cast<uint32_t>(r.start)));
        form_["eSize"].SetText(format_(static_cast<uint32_t>(r.size)));
        form_["eOffset"].SetText(format_(static_cast<uint32_t>(r.offset)));
    }

    // A row edit left: the selected row's field from its text (the old value stays when the text
    // is not a number), shown again, and the row's cells redrawn.
    void EditExit(const std::string& edit, int32_t Row::*field) {
        int row = Grid().Row();
        if (Shown() < 1 || row < 1) return;
        int32_t& value = rows_[row - 1].*field;
        ui::Control& e = form_[edit];
        value = static_cast<int32_t>(ParseNumberText(static_cast<uint32_t>(value), e.Text()));
        e.SetText(format_(static_cast<uint32_t>(value)));
        ShowCells(row);
    }

    // The .FLX files of the folder (at most kAlgorithmFilesMax), leaving out names a row could not
    // keep (more than nameLength characters before the extension).
    std::vector<std::string> ListFiles(platform::Files& files, const std::string& folder, size_t nameLength) const {
        std::vector<std::string> names;
        for (const std::string& name : files.List(folder, "*.FLX")) {
            if (names.size() >= static_cast<size_t>(kAlgorithmFilesMax)) break;
            if (StripFlxExtension(name).size() > nameLength) continue;
            names.push_back(name);
        }
        return names;
    }

    // The chooser's captions and one grid row for each of the files that load; the files that do
    // not load leave the list.
    void FillChooser(TfFlashAlgoFile& chooser, const Messages& messages, std::vector<std::string>& files) {
        chooser.SetCaption(messages.MessageText(149));
        chooser["ProgramAlgorithm"].SetCaption(messages.MessageText(148));
        chooser["AlgorithmGrid"].SetCell(0, 0, messages.MessageText(135));
        chooser["AlgorithmGrid"].SetCell(1, 0, messages.MessageText(136));
        chooser["bAdd"].SetCaption(messages.MessageText(140));
        chooser["bCancel"].SetCaption(messages.MessageText(143));
        chooser.ClearRows();
        std::vector<std::string> loaded;
        AlgorithmInfo info;
        for (const std::string& name : files) {
            if (!load_(name, info)) continue;
            loaded.push_back(name);
            chooser.SetRow(static_cast<int>(loaded.size()), info.description, info.typeText);
        }
        files = loaded;
        chooser.SetFileRows(static_cast<int>(loaded.size()));
    }

    // The chooser shown (already filled from files); unless cancelled, the chosen file that loads
    // becomes the next row: its name without ".FLX" (as rowName makes it), the device type, base
    // and size of its file, offset 0; the new grid row is selected.
    void AddChosen(TfFlashAlgoFile& chooser, const std::vector<std::string>& files,
                   const std::function<std::string(const std::string&)>& rowName) {
        int shown = Shown();
        if (shown >= static_cast<int>(N)) return;
        if (chooser.ShowModal() == ui::mrCancel) return;
        int chosen = chooser.ChosenRow();
        if (chosen < 1 || chosen > static_cast<int>(files.size())) return;
        const std::string& file = files[chosen - 1];
        AlgorithmInfo info;
        if (!load_(file, info)) return;
        Row& row = rows_[shown];
        row.name = rowName(StripFlxExtension(file));
        row.value = info.typeValue;
        row.start = static_cast<int32_t>(info.base);
        row.size = static_cast<int32_t>(info.size);
        row.offset = 0;
        Grid().SetRowCount(shown + 2);
        ShowNames(shown + 1, info);
        Grid().SetRow(shown + 1);
        ShowRow(shown + 1);
        UpdateAddButton();
    }

    // The selected row goes; the rows below move up by one and the last is cleared.
    void Remove() {
        ui::Control& grid = Grid();
        int rows = grid.RowCount();
        if (rows <= 1) return;
        int selected = grid.Row() < 1 ? 1 : grid.Row();
        for (int r = selected; r < rows - 1; ++r) {
            for (int c = 0; c < kColumns; ++c) grid.SetCell(c, r, grid.Cell(c, r + 1));
            rows_[r - 1] = rows_[r];
        }
        rows_[rows - 2] = Row();
        grid.SetRowCount(rows - 1);
        ShowRow(grid.Row());
        UpdateAddButton();
    }

private:
    ui::Control& Grid() const { return form_["AlgorithmGrid"]; }
    void ShowNames(int gridRow, const AlgorithmInfo& info) {
        Grid().SetCell(0, gridRow, info.description);
        Grid().SetCell(1, gridRow, info.typeText);
        ShowCells(gridRow);
    }

    ui::Form& form_;
    std::array<Row, N>& rows_;
    Format format_;
    Loader load_;
};

}  // namespace tslink
