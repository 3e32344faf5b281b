// What the setup dialog's hardware panel shows of the Y6 emulator of the last connect: the
// emulator's and POD's models, the emulator's serial number and the target voltage read now.
#pragma once
#include "arm-ads/USBU.h"
#include "link/ProbePanel.h"

namespace ads {

class EmulatorPanelInfo : public tslink::ProbeInfo {
public:
    explicit EmulatorPanelInfo(USBU& emulator) : emulator_(emulator) {}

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

private:
    USBU& emulator_;
};

}  // namespace ads
