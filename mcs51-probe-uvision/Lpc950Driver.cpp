/*
 * Builds the TS_LPC950 driver object: the Lpc950Parts base is constructed first, so engine and
 * settings exist before Mcs51ProbeDriver takes them.
 */
#include "mcs51-probe-uvision/Lpc950Driver.h"

#include "link/probe/AG_DLL_DEF.h"
#include "mcs51-probe-uvision/Lpc950Messages.h"

namespace lpc950 {

namespace {
// Messages come from the LPC950 table, and link errors use its kMsgLinkError number.
mcs51::Mcs51DriverParams Params() {
    mcs51::Mcs51DriverParams p;
    p.messages = &kLpc950MessageTable;
    p.msgLinkError = kMsgLinkError;
    return p;
}
// The dialog's chip list is this driver's own family.
tslink::ChipList Chips() { return tslink::BuildChipList({tslink::kFamilyLPC95x}); }
}  // namespace

Lpc950Driver::Lpc950Driver(DriverSeams seams)
    : Lpc950Parts(EngineSeams{seams.usbPort, seams.clock, seams.files,
                              [this](uint16_t number, bool warning) { ShowMessage(number, warning); }}),
      Mcs51ProbeDriver(engine, settings, tslink::AgdiSeams{seams.window, seams.ui, seams.codePage}, Params(), Chips()),
      seams_(seams) {}

Lpc950Driver::~Lpc950Driver() = default;

// Halts any free run first. Codes other than read and write answer refused or not handled, as the
// engine decides; an engine refusal falls through to kAgRefused.
uint32_t Lpc950Driver::AllReg(uint32_t code, void*) {
    engine.HaltFreeRun();
    if (code != tslink::kRegRead && code != tslink::kRegWrite)
        return engine.AllRegRefused() ? tslink::kAgRefused : tslink::kAgNotHandled;
    switch (engine.AllReg(code == tslink::kRegWrite)) {
        case Lpc950Engine::AllRegOutcome::kDone: return tslink::kAgOk;
        case Lpc950Engine::AllRegOutcome::kRefused: break;
    }
    return tslink::kAgRefused;
}

}  // namespace lpc950
