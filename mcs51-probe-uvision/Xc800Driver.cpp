/*
 * Builds the XC800 driver from two bases: the engine parts come first, so the engine and settings
 * already exist when the 8051 probe driver is built over them. The driver supplies its own message
 * table and the XC16x and XC800 chip families.
 */
#include "mcs51-probe-uvision/Xc800Driver.h"

#include "link/probe/AG_DLL_DEF.h"
#include "mcs51-probe-uvision/Xc800Messages.h"
#include "ui/Dialogs.h"

namespace xc800 {

namespace {
mcs51::Mcs51DriverParams Params() {
    mcs51::Mcs51DriverParams p;
    p.messages = &kXc800MessageTable;
    p.msgLinkError = kMsgLinkError;
    return p;
}
tslink::ChipList Chips() { return tslink::BuildChipList({tslink::kFamilyXC16x, tslink::kFamilyXC800}); }
}  // namespace

// The engine's message and plain-box callbacks capture this, so engine errors reach the driver's
// ShowMessage and the UI.
Xc800Driver::Xc800Driver(DriverSeams seams)
    : Xc800Parts(EngineSeams{seams.usbPort, seams.clock, seams.files,
                             [this](uint16_t number, bool warning) { ShowMessage(number, warning); },
                             [this](const std::string& text) { ui::PlainBox(Ui(), text); }}),
      Mcs51ProbeDriver(engine, settings, tslink::AgdiSeams{seams.window, seams.ui, seams.codePage}, Params(), Chips()),
      seams_(seams) {}

Xc800Driver::~Xc800Driver() = default;

}  // namespace xc800
