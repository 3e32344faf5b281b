/*
 * Maps one configuration byte onto three radio groups and a low-voltage check box: FOSC takes bits
 * 0 and 1, WDTE bit 2 and SEC bit 3. LoadOptions and StoreOptions use the same layout, so bits 4
 * to 7 are never read here and are always written as 0.
 */
#include "mcs51-emulator-uvision/CPU_O05U.h"

namespace rq {

TCPU_O05F::TCPU_O05F(OptionContext& context) : CpuOptionForm(context, "CPU_O05F", 460, 206) {
    AddRadio("RadioGroupWDTE", nullptr, {8, 8, 216, 58}, false);
    AddRadio("RadioGroupSEC", nullptr, {8, 70, 216, 58}, false);
    AddRadio("RadioGroupFOSC", nullptr, {232, 8, 220, 90}, false);
    Add(ui::Kind::CheckBox, "LVolt", nullptr, {8, 140, 444, 17});
}

void TCPU_O05F::SetOptionCaptions() {
    SetRadioTexts("RadioGroupWDTE", 881, {882, 883});
    SetRadioTexts("RadioGroupFOSC", 896, {934, 935, 936, 937});
    SetRadioTexts("RadioGroupSEC", 902, {938, 939});
    Ctl("LVolt").SetCaption(Msg(1460));
}

void TCPU_O05F::LoadOptions() {
    const uint8_t config = S().CpuConfigBytes[0];
    Ctl("RadioGroupWDTE").SetItemIndex((config >> 2) & 1);
    Ctl("RadioGroupFOSC").SetItemIndex(config & 3);
    Ctl("RadioGroupSEC").SetItemIndex((config >> 3) & 1);
    // Only a stored value of 1 checks the box. Any other value shows unchecked, and StoreOptions
    // then saves it as 0.
    Ctl("LVolt").SetChecked(S().LowVoltage == 1);
}

void TCPU_O05F::StoreOptions() {
    unsigned config = ItemValue("RadioGroupFOSC") & 3u;
    if (Item("RadioGroupWDTE") == 1) config |= 4;
    if (Item("RadioGroupSEC") == 1) config |= 8;
    S().CpuConfigBytes[0] = static_cast<uint8_t>(config);
    S().LowVoltage = Checked("LVolt") ? 1 : 0;
}

}  // namespace rq
