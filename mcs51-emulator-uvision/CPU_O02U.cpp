/*
 * Adds a Speed radio group to the inherited form and sets its texts after the inherited captions.
 */
#include "mcs51-emulator-uvision/CPU_O02U.h"

namespace rq {

TCPU_O02F::TCPU_O02F(OptionContext& context) : TCPU_00AF(context, "CPU_O02F", 314) {
    AddRadio("Speed", nullptr, {8, 168, 254, 74}, false);
}

void TCPU_O02F::SetOptionCaptions() {
    TCPU_00AF::SetOptionCaptions();
    SetRadioTexts("Speed", 1210, {1211, 1212});
}

}  // namespace rq
