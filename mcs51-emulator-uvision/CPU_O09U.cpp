/*
 * One radio group takes PodOptionBytes 0 as its item index after values above 1 are reset to 0.
 * StoreOptions writes item 1 back as 1 and any other item as 0.
 */
#include "mcs51-emulator-uvision/CPU_O09U.h"

namespace rq {

TCPU_O09F::TCPU_O09F(OptionContext& context) : CpuOptionForm(context, "CPU_O09F", 300, 134) {
    AddRadio("XDATAMemory", nullptr, {8, 8, 284, 74}, false);
}

void TCPU_O09F::SetOptionCaptions() { SetRadioTexts("XDATAMemory", 877, {1160, 1161}); }

void TCPU_O09F::LoadOptions() {
    uint8_t& b = S().PodOptionBytes[0];
    if (b > 1) b = 0;
    Ctl("XDATAMemory").SetItemIndex(b);
}

void TCPU_O09F::StoreOptions() { S().PodOptionBytes[0] = Item("XDATAMemory") == 1 ? 1 : 0; }

}  // namespace rq
