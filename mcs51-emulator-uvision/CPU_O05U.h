// The CPU option dialog of option kind 5: watchdog, oscillator and security bits of the chip's
// configuration byte (CpuConfigBytes 0) and whether the target runs at low voltage. Written on OK.
#pragma once
#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

class TCPU_O05F : public CpuOptionForm {
public:
    explicit TCPU_O05F(OptionContext& context);

protected:
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
};

}  // namespace rq
