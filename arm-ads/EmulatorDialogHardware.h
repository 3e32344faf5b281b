// The Y6 emulator behind the setup dialog: the panel shows the emulator's and POD's models, the
// emulator's serial number and the target voltage read now; the connect is ConnectEmulator; the
// JTAG voltage ("AUTO", index 0) and clock ("1M", index 6) are fixed.
#pragma once
#include "arm-ads/USBU.h"
#include "link/forms/ProbePanel.h"

namespace ads {

constexpr tslink::FixedJtagChoices kY6JtagChoices{0, 6};

class EmulatorDialogHardware : public tslink::DialogHardware {
public:
    explicit EmulatorDialogHardware(USBU& emulator) : emulator_(emulator) {}

    // EmulatorTitle of the emulator serial word's model code.
    void TakeModel(std::string& modelText, int32_t& modelMask) const override {
        emulator_.EmulatorTitle(DecodeEmulatorSerial(emulator_.EmulatorSerialWord()).modelCode, modelText, modelMask);
    }
    // Year, month and number of the emulator serial word.
    std::string SerialText() const override {
        EmulatorSerial serial = DecodeEmulatorSerial(emulator_.EmulatorSerialWord());
        return FormatEmulatorSerial(serial.year, serial.month, serial.number);
    }
    // Four voltage reads.
    std::string TargetVoltageText() override { return emulator_.FormatTargetVoltage(); }
    int32_t ConnectAndReadIdcode() override { return emulator_.ConnectAndReadIdcode(); }
    tslink::ProbeConnectSettings& Settings() override { return emulator_.Settings(); }
    std::optional<tslink::FixedJtagChoices> FixedChoices() const override { return kY6JtagChoices; }

private:
    USBU& emulator_;
};

}  // namespace ads
