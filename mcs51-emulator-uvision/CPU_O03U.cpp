/*
 * Maps the configuration bytes UCFG1 and UCFG2 onto seven radio groups, plus a button and two
 * labels that show the stored bytes. Five one-bit groups come from the table kUcfg1Bits, FOSC
 * takes UCFG1 bits 0 to 2 and SEC takes UCFG2 bits 6 and 7. LoadOptions and StoreOptions walk the
 * same table, so an entry added there is read and written alike. Refresh redraws the labels from
 * CpuConfigBytes.
 */
#include "mcs51-emulator-uvision/CPU_O03U.h"

namespace rq {

namespace {
// The one-bit groups of UCFG1 and their bits.
struct BitGroup {
    const char* name;
    int bit;
};
const BitGroup kUcfg1Bits[] = {
    {"RadioGroupWDTE", 7}, {"RadioGroupRPD", 6}, {"RadioGroupPRHI", 5}, {"RadioGroupBO25", 4}, {"RadioGroupCLKR", 3}};
}  // namespace

TCPU_O03F::TCPU_O03F(OptionContext& context) : CpuOptionForm(context, "CPU_O03F", 508, 356) {
    AddRadio("RadioGroupWDTE", nullptr, {8, 8, 240, 58}, true);
    AddRadio("RadioGroupRPD", nullptr, {8, 70, 240, 58}, true);
    AddRadio("RadioGroupPRHI", nullptr, {8, 132, 240, 58}, true);
    AddRadio("RadioGroupBO25", nullptr, {8, 194, 240, 58}, true);
    AddRadio("RadioGroupCLKR", nullptr, {8, 256, 240, 58}, true);
    AddRadio("RadioGroupFOSC", nullptr, {258, 8, 242, 106}, true);
    AddRadio("RadioGroupSEC", nullptr, {258, 118, 242, 90}, true);
    Add(ui::Kind::Button, "BitBtnCPP", nullptr, {258, 216, 242, 25});
    Add(ui::Kind::Label, "LabelUCFG1", nullptr, {258, 256, 242, 16});
    Add(ui::Kind::Label, "LabelUCFG2", nullptr, {258, 278, 242, 16});
}

int TCPU_O03F::ShowOptions() {
    // The flag is set every time the form opens, before the base class shows it, whatever value it
    // held before.
    S().LowVoltage = 1;
    return CpuOptionForm::ShowOptions();
}

void TCPU_O03F::SetOptionCaptions() {
    SetRadioTexts("RadioGroupWDTE", 881, {882, 883});
    SetRadioTexts("RadioGroupRPD", 890, {891, 892});
    SetRadioTexts("RadioGroupPRHI", 884, {885, 886});
    SetRadioTexts("RadioGroupBO25", 893, {894, 895});
    SetRadioTexts("RadioGroupCLKR", 887, {908, 909});
    SetRadioTexts("RadioGroupFOSC", 896, {897, 898, 899, 900, 901});
    SetRadioTexts("RadioGroupSEC", 902, {903, 904, 905, 906});
    Ctl("BitBtnCPP").SetCaption(Msg(907));
}

void TCPU_O03F::LoadOptions() {
    uint8_t ucfg1 = S().CpuConfigBytes[0];
    uint8_t& ucfg2 = S().CpuConfigBytes[1];
    // All six low bits of UCFG2 must be set. A byte like 0x7E fails this test and is reset to
    // 0xFF, which also puts SEC on item 3.
    if ((ucfg2 & 0x3F) != 0x3F) ucfg2 = 0xFF;
    for (const BitGroup& g : kUcfg1Bits) Ctl(g.name).SetItemIndex((ucfg1 >> g.bit) & 1);
    Ctl("RadioGroupFOSC").SetItemIndex(ucfg1 & 7);
    Ctl("RadioGroupSEC").SetItemIndex(ucfg2 >> 6);
}

void TCPU_O03F::StoreOptions() {
    unsigned ucfg1 = ItemValue("RadioGroupFOSC") & 7u;
    for (const BitGroup& g : kUcfg1Bits)
        if (Item(g.name) == 1) ucfg1 |= 1u << g.bit;
    S().CpuConfigBytes[0] = static_cast<uint8_t>(ucfg1);
    // Adding 0x3F keeps the six low bits set that LoadOptions checks for: a SEC value of 2 stores
    // 0x3F + 0x80 = 0xBF.
    S().CpuConfigBytes[1] = static_cast<uint8_t>(0x3F + ((ItemValue("RadioGroupSEC") & 3u) << 6));
    S().CpuConfigBytes[2] = 0;
}

void TCPU_O03F::Refresh() {
    Ctl("LabelUCFG1").SetCaption(ConfigurationLabel(Msg(910) + "1: ", S().CpuConfigBytes[0]));
    Ctl("LabelUCFG2").SetCaption(ConfigurationLabel(Msg(910) + "2: ", S().CpuConfigBytes[1]));
}

}  // namespace rq
