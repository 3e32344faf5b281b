/*
 * Turns the embedded POD catalogue text and a data folder's RQ.FMD container into what an RqModel
 * expects. The catalogue is parsed once into a table indexed by row. PrepareRqModel picks the
 * configured row and gives the model that row's monitor program, with every container image as an
 * acceptable FPGA configuration. It can also mark the model current under the key the
 * identification would produce, and it returns the USB monitor a family-2 emulator boots.
 */
#include "sim/emulator/RqFirmware.h"

#include <algorithm>
#include <sstream>

#include "data/rq/RqCatalogue.h"
#include "sim/emulator/EmulatorWire.h"
#include "sim/emulator/RqContainer.h"

namespace sim {

namespace {

bool Number(const std::string& word, unsigned long max, unsigned long& value) {
    // Signs are refused up front because stoul would take them, and a leading '-' would wrap to a
    // large value. Base 0 accepts hex and octal: "0x1F" gives 31, while "08" parses only "0" and
    // fails the used check.
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    size_t used = 0;
    try {
        value = std::stoul(word, &used, 0);
    } catch (...) {
        return false;
    }
    return used == word.size() && value <= max;
}

// One catalogue line: row, family, sub-family, option kind, FPGA key, monitor key, POD code,
// monitor version, emulator rows, name. The emulator needs the row, the keys, the code and the
// version; a line that does not read so is not a row.
bool CatalogueRow(const std::string& line, unsigned long& row, RqPodRow& pod) {
    std::istringstream in(line);
    std::string w[10];
    // A line with fewer than ten words is rejected; only the first ten are read, so any trailing
    // words are ignored.
    for (std::string& word : w)
        if (!(in >> word)) return false;
    unsigned long code = 0, version = 0;
    // The row must be 1 to kRqPodRows, and the code and version 0 to 255.
    if (!Number(w[0], kRqPodRows, row) || row < 1 || !Number(w[6], 255, code) || !Number(w[7], 255, version))
        return false;
    pod = {w[4], w[5], static_cast<uint8_t>(code), static_cast<uint8_t>(version)};
    return true;
}

// Whether the emulator the options describe already runs an image of this key.
std::string CurrentKey(const EmulatorOptions& e, const RqPodRow& pod) {
    const RqSetup& s = e.rq;
    RqImageFlags flags;
    uint8_t model = s.modelCode;
    if (s.familyDigit == 0) {
        // Computed from the model code before the remapping below can change it.
        flags.lowVoltage = ((model >= 5 && model <= 7) && s.serial > 2999) || model == 8;
        // The L_ series of these models (June 2009, numbers 20000 to 20099) counts as model 5.
        if ((model == 6 || model == 7) && s.year == 2009 && s.month == 6 && s.serial >= 20000 && s.serial <= 20099) {
            flags.lUnderscore = true;
            model = 5;
        }
    }
    flags.secondFpga = s.idcode == kLogicIdcodeSecond;
    // For model 6, June 2009, serial 20050, lowVoltage is already true and the model becomes 5,
    // giving index 5; RqFpgaImageKey then takes the L_ branch through lUnderscore rather than
    // LY3S_.
    return RqFpgaImageKey(pod.fpgaKey, s.familyDigit, RqEmulatorIndex(model), flags);
}

}  // namespace

const std::array<RqPodRow, kRqPodRows + 1>& RqPodCatalogue() {
    static const std::array<RqPodRow, kRqPodRows + 1> table = [] {
        std::array<RqPodRow, kRqPodRows + 1> rows{};
        std::istringstream in(
            std::string(reinterpret_cast<const char*>(data::rq_pod_catalogue), data::rq_pod_catalogue_size));
        std::string line;
        // Empty, blank and '#' lines are skipped. A later line for the same row overwrites an
        // earlier one, and rows never listed keep their default, empty values.
        while (std::getline(in, line)) {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            unsigned long row = 0;
            RqPodRow pod;
            if (CatalogueRow(line, row, pod)) rows[row] = pod;
        }
        return rows;
    }();
    return table;
}

int RqEmulatorIndex(uint8_t modelCode) {
    int index = 0;
    // The last matching index wins. An unknown code gives 0, the same as model code 0, and code 16
    // gives 9.
    for (size_t i = 0; i < kRqEmulatorModelCodes.size(); ++i)
        if (kRqEmulatorModelCodes[i] == modelCode) index = static_cast<int>(i);
    return index;
}

std::string RqFpgaImageKey(const std::string& podFpgaKey, uint8_t familyDigit, int emulatorIndex,
                           const RqImageFlags& flags) {
    if (familyDigit != 0) return podFpgaKey;
    const int i = emulatorIndex;
    std::string prefix;
    // Order matters here. Indexes 0 to 2 get Y6 or Y6A whatever the voltage flags; indexes 8 and 9
    // with no flags get no prefix; lUnderscore above index 2 wins over LY3S_ and Y3.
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

std::string RqDataFolderOf(const std::string& programPath) {
    const size_t programFolder = programPath.rfind('\\');
    // Position 0 is refused so that programFolder - 1 cannot wrap. "D:\Tools\App\run.exe" gives
    // "D:\Tools\C51\BIN\", while a path with a single backslash, such as "C:\run.exe", has no
    // parent and gives an empty string.
    if (programFolder == std::string::npos || programFolder == 0) return std::string();
    const size_t parent = programPath.rfind('\\', programFolder - 1);
    if (parent == std::string::npos) return std::string();
    return programPath.substr(0, parent + 1) + "C51\\BIN\\";
}

std::optional<RqUsbMonitor> PrepareRqModel(RqModel& model, const EmulatorOptions& options, platform::Files& files,
                                           const std::string& dataFolder, std::string* error) {
    if (error) error->clear();
    std::vector<RqContainerEntry> entries;
    // A missing or unreadable container leaves entries empty, so the model expects an empty
    // monitor and no candidate image, and error holds the reason.
    if (auto file = files.ReadAll(dataFolder + "RQ.FMD")) {
        std::string why;
        if (auto read = ReadRqContainer(*file, why))
            entries = std::move(*read);
        else if (error)
            *error = why;
    } else if (error) {
        *error = dataFolder + "RQ.FMD: cannot be read";
    }
    // A row beyond the catalogue is clamped to the last row.
    const RqPodRow& pod = RqPodCatalogue()[std::min<size_t>(options.rqPodRow, kRqPodRows)];
    std::vector<std::vector<uint8_t>> images;
    // Every non-empty entry, monitors included, becomes an acceptable FPGA image.
    for (const RqContainerEntry& e : entries)
        if (!e.image.empty()) images.push_back(e.image);
    std::vector<uint8_t> monitor;
    if (const RqContainerEntry* e = FindRqEntry(entries, pod.monitorKey)) monitor = e->image;
    if (monitor.size() > kRqMonitorLimit) monitor.resize(kRqMonitorLimit);
    model.ExpectMonitor(monitor);
    model.ExpectAnyFpgaImage(std::move(images));
    std::optional<RqUsbMonitor> usb;
    if (options.rq.familyDigit == 2) {
        // The POD's own monitor key is tried first, then the fallback. The version is the POD
        // row's even when the fallback is used.
        for (const std::string& key : {pod.monitorKey, std::string(kRqFallbackUsbMonitor)}) {
            const RqContainerEntry* e = FindRqEntry(entries, key);
            if (e == nullptr || e->image.empty()) continue;
            const size_t kept = std::min(e->image.size(), kRqUsbMonitorLimit);
            usb = RqUsbMonitor{std::vector<uint8_t>(e->image.begin(), e->image.begin() + kept), pod.monitorVersion};
            break;
        }
    }
    // Comes after ExpectMonitor because MakeCurrent copies the model's monitor image as it stands
    // at the call.
    if (options.rqCurrent) model.MakeCurrent(CurrentKey(options, pod), pod.monitorKey, pod.podCode, pod.monitorVersion);
    return usb;
}

}  // namespace sim
