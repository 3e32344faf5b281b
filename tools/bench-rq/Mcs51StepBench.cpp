// The 8051 drivers' cost in round trips (one request and its reply) of what uVision repeats most
// while the user debugs: 100 single steps (AG_GoStep 2 with count 1, the register block read for
// the host's pc after each) on RQ_DLL, TS_XC800 and TS_LPC950, and a 256-byte code window of RQ_DLL
// read twice without a run between. Each row stands beside the least the drivers' step and read
// sequences allow, and beside the most this build may take: the run exits 1 when a count exceeds
// that (or a job fails). Counts, never time.
//
// The least per step (a target that halts at its first poll):
//   RQ_DLL: the start (control words read and written, the run flag read and written back, the
//     snapshot, the control words again, the step) 7, one status poll 3, the stop (the snapshot,
//     the register bank) 2, the run flag 3, SP for the register block 1: 16
//   TS_XC800: the register banks written 8, the run indicator 1, the pc written 3, the saved XRAM
//     bytes 1, the step 2, the status 1, the saved XRAM bytes read 1, the stop pc 4, the run
//     indicator 1, the register banks read 8, the six core SFRs for the block 6: 36
//   TS_LPC950: the run indicator, the context written, the step, the end of the run, the context
//     read, the run indicator, SP for the block: 7
//   RQ_DLL code window: none when the driver's code image holds the bytes; the window's bytes it
//     does not hold yet come from the emulator once: ceil(256 / 56) = 5, then none.
//
//   mcs51_step_bench DATA_DIR SETTINGS SCRATCH   (RQ.FMD and RQ.MDB from DATA_DIR; SETTINGS becomes
//                                                the data folder's TARQKEIL.DSK under SCRATCH)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "mcs51-emulator-uvision/dll/Deliverable.h"
#include "mcs51-probe-uvision/dll/Lpc950Deliverable.h"
#include "mcs51-probe-uvision/dll/Xc800Deliverable.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostProgram.h"
#include "platform/HostWindow.h"
#include "platform/NamedEvents.h"
#include "sim/EzusbProbeSim.h"
#include "sim/ProbeSim.h"
#include "sim/emulator/EmulatorOptions.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/RqCypressPort.h"
#include "sim/emulator/RqFirmware.h"
#include "sim/emulator/RqModel.h"
#include "sim/lpc950/Lpc950Target.h"
#include "sim/xc800/Xc800Target.h"
#include "ui/ScriptedBackend.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSteps = 100;
constexpr uint32_t kCodeWindow = 256;
// 0000: INC 30h  0002: MOV A,30h  0004: SJMP 0000
const std::vector<uint8_t> kLoop = {0x05, 0x30, 0xE5, 0x30, 0x80, 0xFA};

struct Host {
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    platform::QuietHostWindow window;
};

// uVision's start of a session: the enumeration with the options block, the hand-over, the connect.
template <class Driver, class Enumerate>
bool Open(Driver& driver, Enumerate enumerate, const std::string& uvPath, const char* options) {
    tslink::TUvOptionsBlock block{};
    std::snprintf(block.pathText, sizeof block.pathText, "%s", uvPath.c_str());
    std::snprintf(block.optionText, sizeof block.optionText, "%s", options);
    (driver.*enumerate)(&block, 2);
    driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(1)));
    return driver.AG_Init(tslink::kAgConnectGroup, nullptr) == 0;
}

struct Row {
    const char* what;
    size_t trips, least, most;
};

// The round trips of job; false when the job failed.
bool Count(const std::function<size_t()>& trips, const std::function<bool()>& job, size_t& counted) {
    const size_t before = trips();
    const bool done = job();
    counted = trips() - before;
    return done;
}

// kSteps single steps as the host makes them.
template <class Driver>
bool Steps(Driver& driver) {
    for (uint32_t i = 0; i < kSteps; ++i)
        if (driver.AG_GoStep(tslink::kGoStep, 1, nullptr) != 0) return false;
    return true;
}

// The tool folder whose parent holds JTAG.INI (the probe drivers' device list).
std::string ProbeUvPath() {
    std::string uv = std::string("C:") + TS_JTAG_INI_DIR + "/BIN";
    std::replace(uv.begin(), uv.end(), '/', '\\');
    return uv;
}

bool Xc800(std::vector<Row>& rows) {
    Host host;
    host.files.MapDrive('C', "/");
    sim::ProbeSimulator probe;
    sim::Xc800Target part(*sim::Xc800Target::FindVariant("xc800-24k"));
    probe.attach(&part);
    part.LoadImage(0, kLoop);
    xc800::Xc800Deliverable deliverable(
        xc800::DriverSeams{probe, host.clock, host.codePage, host.files, host.ui, host.window});
    xc800::Xc800Driver& driver = deliverable.Driver();
    if (!Open(driver, &xc800::Xc800Driver::EnumUv351, ProbeUvPath(), "-O0 -H00(10122083) -F1536")) return false;
    size_t trips = 0;
    const bool ok = Count([&] { return probe.RoundTrips(); }, [&] { return Steps(driver); }, trips);
    rows.push_back({"TS_XC800 100 steps", trips, 36 * kSteps, 36 * kSteps});
    return ok && probe.Faults().empty();
}

bool Lpc950(std::vector<Row>& rows) {
    Host host;
    host.files.MapDrive('C', "/");
    sim::EzusbProbeSimulator probe;
    sim::Lpc950Target part;
    probe.attach(&part);
    part.LoadImage(0, kLoop);
    lpc950::Lpc950Deliverable deliverable(
        lpc950::DriverSeams{probe, host.clock, host.codePage, host.files, host.ui, host.window});
    lpc950::Lpc950Driver& driver = deliverable.Driver();
    if (!Open(driver, &lpc950::Lpc950Driver::EnumUv351, ProbeUvPath(), "-O0 -H00(0015E083) -F1536")) return false;
    size_t trips = 0;
    const bool ok = Count([&] { return probe.RoundTrips(); }, [&] { return Steps(driver); }, trips);
    rows.push_back({"TS_LPC950 100 steps", trips, 7 * kSteps, 7 * kSteps});
    return ok && probe.Faults().empty();
}

// RQ_DLL on a Y3/T with the standard POD, in a Keil tree made under scratch with the delivered data
// files and the settings file.
bool Rq(std::vector<Row>& rows, const fs::path& data, const fs::path& settings, const fs::path& scratch) {
    const fs::path bin = scratch / "Keil" / "C51" / "BIN";
    fs::remove_all(scratch);
    fs::create_directories(bin);
    fs::create_directories(scratch / "Keil" / "UV4");
    for (const char* name : {"RQ.FMD", "RQ.MDB"}) fs::copy_file(data / name, bin / name);
    fs::copy_file(settings, bin / "TARQKEIL.DSK");
    Host host;
    host.files.MapDrive('C', scratch.string());
    sim::EmulatorOptions options;
    std::string error;
    if (!sim::ParseEmulatorOptions("kind=rq,good=1/0/4-9", options, error)) return false;
    sim::RqModel model(options.rq);
    sim::EmulatorSimulator pipes(model);
    sim::ProbeSimulator fx2;
    sim::RqCypressPort device(fx2, model);
    platform::FakeNamedEvents events;
    platform::FixedHostProgram program("C:\\Keil\\UV4\\UV4.EXE");
    (void)sim::PrepareRqModel(model, options, host.files, "C:\\Keil\\C51\\BIN\\");
    model.SetCode(0, kLoop);
    rq::RqDeliverable deliverable(
        rq::RqSeams{host.files, program, pipes, device, host.clock, host.codePage, events, host.ui}, host.window);
    rq::RqAgdiDriver& driver = deliverable.Driver();
    driver.Units().EnsureStarted();
    if (!Open(driver, &rq::RqAgdiDriver::EnumUv351, "", "")) return false;
    auto trips = [&] { return pipes.RoundTrips() + device.RoundTrips(); };
    bool ok = true;
    // The first read fetches the window (ceil(256 / 56) pieces), the second none.
    const Row reads[] = {{"RQ_DLL code window of 256 bytes", 0, (kCodeWindow + 55) / 56, (kCodeWindow + 55) / 56},
                         {"RQ_DLL the same window again", 0, 0, 0}};
    for (Row read : reads) {
        std::vector<uint8_t> bytes(kCodeWindow);
        ok &= Count(
            trips,
            [&] {
                tslink::TAgMemAccRecord record{0xFF000000, 0};
                return driver.AG_MemAcc(1, bytes.data(), &record, kCodeWindow) == 0 &&
                       std::equal(kLoop.begin(), kLoop.end(), bytes.begin());
            },
            read.trips);
        rows.push_back(read);
    }
    size_t counted = 0;
    ok &= Count(
        trips, [&] { return Steps(driver); }, counted);
    rows.push_back({"RQ_DLL 100 steps", counted, 16 * kSteps, 16 * kSteps});
    fs::remove_all(scratch);
    return ok && model.Faults().empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mcs51_step_bench DATA_DIR SETTINGS SCRATCH\n");
        return 2;
    }
    std::vector<Row> rows;
    bool done = Rq(rows, argv[1], argv[2], argv[3]);
    done &= Xc800(rows);
    done &= Lpc950(rows);
    bool within = true;
    for (const Row& r : rows) {
        std::printf("%-36s %6zu round trips (least the protocol allows: %zu, at most: %zu)\n", r.what, r.trips, r.least,
                    r.most);
        if (r.trips > r.most) {
            std::printf("  %s: more round trips than this build may take\n", r.what);
            within = false;
        }
    }
    if (!done) std::printf("unexpected: a job failed or a simulator saw a protocol fault\n");
    return done && within ? 0 : 1;
}
