/*
 * Builds the endianness dialog: a label, a two-item drop-down and OK, Cancel and Help buttons, all
 * laid out in English. Each activation replaces the texts with message texts, puts the device name
 * in the title and selects the stored setting; a change of selection writes straight into the
 * shared settings record, so nothing is copied back when the dialog closes.
 */
#include "arm7/forms/AdvancedARM7.h"

#include "link/probe/AG_DLL_DEF.h"

namespace arm7 {

TAdvancedForm::TAdvancedForm(ui::Backend& backend, const tslink::Messages& messages, TDriverSettings& settings)
    : ui::Form(backend, "AdvancedForm", "Setting", {0, 0, 265, 105}), messages_(messages), settings_(settings) {
    using ui::Kind;
    Add(Kind::Label, "sEndian", nullptr, {16, 22, 80, 16}, "Endian");
    ui::Control& endian = Add(Kind::DropDownList, "eEndian", nullptr, {100, 18, 149, 21});
    // These English items are placeholders; FormActivate replaces them with messages 182 and 183
    // each time the form opens.
    endian.SetItems({"LittleEndian", "BigEndian"});
    endian.OnChange = [this] { eEndianChange(); };
    AddButton("OKBtn", nullptr, {8, 68, 75, 25}, "OK", ui::mrOk);
    AddButton("Cancel", nullptr, {95, 68, 75, 25}, "Cancel", ui::mrCancel);
    AddButton("Help", nullptr, {182, 68, 75, 25}, "Help");
    SetActiveControl(&endian);
    OnActivate = [this] { FormActivate(); };
}

std::string TAdvancedForm::DeviceName() const {
    const TManualJtagDevice& d = settings_.devices[0];
    return d.name.empty() ? tslink::ChipDisplayName(d.type) : d.name;
}

void TAdvancedForm::FormActivate() {
    SetCaption(platform::AnsiToUtf8(DeviceName(), messages_.CodePageInForce()) + " " + messages_.MessageText(180));
    Ctl("sEndian").SetCaption(messages_.MessageText(181));
    Ctl("OKBtn").SetCaption(messages_.MessageText(142));
    Ctl("Cancel").SetCaption(messages_.MessageText(143));
    Ctl("Help").SetCaption(messages_.MessageText(144));
    ui::Control& endian = Ctl("eEndian");
    endian.SetItems({messages_.MessageText(182), messages_.MessageText(183)});
    // Clamping before SetItemIndex keeps the index within the two items: a stored 5 becomes 1 (big
    // endian), and the record itself is rewritten, not only the display.
    if (settings_.endian != 0) settings_.endian = 1;
    endian.SetItemIndex(settings_.endian);
}

void TAdvancedForm::eEndianChange() {
    int index = Ctl("eEndian").ItemIndex();
    // An index of -1 (nothing selected) leaves the setting as it was.
    if (index >= 0) settings_.endian = index != 0 ? 1 : 0;
}

}  // namespace arm7
