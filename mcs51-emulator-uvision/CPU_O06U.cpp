/*
 * One form is shared by several option kinds, and each subclass passes only its own form name. Two
 * radio groups show PodOptionBytes 0 and 1.
 */
#include "mcs51-emulator-uvision/CPU_O06U.h"

namespace rq {

TCPU_O06Form::TCPU_O06Form(OptionContext& context, const std::string& name) : CpuOptionForm(context, name, 300, 214) {
    AddRadio("CODEMemory", nullptr, {8, 8, 284, 74}, false);
    AddRadio("XDATAMemory", nullptr, {8, 88, 284, 74}, false);
}

void TCPU_O06Form::SetOptionCaptions() {
    SetRadioTexts("CODEMemory", 874, {875, 876});
    SetRadioTexts("XDATAMemory", 877, {878, 879});
}

void TCPU_O06Form::LoadOptions() {
    uint8_t* b = S().PodOptionBytes;
    // Any byte above 1 is reset to 0 in the stored options before it is shown, so the stored byte
    // and the shown item agree.
    for (int i : {0, 1})
        if (b[i] > 1) b[i] = 0;
    Ctl("CODEMemory").SetItemIndex(b[0] == 1 ? 1 : 0);
    Ctl("XDATAMemory").SetItemIndex(b[1] == 1 ? 0 : 1);
}

void TCPU_O06Form::StoreOptions() {
    S().PodOptionBytes[0] = Item("CODEMemory") == 1 ? 1 : 0;
    S().PodOptionBytes[1] = Item("XDATAMemory") == 0 ? 1 : 0;
}

}  // namespace rq
