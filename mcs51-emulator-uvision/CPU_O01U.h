// The CPU option dialog of option kind 1 on POD row 1 (the bond-out POD): clock speed, XTAL2
// output, watchdog and target reset handling, emulator reset, where XDATA lives and which
// peripherals stop while the emulator is in its monitor. Edits PodOptionBytes 0 to 6 on OK.
#pragma once
#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

class TCPU_O01F : public CpuOptionForm {
public:
    static constexpr int kMonitorBoxes = 8;
    explicit TCPU_O01F(OptionContext& context);

    // IRST can be chosen only while the emulator's reset resets the CPU alone.
    void ORSTClick();

protected:
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
};

}  // namespace rq
