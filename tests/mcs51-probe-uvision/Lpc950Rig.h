// TS_LPC950's driver object as uVision drives it, on the simulated EZ-USB probe and LPC950, with
// the thread-safe fake clock, JTAG.INI held in memory and the recording host of the 8051 tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "mcs51-probe-uvision/dll/Lpc950Deliverable.h"
#include "platform/CodePage.h"
#include "sim/EzusbProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"
#include "tests/mcs51-probe-uvision/Xc800Rig.h"

namespace lpc950test {

using xc800test::kJtagIni;
using xc800test::kMessageNumber;
using xc800test::kUvPath;
using xc800test::kWindow;
using xc800test::LockedClock;
using xc800test::MemoryFiles;
using xc800test::Program;
using xc800test::RecordingUi;
using xc800test::RecordingWindow;

constexpr uint32_t kCode = 0xFF000000, kData = 0xF0000000, kIdata = 0xF3000000, kXdata = 0x01000000;
constexpr uint32_t kPc = 0x500, kAcc = 20, kDptr = 24;

struct Lpc950Rig : xc800test::Mcs51HostCalls<Lpc950Rig> {
    sim::Lpc950Target target;
    sim::EzusbProbeSimulator probe;
    LockedClock clock;
    platform::FixedCodePage codePage{1252};
    MemoryFiles files;
    RecordingUi ui;
    RecordingWindow window{kWindow, kMessageNumber};
    lpc950::Lpc950Deliverable deliverable{lpc950::DriverSeams{probe, clock, codePage, files, ui, window}};
    lpc950::Lpc950Driver& driver = deliverable.Driver();

    tslink::TUvBreakpoint* head = nullptr;
    std::deque<tslink::TUvBreakpoint> nodes;
    uint32_t pcVariable = 0;
    std::mutex hostLock;
    std::vector<std::string> commands;
    std::vector<tslink::TUvDownloadRecord> records;

    static void* Callback(int32_t code, void* argument) {
        Lpc950Rig* rig = Current();
        if (!rig) return nullptr;
        if (code == tslink::kHostCommand && argument) {
            std::lock_guard<std::mutex> hold(rig->hostLock);
            rig->commands.push_back(static_cast<const char*>(argument));
        }
        if (code == tslink::kHostNextDownloadRecord) {
            return hosttest::NextDownloadRecord(rig->records, argument);
        }
        return nullptr;
    }

    // options: the project's option string (manual configuration with the LPC950's id by default).
    explicit Lpc950Rig(const std::string& options = "-O0 -H00(0015E083)") {
        probe.attach(&target);
        files.Put(kJtagIni, "0x0015E083, LPC952, LPC95X, 8\r\n0x10122083, XC886 24K, XC886, 8\r\n");
        OpenAsHost(options);
    }
    ~Lpc950Rig() { Current() = nullptr; }

};

}  // namespace lpc950test
