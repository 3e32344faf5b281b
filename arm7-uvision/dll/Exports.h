// The AGDI exports of TS_ARM. Each export hands its call to the one driver object and catches
// every exception at the boundary. TheDriver() is bound by the build: the Win32 glue in the DLL,
// the simulated board in the native uvhost.
#pragma once
#include <cstdint>

#include "arm7-uvision/Arm7Driver.h"
#include "link/AgdiHost.h"

namespace arm7 {
Arm7Driver& TheDriver();
}

extern "C" {
uint32_t AGDI_CDECL AG_Init(uint32_t code, void* argument);
uint32_t AGDI_CDECL AG_MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord* address, uint32_t length);
uint32_t AGDI_CDECL AG_AllReg(uint32_t code, void* registers);
uint32_t AGDI_CDECL AG_RegAcc(uint32_t code, uint32_t number, uint32_t* value);
uint32_t AGDI_CDECL AG_MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord* record);
uint32_t AGDI_CDECL AG_BpInfo(uint32_t code, uint32_t* address);
tslink::TUvBreakpoint* AGDI_CDECL AG_BreakFunc(uint32_t code, uint32_t second, uint32_t* address,
                                             tslink::TUvBreakpoint* breakpoint);
uint32_t AGDI_CDECL AG_GoStep(uint32_t code, uint32_t count, uint32_t* address);
uint32_t AGDI_CDECL AG_Serial(uint32_t code, uint32_t number, uint32_t length, void* data);
uint32_t AGDI_CDECL AG_HistFunc(uint32_t code, int32_t index, int32_t direction, void* data);
int32_t AGDI_CDECL DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block);
int32_t AGDI_CDECL EnumUvARM7(tslink::TUvOptionsBlock* block, uint32_t code);
}

// The export table a host resolves (by name from the DLL, or linked in natively).
namespace arm7 {
struct AgdiExports {
    decltype(&::AG_Init) init;
    decltype(&::AG_MemAcc) memAcc;
    decltype(&::AG_AllReg) allReg;
    decltype(&::AG_RegAcc) regAcc;
    decltype(&::AG_MemAtt) memAtt;
    decltype(&::AG_BpInfo) bpInfo;
    decltype(&::AG_BreakFunc) breakFunc;
    decltype(&::AG_GoStep) goStep;
    decltype(&::AG_Serial) serial;
    decltype(&::AG_HistFunc) histFunc;
    decltype(&::DllUv3Cap) uv3Cap;
    decltype(&::EnumUvARM7) enumUv;
};
// The names in the order of AgdiExports.
constexpr const char* kAgdiExportNames[12] = {"AG_Init",   "AG_MemAcc",   "AG_AllReg", "AG_RegAcc",
                                              "AG_MemAtt", "AG_BpInfo",   "AG_BreakFunc", "AG_GoStep",
                                              "AG_Serial", "AG_HistFunc", "DllUv3Cap", "EnumUvARM7"};
}  // namespace arm7
