/*
 * Formats the probe's identity, version and voltage values for the setup dialog, and builds and
 * runs the probe group box. ProbePanel adds its labels and read-only edits once, in the
 * constructor. The owner then sets the captions, shows the stored JTAG choices, and fills the
 * boxes either from ProbeInfo after a connect or with the no-probe text. The two choice handlers
 * write the chosen index straight into the ProbeConnectSettings the panel was given.
 * StripFlxExtension and CutAnsi serve the algorithm rows of the same dialogs.
 */
#include "link/forms/ProbePanel.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"

namespace tslink {

// Traced: 0x0013002D gives year 2006 + 1, month 3 as "03" and number 0x2D as "00045", so
// "20070300045". Every field fits its width: month at most 15, number at most 65535.
std::string FormatProbeSerial(uint32_t identityWord) {
    char text[32];
    std::snprintf(text, sizeof text, "%u%02u%05u", 2006u + ((identityWord >> 20) & 0xF), (identityWord >> 16) & 0xF,
                  identityWord & 0xFFFF);
    return text;
}

std::string FormatVersion(uint16_t word) {
    char text[16];
    // 0x0102 gives "V1.02" and 0x1A05 gives "V1A.05". The high byte has no padding, the low byte
    // always has two digits.
    std::snprintf(text, sizeof text, "V%X.%02X", static_cast<unsigned>(word >> 8), static_cast<unsigned>(word & 0xFF));
    return text;
}

std::string FormatTargetVoltage(uint8_t value) {
    if (value == 255) return ">= 4.75V";
    // Adding 128, half of 256, rounds half up. Value 128 gives (60800 + 128) / 256 = 238, so
    // "2.38V" for an exact 2.375; value 254 gives 471, so "4.71V".
    unsigned hundredths = (value * 475u + 128u) / 256u;  // v / 256 * 4.75, rounded half up
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02uV", hundredths / 100, hundredths % 100);
    return text;
}

std::string StripFlxExtension(const std::string& name) {
    // Shorter than four characters cannot end in ".FLX". Only the tail is upper-cased, so
    // "Flash.flx" gives "Flash" with its own case kept.
    if (name.size() <= 3) return name;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == ".FLX" ? name.substr(0, name.size() - 4) : name;
}

std::string CutAnsi(const std::string& text, size_t length, uint32_t codePage) {
    if (text.size() <= length) return text;
    // Other code pages are cut byte by byte with no regard for multibyte characters.
    if (codePage != 936) return text.substr(0, length);
    size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Under 936 a byte from 0x81 to 0xFE leads a two-byte character. With length 5, "AB"
        // followed by two such characters stops at 4 bytes, because the second character would end
        // at byte 6.
        size_t width = c >= 0x81 && c <= 0xFE ? 2 : 1;
        if (i + width > length) break;
        i += width;
    }
    return text.substr(0, i);
}

void ProbeIdentityInfo::TakeModel(std::string& modelText, int32_t& modelMask) const {
    // The identity word's top byte selects the model text and family mask.
    SetProbeModel(probe_.ProbeIdWord1() >> 24, modelText, modelMask);
}

std::string ProbeIdentityInfo::SerialText() const { return FormatProbeSerial(probe_.ProbeIdWord1()); }

std::string ProbeIdentityInfo::TargetVoltageText() { return FormatTargetVoltage(probe_.TargetVoltageByte()); }

ProbePanel::ProbePanel(ui::Form& form, ui::Bounds box, const Messages& messages, ProbeConnectSettings& settings,
                       const USBU2& probe)
    : ProbePanel(form, box, messages, settings, std::make_unique<ProbeIdentityInfo>(probe)) {}

ProbePanel::ProbePanel(ui::Form& form, ui::Bounds box, const Messages& messages, ProbeConnectSettings& settings,
                       std::unique_ptr<ProbeInfo> own)
    : ProbePanel(form, box, messages, settings, *own) {
    // The delegated constructor has already bound info_ to *own. Moving the pointer into ownInfo_
    // afterwards keeps that object alive as long as the panel.
    ownInfo_ = std::move(own);
}

ProbePanel::ProbePanel(ui::Form& form, ui::Bounds box, const Messages& messages, ProbeConnectSettings& settings,
                       ProbeInfo& info)
    : form_(form), messages_(messages), settings_(settings), info_(info) {
    using ui::Kind;
    ui::Control& group = form.Add(Kind::GroupBox, "Tessel", nullptr, box);
    const char* rows[][2] = {{"sModel", "eModel"},
                             {"sSerial", "eSerial"},
                             {"sFirmware", "eFirmware"},
                             {"sSoftware", "eSoftware"},
                             {"sTargetVolt", "eTargetVolt"}};
    int y = 20;
    for (auto& row : rows) {
        form.Add(Kind::Label, row[0], &group, {8, y + 3, 78, 16});
        // The five edits are display only, disabled and 24 pixels apart. The two drop-down lists
        // continue the same column below them.
        form.Add(Kind::Edit, row[1], &group, {88, y, 104, 21}).SetEnabled(false);
        y += 24;
    }
    form.Add(Kind::Label, "sJTAGVolt", &group, {8, y + 3, 78, 16});
    form.Add(Kind::DropDownList, "eJTAGVolt", &group, {88, y, 104, 21}).OnChange = [this] { eJTAGVoltChange(); };
    y += 24;
    form.Add(Kind::Label, "sJTAGTCK", &group, {8, y + 3, 78, 16});
    form.Add(Kind::DropDownList, "eJTAGClock", &group, {88, y, 104, 21}).OnChange = [this] { eJTAGClockChange(); };
}

void ProbePanel::SetCaptions() {
    static const struct {
        const char* control;
        uint16_t message;
    } captions[] = {
        {"Tessel", 101},    {"sModel", 102},      {"sSerial", 103},   {"sFirmware", 104},
        {"sSoftware", 105}, {"sTargetVolt", 106}, {"sJTAGVolt", 107}, {"sJTAGTCK", 108},
    };
    for (const auto& c : captions) form_[c.control].SetCaption(messages_.MessageText(c.message));

    std::vector<std::string> volts;
    for (size_t i = 0; i < kVoltageChoices; ++i) volts.push_back(kJtagVoltageTable[i].text);
    // The voltage table's first text is replaced by the driver's own message 109.
    volts[0] = messages_.MessageText(109);
    ui::Control& volt = form_["eJTAGVolt"];
    // The index is read before the items are replaced and set again afterwards, so refreshing the
    // captions keeps the current choice.
    int voltIndex = volt.ItemIndex();
    volt.SetItems(volts);
    volt.SetItemIndex(voltIndex);
    std::vector<std::string> clocks;
    for (size_t i = 0; i < kClockChoices; ++i) clocks.push_back(kJtagClockTable[i].text);
    ui::Control& clock = form_["eJTAGClock"];
    int clockIndex = clock.ItemIndex();
    clock.SetItems(clocks);
    clock.SetItemIndex(clockIndex);
}

void ProbePanel::ShowChoices() {
    // An out-of-range index is corrected in the settings themselves, not only in what is shown.
    if (settings_.jtagVoltageIndex >= kVoltageChoices) settings_.jtagVoltageIndex = kDefaultVoltageIndex;
    if (settings_.jtagClockIndex >= kClockChoices) settings_.jtagClockIndex = kDefaultClockIndex;
    form_["eJTAGVolt"].SetItemIndex(static_cast<int>(settings_.jtagVoltageIndex));
    form_["eJTAGClock"].SetItemIndex(static_cast<int>(settings_.jtagClockIndex));
}

void ProbePanel::TakeModel(std::string& modelText, int32_t& modelMask) const { info_.TakeModel(modelText, modelMask); }

void ProbePanel::ShowNoProbe() {
    form_["eModel"].SetText(messages_.MessageText(1));
    for (const char* name : {"eSerial", "eFirmware", "eSoftware", "eTargetVolt"}) form_[name].SetText("");
}

void ProbePanel::ShowProbe(const std::string& modelText) {
    form_["eModel"].SetText(modelText);
    form_["eSerial"].SetText(info_.SerialText());
    // The stored versions are cut to 16 bits for FormatVersion.
    form_["eFirmware"].SetText(FormatVersion(static_cast<uint16_t>(settings_.firmwareVersion)));
    form_["eSoftware"].SetText(FormatVersion(static_cast<uint16_t>(settings_.softwareVersion)));
    // May exchange with the hardware, depending on the ProbeInfo behind the panel.
    form_["eTargetVolt"].SetText(info_.TargetVoltageText());
}

void ProbePanel::EnableChoices(bool enabled) {
    form_["eJTAGVolt"].SetEnabled(enabled);
    form_["eJTAGClock"].SetEnabled(enabled);
}

void ProbePanel::eJTAGVoltChange() {
    int index = form_["eJTAGVolt"].ItemIndex();
    // Index -1 (nothing selected) leaves the stored choice unchanged.
    if (index >= 0) settings_.jtagVoltageIndex = static_cast<uint32_t>(index);
}

void ProbePanel::eJTAGClockChange() {
    int index = form_["eJTAGClock"].ItemIndex();
    if (index >= 0) settings_.jtagClockIndex = static_cast<uint32_t>(index);
}

}  // namespace tslink
