// The CPU option dialog of option kind 3 (the small flash CPUs): the configuration bytes UCFG1 and
// UCFG2 (CpuConfigBytes 0 and 1; byte 2 is written as 0). Every click of a group writes the bytes
// at once, so Cancel keeps what earlier clicks wrote. Opening it marks the target as running at
// low voltage.
#pragma once
#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

class TCPU_O03F : public CpuOptionForm {
public:
    explicit TCPU_O03F(OptionContext& context);
    int ShowOptions() override;

protected:
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
    void Refresh() override;
};

}  // namespace rq
