/*
 * Holds the settings file's names, signature and byte conversions, and loads and saves the record.
 * Loading copies the file's bytes over the caller's record and repairs only the signature and a
 * few fields when the file is short or differently signed. Saving writes a temporary file and
 * renames it.
 */
#include "mcs51-emulator-uvision/DskSettings.h"

#include <algorithm>
#include <cstring>

namespace rq {

// Copying the packed struct byte for byte matches the file's little-endian layout only on a
// little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the settings file is the record's memory image");

const char kSettingsFileName[] = "TARQKEIL.DSK";
const char kSettingsTempFileName[] = "TARQKEIL.$$$";

const std::string& DskSignature() {
    // The leading 0x20 is the length byte. The 22-character text, seven blanks, CR, LF and 0x1A
    // make 32 characters.
    static const std::string signature =
        std::string(1, '\x20') + "Tarq DSK file for Keil" + std::string(7, ' ') + "\r\n\x1A";
    return signature;
}

TDskSettings BlankDskSettings() {
    TDskSettings s;
    std::memset(&s, 0, sizeof s);
    return s;
}

std::vector<uint8_t> DskSettingsBytes(const TDskSettings& settings) {
    std::vector<uint8_t> bytes(sizeof settings);
    std::memcpy(bytes.data(), &settings, sizeof settings);
    return bytes;
}

void ReadDskSettingsBytes(const std::vector<uint8_t>& bytes, TDskSettings& settings) {
    // A shorter vector overwrites only its own length, and an empty one leaves the record
    // untouched.
    if (!bytes.empty()) std::memcpy(&settings, bytes.data(), std::min(bytes.size(), sizeof settings));
}

bool LoadSettings(platform::Files& files, const std::string& dataFolder, TDskSettings& settings,
                  TClockSettings& workingClock) {
    const std::string& valid = DskSignature();
    bool good = false;
    if (auto bytes = files.ReadAll(dataFolder + kSettingsFileName)) {
        ReadDskSettingsBytes(*bytes, settings);
        // The length byte and the characters it counts: another length byte already differs.
        good = bytes->size() >= kDskSettingsSize && std::memcmp(settings.Signature, valid.data(), valid.size()) == 0;
    }
    if (!good) {
        std::memcpy(settings.Signature, valid.data(), valid.size());
        settings.EmulatorIndex = 0;
        settings.PodIndex = 0;
        settings.McuSelection = 0;
        settings.EmulationMode = 0;
        settings.Reserved1076 = 0;
        settings.Reserved1080 = 1;
    }
    // The working clock copy starts from the stored record whether or not the file was accepted.
    workingClock = settings.ClockRecord;
    return good;
}

bool SaveSettings(platform::Files& files, const std::string& dataFolder, const TDskSettings& settings) {
    const std::string temp = dataFolder + kSettingsTempFileName;
    if (files.WriteAll(temp, DskSettingsBytes(settings)) && files.Rename(temp, dataFolder + kSettingsFileName))
        return true;
    files.Remove(temp);
    return false;
}

}  // namespace rq
