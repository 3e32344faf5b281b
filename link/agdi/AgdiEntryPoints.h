// The AGDI entry points of a uVision driver, one template for every driver: each hands its call
// to the driver's one object (reached through the driver's accessor), cuts the codes to the 16
// bits the host gives them and catches every exception at the boundary. A driver's functions
// stay in its own namespace (Table() gathers them for a host that links several drivers); only
// the DLL target gives them their undecorated extern "C" names, with TS_AGDI_DLL_EXPORTS.
#pragma once
#include <cstdint>

#include "link/agdi/AgdiHost.h"
#include "link/common/ExportGuard.h"

namespace tslink {

// Driver: the class with the AG_ functions, DllUv3Cap and the EnumUv export (EnumUv); Get: its
// accessor.
template <class Driver, Driver& (*Get)(), int32_t (Driver::*EnumUv)(TUvOptionsBlock*, uint32_t)>
struct AgdiEntryPoints {
    // Codes travel in 16 bits; the rest of the argument slot is not the host's.
    static constexpr uint32_t Code(uint32_t code) { return code & 0xFFFF; }

    template <class R, class Call>
    static R Guard(R neutral, Call call) {
        return GuardExport<R>(neutral, call);
    }

    static uint32_t AGDI_CDECL Init(uint32_t code, void* argument) {
        return Guard<uint32_t>(kAgRefused, [&] { return Get().AG_Init(Code(code), argument); });
    }
    static uint32_t AGDI_CDECL MemAcc(uint32_t code, uint8_t* buffer, TAgMemAccRecord* address, uint32_t length) {
        return Guard<uint32_t>(kAgRefused, [&] { return Get().AG_MemAcc(Code(code), buffer, address, length); });
    }
    static uint32_t AGDI_CDECL AllReg(uint32_t code, void* registers) {
        return Guard<uint32_t>(kAgRefused, [&] { return Get().AG_AllReg(Code(code), registers); });
    }
    static uint32_t AGDI_CDECL RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
        return Guard<uint32_t>(kAgRefused, [&] { return Get().AG_RegAcc(Code(code), number, value); });
    }
    static uint32_t AGDI_CDECL MemAtt(uint32_t code, uint32_t bits, TAgMemAttRecord* record) {
        return Guard<uint32_t>(kAgRefused, [&] { return Get().AG_MemAtt(Code(code), bits, record); });
    }
    static uint32_t AGDI_CDECL BpInfo(uint32_t code, uint32_t* address) {
        return Guard<uint32_t>(0, [&] { return Get().AG_BpInfo(Code(code), address); });
    }
    static TUvBreakpoint* AGDI_CDECL BreakFunc(uint32_t code, uint32_t second, uint32_t* address, TUvBreakpoint* bp) {
        return Guard<TUvBreakpoint*>(nullptr, [&] { return Get().AG_BreakFunc(Code(code), second, address, bp); });
    }
    static uint32_t AGDI_CDECL GoStep(uint32_t code, uint32_t count, uint32_t* address) {
        return Guard<uint32_t>(0, [&] { return Get().AG_GoStep(Code(code), count, address); });
    }
    static uint32_t AGDI_CDECL Serial(uint32_t code, uint32_t number, uint32_t length, void* data) {
        return Guard<uint32_t>(0, [&] { return Get().AG_Serial(Code(code), number, length, data); });
    }
    static uint32_t AGDI_CDECL HistFunc(uint32_t code, int32_t index, int32_t direction, void* data) {
        return Guard<uint32_t>(0, [&] { return Get().AG_HistFunc(Code(code), index, direction, data); });
    }
    static int32_t AGDI_CDECL Uv3Cap(uint32_t code, TUvOptionsBlock* block) {
        return Guard<int32_t>(0, [&] { return Get().DllUv3Cap(Code(code), block); });
    }
    static int32_t AGDI_CDECL Enum(TUvOptionsBlock* block, uint32_t code) {
        return Guard<int32_t>(0, [&] { return (Get().*EnumUv)(block, Code(code)); });
    }

    static AgdiExports Table() {
        return {&Init,      &MemAcc, &AllReg, &RegAcc,   &MemAtt, &BpInfo,
                &BreakFunc, &GoStep, &Serial, &HistFunc, &Uv3Cap, &Enum};
    }
};

}  // namespace tslink

// In the one source file of a driver DLL: the twelve exports under their undecorated names (the
// .def file lists them), each calling the driver's entry point. Points: the driver's
// AgdiEntryPoints type; EnumUvName: its EnumUv export's name.
#define TS_AGDI_DLL_EXPORTS(Points, EnumUvName)                                                                       \
    extern "C" {                                                                                                      \
    uint32_t AGDI_CDECL AG_Init(uint32_t c, void* a) { return Points::Init(c, a); }                                   \
    uint32_t AGDI_CDECL AG_MemAcc(uint32_t c, uint8_t* b, tslink::TAgMemAccRecord* r, uint32_t n) {                   \
        return Points::MemAcc(c, b, r, n);                                                                            \
    }                                                                                                                 \
    uint32_t AGDI_CDECL AG_AllReg(uint32_t c, void* r) { return Points::AllReg(c, r); }                               \
    uint32_t AGDI_CDECL AG_RegAcc(uint32_t c, uint32_t n, uint32_t* v) { return Points::RegAcc(c, n, v); }            \
    uint32_t AGDI_CDECL AG_MemAtt(uint32_t c, uint32_t b, tslink::TAgMemAttRecord* r) {                               \
        return Points::MemAtt(c, b, r);                                                                               \
    }                                                                                                                 \
    uint32_t AGDI_CDECL AG_BpInfo(uint32_t c, uint32_t* a) { return Points::BpInfo(c, a); }                           \
    tslink::TUvBreakpoint* AGDI_CDECL AG_BreakFunc(uint32_t c, uint32_t s, uint32_t* a, tslink::TUvBreakpoint* b) {   \
        return Points::BreakFunc(c, s, a, b);                                                                         \
    }                                                                                                                 \
    uint32_t AGDI_CDECL AG_GoStep(uint32_t c, uint32_t n, uint32_t* a) { return Points::GoStep(c, n, a); }            \
    uint32_t AGDI_CDECL AG_Serial(uint32_t c, uint32_t n, uint32_t l, void* d) { return Points::Serial(c, n, l, d); } \
    uint32_t AGDI_CDECL AG_HistFunc(uint32_t c, int32_t i, int32_t d, void* p) {                                      \
        return Points::HistFunc(c, i, d, p);                                                                          \
    }                                                                                                                 \
    int32_t AGDI_CDECL DllUv3Cap(uint32_t c, tslink::TUvOptionsBlock* b) { return Points::Uv3Cap(c, b); }             \
    int32_t AGDI_CDECL EnumUvName(tslink::TUvOptionsBlock* b, uint32_t c) { return Points::Enum(b, c); }              \
    }
