// The RQ_DLL driver object as uVision sees it: the shared 8051 uVision face (AGDI host layer,
// memory codes, attributes, breakpoints, go-until) over the RQ engine, with this driver's setup
// exports, register access and lost-link step (the emulator's pipes are closed with the cache).
// Its register view hooks into it in the deliverable (dll/Deliverable.h).
#pragma once
#include <cstdint>

#include "mcs51-emulator-uvision/RqDriver.h"
#include "mcs51-emulator-uvision/RqEngine.h"
#include "mcs51/uvision/Mcs51Driver.h"
#include "platform/HostWindow.h"

namespace rq {

// The units and the engine, made before the host layer that uses them.
struct RqParts {
    explicit RqParts(const RqSeams& seams);
    RqDriver units;
    RqEngine engine;
};

class RqAgdiDriver : private RqParts, public mcs51::Mcs51Driver {
public:
    RqAgdiDriver(const RqSeams& seams, platform::HostWindow& window);
    ~RqAgdiDriver() override;

    // The setup exports (the options block is not read).
    int32_t DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock*) { return units.DllUv3Cap(code); }
    // An enumeration made while a session stands identifies the emulator anew, which sets its
    // CPU up again (the resume address among it): the session follows what it left.
    int32_t EnumUv351(tslink::TUvOptionsBlock*, uint32_t code);

    RqDriver& Units() { return units; }
    RqEngine& Rq() { return engine; }

protected:
    // Without both data files (RQ.MDB, RQ.FMD) at start-up the driver is not ready: it does not
    // know the emulator it would drive, and reaches it from no export (its message came then).
    bool Usable() override { return units.Ready(); }
    uint32_t AllReg(uint32_t code, void* registers) override;
    void ClearMemoryCache() override;
    void Disconnect() override;
    // The engine's own list, which takes no more than its limit.
    void ChangeBreakpoint(bool insert, uint32_t address) override { engine.ChangeBreakpoint(insert, address); }
};

}  // namespace rq
