// The CPU option dialogs of option kinds 6, 7 and 8: one form, three classes. Where the program
// memory lies is kept in PodOptionBytes 0 (item 1 when the byte is 1), where XDATA lies in
// PodOptionBytes 1 (item 0 when the byte is 1); both are written on OK.
#pragma once
#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

class TCPU_O06Form : public CpuOptionForm {
protected:
    TCPU_O06Form(OptionContext& context, const std::string& name);
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
};

class TCPU_O06F : public TCPU_O06Form {
public:
    explicit TCPU_O06F(OptionContext& context) : TCPU_O06Form(context, "CPU_O06F") {}
};

class TCPU_O07F : public TCPU_O06Form {
public:
    explicit TCPU_O07F(OptionContext& context) : TCPU_O06Form(context, "CPU_O07F") {}
};

class TCPU_O08F : public TCPU_O06Form {
public:
    explicit TCPU_O08F(OptionContext& context) : TCPU_O06Form(context, "CPU_O08F") {}
};

}  // namespace rq
