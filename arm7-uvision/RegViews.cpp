/*
 * Describes the ARM7 register window as a table of eight groups whose rows map display codes to
 * core register slots, flags to bit fields of a status word, and one row to the mode name.
 * RegViews serves the window from a backend: Refresh copies the engine's register block into the
 * view image and stores the pc, and reads and writes resolve codes against the mode in the image's
 * CPSR. Arm7RegViews is that backend over the uVision driver's engine.
 */
#include "arm7-uvision/RegViews.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace arm7 {

namespace {

const char* const kGroupNames[kRegViewGroups] = {
    "Current", "User/System", "Fast Interrupt", "Interrupt", "Supervisor", "About", "Undefined", "Internal",
};

struct ItemRow {
    uint16_t group;
    uint16_t code;
    const char* name;
};

// Emits the status word at base, its eight flags at base+1 to base+8 and an unnamed row at base+9.
// For CPSR these are 0x100, 0x101 to 0x108 and 0x109; the last row matches neither code test and
// keeps the default format.
void AddStatusRows(std::vector<ItemRow>& rows, uint16_t group, uint16_t base, const char* name) {
    static const char* const kFlags[] = {"N", "Z", "C", "V", "I", "F", "T", "M"};
    rows.push_back({group, base, name});
    for (uint16_t f = 0; f < 8; ++f) rows.push_back({group, uint16_t(base + 1 + f), kFlags[f]});
    rows.push_back({group, uint16_t(base + 9), ""});
}

// Codes 0 to 15 are current-mode registers and 0x10 to 0x16 the FIQ bank. Groups 3 to 6 take SP
// and LR codes in pairs from 0x17, so group 6 gets 0x1D and 0x1E, and their SPSR bases are 0x400
// to 0x700.
std::vector<ItemRow> LayoutRows() {
    std::vector<ItemRow> rows;
    static const char* const kLow[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12"};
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

bool IsRegisterCode(uint16_t code) { return code <= 36 || (code >= 0x100 && code <= 0x700 && (code & 0xFF) == 0); }
bool IsFlagCode(uint16_t code) { return code >= 0x101 && code <= 0x708 && (code & 0xFF) >= 1 && (code & 0xFF) <= 8; }

}  // namespace

// Codes up to 14 depend on the mode, 15 to 36 are slot numbers, 0x200 is the current mode's SPSR,
// and 0x300 to 0x700 step from SPSR_FIQ: 0x500 gives SPSR_FIQ + 2. Any other code yields
// kNoRegister.
uint8_t RegisterSlot(uint16_t code, uint32_t mode) {
    if (code <= 14) return BankedSlot(code, mode);
    if (code <= 36) return uint8_t(code);
    if (code == 0x100) return TArmRegisters::CPSR;
    if (code == 0x200) return SpsrSlot(mode);
    if (code >= 0x300 && code <= 0x700 && (code & 0xFF) == 0) return uint8_t(TArmRegisters::SPSR_FIQ + (code >> 8) - 3);
    return kNoRegister;
}

uint8_t CurrentModeSlot(uint8_t slot, uint32_t mode) { return SharedSlot(slot, mode); }

// Indexed by the low byte of a flag code: 0x103 (C) gives bit 29, and 0x108 (M) gives the 5-bit
// field at bit 0.
BitField FlagField(uint16_t code) {
    static const BitField kFields[8] = {{31, 1}, {30, 1}, {29, 1}, {28, 1}, {7, 1}, {6, 1}, {5, 1}, {0, 5}};
    if (!IsFlagCode(code)) return {0, 0};
    return kFields[(code & 0xFF) - 1];
}

tslink::RegViewTable Arm7RegViewTable() {
    using tslink::RegFormat;
    tslink::RegViewTable table;
    for (size_t g = 0; g < kRegViewGroups; ++g)
        table.groups.push_back({kGroupNames[g], uint8_t(g == 0 || g == 7 ? 1 : 0)});
    for (const ItemRow& r : LayoutRows()) {
        tslink::RegViewRow row;
        row.group = r.group;
        row.code = r.code;
        row.name = r.name;
        row.source = r.code;
        if (IsRegisterCode(r.code)) {
            row.format = RegFormat::kLong;
        } else if (IsFlagCode(r.code)) {
            const BitField field = FlagField(r.code);
            row.format = RegFormat::kField;
            // A flag row reads its status word: 0x203 reads 0x200, the SPSR, at bit 29.
            row.source = uint16_t(r.code & 0xFF00);
            row.position = field.position;
            row.width = field.width;
        } else if (r.code == kItemModeName) {
            row.format = RegFormat::kText;
        }
        // Both code-15 rows, R15 in group 0 and the PC row in group 7, carry the pc flags.
        if (r.code == 15) row.flags = tslink::kRowIsPc | tslink::kRowPcValue;
        table.rows.push_back(row);
    }
    table.namePad = 8;
    table.rewriteUnchangedText = true;
    return table;
}

RegViews::RegViews(RegViewBackend& backend) : backend_(backend), view_(Arm7RegViewTable(), *this) {}

// The mode comes from the image, not the engine's live block, so reads between refreshes stay
// consistent with what the window shows.
uint32_t RegViews::Mode() const { return uint32_t(backend_.ViewImage()[TArmRegisters::CPSR]) & kModeMask; }

// The core state is ensured before the copy so the image holds current values, and the pc is
// passed to the host from that copy.
void RegViews::Refresh() {
    backend_.EnsureCoreState();
    std::memcpy(backend_.ViewImage(), backend_.Registers().slot, sizeof backend_.Registers().slot);
    backend_.StorePc(uint32_t(backend_.ViewImage()[TArmRegisters::PC]));
}

std::optional<uint32_t> RegViews::Read(uint16_t source) {
    const uint8_t slot = RegisterSlot(source, Mode());
    if (slot == kNoRegister) return std::nullopt;
    return uint32_t(backend_.ViewImage()[slot]);
}

void RegViews::Write(uint16_t source, uint32_t value) {
    const uint8_t slot = RegisterSlot(source, Mode());
    if (slot == kNoRegister) return;
    // The block takes the edit as every window does (a banked register of the current mode also
    // in slots 8..14, from which the core takes it; a new mode with its own registers); the image
    // shows the block.
    backend_.WriteRegisterSlot(slot, int32_t(value));
    // The whole block is copied back rather than one slot, because one edit can change several
    // slots or the mode.
    std::memcpy(backend_.ViewImage(), backend_.Registers().slot, sizeof backend_.Registers().slot);
    backend_.CheckLinkLost();
}

// The code is ignored; the name comes from the mode bits of the image's CPSR.
std::string RegViews::Text(uint16_t) {
    const TArmModeBank* mode = ArmModeBank(Mode());
    return mode ? mode->name : "UNKNOW";
}

}  // namespace arm7

// ---------------------------------------------------------------------------------------------
// The uVision driver's side.

#include "arm7-uvision/Arm7Driver.h"

namespace arm7 {

Arm7RegViews::Arm7RegViews(Arm7Driver& driver) : driver_(driver), views_(*this) {}

// Only stores the callbacks; registration happens when the driver runs its registerViews hook.
void Arm7RegViews::Install(tslink::TRegViewGet get, tslink::TRegViewSet set) {
    get_ = get;
    set_ = set;
    driver_.Extensions().registerViews = [this] { views_.View().Register(driver_, get_, set_); };
}

bool Arm7RegViews::LostConnection() { return driver_.Engine().LostConnection(); }
bool Arm7RegViews::Executing() { return driver_.Engine().Executing(); }
void Arm7RegViews::EnsureCoreState() { driver_.Engine().EnsureCoreState(); }
const TArmRegisters& Arm7RegViews::Registers() { return driver_.Engine().Registers(); }
void Arm7RegViews::WriteRegisterSlot(uint8_t slot, int32_t value) {
    driver_.Engine().SetRegisterWordInMode(slot, value);
}
int32_t* Arm7RegViews::ViewImage() { return driver_.RegisterView().data(); }
// With no pc variable set, the pc is dropped.
void Arm7RegViews::StorePc(uint32_t pc) {
    if (pcVariable_) *pcVariable_ = pc;
}
bool Arm7RegViews::CheckLinkLost() { return driver_.Engine().CheckLinkLost(); }
void Arm7RegViews::ReportLinkLost() { driver_.CheckLinkLostTail(true); }

}  // namespace arm7
