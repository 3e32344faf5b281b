// The AGDI entry points of TS_ARM: the shared template over the one driver object. They keep to
// namespace arm7; the DLL gives them their undecorated names (Win32Driver.cpp), a native host
// takes them as a table (Exports()).
#pragma once
#include "arm7-uvision/dll/Deliverable.h"
#include "link/agdi/AgdiEntryPoints.h"
#include "link/agdi/AgdiHost.h"

namespace arm7 {

// The one driver object of the process, built on its first use: by the DLL's Win32 glue, or bound
// to the simulated board by a native host. The register views' callbacks, which get no context
// pointer from the host, reach it through this same accessor.
Arm7Deliverable& TheDeliverable();
inline Arm7Driver& TheDriver() { return TheDeliverable().Driver(); }

using EntryPoints = tslink::AgdiEntryPoints<Arm7Driver, &TheDriver, &Arm7Driver::EnumUvARM7>;
constexpr const char* kEnumUvName = "EnumUvARM7";
inline tslink::AgdiExports Exports() { return EntryPoints::Table(); }

}  // namespace arm7
