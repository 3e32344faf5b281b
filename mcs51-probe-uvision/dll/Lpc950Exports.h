// The AGDI entry points of TS_LPC950: the shared template over the one driver object. They keep
// to namespace lpc950; the DLL gives them their undecorated names (Win32Lpc950Driver.cpp), a
// native host takes them as a table (Exports()).
#pragma once
#include "link/agdi/AgdiEntryPoints.h"
#include "link/agdi/AgdiHost.h"
#include "mcs51-probe-uvision/dll/Lpc950Deliverable.h"

namespace lpc950 {

// The one driver object of the process, built on its first use: by the DLL's Win32 glue, or
// bound to the simulated probe by a native host.
Lpc950Deliverable& TheDeliverable();
inline mcs51::Mcs51ProbeDriver& TheDriver() { return TheDeliverable().Driver(); }

using EntryPoints = tslink::AgdiEntryPoints<mcs51::Mcs51ProbeDriver, &TheDriver, &mcs51::Mcs51ProbeDriver::EnumUv351>;
constexpr const char* kEnumUvName = "EnumUv351";
inline tslink::AgdiExports Exports() { return EntryPoints::Table(); }

}  // namespace lpc950
