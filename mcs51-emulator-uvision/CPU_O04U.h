// The CPU option dialog of option kind 4 (the 16-bit bus CPUs): the chip configuration bytes
// CCB1 and CCB2 (CpuConfigBytes 0 and 1), and which 2 KB regions of 0000H to FFFFH lie on the
// target (bytes 3 and 4 for 0000H to 7FFFH, bytes 5 and 6 for 8000H to FFFFH, low byte first).
// Byte 2 is left as it is and byte 7 written as 0. The groups and check boxes 33 to 35 write the
// bytes at every click; the region boxes are taken with the next of those or with OK.
#pragma once
#include <cstdint>

#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

class TCPU_O04F : public CpuOptionForm {
public:
    static constexpr int kRegionBoxes = 32;
    explicit TCPU_O04F(OptionContext& context);

    // The space always lies on the emulator: these two boxes cannot be changed.
    void CheckBox33Click();
    void CheckBox34Click();

protected:
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
    void Refresh() override;
};

}  // namespace rq
