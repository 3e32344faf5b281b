// The probe's part of a probe driver's setup dialog: the group box "Tessel" with the probe model,
// serial number, firmware and software versions and target voltage (read-only), and the JTAG
// voltage and clock choices, which it stores into the probe part of the driver's settings for the
// next connect. Every probe driver's dialog places one on its form; the captions are messages 101
// to 109 of the driver's own table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "link/probe/USBU2.h"
#include "link/common/umessage.h"
#include "ui/Form.h"

namespace tslink {

// Year, month and number of the probe identity word: 2006 + bits 20..23, bits 16..19 as two
// digits, bits 0..15 as five digits ("20070300045").
std::string FormatProbeSerial(uint32_t identityWord);
// "V", the high byte in hex (one digit below 0x10), ".", the low byte as two hex digits.
std::string FormatVersion(uint16_t word);
// The target voltage byte as volts (v / 256 * 4.75, two decimals rounded half up, "V");
// 255 gives ">= 4.75V".
std::string FormatTargetVoltage(uint8_t value);
// The name without a trailing ".FLX" in any letter case (names of three characters or less are
// kept whole).
std::string StripFlxExtension(const std::string& name);
// The first bytes of an ANSI text that fit in length bytes, without leaving half of a GBK
// character at the end (code page 936).
std::string CutAnsi(const std::string& text, size_t length, uint32_t codePage);

// What the panel shows of the hardware of the last connect: its model, serial number and target
// voltage. The probe gives them from its identity word and voltage byte (ProbeIdentityInfo); a
// driver on other hardware gives its own.
class ProbeInfo {
public:
    virtual ~ProbeInfo() = default;
    // The model into the driver's record: its text and family mask.
    virtual void TakeModel(std::string& modelText, int32_t& modelMask) const = 0;
    virtual std::string SerialText() const = 0;
    // May exchange with the hardware (a voltage read).
    virtual std::string TargetVoltageText() = 0;
};

// The probe's: SetProbeModel of the identity word's top byte, FormatProbeSerial of the identity
// word, FormatTargetVoltage of the voltage byte (no exchange).
class ProbeIdentityInfo : public ProbeInfo {
public:
    explicit ProbeIdentityInfo(const USBU2& probe) : probe_(probe) {}
    void TakeModel(std::string& modelText, int32_t& modelMask) const override;
    std::string SerialText() const override;
    std::string TargetVoltageText() override;

private:
    const USBU2& probe_;
};

// JTAG voltage and clock indexes that the hardware fixes.
struct FixedJtagChoices {
    uint32_t voltageIndex;
    uint32_t clockIndex;
};

// The hardware behind a driver's setup dialog: what its panel shows, its connect and the record
// the connect writes into.
class DialogHardware : public ProbeInfo {
public:
    // Connects anew and reads the target IDCODE into Settings() (0: no hardware, -1: no IDCODE).
    virtual int32_t ConnectAndReadIdcode() = 0;
    virtual ProbeConnectSettings& Settings() = 0;
    // Hardware whose JTAG voltage and clock are fixed: the dialog sets these indexes each time it
    // is filled and offers no choice. Empty: the user chooses.
    virtual std::optional<FixedJtagChoices> FixedChoices() const { return std::nullopt; }
};

// The probe behind a dialog.
class ProbeHardware : public DialogHardware {
public:
    explicit ProbeHardware(USBU2& probe) : probe_(probe), info_(probe) {}
    void TakeModel(std::string& modelText, int32_t& modelMask) const override { info_.TakeModel(modelText, modelMask); }
    std::string SerialText() const override { return info_.SerialText(); }
    std::string TargetVoltageText() override { return info_.TargetVoltageText(); }
    int32_t ConnectAndReadIdcode() override { return probe_.ConnectAndReadIdcode(); }
    ProbeConnectSettings& Settings() override { return probe_.Settings(); }
    USBU2& Probe() { return probe_; }

private:
    USBU2& probe_;
    ProbeIdentityInfo info_;
};

class ProbePanel {
public:
    // Adds the group box (named "Tessel", at box on the form) and its controls: sModel/eModel,
    // sSerial/eSerial, sFirmware/eFirmware, sSoftware/eSoftware, sTargetVolt/eTargetVolt,
    // sJTAGVolt/eJTAGVolt and sJTAGTCK/eJTAGClock. settings is the record the choices edit;
    // info gives the model, serial and voltage of the last connect.
    ProbePanel(ui::Form& form, ui::Bounds box, const Messages& messages, ProbeConnectSettings& settings,
               ProbeInfo& info);
    // The same for the probe (its ProbeIdentityInfo).
    ProbePanel(ui::Form& form, ui::Bounds box, const Messages& messages, ProbeConnectSettings& settings,
               const USBU2& probe);

    // The captions from messages 101 to 108 and the choices' items (the voltage's item 0 is
    // message 109); the choices keep their selection.
    void SetCaptions();
    // Out-of-range indexes of the settings become the defaults (voltage AUTO, clock 8M); the two
    // choices show the settings' items.
    void ShowChoices();
    // The model of the last connect into the driver's record.
    void TakeModel(std::string& modelText, int32_t& modelMask) const;
    // No probe: the model box shows message 1, the other probe boxes are empty.
    void ShowNoProbe();
    // The probe of the last connect: the model text given, the serial number, the versions of
    // the settings and the target voltage.
    void ShowProbe(const std::string& modelText);
    // Hardware whose JTAG voltage and clock are fixed: the two choices are shown but not offered.
    void EnableChoices(bool enabled);

    // Handlers: the chosen item becomes the settings' index (used at the next connect).
    void eJTAGVoltChange();
    void eJTAGClockChange();

private:
    ProbePanel(ui::Form& form, ui::Bounds box, const Messages& messages, ProbeConnectSettings& settings,
               std::unique_ptr<ProbeInfo> own);

    ui::Form& form_;
    const Messages& messages_;
    ProbeConnectSettings& settings_;
    std::unique_ptr<ProbeInfo> ownInfo_;
    ProbeInfo& info_;
};

}  // namespace tslink
