// Y6M_ADS.dll as the RDI host loads it, under wine: its exports by name, the test build's
// ToolConf.dll beside it (forwarding through the handle to this test's store). Without USBLNK.DLL beside the driver the connect fails at once with
// "No Y6 + ADPARM found"; with the stand-in USBLNK.DLL (anonymous pipes served by the simulated
// emulator on a thread) the driver connects through real file reads and writes and reads the
// target's memory.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "arm-ads/RdiRecords.h"
#include "tools/rdihost/ToolConfForward.h"

namespace {

using ValidProc = int(RDI_STDCALL*)();
using VectorProc = const ads::TRDIProcVec*(RDI_STDCALL*)();

// The folder of this program, where the build puts the driver and the stand-ins.
std::string ProgramFolder() {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path, n);
    return full.substr(0, full.find_last_of("\\/"));
}

// A folder of its own holding the driver, the ToolConf stand-in and, when asked, USBLNK.DLL.
std::string DriverFolder(const char* name, bool withUsbLnk) {
    const std::string built = ProgramFolder();
    char base[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base, n) + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyFileA((built + "\\Y6M_ADS.dll").c_str(), (folder + "\\Y6M_ADS.dll").c_str(), FALSE);
    CopyFileA((built + "\\ToolConf.dll").c_str(), (folder + "\\ToolConf.dll").c_str(), FALSE);
    std::string usblnk = folder + "\\USBLNK.DLL";
    if (withUsbLnk)
        CopyFileA((built + "\\USBLNK.DLL").c_str(), usblnk.c_str(), FALSE);
    else
        DeleteFileA(usblnk.c_str());
    return folder;
}

struct Host {
    std::vector<std::string> lines;
    static int RDI_CDECL Print(void* self, const char* format, void*) {
        static_cast<Host*>(self)->lines.push_back(format);
        return 0;
    }
};

struct LoadedDriver {
    HMODULE module = nullptr;
    const ads::TRDIProcVec* vec = nullptr;
    explicit LoadedDriver(const std::string& folder) {
        module = LoadLibraryExA((folder + "\\Y6M_ADS.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) return;
        auto valid = reinterpret_cast<ValidProc>(reinterpret_cast<void*>(GetProcAddress(module, "WinRDI_Valid_RDI_DLL")));
        auto get = reinterpret_cast<VectorProc>(reinterpret_cast<void*>(GetProcAddress(module, "WinRDI_GetRDIProcVec")));
        if (valid && get && valid()) vec = get();
    }
    ~LoadedDriver() {
        if (module) FreeLibrary(module);
    }
};

// The host's store behind the configuration handle, with the driver's options.
struct Store {
    std::map<std::string, std::string> tags{
        {"TS_OPTION", "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)"}};
    rdihost::ToolConfForward handle{&Lookup, &Update, &Update, this};
    static const char* Lookup(void* store, const char* tag) {
        auto& tags = static_cast<Store*>(store)->tags;
        auto it = tags.find(tag);
        return it == tags.end() ? nullptr : it->second.c_str();
    }
    static void Update(void* store, const char* tag, const char* value) { static_cast<Store*>(store)->tags[tag] = value; }
};

}  // namespace

TEST(Win32Y6mAds, WithoutUsbLnkTheConnectFailsAtOnce) {
    const std::string folder = DriverFolder("ts-y6m-alone-", false);
    LoadedDriver driver(folder);
    ASSERT_NE(driver.module, nullptr) << GetLastError();
    ASSERT_NE(driver.vec, nullptr);
    EXPECT_EQ(std::string(driver.vec->typeName), "Y6/ADPARM");
    Store store;
    Host host;
    ads::TRdiHostInterface hostInterface{&Host::Print, nullptr, &host};
    ads::RdiAgentHandle agent = nullptr;
    const DWORD start = GetTickCount();
    EXPECT_EQ(driver.vec->openagent(&agent, 0, &store.handle, &hostInterface, nullptr), 256);
    // Eight failed opens with their 1 ms pauses: no wait on an emulator that is not there.
    EXPECT_LT(GetTickCount() - start, 5000u);
    bool found = false;
    for (const std::string& line : host.lines) found |= line.find("No Y6 + ADPARM found") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(Win32Y6mAds, ThroughTheStandInUsbLnkItConnectsAndReadsMemory) {
    const std::string folder = DriverFolder("ts-y6m-usblnk-", true);
    LoadedDriver driver(folder);
    ASSERT_NE(driver.vec, nullptr) << GetLastError();
    Store store;
    Host host;
    ads::TRdiHostInterface hostInterface{&Host::Print, nullptr, &host};
    ads::RdiAgentHandle agent = nullptr;
    ASSERT_EQ(driver.vec->openagent(&agent, 0, &store.handle, &hostInterface, nullptr), 0);
    ASSERT_EQ(driver.vec->open(nullptr, 0, &store.handle, &hostInterface, nullptr), 0);
    // The options written back through the handle carry the emulator's firmware version 1.00.
    EXPECT_NE(store.tags["TS_OPTION"].find(" -WH0100 "), std::string::npos) << store.tags["TS_OPTION"];
    std::vector<uint8_t> bytes(8, 0xEE);
    unsigned count = 8;
    ASSERT_EQ(driver.vec->read(nullptr, 0x40000000, bytes.data(), &count, 0), 0);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 3, 6, 9, 12, 15, 18, 21}));
}
