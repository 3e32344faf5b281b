/*
 * Readers for the JTAG.INI device list, the built-in chip and probe model tables, and number
 * formatting and parsing. JTAG.INI bytes are split into lines, and each line is parsed field by
 * field by IniLineReader into a TJtagDevice. JtagDeviceList keeps up to kMaxJtagDevices of them
 * and looks them up by IDCODE. Chip and list lookups return 1-based indexes with 0 for none.
 */
#include "link/probe/AG_DLL_DEF.h"

#include <cctype>

namespace tslink {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

int DigitValue(char c, unsigned base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    // The base check lets one table serve both decimal and hex; for example 'A' is rejected in
    // base 10.
    return (v >= 0 && static_cast<unsigned>(v) < base) ? v : -1;
}

// Every character a digit of base (an empty text counts as 0); false on another character or a
// value above 32 bits.
bool DigitsValue(std::string_view digits, unsigned base, uint32_t& value) {
    uint64_t v = 0;
    for (char c : digits) {
        int d = DigitValue(c, base);
        if (d < 0) return false;
        v = v * base + static_cast<unsigned>(d);
        // Checked after every digit, so an over-long field fails before the 64-bit sum could wrap.
        if (v > 0xFFFFFFFFull) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<std::string> SplitIniLines(const std::vector<uint8_t>& bytes, size_t maxLength) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = static_cast<char>(bytes[i]);
        // CR, LF and CRLF each end a line, and an empty line between two breaks is kept;
        // "a\r\n\nb" gives "a", "", "b".
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        open = true;
        // Characters beyond maxLength are dropped, but the line still runs to its break.
        if (line.size() < maxLength) line.push_back(c);
    }
    // A last line without a break is kept only if it holds a character, so a trailing break adds
    // no empty line.
    if (open) lines.push_back(line);
    return lines;
}

void IniLineReader::SkipBlanks() {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
}

bool IniLineReader::ReadIniNumber(uint32_t& value) {
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ',' && !IsBlank(line_[pos_])) ++pos_;
    std::string field = UpperText(line_.substr(start, pos_ - start));
    if (pos_ < line_.size() && line_[pos_] == ',') ++pos_;
    // Only a 0x or 0X prefix selects hex, for example "0x1f" reads as 31; anything else is
    // decimal.
    if (field.size() >= 2 && field[0] == '0' && field[1] == 'X')
        return DigitsValue(std::string_view(field).substr(2), 16, value);
    return DigitsValue(field, 10, value);
}

std::string IniLineReader::ReadIniText(size_t keep) {
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ',') ++pos_;
    // Blanks inside a text survive; only trailing ones are trimmed, and then the text is cut to
    // keep bytes.
    std::string_view field = TrimTrailingBlanks(line_.substr(start, pos_ - start));
    if (pos_ < line_.size()) ++pos_;
    return std::string(field.substr(0, keep));
}

bool IniLineReader::ReadIniChipName(int32_t& chipId) {
    chipId = ChipIdByName(ReadIniText(kIniLineLength));
    // A name not in the chip table gives id 0, which fails the line.
    return chipId != 0;
}

bool ParseJtagIniLine(std::string_view line, TJtagDevice& device) {
    IniLineReader r(line);
    // Fields are read into a local, so device is changed only when every field parses.
    TJtagDevice d;
    if (!r.ReadIniNumber(d.idcode)) return false;
    d.name = r.ReadIniText(kJtagNameLength);
    if (!r.ReadIniChipName(d.chipId)) return false;
    if (!r.ReadIniNumber(d.fourth)) return false;
    device = std::move(d);
    return true;
}

bool ParseXcJtagIniLine(std::string_view line, TJtagDevice& device) {
    IniLineReader r(line);
    TJtagDevice d;
    if (!r.ReadIniNumber(d.idcode)) return false;
    d.name = r.ReadIniText(kJtagNameLength);
    // The family name is matched regardless of case, so "xc800" is accepted.
    const std::string family = UpperText(r.ReadIniText(kIniLineLength));
    if (family == "XC166")
        d.family = kXcFamilyXC166;
    else if (family == "XC800")
        d.family = kXcFamilyXC800;
    else if (family == "ARM")
        d.family = kXcFamilyARM;
    else
        return false;
    if (!r.ReadIniNumber(d.fourth)) return false;
    // A fifth field, when present, must still be a valid number, but its value is not kept.
    if (!r.AtEnd()) {
        uint32_t dropped = 0;
        if (!r.ReadIniNumber(dropped)) return false;
    }
    device = std::move(d);
    return true;
}

uint16_t JtagDeviceList::LoadJtagIni(platform::Files& files, const std::string& driverDir, JtagLineParser parse) {
    // The list is cleared before the read, so a missing file leaves it empty and returns 0.
    entries_.clear();
    auto bytes = files.ReadAll(driverDir + "\\JTAG.INI");
    if (!bytes) return 0;
    return LoadJtagIniText(*bytes, parse);
}

uint16_t JtagDeviceList::LoadJtagIniText(const std::vector<uint8_t>& bytes, JtagLineParser parse) {
    if (!parse) parse = &ParseJtagIniLine;
    entries_.clear();
    for (const std::string& line : SplitIniLines(bytes)) {
        // Lines that fail to parse do not count toward the limit; only stored entries do.
        if (entries_.size() >= kMaxJtagDevices) break;
        TJtagDevice d;
        if (parse(line, d)) entries_.push_back(std::move(d));
    }
    return Count();
}

uint16_t JtagDeviceList::FindJtagDevice(uint32_t idcode) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].idcode == idcode) return static_cast<uint16_t>(i + 1);
    // The exact match is tried first across the whole list. Only then are the top four bits
    // cleared; 0x31234567 looks for 0x01234567.
    uint32_t anyVersion = idcode & 0x0FFFFFFFu;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].idcode == anyVersion) return static_cast<uint16_t>(i + 1);
    return 0;
}

uint16_t JtagDeviceList::FindJtagDeviceMasked(uint32_t idcode) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].idcode == idcode) return static_cast<uint16_t>(i + 1);
    // Keeps the top and bottom bytes only; 0x12345678 becomes 0x12000078.
    const uint32_t masked = idcode & 0xFF0000FFu;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].idcode == masked) return static_cast<uint16_t>(i + 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr const char* kDigits = "0123456789";

constexpr TChipType Xc16x(int32_t id, const char* name) {
    // Each helper fills every field except the id and the names with its family's shared values.
    return {id, 8, name, name, "TSMON_XC16X.BIN", "TSLOGIC_XC16X.BIN", kDigits, kFamilyXC16x, 2, 1};
}
constexpr TChipType Xc800(int32_t id, const char* name) {
    return {id, 8, name, name, "TSMON_XC800.BIN", "TSLOGIC_XC800.BIN", kDigits, kFamilyXC800, 2, 1};
}
constexpr TChipType Lpc95x(int32_t id, const char* name) {
    return {id, 8, name, name, "TSMON_LPC95X.BIN", "TSLOGIC_LPC95X.BIN", kDigits, kFamilyLPC95x, 2, 1};
}
constexpr TChipType Arm(int32_t id, const char* name, const char* display) {
    return {id, 4, name, display, "TSMON_ARM.BIN", "TSLOGIC_ARM.BIN", kDigits, kFamilyARM, 8, 1};
}
}  // namespace

const std::array<TChipType, kChipTypeCount> kChipTable = {{
    Xc16x(1, "XC166"),
    Xc16x(2, "XE166"),
    Xc16x(3, "XC2000"),
    Xc800(4, "XC866"),
    Xc800(5, "XC886"),
    Lpc95x(16, "LPC95X"),
    Arm(128, "ARM7TDMI", "ARM7TDMI"),
    Arm(129, "ARM7TDMI-S", "ARM7TDMI-S"),
    Arm(130, "ARM7TDMI-W", "ARM7TDMI-W"),
    Arm(131, "ARM720T", "ARM720T"),
    Arm(132, "ARM920T", "ARM920T"),
    Arm(133, "ARM922T", "ARM922T"),
    Arm(134, "ARM925T", "ARM925T"),
    Arm(135, "ARM926EJ-S", "ARM926EJ-S"),
    Arm(136, "ARM940T", "ARM940T"),
    Arm(137, "ARM946E-S", "ARM946E-S"),
    Arm(138, "ARM966E-S", "ARM966E-S"),
    Arm(139, "ARM9E", "ARM9E"),
    Arm(140, "ARM9E-S", "ARM9E-S"),
    Arm(141, "ARM9EJ", "ARM9EJ"),
    Arm(142, "ARM9EJ-S", "ARM9EJ-S"),
    Arm(143, "ARM9TDMI", "ARM9TDMI"),
    Arm(144, "VIA-ZAC2", "VIA-ZAC2"),
    Arm(145, "VIA-ZAC2-MMU", "VIA-ZAC2-MMU"),
    Arm(146, "SA-110", "SA-110"),
    Arm(147, "STRONGARM", "StrongARM"),
    Arm(148, "XSCALE", "XScale"),
    Arm(149, "CORTEX-M1", "Cortex-M1"),
    Arm(150, "CORTEX-M3", "Cortex-M3"),
}};

uint16_t FindChipById(int32_t id) {
    for (size_t i = 0; i < kChipTable.size(); ++i)
        if (kChipTable[i].id == id) return static_cast<uint16_t>(i + 1);
    return 0;
}

uint16_t FindChipByName(std::string_view upperName) {
    // The comparison is exact, so callers pass an uppercased name; the table's names are uppercase
    // while the display names may differ, as "STRONGARM" and "StrongARM".
    for (size_t i = 0; i < kChipTable.size(); ++i)
        if (upperName == kChipTable[i].name) return static_cast<uint16_t>(i + 1);
    return 0;
}

std::string ChipDisplayName(int32_t id) {
    uint16_t index = FindChipById(id);
    return index ? kChipTable[index - 1u].displayName : std::string();
}

int32_t ChipIdByName(std::string_view name) {
    // Uppercases first, so a display name such as "Cortex-M3" finds id 150.
    uint16_t index = FindChipByName(UpperText(name));
    return index ? kChipTable[index - 1u].id : 0;
}

// Index 0 wraps to a huge unsigned value, so it throws std::out_of_range, as does any index past
// the table.
const TChipType& ChipAt(uint16_t index) { return kChipTable.at(index - 1u); }

ChipList BuildChipList(std::initializer_list<int32_t> families) {
    ChipList list;
    for (size_t i = 0; i < kChipTable.size(); ++i)
        for (int32_t f : families)
            if (kChipTable[i].family == f) {
                // Chips are listed in table order; the break keeps a chip listed once even if its
                // family is named twice.
                list.indexes[list.count++] = static_cast<uint16_t>(i + 1);
                break;
            }
    return list;
}

// ---------------------------------------------------------------------------------------------

const std::array<ProbeModel, kProbeModelCount> ProbeModelTable = {{
    {1, "Tessel/Kappa", 1},
    {2, "Marlin", 2},
    {3, "Osprey", 4},
    {4, "Bittern", 8},
    {5, "Plover", 16},
    {6, "Curlew", 32},
    {7, "Dunlin", 64},
    {136, "Tessel/ALL", 255},
}};

ProbeModel ProbeModelFor(uint32_t code) {
    for (const ProbeModel& m : ProbeModelTable)
        if (m.code == code) return m;
    // An unlisted code keeps its value but gets mask 0, so it matches no family.
    return {code, "UNKNOW", 0};
}

void SetProbeModel(uint32_t code, std::string& modelText, int32_t& modelMask) {
    ProbeModel m = ProbeModelFor(code);
    modelText = m.name;
    modelMask = m.familyMask;
}

// ---------------------------------------------------------------------------------------------

std::string FormatHex8(uint32_t value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(8, '0');
    // Fills from the last digit backwards, so 0x1A gives "0000001A".
    for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kHex[value & 0xF];
    return out;
}

std::string FormatHex0x(uint32_t value) { return "0x" + FormatHex8(value); }

// Keeps the low 24 bits as six digits; 0x12345678 gives "345678".
std::string HexAddress24(uint32_t value) { return FormatHex8(value & 0xFFFFFF).substr(2); }

std::string FormatHex0x24(uint32_t value) { return "0x" + HexAddress24(value); }

std::string FormatDecimal(int32_t value) { return std::to_string(value); }

uint32_t ParseNumberText(uint32_t defaultValue, std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    text.remove_prefix(i);
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint32_t value = 0;
    // Returns the default for an empty text, a bad digit, a value above 32 bits or trailing
    // blanks. For example " 0x1F" gives 31, while "12 " gives the default.
    if (text.empty() || !DigitsValue(text, base, value)) return defaultValue;
    return value;
}

}  // namespace tslink
