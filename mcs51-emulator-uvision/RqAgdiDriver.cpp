#include "mcs51-emulator-uvision/RqAgdiDriver.h"

#include "mcs51-emulator-uvision/umessage.h"

namespace rq {

RqParts::RqParts(const RqSeams& seams)
    : units(seams), engine(units.Commands(), units.SetUp(), seams.clock, units.Settings(), units.Pods(), [this] {
          return units.Reidentify();
      }) {}

namespace {
mcs51::Mcs51DriverParams Params() {
    mcs51::Mcs51DriverParams p;
    p.messages = &RqMessageTable();
    // A lost emulator is posted to the host without a box.
    p.msgLinkError = 0;
    return p;
}
}  // namespace

RqAgdiDriver::RqAgdiDriver(const RqSeams& seams, platform::HostWindow& window)
    : RqParts(seams), Mcs51Driver(engine, {window, seams.ui, seams.codePage}, Params()) {}

RqAgdiDriver::~RqAgdiDriver() = default;

int32_t RqAgdiDriver::EnumUv351(tslink::TUvOptionsBlock*, uint32_t code) {
    const int32_t family = units.EnumUv351(code);
    if (family && engine.SessionOpen() && !engine.LinkLost()) engine.FollowIdentification();
    return family;
}

uint32_t RqAgdiDriver::AllReg(uint32_t code, void*) {
    if (code == tslink::kRegRead) {
        engine.EnsureCoreState();
        return tslink::kAgOk;
    }
    if (code == tslink::kRegWrite) {
        // (the block is valid afterwards: the registers the host did not edit are read where stale)
        engine.WriteRegisterBlock();
        return tslink::kAgOk;
    }
    return tslink::kAgNotHandled;
}

void RqAgdiDriver::ClearMemoryCache() {
    // A lost or ended link closes the emulator's pipes with the cache; the images keep nothing
    // known of the emulator.
    units.Commands().CloseEmulatorLink();
    units.Commands().ForgetMirrors();
    engine.Cache().ClearMemoryCache();
}

void RqAgdiDriver::Disconnect() {
    engine.SetLinkLost(true);
    engine.RunControl().SetLinkLost(true);
    engine.EndSession();
    ClearMemoryCache();
}

}  // namespace rq
