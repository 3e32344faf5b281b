/*
 * Dialog holding a two-column grid of flash algorithm files and OK/Cancel buttons. The owner calls
 * ClearRows, then SetRow for each file, then SetFileRows. After the modal run it reads ChosenRow.
 * bAdd is enabled only while the grid has at least one row below its header.
 */
#include "link/forms/uFlashAlgoFile.h"

namespace tslink {

TfFlashAlgoFile::TfFlashAlgoFile(ui::Backend& backend)
    : ui::Form(backend, "fFlashAlgoFile", "Add Program Algorithm", {0, 0, 409, 329}) {
    using ui::Kind;
    ui::Control& box = Add(Kind::GroupBox, "ProgramAlgorithm", nullptr, {8, 4, 393, 281}, "Program Algorithm");
    ui::Control& grid = Add(Kind::StringGrid, "AlgorithmGrid", &box, {8, 18, 377, 255});
    grid.SetColCount(2);
    grid.SetColWidth(0, 192);
    grid.SetColWidth(1, 179);
    grid.SetFixedRows(1);
    grid.SetRowCount(kGridRows);
    grid.SetCell(0, 0, "Description");
    grid.SetCell(1, 0, "Device Type");
    AddButton("bAdd", nullptr, {230, 294, 75, 25}, "OK", ui::mrOk);
    AddButton("bCancel", nullptr, {318, 294, 75, 25}, "Cancel", ui::mrCancel);
    SetActiveControl(&grid);
}

void TfFlashAlgoFile::ClearRows() {
    ui::Control& grid = Ctl("AlgorithmGrid");
    // Starts below the fixed header row, so the "Description" and "Device Type" titles survive.
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
        for (int col = 0; col < grid.ColCount(); ++col) grid.SetCell(col, row, "");
    }
    grid.SetRowCount(kGridRows);
    Ctl("bAdd").SetEnabled(false);
}

void TfFlashAlgoFile::SetRow(int row, const std::string& deviceName, const std::string& typeText) {
    ui::Control& grid = Ctl("AlgorithmGrid");
    // The grid grows to fit a row beyond its current count; it never shrinks here.
    if (row >= grid.RowCount()) grid.SetRowCount(row + 1);
    grid.SetCell(0, row, deviceName);
    grid.SetCell(1, row, typeText);
}

void TfFlashAlgoFile::SetFileRows(int rows) {
    ui::Control& grid = Ctl("AlgorithmGrid");
    // The extra row is the header; three files give a row count of 4.
    grid.SetRowCount(rows + 1);
    // With no files the selection sits on the header row 0.
    grid.SetRow(rows > 0 ? 1 : 0);
    UpdateAlgoOkButton();
}

void TfFlashAlgoFile::UpdateAlgoOkButton() { Ctl("bAdd").SetEnabled(Ctl("AlgorithmGrid").RowCount() > 1); }

int TfFlashAlgoFile::ChosenRow() const {
    const ui::Control& grid = Ctl("AlgorithmGrid");
    if (grid.RowCount() <= 1) return 0;
    // A selection on the header is read as the first file row; with 3 files and row 0 selected,
    // the result is 1.
    return grid.Row() < 1 ? 1 : grid.Row();
}

}  // namespace tslink
