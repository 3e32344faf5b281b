// The AGDI entry points of RQ_DLL: the shared template over the one driver object. They keep to
// namespace rq; the DLL gives them their undecorated names (Win32Driver.cpp), a native host takes
// them as a table (Exports()). The driver's start-up runs on the first call of any of them.
#pragma once
#include "link/agdi/AgdiEntryPoints.h"
#include "link/agdi/AgdiHost.h"
#include "mcs51-emulator-uvision/dll/Deliverable.h"

namespace rq {

// The one driver object of the process, built on its first use: by the DLL's Win32 glue, or
// bound to the simulated emulator by a native host.
RqDeliverable& TheDeliverable();
// The driver object with its start-up run (once).
inline RqAgdiDriver& TheStartedDriver() {
    RqAgdiDriver& driver = TheDeliverable().Driver();
    driver.Units().EnsureStarted();
    return driver;
}

using EntryPoints = tslink::AgdiEntryPoints<RqAgdiDriver, &TheStartedDriver, &RqAgdiDriver::EnumUv351>;
constexpr const char* kEnumUvName = "EnumUv351";
inline tslink::AgdiExports Exports() { return EntryPoints::Table(); }

}  // namespace rq
