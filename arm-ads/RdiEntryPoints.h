// The WinRDI_ exports and the procedure vector's slots of an ADS driver: one template over the
// driver's one layer object (reached through an accessor, since neither the exports nor the slots
// get a context pointer). Each catches every exception at the boundary. The DLL gives the exports
// their undecorated names (TS_RDI_DLL_EXPORTS); a native host takes them as a table (RdiExports).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "arm-ads/RdiLayer.h"
#include "arm-ads/RdiRecords.h"
#include "link/common/ExportGuard.h"
#include "link/forms/SetupDialogPort.h"

namespace ads {

// The fourteen exports, as a host calls them.
struct RdiExports {
    // The fields are filled by Table() through aggregate initialisation in declaration order, so
    // inserting or reordering one here shifts every pointer after it to the wrong slot unless
    // Table() changes with it.
    int(RDI_STDCALL* Valid_RDI_DLL)();
    void(RDI_STDCALL* SetVersion)(int version);
    int(RDI_STDCALL* GetVersion)();
    int(RDI_STDCALL* Info)(void* first, unsigned code, RdiInfoWord* out1, RdiInfoWord* out2);
    const char*(RDI_STDCALL* Get_DLL_Description)();
    const TRDIProcVec*(RDI_STDCALL* GetRDIProcVec)();
    int(RDI_STDCALL* Initialise)(void* a, void* b);
    int(RDI_STDCALL* ConsoleInitialise)(void* a, void* b, void* c);
    int(RDI_STDCALL* Config)(RdiConfigHandle config, void* parent);
    int(RDI_STDCALL* MultiConfig)(void* a, void* b, void* c);
    void(RDI_STDCALL* Register_Yield_Callback)(RdiYieldProc yield, void* argument);
    void(RDI_STDCALL* SetProgressFunc)(void* a, void* b);
    void(RDI_STDCALL* ZeroProgressValues)();
    int(RDI_STDCALL* Download)(RdiConfigHandle config, const char* file);
};

// What a driver adds to the layer's exports: the setup dialog of WinRDI_Config.
struct RdiDriverHooks {
    using SetupDialog = tslink::SetupDialogPort<TDriverSettings>;
    // Makes the setup dialog for the length of one configuration call. Without one the plain
    // setup takes the record as it stands.
    std::function<std::unique_ptr<SetupDialog>()> setupDialog;
    // An error box; without one, what the configuration has to say goes to the console.
    std::function<void(const std::string&)> showError;
};

// The setup of WinRDI_Config over the driver's record: with a dialog, the switches of the stored
// string that the record could not take are shown first; then the connect and the dialog, whose
// Cancel restores the record as it was. False when it was cancelled.
inline bool RunConfigSetup(RdiLayer& layer, const RdiDriverHooks& hooks) {
    // The dialog is held here so that it outlives RunSetup; it is destroyed when this
    // configuration call returns.
    std::unique_ptr<RdiDriverHooks::SetupDialog> dialog;
    if (hooks.setupDialog) {
        // The ignored switches are reported only when there is both a dialog factory and an error
        // box; a factory without showError reports nothing here.
        const std::string ignored = layer.Store().IgnoredText();
        if (!ignored.empty() && hooks.showError) hooks.showError(ignored);
        dialog = hooks.setupDialog();
    }
    // When dialog stays null (no factory), this plain setup is used and takes the record as it
    // stands.
    tslink::PlainSetup<TDriverSettings> plain;
    // The setup works on the ArmDll's settings record, and its result is passed straight back:
    // false (Cancel) makes Config skip writing the ToolConf string.
    return tslink::RunSetup(tslink::DialogOrPlain(dialog.get(), plain), layer.Arm().Settings());
}

// Get and Hooks are function template arguments because neither the slots nor the exports receive
// a context pointer; each instantiation binds one driver's layer and hooks at compile time, and
// every member is static so it can be placed in a C vector or export.
template <RdiLayer& (*Get)(), RdiDriverHooks& (*Hooks)()>
struct RdiEntryPoints {
    // neutral is the value the slot or export answers when call throws; each slot picks an RDI
    // error that the host treats as failure.
    template <class R, class Call>
    static R Guard(R neutral, Call call) {
        return tslink::GuardExport<R>(neutral, call);
    }
    template <class Call>
    static void GuardVoid(Call call) {
        tslink::GuardExportVoid(call);
    }

    // ---- Slots
    static int RDI_CDECL OpenAgent(RdiAgentHandle* agent, unsigned type, RdiConfigHandle config,
                                   const TRdiHostInterface* host, void* debugState) {
        // A throw during open answers kRdiConnectFailed, whose ErrMess text is the last connect
        // message held in the settings.
        return Guard<int>(kRdiConnectFailed, [&] { return Get().OpenAgent(agent, type, config, host, debugState); });
    }
    // Closing tears nothing down and always answers 0; Close below does the same.
    static int RDI_CDECL CloseAgent(RdiAgentHandle) { return 0; }
    static int RDI_CDECL Open(RdiModuleHandle module, unsigned type, RdiConfigHandle config,
                              const TRdiHostInterface* host, void* debugState) {
        // The module handle is passed on to Open, which keeps it; the memory and register slots
        // below drop theirs because the one layer serves every module.
        return Guard<int>(kRdiLinkError, [&] { return Get().Open(module, type, config, host, debugState); });
    }
    static int RDI_CDECL Close(RdiModuleHandle) { return 0; }
    static int RDI_CDECL Read(RdiModuleHandle, ARMword source, void* dest, unsigned* nbytes, unsigned access) {
        return Guard<int>(kRdiLinkError, [&] { return Get().Read(source, dest, nbytes, access); });
    }
    static int RDI_CDECL Write(RdiModuleHandle, const void* source, ARMword dest, unsigned* nbytes, unsigned access) {
        return Guard<int>(kRdiLinkError, [&] { return Get().Write(source, dest, nbytes, access); });
    }
    static int RDI_CDECL CpuRead(RdiModuleHandle, unsigned mode, ARMword mask, ARMword* state) {
        return Guard<int>(kRdiLinkError, [&] { return Get().CpuRead(mode, mask, state); });
    }
    static int RDI_CDECL CpuWrite(RdiModuleHandle, unsigned mode, ARMword mask, const ARMword* state) {
        return Guard<int>(kRdiLinkError, [&] { return Get().CpuWrite(mode, mask, state); });
    }
    // Coprocessor access is not offered: LinkOr answers the link's status when the link is lost,
    // otherwise kRdiUnimplemented.
    static int RDI_CDECL CpRead(RdiModuleHandle, unsigned, ARMword, ARMword*) {
        return Guard<int>(kRdiLinkError, [&] { return LinkOr(kRdiUnimplemented); });
    }
    static int RDI_CDECL CpWrite(RdiModuleHandle, unsigned, ARMword, const ARMword*) {
        return Guard<int>(kRdiLinkError, [&] { return LinkOr(kRdiUnimplemented); });
    }
    // Only SetBreak forwards the module, thread and bound, since AddPoint stores them in the point
    // record.
    static int RDI_CDECL SetBreak(RdiModuleHandle module, ARMword address, unsigned type, ARMword bound, void* thread,
                                  RdiPointHandle* handle) {
        return Guard<int>(kRdiNoMorePoints,
                          [&] { return Get().SetBreak(module, address, type, bound, thread, handle); });
    }
    static int RDI_CDECL ClearBreak(RdiModuleHandle, RdiPointHandle handle) {
        return Guard<int>(kRdiNoSuchPoint, [&] { return Get().ClearBreak(handle); });
    }
    // Watchpoints are refused: kRdiCantSetPoint, unless a lost link's status comes first.
    static int RDI_CDECL SetWatch(RdiModuleHandle, ARMword, unsigned, unsigned, ARMword, void*, RdiPointHandle*) {
        return Guard<int>(kRdiCantSetPoint, [&] { return LinkOr(kRdiCantSetPoint); });
    }
    static int RDI_CDECL ClearWatch(RdiModuleHandle, RdiPointHandle) {
        return Guard<int>(kRdiNoSuchPoint, [&] { return LinkOr(kRdiNoSuchPoint); });
    }
    // The host's module and point arguments are ignored; Run builds its breakpoint list from the
    // layer's own point table.
    static int RDI_CDECL Execute(RdiAgentHandle, RdiModuleHandle*, int, RdiPointHandle*) {
        return Guard<int>(kRdiLinkError, [&] { return Get().Execute(); });
    }
    static int RDI_CDECL Step(RdiAgentHandle, RdiModuleHandle*, int, unsigned, RdiPointHandle*) {
        return Guard<int>(kRdiLinkError, [&] { return Get().Step(); });
    }
    // An unknown code that throws answers kRdiUnimplemented, the same answer the layer gives a
    // code it does not know.
    static int RDI_CDECL SlotInfo(RdiModuleHandle, unsigned code, RdiInfoWord* arg1, RdiInfoWord* arg2) {
        return Guard<int>(kRdiUnimplemented, [&] { return Get().SlotInfo(code, arg1, arg2); });
    }
    // Constant answers need no Guard, since nothing in them can throw.
    static int RDI_CDECL PointInquiry(RdiModuleHandle, ARMword*, unsigned, unsigned, ARMword*) {
        return kRdiNoMorePoints;
    }
    static int RDI_CDECL AddConfig(RdiAgentHandle, uint32_t) { return kRdiUnimplemented; }
    static int RDI_CDECL LoadConfigData(RdiAgentHandle, uint32_t, const char*) { return kRdiUnimplemented; }
    static int RDI_CDECL SelectConfig(RdiAgentHandle, int, const char*, int, unsigned, unsigned*) {
        return kRdiUnimplemented;
    }
    // The same function serves both the driver and the CPU name list, so both lists come back
    // empty.
    static const void* RDI_CDECL Names(RdiAgentHandle) {
        return Guard<const void*>(nullptr, [&] { return Get().Names(); });
    }
    // The neutral 1 matches what the layer answers when it writes nothing, for a null buffer or a
    // length below 1.
    static int RDI_CDECL ErrMess(RdiAgentHandle, char* buffer, int length, int error) {
        return Guard<int>(1, [&] { return Get().ErrMess(buffer, length, error); });
    }
    static int RDI_CDECL LoadAgent(RdiAgentHandle, ARMword, uint32_t, void*, void*) { return kRdiUnimplemented; }
    static int RDI_CDECL TargetIsDead(RdiAgentHandle) { return kRdiUnimplemented; }

    // Calls Get(), so it is only used inside a Guard. Example: with the link lost and LinkStatus()
    // at 700 it answers 700; with LinkStatus() at 0 it answers result.
    static int LinkOr(int result) {
        int status = Get().Arm().LinkStatus();
        return status ? status : result;
    }

    // The agent vector's slots (FillRdiProcVectors derives the module vector from them).
    static TRDIProcVec Slots() {
        // Value-initialised, so typeName starts empty and any slot not assigned below stays null;
        // FillRdiProcVectors writes the driver's type name into the layer's own copy.
        TRDIProcVec v{};
        v.openagent = &OpenAgent;
        v.closeagent = &CloseAgent;
        v.open = &Open;
        v.close = &Close;
        v.read = &Read;
        v.write = &Write;
        v.CPUread = &CpuRead;
        v.CPUwrite = &CpuWrite;
        v.CPread = &CpRead;
        v.CPwrite = &CpWrite;
        v.setbreak = &SetBreak;
        v.clearbreak = &ClearBreak;
        v.setwatch = &SetWatch;
        v.clearwatch = &ClearWatch;
        v.execute = &Execute;
        v.step = &Step;
        v.info = &SlotInfo;
        v.pointinquiry = &PointInquiry;
        v.addconfig = &AddConfig;
        v.loadconfigdata = &LoadConfigData;
        v.selectconfig = &SelectConfig;
        v.drivernames = &Names;
        v.cpunames = &Names;
        v.errmess = &ErrMess;
        v.loadagent = &LoadAgent;
        v.targetisdead = &TargetIsDead;
        return v;
    }

    // ---- Exports
    static int RDI_STDCALL Valid_RDI_DLL() {
        // The layer's agent and module vectors are rebuilt from Slots() on every call; the export
        // answers 1 even when the fill threw.
        GuardVoid([] { Get().FillRdiProcVectors(Slots()); });
        return 1;
    }
    static void RDI_STDCALL SetVersion(int version) {
        GuardVoid([&] { Get().SetVersion(version); });
    }
    // A constant, whatever SetVersion was given.
    static int RDI_STDCALL GetVersion() { return kRdiVersion; }
    static int RDI_STDCALL Info(void*, unsigned code, RdiInfoWord* out1, RdiInfoWord* out2) {
        // A throw answers 0, which is also the layer's answer for codes it does not handle.
        return Guard<int>(0, [&] { return Get().Info(code, out1, out2); });
    }
    static const char* RDI_STDCALL Get_DLL_Description() {
        // The empty literal has static storage, so the pointer stays valid after a throw.
        return Guard<const char*>("", [] { return Get().Description(); });
    }
    static const TRDIProcVec* RDI_STDCALL GetRDIProcVec() {
        return Guard<const TRDIProcVec*>(nullptr, [] { return Get().AgentVector(); });
    }
    // Both initialise calls are accepted without doing anything.
    static int RDI_STDCALL Initialise(void*, void*) { return 1; }
    static int RDI_STDCALL ConsoleInitialise(void*, void*, void*) { return 0; }
    static int RDI_STDCALL Config(RdiConfigHandle config, void*) {
        GuardVoid([&] {
            RdiLayer& layer = Get();
            // Read first, so that the ignored-switch report and the dialog both work on the values
            // of the stored string.
            layer.Store().ReadToolConf(config);
            RdiDriverHooks& hooks = Hooks();
            // On Cancel the lambda returns before writing, and the stored string is left
            // unchanged.
            if (!RunConfigSetup(layer, hooks)) return;
            // A string too long for the store is said once: in a box when there is one.
            if (!layer.Store().WriteToolConf(config, hooks.showError ? nullptr : &layer) && hooks.showError)
                hooks.showError(layer.Store().TooLongText());
        });
        // Config answers 1 whether the setup was cancelled, completed or threw.
        return 1;
    }
    // Accepted without doing anything.
    static int RDI_STDCALL MultiConfig(void*, void*, void*) { return 1; }
    static void RDI_STDCALL Register_Yield_Callback(RdiYieldProc yield, void* argument) {
        // The layer keeps the procedure and its argument; its constructor routes the ArmDll's
        // yield to them, and a null procedure is never called.
        GuardVoid([&] { Get().RegisterYield(yield, argument); });
    }
    // No progress bar is driven: the flash download prints percent lines to the console instead.
    static void RDI_STDCALL SetProgressFunc(void*, void*) {}
    static void RDI_STDCALL ZeroProgressValues() {}
    // The host writes the image through the vector itself: nothing to do here.
    static int RDI_STDCALL Download(RdiConfigHandle, const char*) { return 0; }

    // The initialiser order must follow RdiExports' field order, because the braces fill the
    // fields by position.
    static RdiExports Table() {
        return RdiExports{
            &Valid_RDI_DLL,           &SetVersion,      &GetVersion,         &Info,    &Get_DLL_Description,
            &GetRDIProcVec,           &Initialise,      &ConsoleInitialise,  &Config,  &MultiConfig,
            &Register_Yield_Callback, &SetProgressFunc, &ZeroProgressValues, &Download};
    }
};

}  // namespace ads

// In the one source file of an ADS driver DLL: the fourteen exports under their undecorated names
// (the .def file lists them). Points: the driver's RdiEntryPoints type.
#define TS_RDI_DLL_EXPORTS(Points)                                                                                     \
    extern "C" {                                                                                                       \
    int RDI_STDCALL WinRDI_Valid_RDI_DLL() { return Points::Valid_RDI_DLL(); }                                         \
    void RDI_STDCALL WinRDI_SetVersion(int v) { Points::SetVersion(v); }                                               \
    int RDI_STDCALL WinRDI_GetVersion() { return Points::GetVersion(); }                                               \
    int RDI_STDCALL WinRDI_Info(void* f, unsigned c, ads::RdiInfoWord* a, ads::RdiInfoWord* b) {                       \
        return Points::Info(f, c, a, b);                                                                               \
    }                                                                                                                  \
    const char* RDI_STDCALL WinRDI_Get_DLL_Description() { return Points::Get_DLL_Description(); }                     \
    const ads::TRDIProcVec* RDI_STDCALL WinRDI_GetRDIProcVec() { return Points::GetRDIProcVec(); }                     \
    int RDI_STDCALL WinRDI_Initialise(void* a, void* b) { return Points::Initialise(a, b); }                           \
    int RDI_STDCALL WinRDI_ConsoleInitialise(void* a, void* b, void* c) { return Points::ConsoleInitialise(a, b, c); } \
    int RDI_STDCALL WinRDI_Config(void* h, void* w) { return Points::Config(h, w); }                                   \
    int RDI_STDCALL WinRDI_MultiConfig(void* a, void* b, void* c) { return Points::MultiConfig(a, b, c); }             \
    void RDI_STDCALL WinRDI_Register_Yield_Callback(ads::RdiYieldProc y, void* a) {                                    \
        Points::Register_Yield_Callback(y, a);                                                                         \
    }                                                                                                                  \
    void RDI_STDCALL WinRDI_SetProgressFunc(void* a, void* b) { Points::SetProgressFunc(a, b); }                       \
    void RDI_STDCALL WinRDI_ZeroProgressValues() { Points::ZeroProgressValues(); }                                     \
    int RDI_STDCALL WinRDI_Download(void* h, const char* f) { return Points::Download(h, f); }                         \
    }
