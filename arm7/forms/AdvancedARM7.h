// The endianness dialog of the ARM7 setup: the device name and "Setting" in its title, a
// little/big endian choice.
#pragma once
#include <string>

#include "arm7/Arm7Settings.h"
#include "link/common/umessage.h"
#include "ui/Form.h"

namespace arm7 {

class TAdvancedForm : public ui::Form {
public:
    TAdvancedForm(ui::Backend& backend, const tslink::Messages& messages, TDriverSettings& settings);

    // OnActivate: captions, the endian setting (any non-zero value counts as 1) shown in eEndian.
    void FormActivate();
    // OnChange of eEndian: endian = the combo's index, any non-zero index stored as 1.
    void eEndianChange();

    // Manual entry 0's name, or the display name of its device type when the name is empty (in the
    // ANSI code page, as the record keeps it).
    std::string DeviceName() const;

private:
    const tslink::Messages& messages_;
    TDriverSettings& settings_;
};

}  // namespace arm7
