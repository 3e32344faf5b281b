// rdihost on Windows: loads the ADS driver's DLL by name (and, through its import, the test
// build's ToolConf.dll, which forwards to this host's store), resolves the fourteen WinRDI_
// exports and plays the RDI host's side. Message boxes the driver shows are read and closed by a
// watcher thread.
#include <windows.h>

#include <iostream>
#include <string>
#include <thread>

#include "tools/rdihost/RdiHost.h"
#include "tools/hostscript/WinBoxWatcher.h"

namespace {

const char* const kExportNames[] = {
    "WinRDI_Valid_RDI_DLL",  "WinRDI_SetVersion",       "WinRDI_GetVersion",
    "WinRDI_Info",           "WinRDI_Get_DLL_Description", "WinRDI_GetRDIProcVec",
    "WinRDI_Initialise",     "WinRDI_ConsoleInitialise", "WinRDI_Config",
    "WinRDI_MultiConfig",    "WinRDI_Register_Yield_Callback", "WinRDI_SetProgressFunc",
    "WinRDI_ZeroProgressValues", "WinRDI_Download"};
constexpr size_t kExports = sizeof kExportNames / sizeof kExportNames[0];
static_assert(sizeof(ads::RdiExports) == kExports * sizeof(void*), "one slot per export, in this order");

}  // namespace

int main(int argc, char** argv) {
    rdihost::Options options;
    std::string error;
    if (!rdihost::StartUp(std::vector<std::string>(argv + 1, argv + argc), {"TS_ADS", "Y6M_ADS"}, options, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    if (options.help) {
        std::cout << rdihost::HelpText("");
        return 0;
    }
    // The test build's USBLNK.DLL beside Y6M_ADS.dll takes its emulator's set-up from here.
    if (!options.emulator.empty()) SetEnvironmentVariableA("TS_EMULATOR", options.emulator.c_str());
    const std::string name = options.driver + ".dll";
    HMODULE dll = LoadLibraryA(name.c_str());
    if (!dll) {
        std::cerr << "rdihost: cannot load " << name << '\n';
        return 1;
    }
    rdihost::Platform platform;
    void** slots = reinterpret_cast<void**>(&platform.exports);
    for (size_t i = 0; i < kExports; ++i) {
        FARPROC proc = GetProcAddress(dll, kExportNames[i]);
        if (!proc) {
            std::cerr << "rdihost: " << name << " does not export " << kExportNames[i] << '\n';
            return 1;
        }
        slots[i] = reinterpret_cast<void*>(proc);
    }
    platform.codePage = GetACP();
    platform.waitBeforeStop = [](uint32_t ms, const std::atomic<bool>& done) {
        for (uint32_t waited = 0; waited < ms && !done; waited += 10) Sleep(10);
    };
    std::cout << "driver: " << name << " (" << kExports << " exports)\n";

    uvhost::BoxWatcher watcher;
    watcher.onBox = [](const std::string& text) {
        if (auto* host = rdihost::RdiHost::Current()) host->OnBox(text);
    };
    std::thread watching([&] { watcher.Run(); });
    int status = 1;
    {
        rdihost::RdiHost host(options, platform, std::cout);
        host.Start();
        status = host.RunScript(options.script);
    }
    watcher.stop = true;
    watching.join();
    return status;
}
