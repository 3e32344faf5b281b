// The records the RDI host and the ADS drivers share: the procedure vector the host drives the
// target through, the host interface it passes to the open calls, the target description of info
// 28, and the calling conventions of the slots and the host's routines. Laid out as the host
// expects them in the 32-bit build (the static_asserts hold there); the 64-bit test build keeps the
// same fields with pointer-sized words.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define RDI_CDECL __cdecl
#define RDI_STDCALL __stdcall
#else
#define RDI_CDECL
#define RDI_STDCALL
#endif

namespace ads {

using ARMword = uint32_t;
// A word of an info call's arguments: 32 bits in the host's build; wide enough for the address
// info 50 hands out in the 64-bit test build.
using RdiInfoWord = uintptr_t;
using RdiAgentHandle = void*;
using RdiModuleHandle = void*;
using RdiPointHandle = uint32_t;
using RdiConfigHandle = void*;

// RDI result numbers.
enum TRdiError : int32_t {
    kRdiNoError = 0,
    kRdiBadAccessType = 5,
    kRdiBreakpointReached = 143,
    kRdiNoMorePoints = 142,
    kRdiNoSuchPoint = 145,
    kRdiUserInterrupt = 147,
    kRdiCantSetPoint = 148,
    kRdiLittleEndian = 240,
    kRdiBigEndian = 241,
    kRdiUnimplemented = 254,
    kRdiConnectFailed = 256,  // the last connect message's number too
    kRdiInfoNotAvailable = 135,
    kRdiFlashError = 679,
    kRdiLinkError = 700,
    kRdiVerifyError = 701,
    kRdiTargetError = 702,
};

constexpr int32_t kRdiVersion = 151;

// The host's debug-print routine: (its argument, a printf format, an argument list). The drivers
// pass no arguments (a null list) and a format with every '%' doubled.
using RdiDebugPrint = int(RDI_CDECL*)(void* argument, const char* format, void* arguments);
using RdiYieldProc = void(RDI_CDECL*)(void* argument);

// The host interface record passed to openagent and open; the drivers use its first and third
// words only.
struct TRdiHostInterface {
    RdiDebugPrint dbgprint;
    void* dbgpause;
    void* dbgarg;
};

// The procedure vector's slots.
using RdiOpenAgentProc = int(RDI_CDECL*)(RdiAgentHandle* agent, unsigned type, RdiConfigHandle config,
                                         const TRdiHostInterface* host, void* debugState);
using RdiCloseAgentProc = int(RDI_CDECL*)(RdiAgentHandle agent);
using RdiOpenProc = int(RDI_CDECL*)(RdiModuleHandle module, unsigned type, RdiConfigHandle config,
                                    const TRdiHostInterface* host, void* debugState);
using RdiCloseProc = int(RDI_CDECL*)(RdiModuleHandle module);
using RdiReadProc = int(RDI_CDECL*)(RdiModuleHandle module, ARMword source, void* dest, unsigned* nbytes,
                                    unsigned access);
using RdiWriteProc = int(RDI_CDECL*)(RdiModuleHandle module, const void* source, ARMword dest, unsigned* nbytes,
                                     unsigned access);
using RdiCpuReadProc = int(RDI_CDECL*)(RdiModuleHandle module, unsigned mode, ARMword mask, ARMword* state);
using RdiCpuWriteProc = int(RDI_CDECL*)(RdiModuleHandle module, unsigned mode, ARMword mask, const ARMword* state);
using RdiCpReadProc = int(RDI_CDECL*)(RdiModuleHandle module, unsigned cp, ARMword mask, ARMword* state);
using RdiCpWriteProc = int(RDI_CDECL*)(RdiModuleHandle module, unsigned cp, ARMword mask, const ARMword* state);
using RdiSetBreakProc = int(RDI_CDECL*)(RdiModuleHandle module, ARMword address, unsigned type, ARMword bound,
                                        void* thread, RdiPointHandle* handle);
using RdiClearBreakProc = int(RDI_CDECL*)(RdiModuleHandle module, RdiPointHandle handle);
using RdiSetWatchProc = int(RDI_CDECL*)(RdiModuleHandle module, ARMword address, unsigned type, unsigned dataType,
                                        ARMword bound, void* thread, RdiPointHandle* handle);
using RdiClearWatchProc = int(RDI_CDECL*)(RdiModuleHandle module, RdiPointHandle handle);
using RdiExecuteProc = int(RDI_CDECL*)(RdiAgentHandle agent, RdiModuleHandle* module, int stopOthers,
                                       RdiPointHandle* handle);
using RdiStepProc = int(RDI_CDECL*)(RdiAgentHandle agent, RdiModuleHandle* module, int stopOthers, unsigned count,
                                    RdiPointHandle* handle);
using RdiInfoProc = int(RDI_CDECL*)(RdiModuleHandle module, unsigned code, RdiInfoWord* arg1, RdiInfoWord* arg2);
using RdiPointInquiryProc = int(RDI_CDECL*)(RdiModuleHandle module, ARMword* address, unsigned type, unsigned dataType,
                                            ARMword* bound);
using RdiAddConfigProc = int(RDI_CDECL*)(RdiAgentHandle agent, uint32_t nbytes);
using RdiLoadConfigDataProc = int(RDI_CDECL*)(RdiAgentHandle agent, uint32_t nbytes, const char* data);
using RdiSelectConfigProc = int(RDI_CDECL*)(RdiAgentHandle agent, int aspect, const char* name, int matchType,
                                            unsigned versionRequested, unsigned* versionFound);
using RdiNamesProc = const void*(RDI_CDECL*)(RdiAgentHandle agent);
using RdiErrMessProc = int(RDI_CDECL*)(RdiAgentHandle agent, char* buffer, int length, int error);
using RdiLoadAgentProc = int(RDI_CDECL*)(RdiAgentHandle agent, ARMword dest, uint32_t size, void* getBuffer,
                                         void* getBufferArg);
using RdiTargetIsDeadProc = int(RDI_CDECL*)(RdiAgentHandle agent);

constexpr size_t kRdiTypeNameSize = 12;

// The RDI 1.5.1 procedure vector.
struct TRDIProcVec {
    char typeName[kRdiTypeNameSize];
    RdiOpenAgentProc openagent;
    RdiCloseAgentProc closeagent;
    RdiOpenProc open;
    RdiCloseProc close;
    RdiReadProc read;
    RdiWriteProc write;
    RdiCpuReadProc CPUread;
    RdiCpuWriteProc CPUwrite;
    RdiCpReadProc CPread;
    RdiCpWriteProc CPwrite;
    RdiSetBreakProc setbreak;
    RdiClearBreakProc clearbreak;
    RdiSetWatchProc setwatch;
    RdiClearWatchProc clearwatch;
    RdiExecuteProc execute;
    RdiStepProc step;
    RdiInfoProc info;
    RdiPointInquiryProc pointinquiry;
    RdiAddConfigProc addconfig;
    RdiLoadConfigDataProc loadconfigdata;
    RdiSelectConfigProc selectconfig;
    RdiNamesProc drivernames;
    RdiNamesProc cpunames;
    RdiErrMessProc errmess;
    RdiLoadAgentProc loadagent;
    RdiTargetIsDeadProc targetisdead;
};
constexpr size_t kRdiSlots = 26;

// The target description info 28 hands out.
struct TRdiTargetDescription {
    char family[4];  // "ARM" and a NUL
    uint32_t reserved1;
    uint32_t reserved2;
    const char* processorName;
    uint32_t reserved3;
    const void* self;  // the driver's own copy of this record
};

// One breakpoint slot of the RDI point table.
struct TRdiPoint {
    int32_t inUse;
    int32_t reserved;
    int32_t kind;
    RdiModuleHandle module;
    uint32_t address;
    uint32_t type;
    uint32_t bound;
    void* thread;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "the host's build is 32-bit");
static_assert(offsetof(TRDIProcVec, openagent) == 12, "the slots follow the 12-byte type name");
static_assert(offsetof(TRDIProcVec, execute) == 12 + 14 * 4, "execute is the 15th slot");
static_assert(offsetof(TRDIProcVec, targetisdead) == 12 + 25 * 4, "targetisdead is the 26th slot");
static_assert(sizeof(TRDIProcVec) == 12 + kRdiSlots * 4, "12 + 26 x 4 bytes");
static_assert(offsetof(TRdiHostInterface, dbgprint) == 0 && offsetof(TRdiHostInterface, dbgarg) == 8,
              "the debug-print routine is the first word, its argument the third");
static_assert(offsetof(TRdiTargetDescription, processorName) == 12, "the processor name at byte 12");
static_assert(offsetof(TRdiTargetDescription, self) == 20 && sizeof(TRdiTargetDescription) == 24,
              "the description's own address at byte 20, 24 bytes");
static_assert(sizeof(TRdiPoint) == 32 && offsetof(TRdiPoint, address) == 16, "eight words a point");
static_assert(sizeof(RdiInfoWord) == 4, "info words are ARM words");
#endif

}  // namespace ads
