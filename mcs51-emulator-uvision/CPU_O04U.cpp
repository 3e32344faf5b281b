/*
 * Edits the CCB1 and CCB2 configuration bytes through seven radio groups and keeps a 32-bit map of
 * 2 KB regions in CpuConfigBytes 3 to 6, one check box per region. LoadOptions splits the bytes
 * into group items and box states. StoreOptions rebuilds them, starting CCB2 from a fixed base.
 * Refresh shows both bytes in labels.
 */
#include "mcs51-emulator-uvision/CPU_O04U.h"

#include <cstdio>
#include <string>

namespace rq {

namespace {

std::string Box(int n) { return "CheckBox" + std::to_string(n); }
std::string Group(int n) { return "RadioGroup" + std::to_string(n); }

// "0000 - 07FF" for region box 1 to "F800 - FFFF" for box 32.
std::string RegionCaption(int n) {
    char text[16];
    // Box n starts at (n - 1) times 0x800: box 3 covers 0x1000 to 0x17FF.
    unsigned first = static_cast<unsigned>(n - 1) * 0x800u;
    std::snprintf(text, sizeof text, "%04X - %04X", first, first + 0x7FFu);
    return text;
}

// These are the CCB2 bits that no group sets (bits 4, 6 and 7). The groups only ever OR bits 1 to
// 3 into this base.
constexpr uint8_t kCcb2Base = 0xD0;

}  // namespace

TCPU_O04F::TCPU_O04F(OptionContext& context) : CpuOptionForm(context, "CPU_O04F", 740, 484) {
    const ui::Bounds groups[] = {
        {8, 8, 200, 58},   {8, 70, 200, 58},   {8, 132, 200, 74},   {8, 210, 200, 106},
        {216, 8, 200, 58}, {216, 70, 200, 58}, {216, 132, 200, 90},
    };
    for (int n = 1; n <= 7; ++n) AddRadio(Group(n), nullptr, groups[n - 1], true);
    Add(ui::Kind::Label, "Label1", nullptr, {424, 14, 300, 16});
    Add(ui::Kind::Label, "Label2", nullptr, {424, 36, 300, 16});
    Add(ui::Kind::CheckBox, "CheckBox33", nullptr, {424, 72, 300, 17}, "Space on target").OnClick = [this] {
        CheckBox33Click();
    };
    Add(ui::Kind::CheckBox, "CheckBox34", nullptr, {424, 96, 300, 17}, "Space on emulator").OnClick = [this] {
        CheckBox34Click();
    };
    Ctl("CheckBox34").SetChecked(true);
    Add(ui::Kind::CheckBox, "CheckBox35", nullptr, {424, 120, 300, 17}).OnClick = [this] { ApplyOptions(); };
    // The 2 KB regions, eight to a row, 0000H first.
    ui::Control& regions = Add(ui::Kind::GroupBox, "Regions", nullptr, {8, 324, 724, 118});
    for (int n = 1; n <= kRegionBoxes; ++n) {
        int i = n - 1;
        // i % 8 picks the column and i / 8 the row: box 10 (i = 9) sits at x 98, y 43.
        Add(ui::Kind::CheckBox, Box(n), &regions, {10 + (i % 8) * 88, 20 + (i / 8) * 23, 86, 17}, RegionCaption(n));
    }
}

void TCPU_O04F::CheckBox33Click() {
    // The click is undone, so the box stays unchecked, and the bytes are then written again.
    Ctl("CheckBox33").SetChecked(false);
    ApplyOptions();
}

void TCPU_O04F::CheckBox34Click() {
    Ctl("CheckBox34").SetChecked(true);
    ApplyOptions();
}

void TCPU_O04F::SetOptionCaptions() {
    SetRadioTexts(Group(1), 915, {931, 930});
    Ctl(Group(2)).SetCaption(Msg(916));
    Ctl(Group(2)).SetItems({"WRL and WRH", "WR and BHE"});
    Ctl(Group(3)).SetCaption(Msg(917));
    Ctl(Group(3)).SetItems({"8-" + Msg(918), "16-" + Msg(918), Msg(919)});
    Ctl(Group(4)).SetCaption(Msg(920));
    Ctl(Group(4)).SetItems({"1 " + Msg(921), "2 " + Msg(921), "3 " + Msg(921), Msg(922), "0 " + Msg(921)});
    Ctl(Group(5)).SetCaption(Msg(923));
    Ctl(Group(5)).SetItems({"ADV", "ALE"});
    SetRadioTexts(Group(6), 924, {931, 930});
    SetRadioTexts(Group(7), 925, {926, 927, 928, 922});
    Ctl("CheckBox35").SetCaption(Msg(929));
}

void TCPU_O04F::LoadOptions() {
    const uint8_t* b = S().CpuConfigBytes;
    const uint8_t ccb1 = b[0], ccb2 = b[1];
    Ctl(Group(1)).SetItemIndex(ccb1 & 1);
    Ctl(Group(2)).SetItemIndex((ccb1 >> 2) & 1);
    // For the bus width group, a clear CCB2 bit 2 gives item 1. Otherwise CCB1 bit 1 picks item 2
    // when set or item 0 when clear. The switch in StoreOptions reverses this.
    Ctl(Group(3)).SetItemIndex(!(ccb2 & 4) ? 1 : (ccb1 & 2) ? 2 : 0);
    // A clear CCB2 bit 1 gives item 4. Otherwise CCB1 bits 4 and 5 give items 0 to 3: CCB1 0x20
    // gives item 2.
    Ctl(Group(4)).SetItemIndex(!(ccb2 & 2) ? 4 : (ccb1 >> 4) & 3);
    Ctl(Group(5)).SetItemIndex((ccb1 >> 3) & 1);
    Ctl(Group(6)).SetItemIndex((ccb2 >> 3) & 1);
    Ctl(Group(7)).SetItemIndex(ccb1 >> 6);
    // Byte 3 holds regions 1 to 8 and byte 6 holds regions 25 to 32. Bit n - 1 of the assembled
    // word belongs to box n.
    const uint32_t regions = static_cast<uint32_t>(b[3]) | static_cast<uint32_t>(b[4]) << 8 |
                             static_cast<uint32_t>(b[5]) << 16 | static_cast<uint32_t>(b[6]) << 24;
    for (int n = 1; n <= kRegionBoxes; ++n) Ctl(Box(n)).SetChecked(((regions >> (n - 1)) & 1) != 0);
}

void TCPU_O04F::StoreOptions() {
    unsigned ccb1 = 0, ccb2 = kCcb2Base;
    if (Item(Group(1)) == 1) ccb1 |= 1;
    if (Item(Group(2)) == 1) ccb1 |= 4;
    switch (Item(Group(3))) {
        case 0: ccb2 |= 4; break;
        case 1: ccb1 |= 2; break;
        case 2: ccb2 |= 4, ccb1 |= 2; break;
        default: break;
    }
    // Items 0 to 3 go to CCB1 bits 4 and 5 and also set CCB2 bit 1. Item 4 leaves both clear,
    // which LoadOptions reads back as item 4.
    int ready = Item(Group(4));
    if (ready >= 0 && ready <= 3) {
        ccb1 |= static_cast<unsigned>(ready) << 4;
        ccb2 |= 2;
    }
    if (Item(Group(5)) == 1) ccb1 |= 8;
    if (Item(Group(6)) == 1) ccb2 |= 8;
    ccb1 |= (ItemValue(Group(7)) & 3u) << 6;
    uint32_t regions = 0;
    for (int n = 1; n <= kRegionBoxes; ++n)
        if (Checked(Box(n))) regions |= 1u << (n - 1);
    uint8_t* b = S().CpuConfigBytes;
    b[0] = static_cast<uint8_t>(ccb1);
    b[1] = static_cast<uint8_t>(ccb2);
    // The map is stored low byte first: a map of 0x00000101 stores 1 in bytes 3 and 4 and 0 in
    // bytes 5 and 6.
    for (int i = 0; i < 4; ++i) b[3 + i] = static_cast<uint8_t>(regions >> (8 * i));
    b[7] = 0;
}

void TCPU_O04F::Refresh() {
    Ctl("Label1").SetCaption(ConfigurationLabel("CCB1(2018H): ", S().CpuConfigBytes[0]));
    Ctl("Label2").SetCaption(ConfigurationLabel("CCB2(201AH): ", S().CpuConfigBytes[1]));
}

}  // namespace rq
