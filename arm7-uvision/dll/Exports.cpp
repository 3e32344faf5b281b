/*
 * Provides the C-linkage AGDI entry points that uVision calls. Each one forwards to the single
 * driver object and passes the code masked to 16 bits. Each call runs inside Guard, so a C++
 * exception never crosses into the host; instead the entry returns a fixed neutral value for that
 * export.
 */
#include "arm7-uvision/dll/Exports.h"

using arm7::TheDriver;

namespace {
// Codes travel in 16 bits; the rest of the argument slot is not the host's.
constexpr uint32_t Code(uint32_t code) { return code & 0xFFFF; }

// Runs call and returns its result; any exception, of any type, is swallowed and neutral is
// returned in its place.
template <class R, class Call>
R Guard(R neutral, Call call) {
    try {
        return call();
    } catch (...) {
        // Because of the catch-all, the host cannot tell a thrown failure apart from a real answer
        // equal to neutral.
        return neutral;
    }
}
}  // namespace

extern "C" {

uint32_t AGDI_CDECL AG_Init(uint32_t code, void* argument) {
    // AG_Init answers 1 when the driver throws.
    return Guard<uint32_t>(1, [&] { return TheDriver().AG_Init(Code(code), argument); });
}

uint32_t AGDI_CDECL AG_MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord* address, uint32_t length) {
    // Memory, register and attribute accesses answer kAgRefused when the driver throws.
    return Guard<uint32_t>(arm7::kAgRefused, [&] { return TheDriver().AG_MemAcc(Code(code), buffer, address, length); });
}

uint32_t AGDI_CDECL AG_AllReg(uint32_t code, void* registers) {
    return Guard<uint32_t>(arm7::kAgRefused, [&] { return TheDriver().AG_AllReg(Code(code), registers); });
}

uint32_t AGDI_CDECL AG_RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    return Guard<uint32_t>(arm7::kAgRefused, [&] { return TheDriver().AG_RegAcc(Code(code), number, value); });
}

uint32_t AGDI_CDECL AG_MemAtt(uint32_t code, uint32_t bits, tslink::TAgMemAttRecord* record) {
    return Guard<uint32_t>(arm7::kAgRefused, [&] { return TheDriver().AG_MemAtt(Code(code), bits, record); });
}

uint32_t AGDI_CDECL AG_BpInfo(uint32_t code, uint32_t* address) {
    // Breakpoint info, go/step, serial and history answer 0 when the driver throws, and
    // AG_BreakFunc answers a null breakpoint pointer.
    return Guard<uint32_t>(0, [&] { return TheDriver().AG_BpInfo(Code(code), address); });
}

tslink::TUvBreakpoint* AGDI_CDECL AG_BreakFunc(uint32_t code, uint32_t second, uint32_t* address,
                                             tslink::TUvBreakpoint* breakpoint) {
    return Guard<tslink::TUvBreakpoint*>(nullptr,
                                       [&] { return TheDriver().AG_BreakFunc(Code(code), second, address, breakpoint); });
}

uint32_t AGDI_CDECL AG_GoStep(uint32_t code, uint32_t count, uint32_t* address) {
    return Guard<uint32_t>(0, [&] { return TheDriver().AG_GoStep(Code(code), count, address); });
}

uint32_t AGDI_CDECL AG_Serial(uint32_t code, uint32_t number, uint32_t length, void* data) {
    return Guard<uint32_t>(0, [&] { return TheDriver().AG_Serial(Code(code), number, length, data); });
}

uint32_t AGDI_CDECL AG_HistFunc(uint32_t code, int32_t index, int32_t direction, void* data) {
    return Guard<uint32_t>(0, [&] { return TheDriver().AG_HistFunc(code, index, direction, data); });
}

int32_t AGDI_CDECL DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block) {
    return Guard<int32_t>(0, [&] { return TheDriver().DllUv3Cap(Code(code), block); });
}

// The host passes the block first and the code second, and the driver receives them in that same
// order.
int32_t AGDI_CDECL EnumUvARM7(tslink::TUvOptionsBlock* block, uint32_t code) {
    return Guard<int32_t>(0, [&] { return TheDriver().EnumUvARM7(block, Code(code)); });
}

}  // extern "C"
