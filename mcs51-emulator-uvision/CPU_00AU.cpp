/*
 * Binds the POD option bytes to radio groups: LoadOptions shows byte i in the group kGroups[i],
 * StoreOptions writes the selected item back, and ByteCount decides how many groups take part.
 */
#include "mcs51-emulator-uvision/CPU_00AU.h"

namespace rq {

namespace {
// The groups in the order of their bytes (PodOptionBytes 0, 1, 2).
const char* const kGroups[] = {"XDATA", "XTAL2", "Speed"};
}  // namespace

TCPU_00AF::TCPU_00AF(OptionContext& context, const std::string& name, int clientHeight)
    : CpuOptionForm(context, name, 270, clientHeight) {
    AddRadio("XDATA", nullptr, {8, 8, 254, 74}, false);
    AddRadio("XTAL2", nullptr, {8, 88, 254, 74}, false);
}

void TCPU_00AF::SetOptionCaptions() {
    SetRadioTexts("XDATA", 1213, {1214, 1215});
    SetRadioTexts("XTAL2", 1641, {1642, 1643});
}

void TCPU_00AF::LoadOptions() {
    uint8_t* b = S().PodOptionBytes;
    for (int i = 0; i < ByteCount(); ++i) {
        // A stored value other than 0 or 1 is reset to 0 in the settings before it is shown.
        if (b[i] > 1) b[i] = 0;
        Ctl(kGroups[i]).SetItemIndex(b[i]);
    }
}

void TCPU_00AF::StoreOptions() {
    for (int i = 0; i < ByteCount(); ++i) S().PodOptionBytes[i] = Item(kGroups[i]) == 1 ? 1 : 0;
}

}  // namespace rq
