/*
 * Edits 17 CPU configuration bytes through radio groups, a boot check box and edit, and a panel
 * with three security boxes for each of eight 1 KB sectors. The bit tables pair each control with
 * the bit it owns, and LoadOptions and StoreOptions walk them in the same way. work_ is a 64-byte
 * scratch copy: LoadOptions fills it from bytes 2 to 16, and StoreOptions clears it, rebuilds it
 * and copies bytes 0 to 16 out. The oscillator and boot vector helpers convert between stored
 * codes and what the controls show.
 */
#include "mcs51-emulator-uvision/CPU_O0BU.h"

#include <cctype>
#include <cstdio>

namespace rq {

namespace {

struct BitGroup {
    const char* name;
    int bit;
};
// The one-bit groups of UCFG1 and of the monitor flags.
const BitGroup kUcfg1Bits[] = {{"RWTDE", 7}, {"RRPE", 6}, {"RBO", 5}, {"RWDSE", 4}};
const BitGroup kMonitorBits[] = {{"RCCU", 0}, {"RMC", 1}};
// The timers that run (item 0) or stop (item 1) in the monitor, by their bit of byte 16.
const BitGroup kTimerBits[] = {{"T0R", 4}, {"T1R", 6}};
// The sector security boxes by their bit of the sector's byte.
const BitGroup kSectorBoxes[] = {{"GEDIS", 2}, {"SPEDIS", 1}, {"MOVCDIS", 0}};

// These index both work_ and CpuConfigBytes: sector n's byte is kFirstSector + n, so sectors 0 to
// 7 use bytes 8 to 15.
constexpr size_t kBootVector = 2, kBootStatus = 3, kFirstSector = 8, kTimerMask = 16;
constexpr size_t kBytes = 17;

std::string SectorBox(const BitGroup& box, int sector) { return box.name + std::to_string(sector); }
std::string SectorLabel(int sector) { return (sector == 0 ? "K" : "k") + std::to_string(sector); }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Returning 99 makes the digit exceed both bases, so ParseBootVector skips any character that
    // is not a hexadecimal digit.
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
}

}  // namespace

uint8_t OscillatorCode(int item) {
    // Item 0 stores 7 and items 1 to 5 store 4 down to 0. An item out of range also stores 7.
    static const uint8_t codes[] = {7, 4, 3, 2, 1, 0};
    return item >= 0 && item <= 5 ? codes[item] : 7;
}

int OscillatorItem(uint8_t code) {
    // This reverses OscillatorCode for codes 0 to 5 and 7. Code 6 shows as item 2, so it is saved
    // back as 3.
    static const int items[] = {5, 4, 3, 2, 1, 0, 2, 0};
    return items[code & 7];
}

std::string BootVectorText(uint8_t value) {
    char text[8];
    // The leading 0 appears only from 0xA0 up: 0x1E gives 1EH and 0xB4 gives 0B4H.
    std::snprintf(text, sizeof text, value < 0xA0 ? "%02XH" : "0%02XH", value);
    return text;
}

uint8_t ParseBootVector(const std::string& text) {
    std::string digits = text;
    unsigned base = 10;
    if (!digits.empty() && (digits.back() == 'H' || digits.back() == 'h')) {
        digits.pop_back();
        base = 16;
    }
    unsigned value = 0;
    for (char c : digits) {
        int d = DigitValue(c);
        // Each step is reduced modulo 256: "1FFH" gives 1, then 31, then 511 % 256 = 255, and
        // decimal "300" gives 44.
        if (d < static_cast<int>(base)) value = (value * base + static_cast<unsigned>(d)) % 256u;
    }
    return static_cast<uint8_t>(value);
}

TCPU_O0B::TCPU_O0B(OptionContext& context) : CpuOptionForm(context, "CPU_O0B", 712, 428) {
    AddRadio("RWTDE", nullptr, {8, 8, 210, 58}, true);
    AddRadio("RRPE", nullptr, {8, 70, 210, 58}, true);
    AddRadio("RBO", nullptr, {8, 132, 210, 58}, true);
    AddRadio("RWDSE", nullptr, {8, 194, 210, 58}, true);
    AddRadio("ROSC", nullptr, {8, 256, 210, 122}, true);
    AddRadio("RCCU", nullptr, {226, 8, 200, 58}, true);
    AddRadio("RMC", nullptr, {226, 70, 200, 58}, true);
    AddRadio("T0R", nullptr, {226, 132, 200, 58}, true);
    AddRadio("T1R", nullptr, {226, 194, 200, 58}, true);
    Add(ui::Kind::CheckBox, "BS", nullptr, {226, 262, 200, 17}).OnClick = [this] { ApplyOptions(); };
    Add(ui::Kind::Label, "BVS", nullptr, {226, 291, 120, 16});
    Add(ui::Kind::Edit, "BVE", nullptr, {350, 288, 76, 21});
    Add(ui::Kind::Label, "LabelUCFG1", nullptr, {226, 324, 200, 16});
    Add(ui::Kind::Label, "LabelUCFG2", nullptr, {226, 346, 200, 16});

    ui::Control& panel = Add(ui::Kind::Panel, "Panel1", nullptr, {434, 8, 270, 244});
    panel.OnClick = [this] { ApplyOptions(); };
    Add(ui::Kind::Label, "LSEC", &panel, {6, 6, 258, 16});
    for (int n = 0; n < kSectors; ++n) {
        const int y = 28 + n * 26;
        char range[16];
        // Sector n starts at n times 0x400 and ends 0x3FF later: sector 2 shows 0800-0BFF.
        std::snprintf(range, sizeof range, "%04X-%04X", n * 0x400, n * 0x400 + 0x3FF);
        Add(ui::Kind::Label, SectorLabel(n), &panel, {6, y + 1, 64, 16}, range);
        const int left[] = {72, 130, 194}, width[] = {56, 62, 70};
        for (int i = 0; i < 3; ++i) {
            Add(ui::Kind::CheckBox, SectorBox(kSectorBoxes[i], n), &panel, {left[i], y, width[i], 17},
                kSectorBoxes[i].name)
                .OnClick = [this] { ApplyOptions(); };
        }
    }
}

void TCPU_O0B::SetOptionCaptions() {
    SetRadioTexts("RWTDE", 1400, {1401, 1402});
    SetRadioTexts("RRPE", 1403, {1404, 1405});
    SetRadioTexts("RBO", 1406, {1407, 1408});
    SetRadioTexts("RWDSE", 1417, {1418, 1419});
    SetRadioTexts("ROSC", 1409, {1410, 1411, 1412, 1413, 1414, 1415});
    SetRadioTexts("RCCU", 1423, {1424, 1425});
    SetRadioTexts("RMC", 1420, {1421, 1422});
    SetRadioTexts("T0R", 1428, {1424, 1425});
    SetRadioTexts("T1R", 1429, {1424, 1425});
    Ctl("LSEC").SetCaption(Msg(1416));
    Ctl("BS").SetCaption(Msg(1426));
    Ctl("BVS").SetCaption(Msg(1427));
}

void TCPU_O0B::LoadOptions() {
    const uint8_t* b = S().CpuConfigBytes;
    // Only bytes 2 to 16 are copied. Bytes 0 and 1 are read straight from CpuConfigBytes below,
    // and the other entries of work_ keep what they held before.
    for (size_t i = kBootVector; i <= kTimerMask; ++i) work_[i] = b[i];
    for (const BitGroup& g : kUcfg1Bits) Ctl(g.name).SetItemIndex((b[0] >> g.bit) & 1);
    Ctl("ROSC").SetItemIndex(OscillatorItem(b[0]));
    for (const BitGroup& g : kMonitorBits) Ctl(g.name).SetItemIndex((b[1] >> g.bit) & 1);
    // A set bit in byte 16 shows as item 1.
    for (const BitGroup& g : kTimerBits) Ctl(g.name).SetItemIndex((work_[kTimerMask] >> g.bit) & 1);
    for (int n = 0; n < kSectors; ++n)
        for (const BitGroup& box : kSectorBoxes)
            Ctl(SectorBox(box, n)).SetChecked(((work_[kFirstSector + n] >> box.bit) & 1) != 0);
    Ctl("BS").SetChecked(work_[kBootStatus] == 1);
    Ctl("BVE").SetText(BootVectorText(work_[kBootVector]));
}

void TCPU_O0B::StoreOptions() {
    // work_ is cleared first, so bytes 4 to 7, unset bits and unchecked sector bits all end up 0.
    work_.fill(0);
    unsigned ucfg1 = OscillatorCode(Item("ROSC"));
    for (const BitGroup& g : kUcfg1Bits)
        if (Item(g.name) == 1) ucfg1 |= 1u << g.bit;
    work_[0] = static_cast<uint8_t>(ucfg1);
    for (const BitGroup& g : kMonitorBits)
        if (Item(g.name) == 1) work_[1] = static_cast<uint8_t>(work_[1] | 1u << g.bit);
    work_[kBootVector] = ParseBootVector(Ctl("BVE").Text());
    work_[kBootStatus] = Checked("BS") ? 1 : 0;
    for (int n = 0; n < kSectors; ++n)
        for (const BitGroup& box : kSectorBoxes)
            if (Checked(SectorBox(box, n)))
                work_[kFirstSector + n] = static_cast<uint8_t>(work_[kFirstSector + n] | 1u << box.bit);
    // Byte 16 starts with every bit set, and a timer's bit is cleared only for item 0. Bits other
    // than 4 and 6 are therefore always stored as 1: both timers on item 0 give 0xAF.
    work_[kTimerMask] = 0xFF;
    for (const BitGroup& g : kTimerBits)
        if (Item(g.name) == 0) work_[kTimerMask] = static_cast<uint8_t>(work_[kTimerMask] & ~(1u << g.bit));
    // Only the first 17 of the 64 bytes are copied out.
    for (size_t i = 0; i < kBytes; ++i) S().CpuConfigBytes[i] = work_[i];
}

void TCPU_O0B::Refresh() {
    Ctl("LabelUCFG1").SetCaption(ConfigurationLabel(Msg(910) + "1: ", S().CpuConfigBytes[0]));
    Ctl("LabelUCFG2").SetCaption(ConfigurationLabel(Msg(910) + "2: ", S().CpuConfigBytes[1]));
    const bool boot = Checked("BS");
    Ctl("BVS").SetEnabled(boot);
    Ctl("BVE").SetEnabled(boot);
}

}  // namespace rq
