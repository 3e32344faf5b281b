#include "arm7-uvision/RegViews.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace arm7 {

using tslink::TUvRegItem;

namespace {

const char* const kGroupNames[kRegViewGroups] = {
    "Current", "User/System", "Fast Interrupt", "Interrupt", "Supervisor", "About", "Undefined",
    "Internal",
};

struct ItemRow {
    uint16_t group;
    uint16_t code;
    const char* name;
};

void AddStatusRows(std::vector<ItemRow>& rows, uint16_t group, uint16_t base, const char* name) {
    static const char* const kFlags[] = {"N", "Z", "C", "V", "I", "F", "T", "M"};
    rows.push_back({group, base, name});
    for (uint16_t f = 0; f < 8; ++f) rows.push_back({group, uint16_t(base + 1 + f), kFlags[f]});
    rows.push_back({group, uint16_t(base + 9), ""});
}

std::vector<ItemRow> LayoutRows() {
    std::vector<ItemRow> rows;
    static const char* const kLow[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7",
                                       "R8", "R9", "R10", "R11", "R12"};
    for (uint16_t r = 0; r < 13; ++r) rows.push_back({0, r, kLow[r]});
    rows.push_back({0, 13, "R13 (SP)"});
    rows.push_back({0, 14, "R14 (LR)"});
    rows.push_back({0, 15, "R15 (PC)"});
    AddStatusRows(rows, 0, 0x100, "CPSR");
    AddStatusRows(rows, 0, 0x200, "SPSR");
    for (uint16_t r = 8; r < 13; ++r) rows.push_back({1, r, kLow[r]});
    rows.push_back({1, 13, "R13 (SP)"});
    rows.push_back({1, 14, "R14 (LR)"});
    for (uint16_t r = 8; r < 13; ++r) rows.push_back({2, uint16_t(0x10 + r - 8), kLow[r]});
    rows.push_back({2, 0x15, "R13 (SP)"});
    rows.push_back({2, 0x16, "R14 (LR)"});
    AddStatusRows(rows, 2, 0x300, "SPSR");
    for (uint16_t g = 3; g <= 6; ++g) {
        const uint16_t sp = uint16_t(0x17 + 2 * (g - 3));
        rows.push_back({g, sp, "R13 (SP)"});
        rows.push_back({g, uint16_t(sp + 1), "R14 (LR)"});
        AddStatusRows(rows, g, uint16_t(0x100 * (g + 1)), "SPSR");
    }
    rows.push_back({7, 15, "PC $"});
    rows.push_back({7, kItemModeName, "Mode"});
    return rows;
}

bool IsRegisterCode(uint16_t code) {
    return code <= 36 || (code >= 0x100 && code <= 0x700 && (code & 0xFF) == 0);
}
bool IsFlagCode(uint16_t code) {
    return code >= 0x101 && code <= 0x708 && (code & 0xFF) >= 1 && (code & 0xFF) <= 8;
}

}  // namespace

uint8_t RegisterSlot(uint16_t code, uint32_t mode) {
    if (code <= 14) return BankedSlot(code, mode);
    if (code <= 36) return uint8_t(code);
    if (code == 0x100) return TArmRegisters::CPSR;
    if (code == 0x200) return SpsrSlot(mode);
    if (code >= 0x300 && code <= 0x700 && (code & 0xFF) == 0)
        return uint8_t(TArmRegisters::SPSR_FIQ + (code >> 8) - 3);
    return kNoRegister;
}

uint8_t CurrentModeSlot(uint8_t slot, uint32_t mode) { return SharedSlot(slot, mode); }

BitField FlagField(uint16_t code) {
    static const BitField kFields[8] = {{31, 1}, {30, 1}, {29, 1}, {28, 1}, {7, 1}, {6, 1}, {5, 1}, {0, 5}};
    if (!IsFlagCode(code)) return {0, 0};
    return kFields[(code & 0xFF) - 1];
}

RegViews::RegViews(RegViewBackend& backend) : backend_(backend) {
    for (size_t g = 0; g < kRegViewGroups; ++g)
        groups_[g] = {0, uint8_t(g == 0 || g == 7 ? 1 : 0), kGroupNames[g]};
    const std::vector<ItemRow> rows = LayoutRows();
    for (size_t i = 0; i < rows.size() && i < kRegViewItems; ++i) {
        TUvRegItem& it = items_[i];
        it.kind = 1;
        it.group = rows[i].group;
        it.item = rows[i].code;
        if (*rows[i].name) std::snprintf(it.name, sizeof it.name, "%-8s", rows[i].name);
        it.isPc = rows[i].code == 15;
        it.changeable = *rows[i].name && rows[i].code != kItemModeName;
    }
}

tslink::TRegViewDesc RegViews::Description(tslink::TRegViewGet get, tslink::TRegViewSet set) {
    return {int32_t(kRegViewGroups), int32_t(kRegViewItems), groups_.data(), items_.data(), get, set};
}

uint32_t RegViews::Mode() const { return uint32_t(backend_.ViewImage()[TArmRegisters::CPSR]) & kModeMask; }

void RegViews::RegViewGet(TUvRegItem* item, uint32_t code) {
    switch (code >> 28) {
        case 8: Refresh(); break;
        case 4: break;
        default:
            if (item) FormatItem(*item);
            break;
    }
}

void RegViews::Refresh() {
    if (backend_.LostConnection()) return;
    backend_.EnsureCoreState();
    std::memcpy(backend_.ViewImage(), backend_.Registers().slot, sizeof backend_.Registers().slot);
    backend_.StorePc(uint32_t(backend_.ViewImage()[TArmRegisters::PC]));
    if (backend_.LostConnection()) backend_.ReportLinkLost();
}

void RegViews::FormatItem(TUvRegItem& item) {
    if (backend_.LostConnection()) return;
    item.repaint = 0;
    uint32_t value = 0;
    if (IsRegisterCode(item.item))
        value = FormatRegisterItem(item);
    else if (item.item == kItemModeName)
        value = FormatModeName(item);
    else if (IsFlagCode(item.item))
        value = FormatBitField(item, FlagField(item.item));
    uint64_t stored;
    std::memcpy(&stored, &item.value, sizeof stored);
    if (value != stored) {
        if (item.item != 15) item.highlight = 1;
        item.repaint = 1;
    } else if (item.highlight) {
        item.highlight = 0;
        item.repaint = 1;
    }
    const uint64_t v = value;
    std::memcpy(&item.value, &v, sizeof v);
}

uint32_t RegViews::FormatRegisterItem(TUvRegItem& item) {
    const uint8_t slot = RegisterSlot(item.item, Mode());
    uint32_t value = 0;
    if (slot == kNoRegister) {
        std::snprintf(item.text, sizeof item.text, "--------");
    } else {
        value = uint32_t(backend_.ViewImage()[slot]);
        std::snprintf(item.text, sizeof item.text, "0x%08X", value);
    }
    item.repaint = 1;
    return value;
}

uint32_t RegViews::FormatBitField(TUvRegItem& item, BitField field) {
    if (field.width == 0) {
        std::snprintf(item.text, sizeof item.text, "?");
        return 0;
    }
    const uint8_t slot = RegisterSlot(uint16_t(item.item & 0xFF00), Mode());
    if (slot == kNoRegister) {
        std::snprintf(item.text, sizeof item.text, "-");
        return 0;
    }
    const uint32_t mask = field.width >= 32 ? 0xFFFFFFFFu : (1u << field.width) - 1;
    const uint32_t value = (uint32_t(backend_.ViewImage()[slot]) >> field.position) & mask;
    if (field.width <= 4)
        std::snprintf(item.text, sizeof item.text, "%X  ", value);
    else
        std::snprintf(item.text, sizeof item.text, "0x%02X", value);
    return value;
}

uint32_t RegViews::FormatModeName(TUvRegItem& item) {
    const TArmModeBank* mode = ArmModeBank(Mode());
    std::snprintf(item.text, sizeof item.text, "%s", mode ? mode->name : "UNKNOW");
    return 0;
}

void RegViews::RegViewSetField(uint16_t code, BitField field, uint32_t value) {
    const uint8_t slot = RegisterSlot(uint16_t(code & 0xFF00), Mode());
    if (slot == kNoRegister || field.width == 0) return;
    const uint32_t mask = (field.width >= 32 ? 0xFFFFFFFFu : (1u << field.width) - 1) << field.position;
    int32_t& word = backend_.ViewImage()[slot];
    word = int32_t((uint32_t(word) & ~mask) | ((value << field.position) & mask));
}

void RegViews::WriteBack() {
    TArmRegisters regs;
    std::memcpy(regs.slot, backend_.ViewImage(), sizeof regs.slot);
    backend_.SetRegisters(regs);
    backend_.CheckLinkLost();
}

int32_t RegViews::RegViewSet(TUvRegItem& item, uint64_t value64) {
    if (backend_.LostConnection() || backend_.Executing()) return 0;
    const uint32_t value = uint32_t(value64);
    const uint16_t code = item.item;
    if (IsRegisterCode(code)) {
        const uint8_t slot = RegisterSlot(code, Mode());
        if (slot != kNoRegister) {
            backend_.ViewImage()[slot] = int32_t(value);
            // The core takes the registers of its current mode from slots 8..14, after the banked
            // copies: a banked register of the current mode goes there too, or the edit is lost.
            const uint8_t current = CurrentModeSlot(slot, Mode());
            if (current != kNoRegister) backend_.ViewImage()[current] = int32_t(value);
            WriteBack();
        }
    } else if (IsFlagCode(code)) {
        RegViewSetField(code, FlagField(code), value);
        WriteBack();
    } else if (code != kItemModeName) {
        return 0;
    }
    if (backend_.LostConnection()) backend_.ReportLinkLost();
    return 1;
}

}  // namespace arm7

// ---------------------------------------------------------------------------------------------
// The uVision driver's side.

#include "arm7-uvision/Arm7Driver.h"

namespace arm7 {

Arm7RegViews::Arm7RegViews(Arm7Driver& driver) : driver_(driver), views_(*this) {}

void Arm7RegViews::Install(tslink::TRegViewGet get, tslink::TRegViewSet set) {
    description_ = views_.Description(get, set);
    driver_.Extensions().registerViews = [this] { driver_.CallHost(tslink::kHostRegisterView, &description_); };
}

bool Arm7RegViews::LostConnection() { return driver_.Engine().LostConnection(); }
bool Arm7RegViews::Executing() { return driver_.Engine().Executing(); }
void Arm7RegViews::EnsureCoreState() { driver_.Engine().EnsureCoreState(); }
const TArmRegisters& Arm7RegViews::Registers() { return driver_.Engine().Registers(); }
void Arm7RegViews::SetRegisters(const TArmRegisters& regs) { driver_.Engine().SetRegisters(regs); }
int32_t* Arm7RegViews::ViewImage() { return driver_.RegisterView().data(); }
void Arm7RegViews::StorePc(uint32_t pc) {
    if (pcVariable_) *pcVariable_ = pc;
}
bool Arm7RegViews::CheckLinkLost() { return driver_.Engine().CheckLinkLost(); }
void Arm7RegViews::ReportLinkLost() { driver_.CheckLinkLostTail(true); }

}  // namespace arm7
