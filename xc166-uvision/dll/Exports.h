// The AGDI entry points of TS_XC166: the shared template over the one driver object. They keep to
// namespace xc166; the DLL gives them their undecorated names (Win32Driver.cpp), a native host
// takes them as a table (Exports()).
#pragma once
#include "link/agdi/AgdiEntryPoints.h"
#include "link/agdi/AgdiHost.h"
#include "xc166-uvision/dll/Deliverable.h"

namespace xc166 {

// The one driver object of the process, built on its first use: by the DLL's Win32 glue, or bound
// to the simulated board by a native host.
Xc166Deliverable& TheDeliverable();
inline Xc166Driver& TheDriver() { return TheDeliverable().Driver(); }

using EntryPoints = tslink::AgdiEntryPoints<Xc166Driver, &TheDriver, &Xc166Driver::EnumUv3167>;
constexpr const char* kEnumUvName = "EnumUv3167";
inline tslink::AgdiExports Exports() { return EntryPoints::Table(); }

}  // namespace xc166
