// The algorithm chooser: a grid of the algorithm files found (name and device type) and the
// buttons that take the chosen row or cancel. The setup dialog that owns it fills the grid and
// reads the chosen row.
#pragma once
#include <string>

#include "ui/Form.h"

namespace tslink {

class TfFlashAlgoFile : public ui::Form {
public:
    static constexpr int kGridRows = 21;

    explicit TfFlashAlgoFile(ui::Backend& backend);

    // Empties the grid to its header row plus kGridRows - 1 blank rows and disables bAdd.
    void ClearRows();
    // Sets the grid row (from 1) to a file's device name and device type text.
    void SetRow(int row, const std::string& deviceName, const std::string& typeText);
    // The grid's row count becomes rows + 1; the selection goes to the first file row. bAdd is
    // enabled only when there is at least one file row (UpdateAlgoOkButton).
    void SetFileRows(int rows);
    void UpdateAlgoOkButton();
    // The chosen grid row (1 .. file rows), 0 when the grid holds no file.
    int ChosenRow() const;
};

}  // namespace tslink
