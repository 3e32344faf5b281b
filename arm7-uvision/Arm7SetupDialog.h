// The setup dialog of the uVision driver: Install() makes DllUv3Cap show it.
#pragma once
#include "arm7/forms/SetOptForm.h"
#include "arm7/ELF.h"
#include "link/probe/AG_DLL_DEF.h"

namespace arm7 {

class Arm7Driver;

// The setup dialog of the uVision driver: Install() makes DllUv3Cap show it. It lives as long as
// the driver, as its forms do.
class Arm7SetupDialog {
public:
    explicit Arm7SetupDialog(Arm7Driver& driver);
    void Install();
    SetupDialog& Dialog() { return dialog_; }

private:
    Arm7Driver& driver_;
    Elf elf_;
    tslink::JtagDeviceList jtag_;
    tslink::ProbeHardware hardware_;
    SetupContext context_;
    SetupDialog dialog_;
};

}  // namespace arm7
