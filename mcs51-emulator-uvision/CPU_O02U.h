// The CPU option dialog of option kind 2: the hooks POD's dialog with the CPU's clock speed added.
// Edits PodOptionBytes 0 to 2 on OK.
#pragma once
#include "mcs51-emulator-uvision/CPU_00AU.h"

namespace rq {

class TCPU_O02F : public TCPU_00AF {
public:
    explicit TCPU_O02F(OptionContext& context);

protected:
    void SetOptionCaptions() override;
    int ByteCount() const override { return 3; }
};

}  // namespace rq
