// The CPU option dialog of option kind 9: internal or external EE RAM as XDATA, kept in
// PodOptionBytes 0 and written on OK.
#pragma once
#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

class TCPU_O09F : public CpuOptionForm {
public:
    explicit TCPU_O09F(OptionContext& context);

protected:
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
};

}  // namespace rq
