// The host-call fuzzer of TS_XC800: uVision's calls into the driver, decoded from the input, against
// the simulated probe and XC800, with link faults at exchanges the input chooses. The frame and
// its checks are HostCallFuzz.h's; the probe seam (exchange count, faults, the stop during a run)
// is ProbeLinkFuzz.h's.
//
// The input: one connect first, as uVision makes it; then, until the input ends, a byte that
// picks the next operation of kOperations (by its index, modulo the table's size) followed by
// what that operation takes.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mcs51-probe-uvision/Xc800Driver.h"
#include "mcs51-probe-uvision/dll/Xc800Deliverable.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/xc800/Xc800Target.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/Mcs51HostOps.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace {

using hostfuzz::Hex;
using hostfuzz::Input;
using tslink::TUvBreakpoint;

// A small program in flash: a loop that counts in RAM and XRAM, and the undefined opcode 0xA5.
//   0000: mov dptr,#0F010h; loop: inc 30h; mov a,30h; movx @dptr,a; sjmp loop; 0009: db 0A5h
const std::vector<uint8_t> kProgram = {0x90, 0xF0, 0x10, 0x05, 0x30, 0xE5, 0x30, 0xF0, 0x80, 0xF9, 0xA5};
constexpr uint32_t kLoop = 0xFF000003, kUndefined = 0xFF000009;
const std::initializer_list<uint32_t> kPlaces = {0x01000000, 0x0100F000, 0xF0000000, 0xF3000000, 0xFE000000,
                                                 0xFF000000, 0xF0010500, 0x01050000, 0x42000000};
constexpr const char* kOptions = "-O7 -H00(10122083)";

// JTAG.INI is not needed in manual configuration.
using hostfuzz::NoFiles;

struct Xc800FuzzRig : hostfuzz::Mcs51Truth<Xc800FuzzRig> {
    // A stop of a core that ignores the halt reads the status up to a thousand times in the halt
    // and as many again in the stop's wait before the link counts as lost: bounded, but above the
    // frame's default.
    hostfuzz::Watch watch{hostfuzz::Limits{64, 10000}};
    sim::Xc800Target target;
    sim::ProbeSimulator probe;
    hostfuzz::FuzzProbePort port{probe, watch};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    NoFiles files;
    hostfuzz::QuietUi ui;
    hostfuzz::ReadingWindow window;
    xc800::Xc800Deliverable deliverable{xc800::DriverSeams{port, clock, codePage, files, ui, window}};
    xc800::Xc800Driver& driver = deliverable.Driver();
    std::deque<std::unique_ptr<TUvBreakpoint>> nodes;
    TUvBreakpoint* head = nullptr;
    uint32_t pcVariable = 0;
    tslink::TRegViewDesc view{};

    static Xc800FuzzRig*& Current() {
        static Xc800FuzzRig* rig = nullptr;
        return rig;
    }
    // The register view the driver registers at each connect.
    static void* Callback(int32_t code, void* argument) {
        if (code == tslink::kHostRegisterView && argument && Current())
            Current()->view = *static_cast<const tslink::TRegViewDesc*>(argument);
        return nullptr;
    }

    Xc800FuzzRig() {
        Current() = this;
        probe.attach(&target);
        target.LoadImage(0, kProgram);
        // The run loop's status poll is the OCDS transfer (code 35).
        port.SetProbe(driver.Xc800().Probe(), [](uint8_t code) { return code == xc800::kCmdOcdsTransfer; });
        hostfuzz::OpenAsHost(*this, &xc800::Xc800Driver::EnumUv351, kOptions, &Xc800FuzzRig::Callback);
    }
    ~Xc800FuzzRig() { Current() = nullptr; }

    size_t CachePages() { return driver.Engine().Cache().AllocatedPages(); }
    std::vector<std::string> LinkFaults() {
        std::vector<std::string> faults = probe.Faults();
        for (const std::string& f : target.Faults()) faults.push_back(f);
        return faults;
    }
    // The truth check's view of the simulated target (Mcs51Truth).
    bool TargetHalted() { return target.Halted(); }
    bool DriverLinkLost() { return driver.Engine().LinkLost(); }
    uint32_t TargetPc() { return target.Pc(); }
    // The halted program's PSW (the monitor's save area holds it); register writes reach the
    // target at once.
    uint8_t TargetPsw() { return target.PeekSaveArea(sim::Xc800Target::kSavePsw); }
    bool EditsWaitForRun() { return false; }
    // Code and internal RAM everywhere; XDATA in the part's XRAM window.
    bool TargetHas(uint32_t address) {
        if ((address >> 24) != 0x01) return true;
        const sim::Xc800Region& xram = sim::Xc800Target::Info(target.Variant()).xram;
        return (address & 0xFFFF) >= xram.first && (address & 0xFFFF) <= xram.last;
    }
    // XRAM 0xF000-0xF00F holds the monitor's bytes while the core is halted: the driver keeps the
    // program's bytes (and the host's writes of them) in its image and writes them back when the
    // next run starts.
    std::vector<hostfuzz::ViewExemption> ViewExemptions() {
        std::vector<hostfuzz::ViewExemption> table = Mcs51Truth::ViewExemptions();
        table.push_back({0x01000000 | sim::Xc800Target::kReservedXramFirst,
                         0x01000000 | sim::Xc800Target::kReservedXramLast, "the monitor's XRAM while halted"});
        return table;
    }
    truth::Mcs51Peeks Peeks() {
        auto& t = target;
        return {[&t](uint16_t a) { return t.PeekCode(a); }, [&t](uint16_t a) { return t.PeekXdata(a); },
                [&t](uint8_t a) { return t.PeekIram(a); }, [](uint8_t) { return uint8_t(0); }};
    }
    bool Executing() { return driver.Engine().Run().Executing(); }
    void Run(uint32_t code, uint32_t* address, Input& in) { hostfuzz::RunWithStop(*this, port, code, address, in); }
};


void Read(Xc800FuzzRig& rig, Input& in) { hostfuzz::Mcs51Read(rig, in, kPlaces); }
void Write(Xc800FuzzRig& rig, Input& in) { hostfuzz::Mcs51Write(rig, in, kPlaces); }
void MemAccAnyCode(Xc800FuzzRig& rig, Input& in) { hostfuzz::Mcs51MemAccAnyCode(rig, in, kPlaces); }
void MemAtt(Xc800FuzzRig& rig, Input& in) { hostfuzz::Mcs51MemAtt(rig, in, kPlaces); }
void SetBreakpoint(Xc800FuzzRig& rig, Input& in) { hostfuzz::Mcs51SetBreakpoint(rig, in, {kLoop, kLoop + 2, kLoop + 4, kLoop & 0xFFFF, kUndefined}, kPlaces); }
void ReadRegister(Xc800FuzzRig& rig, Input& in) { hostfuzz::Mcs51ReadRegister(rig, in); }
void WriteRegister(Xc800FuzzRig& rig, Input& in) { hostfuzz::Mcs51WriteRegister(rig, in, kLoop); }

void GoUntil(Xc800FuzzRig& rig, Input& in) { hostfuzz::GoUntilExport(rig, in, {kLoop + 2, kLoop & 0xFFFF, 0xFFFFFFFFu}, kPlaces); }

void LinkFault(Xc800FuzzRig& rig, Input& in) {
    if (in.Flag()) {
        hostfuzz::FailCallAhead(rig, in);
    } else if (in.Flag()) {
        hostfuzz::WrongReplyLength(rig, in, 32, 6);
    } else {
        const uint8_t command = in.OneOf<uint8_t>({36, 37});
        const size_t nth = 1 + in.Below(16);
        rig.watch.Detail("result of " + std::to_string(command) + " at " + std::to_string(nth));
        rig.target.FailCommandAt(command, nth);
    }
}

void TargetFault(Xc800FuzzRig& rig, Input& in) { hostfuzz::CorePaceFault(rig.target, in); }

void BreakpointQuery(Xc800FuzzRig& rig, Input& in) { hostfuzz::BreakpointQuery(rig, in, kPlaces); }

const hostfuzz::Operation<Xc800FuzzRig> kOperations[] = {
    {"connect", hostfuzz::Connect<Xc800FuzzRig>},            // 0
    {"disconnect", hostfuzz::Disconnect<Xc800FuzzRig>},      // 1
    {"reset", hostfuzz::Reset<Xc800FuzzRig>},                // 2
    {"read", Read},                  // 3
    {"write", Write},                // 4
    {"memacc", MemAccAnyCode},       // 5
    {"memattr", MemAtt},             // 6
    {"bp-set", SetBreakpoint},       // 7
    {"bp-clear", hostfuzz::ClearBreakpoint<Xc800FuzzRig>},   // 8
    {"bp-query", BreakpointQuery},   // 9
    {"reg-read", ReadRegister},      // 10
    {"reg-write", WriteRegister},    // 11
    {"step", hostfuzz::StepExport<Xc800FuzzRig>},                  // 12
    {"go", hostfuzz::GoExport<Xc800FuzzRig>},                      // 13
    {"go-until", GoUntil},           // 14
    {"stop", hostfuzz::StopWhileIdle<Xc800FuzzRig>},         // 15
    {"link-fault", LinkFault},       // 16
    {"target-fault", TargetFault},   // 17
    {"history", hostfuzz::History<Xc800FuzzRig>},            // 18
    {"view", hostfuzz::Mcs51ViewCall<Xc800FuzzRig>},         // 19
    {"bank-write", hostfuzz::Mcs51BankWrite<Xc800FuzzRig>},  // 20
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return hostfuzz::ConnectAndRun(data, size, kOperations);
}
