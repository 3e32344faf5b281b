/*
 * Builds the option form for the bond-out POD: six radio groups and eight peripheral check boxes
 * inside the OFF group box, all captioned from numbered messages. LoadOptions clamps
 * PodOptionBytes 0 to 5 to their item ranges and shows them. It sets each check box from an
 * inverted bit of byte 6 and shows only the boxes whose bit is set in the device's peripheral
 * mask. StoreOptions writes the same bytes back. ORSTClick ties IRST's enabled state to ORST's
 * item and runs both on a click and at the end of loading.
 */
#include "mcs51-emulator-uvision/CPU_O01U.h"

#include <string>

namespace rq {

namespace {
// The constructor and the caption, load and store loops all build box names through this helper,
// so box n keeps the same caption and bit of byte 6 everywhere.
std::string MonitorBox(int n) { return "D_D" + std::to_string(n); }
}  // namespace

TCPU_O01F::TCPU_O01F(OptionContext& context) : CpuOptionForm(context, "CPU_O01F", 508, 318) {
    AddRadio("Speed", nullptr, {8, 8, 240, 58}, false);
    AddRadio("XTAL2", nullptr, {8, 70, 240, 58}, false);
    AddRadio("WDT", nullptr, {8, 132, 240, 74}, false);
    AddRadio("XDATAMemory", nullptr, {8, 210, 240, 58}, false);
    AddRadio("IRST", nullptr, {258, 8, 242, 74}, false);
    AddRadio("ORST", nullptr, {258, 86, 242, 58}, false).OnClick = [this] { ORSTClick(); };
    ui::Control& off = Add(ui::Kind::GroupBox, "OFF", nullptr, {258, 148, 242, 120});
    for (int n = 0; n < kMonitorBoxes; ++n) {
        // The boxes are filled column by column: n / 4 picks the column and n % 4 the row, so box
        // 5 sits at x 126, y 44.
        Add(ui::Kind::CheckBox, MonitorBox(n), &off, {10 + (n / 4) * 116, 20 + (n % 4) * 24, 110, 17});
    }
    // Kept on the form but never shown: the program memory always lies on the emulator.
    AddRadio("CODEMemory", nullptr, {8, 210, 280, 58}, false).SetVisible(false);
}

void TCPU_O01F::SetOptionCaptions() {
    SetRadioTexts("Speed", 1210, {1211, 1212});
    SetRadioTexts("XTAL2", 1641, {1642, 1643});
    SetRadioTexts("WDT", 1644, {1645, 1646, 1647});
    SetRadioTexts("XDATAMemory", 877, {878, 879});
    SetRadioTexts("CODEMemory", 874, {875, 876});
    SetRadioTexts("IRST", 1683, {1684, 1685, 1686});
    SetRadioTexts("ORST", 1687, {1688, 1689});
    Ctl("OFF").SetCaption(Msg(1698));
    for (int n = 0; n < kMonitorBoxes; ++n) Ctl(MonitorBox(n)).SetCaption(Msg(static_cast<uint16_t>(1690 + n)));
}

void TCPU_O01F::LoadOptions() {
    uint8_t* b = S().PodOptionBytes;
    // Bytes 0, 1 and 3 back two-item groups, so any value above 1 is reset to 0 in the stored
    // options before it is shown.
    for (int i : {0, 1, 3})
        if (b[i] > 1) b[i] = 0;
    if (b[2] > 2) b[2] = 0;
    if (b[4] > 2) b[4] = 0;
    if (b[5] > 1) b[5] = 0;
    Ctl("Speed").SetItemIndex(b[0] == 1 ? 1 : 0);
    Ctl("XTAL2").SetItemIndex(b[1] == 1 ? 1 : 0);
    Ctl("WDT").SetItemIndex(b[2]);
    Ctl("XDATAMemory").SetItemIndex(b[3] == 1 ? 0 : 1);
    Ctl("IRST").SetItemIndex(b[4]);
    Ctl("ORST").SetItemIndex(b[5]);
    const int32_t peripherals = context_.description.PeripheralMask();
    for (int n = 0; n < kMonitorBoxes; ++n) {
        ui::Control& box = Ctl(MonitorBox(n));
        // A cleared bit shows as checked: b[6] = 0x05 leaves boxes 0 and 2 unchecked and the other
        // six checked.
        box.SetChecked(((b[6] >> n) & 1) == 0);
        box.SetVisible(((peripherals >> n) & 1) != 0);
    }
    // This runs last so that IRST's enabled state follows the item just loaded into ORST.
    ORSTClick();
}

void TCPU_O01F::ORSTClick() { Ctl("IRST").SetEnabled(Item("ORST") == 0); }

void TCPU_O01F::StoreOptions() {
    uint8_t* b = S().PodOptionBytes;
    b[0] = Item("Speed") == 1 ? 1 : 0;
    b[1] = Item("XTAL2") == 1 ? 1 : 0;
    b[2] = ItemValue("WDT");
    // This is the inverse of the load mapping, where stored 1 shows as item 0, so item 0 stores 1.
    b[3] = Item("XDATAMemory") == 0 ? 1 : 0;
    b[4] = ItemValue("IRST");
    b[5] = ItemValue("ORST");
    uint8_t frozen = 0;
    for (int n = 0; n < kMonitorBoxes; ++n)
        if (!Checked(MonitorBox(n))) frozen = static_cast<uint8_t>(frozen | 1u << n);
    b[6] = frozen;
}

}  // namespace rq
