/*
 * Builds the driver's fixed tables: the emulator model rows, and the POD table parsed once from
 * the catalogue text linked into the binary. Each catalogue line is split into nine
 * whitespace-separated words plus a trailing display name, checked field by field, and stored at
 * the row it names. The name lookups search that parsed table, and FpgaImageKey turns a POD's FPGA
 * key into the container key for an emulator row and the identification flags.
 */
#include "mcs51-emulator-uvision/PodCatalogue.h"

#include <sstream>

#include "data/rq/RqCatalogue.h"

namespace rq {

const EmulatorModelTable& EmulatorModels() {
    // Array position is the row number; rows 0 and 11 are default entries with Available 0.
    static const EmulatorModelTable table = {{
        {},
        {1, "Y6/L", 0},
        {1, "Y6/T", 1},
        {1, "Y6/S", 2},
        {1, "Y3/L", 3},
        {1, "Y3/T", 4},
        {1, "Y3/S", 5},
        {1, "QD73", 6},
        {1, "QF73", 7},
        {1, "Q9", 8},
        {1, "Tora7000", 16},
        {},
    }};
    return table;
}

namespace {

bool ReadNumber(const std::string& word, long max, long& value) {
    if (word.empty()) return false;
    size_t used = 0;
    try {
        // Base 0 also accepts 0x hexadecimal and leading-zero octal, so "0x10" reads as 16 and
        // "010" as 8; text too large for a long throws and is caught below.
        value = std::stol(word, &used, 0);
    } catch (...) {
        return false;
    }
    // Trailing characters, negatives and values above max all fail, e.g. "12a" or "-1".
    return used == word.size() && value >= 0 && value <= max;
}

// "a-b" or "a": the set of emulator rows a..b (rows 1 to 15).
bool ReadRows(const std::string& word, uint16_t& set) {
    size_t dash = word.find('-');
    long first = 0, last = 0;
    if (!ReadNumber(word.substr(0, dash), 15, first)) return false;
    last = first;
    if (dash != std::string::npos && !ReadNumber(word.substr(dash + 1), 15, last)) return false;
    // Row 0 and reversed spans such as "5-3" are refused; "3-5" sets bits 3, 4 and 5, giving 0x38.
    if (first < 1 || last < first) return false;
    set = 0;
    for (long r = first; r <= last; ++r) set = static_cast<uint16_t>(set | 1u << r);
    return true;
}

bool ParseRow(const std::string& line, long& row, TPodType& pod) {
    std::istringstream in(line);
    std::string w[9];
    for (std::string& word : w)
        if (!(in >> word)) return false;
    long family, sub, kind, code, version;
    // Words 4 and 5, the FPGA and monitor keys, are free text and are only truncated below.
    if (!ReadNumber(w[0], kPodRows, row) || row < 1 || !ReadNumber(w[1], 255, family) || !ReadNumber(w[2], 255, sub) ||
        !ReadNumber(w[3], 65535, kind) || !ReadNumber(w[6], 255, code) || !ReadNumber(w[7], 255, version) ||
        !ReadRows(w[8], pod.EmulatorSet))
        return false;
    std::string name;
    // Everything after the ninth word, leading blanks skipped, is the display name and may contain
    // spaces.
    std::getline(in >> std::ws, name);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r' || name.back() == '\t')) name.pop_back();
    pod.Family = static_cast<uint8_t>(family);
    pod.SubFamily = static_cast<uint8_t>(sub);
    pod.OptionKind = static_cast<uint16_t>(kind);
    pod.FpgaKey = w[4].substr(0, kTableTextLength);
    pod.MonitorKey = w[5].substr(0, kTableTextLength);
    pod.PodCode = static_cast<uint8_t>(code);
    pod.MonitorVersion = static_cast<uint8_t>(version);
    pod.DisplayName = name.substr(0, kTableTextLength);
    // A line without a name is refused even when all nine words read.
    return !pod.DisplayName.empty();
}

}  // namespace

PodTable ParsePodCatalogue(const std::string& text) {
    PodTable table{};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        long row = 0;
        TPodType pod;
        // A later line for the same row replaces an earlier one; a rejected line leaves its row as
        // it was.
        if (ParseRow(line, row, pod)) table[static_cast<size_t>(row)] = pod;
    }
    return table;
}

const PodTable& PodCatalogue() {
    // Parsed on the first call only.
    static const PodTable table = ParsePodCatalogue(
        std::string(reinterpret_cast<const char*>(data::rq_pod_catalogue), data::rq_pod_catalogue_size));
    return table;
}

std::string EmulatorModelName(uint8_t modelCode) { return tslink::EmulatorModelName(modelCode, {kRqOwnModel}); }

std::string PodModelName(uint8_t podCode) {
    const PodTable& table = PodCatalogue();
    for (int row = 1; row <= kPodRows; ++row) {
        const TPodType& pod = table[static_cast<size_t>(row)];
        if (!pod.Empty() && pod.PodCode == podCode) return pod.DisplayName;
    }
    return table[2].DisplayName;
}

std::string FpgaImageKey(const std::string& podFpgaKey, uint8_t familyDigit, int32_t emulatorIndex,
                         const FpgaKeyFlags& flags) {
    if (familyDigit != 0) return podFpgaKey;
    const int32_t i = emulatorIndex;
    const char* prefix = "";
    // The branches are tried in order, so lUnderscore with index 5 gives "L_" before the "LY3S_"
    // case is reached, and index 9 or above without flags gets no prefix. Example: index 4 with no
    // flags gives "Y3" followed by the key.
    if (i >= 0 && i <= 2)
        prefix = flags.secondFpga ? "Y6A" : "Y6";
    else if (i == 8 && flags.lowVoltage)
        prefix = "L_";
    else if ((i >= 6 && i <= 7 && flags.lowVoltage) || (i > 2 && flags.lUnderscore))
        prefix = "L_";
    else if (i == 5 && flags.lowVoltage)
        prefix = "LY3S_";
    else if (i >= 3 && i <= 7)
        prefix = "Y3";
    return prefix + podFpgaKey;
}

}  // namespace rq
