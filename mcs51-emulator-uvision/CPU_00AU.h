// The CPU option dialog of the hooks and standard PODs (option kind 1 or 10 on POD rows 2, 3, 6,
// 7 and 8): what P0 and P2 are used for and the XTAL2 output. Edits PodOptionBytes 0 and 1 on OK.
#pragma once
#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

class TCPU_00AF : public CpuOptionForm {
public:
    explicit TCPU_00AF(OptionContext& context) : TCPU_00AF(context, "CPU_00AF", 234) {}

protected:
    TCPU_00AF(OptionContext& context, const std::string& name, int clientHeight);
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
    // The PodOptionBytes this dialog edits as 0 or 1, each shown in its two-item group.
    virtual int ByteCount() const { return 2; }
};

}  // namespace rq
