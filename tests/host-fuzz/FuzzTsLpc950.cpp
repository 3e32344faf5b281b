// The host-call fuzzer of TS_LPC950: uVision's calls into the driver, decoded from the input,
// against the simulated EZ-USB probe and LPC950, with link faults at exchanges the input chooses.
// The frame and its checks are HostCallFuzz.h's; the probe seam (exchange count, faults, the stop
// during a run) is ProbeLinkFuzz.h's; the 8051 operations are Mcs51HostOps.h's.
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

#include "mcs51-probe-uvision/Lpc950Driver.h"
#include "mcs51-probe-uvision/dll/Lpc950Deliverable.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/EzusbProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/Mcs51HostOps.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"
#include "tests/common/RecordingHost.h"

namespace {

using hostfuzz::Input;
using tslink::TUvBreakpoint;

// JTAG.INI is not needed in manual configuration.
using hostfuzz::NoFiles;

// A small program in flash: a loop that counts in RAM and XDATA, and the undefined opcode 0xA5.
//   0000: mov dptr,#0010h; loop: inc 30h; mov a,30h; movx @dptr,a; sjmp loop; 0009: db 0A5h
const std::vector<uint8_t> kProgram = {0x90, 0x00, 0x10, 0x05, 0x30, 0xE5, 0x30, 0xF0, 0x80, 0xF9, 0xA5};
constexpr const char* kOptions = "-O7 -H00(0015E083) -F1792";

struct Lpc950FuzzRig : hostfuzz::Mcs51Truth<Lpc950FuzzRig> {
    static constexpr uint32_t kLoop = 0xFF000003, kUndefined = 0xFF000009;
    static inline const std::initializer_list<uint32_t> kPlaces = {0x01000000, 0x010001F0, 0xF0000000, 0xF3000000, 0xF300007F, 0xFE000000, 0xFF000000, 0xFF003FF0,
                0x01050000, 0x42000000};

    hostfuzz::Watch watch{hostfuzz::Limits{}};
    sim::Lpc950Target target;
    sim::EzusbProbeSimulator probe;
    hostfuzz::FuzzEzusbPort port{probe, watch};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    NoFiles files;
    hostfuzz::QuietUi ui;
    hostfuzz::ReadingWindow window;
    lpc950::Lpc950Deliverable deliverable{lpc950::DriverSeams{port, clock, codePage, files, ui, window}};
    lpc950::Lpc950Driver& driver = deliverable.Driver();
    std::deque<std::unique_ptr<TUvBreakpoint>> nodes;
    TUvBreakpoint* head = nullptr;
    uint32_t pcVariable = 0;
    std::vector<uint8_t> image;
    std::vector<tslink::TUvDownloadRecord> records;
    tslink::TRegViewDesc view{};

    static Lpc950FuzzRig*& Current() {
        static Lpc950FuzzRig* current = nullptr;
        return current;
    }
    // The download records the input gave, handed out one after the other; the register view the
    // driver registers at each connect.
    static void* Callback(int32_t code, void* argument) {
        Lpc950FuzzRig* rig = Current();
        if (rig && code == tslink::kHostRegisterView && argument)
            rig->view = *static_cast<const tslink::TRegViewDesc*>(argument);
        if (!rig || code != tslink::kHostNextDownloadRecord) return nullptr;
        return hosttest::NextDownloadRecord(rig->records, argument);
    }

    Lpc950FuzzRig() {
        Current() = this;
        probe.attach(&target);
        target.LoadImage(0, kProgram);
        // The run loop's status poll is the status command (45); a run of single steps (while
        // access breakpoints are set) polls nothing, and its stop comes at a step command (43).
        port.SetProbe(driver.Lpc950().Probe(),
                      [](uint8_t code) { return code == lpc950::kCmdLpcReadStatus || code == lpc950::kCmdLpcStep; });
        hostfuzz::OpenAsHost(*this, &lpc950::Lpc950Driver::EnumUv351, kOptions, &Lpc950FuzzRig::Callback);
    }
    ~Lpc950FuzzRig() { Current() = nullptr; }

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
    // The halted core's PSW; the driver keeps register edits for its next context write.
    uint8_t TargetPsw() { return target.Registers().psw; }
    bool EditsWaitForRun() { return true; }
    // The part's 16 KB of flash and 512 bytes of XDATA; internal RAM everywhere.
    bool TargetHas(uint32_t address) {
        const uint32_t space = address >> 24, offset = address & 0xFFFF;
        if (space == 0xFF) return offset < sim::Lpc950Target::kFlashSize;
        if (space == 0x01) return offset < sim::Lpc950Target::kXdataSize;
        return true;
    }
    truth::Mcs51Peeks Peeks() {
        auto& t = target;
        return {[&t](uint16_t a) { return t.PeekCode(a); }, [&t](uint16_t a) { return t.PeekXdata(a); },
                [&t](uint8_t a) { return t.PeekIram(a); }, [](uint8_t) { return uint8_t(0); }};
    }
    bool Executing() { return driver.Engine().Run().Executing(); }
    void Run(uint32_t code, uint32_t* address, Input& in) { hostfuzz::RunWithStop(*this, port, code, address, in); }
};

using Rig = Lpc950FuzzRig;
constexpr uint32_t kLoop = Rig::kLoop, kUndefined = Rig::kUndefined;

void Read(Rig& rig, Input& in) { hostfuzz::Mcs51Read(rig, in, Rig::kPlaces); }
void Write(Rig& rig, Input& in) { hostfuzz::Mcs51Write(rig, in, Rig::kPlaces); }
void MemAccAnyCode(Rig& rig, Input& in) { hostfuzz::Mcs51MemAccAnyCode(rig, in, Rig::kPlaces); }
void MemAtt(Rig& rig, Input& in) { hostfuzz::Mcs51MemAtt(rig, in, Rig::kPlaces); }
void SetBreakpoint(Rig& rig, Input& in) {
    hostfuzz::Mcs51SetBreakpoint(rig, in, {kLoop, kLoop + 2, kLoop + 4, kLoop & 0xFFFF, kUndefined}, Rig::kPlaces);
}
void ReadRegister(Rig& rig, Input& in) { hostfuzz::Mcs51ReadRegister(rig, in); }
void WriteRegister(Rig& rig, Input& in) { hostfuzz::Mcs51WriteRegister(rig, in, kLoop); }
void BreakpointQuery(Rig& rig, Input& in) { hostfuzz::BreakpointQuery(rig, in, Rig::kPlaces); }

void GoUntil(Rig& rig, Input& in) { hostfuzz::GoUntilExport(rig, in, {kLoop + 2, kLoop & 0xFFFF, 0xFFFFFFFFu}, Rig::kPlaces); }

void LinkFault(Lpc950FuzzRig& rig, Input& in) {
    if (in.Flag()) {
        hostfuzz::FailCallAhead(rig, in);
    } else if (in.Flag()) {
        hostfuzz::WrongReplyLength(rig, in, 32, 16);
    } else {
        const uint8_t command = in.OneOf<uint8_t>({36, 37, 38, 39, 41});
        const size_t nth = 1 + in.Below(16);
        rig.watch.Detail("refused " + std::to_string(command) + " at " + std::to_string(nth));
        rig.target.RefuseWriteAt(command, nth);
    }
}

void TargetFault(Lpc950FuzzRig& rig, Input& in) {
    hostfuzz::CorePaceFault(rig.target, in);
    rig.target.SetLinkBits(in.Below(8) == 0 ? uint8_t(in.Below(4)) : 1);
}

// The flash download with records the input gives (some past the flash, some past 0xFFFF).
void Download(Lpc950FuzzRig& rig, Input& in) {
    const size_t count = in.Below(4);
    rig.image = in.Bytes(in.Length(0x400));
    rig.records.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t start = in.Flag() ? in.Below(0x4000) : in.Word();
        const uint32_t size = rig.image.empty() ? 0 : 1 + in.Below(uint32_t(rig.image.size()));
        rig.records.push_back({start, size, rig.image.data(), uint32_t(rig.image.size())});
    }
    rig.records.push_back({0, 0, nullptr, 0});
    rig.watch.Detail(std::to_string(count) + " records");
    rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr);
    rig.driver.AG_Init(tslink::kAgDownload, nullptr);
}

const hostfuzz::Operation<Lpc950FuzzRig> kOperations[] = {
    {"connect", hostfuzz::Connect<Lpc950FuzzRig>},                  // 0
    {"disconnect", hostfuzz::Disconnect<Lpc950FuzzRig>},            // 1
    {"reset", hostfuzz::Reset<Lpc950FuzzRig>},                      // 2
    {"read", Read},                        // 3
    {"write", Write},                      // 4
    {"memacc", MemAccAnyCode},             // 5
    {"memattr", MemAtt},                   // 6
    {"bp-set", SetBreakpoint},             // 7
    {"bp-clear", hostfuzz::ClearBreakpoint<Lpc950FuzzRig>},         // 8
    {"bp-query", BreakpointQuery},     // 9
    {"reg-read", ReadRegister},            // 10
    {"reg-write", WriteRegister},          // 11
    {"step", hostfuzz::StepExport<Lpc950FuzzRig>},                        // 12
    {"go", hostfuzz::GoExport<Lpc950FuzzRig>},                            // 13
    {"go-until", GoUntil},                 // 14
    {"stop", hostfuzz::StopWhileIdle<Lpc950FuzzRig>},               // 15
    {"link-fault", LinkFault},                                      // 16
    {"target-fault", TargetFault},                                  // 17
    {"history", hostfuzz::History<Lpc950FuzzRig>},                  // 18
    {"download", Download},                                         // 19
    {"view", hostfuzz::Mcs51ViewCall<Lpc950FuzzRig>},               // 20
    {"bank-write", hostfuzz::Mcs51BankWrite<Lpc950FuzzRig>},        // 21
    {"all-reg", hostfuzz::Mcs51AllRegisters<Lpc950FuzzRig>},        // 22
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return hostfuzz::ConnectAndRun(data, size, kOperations);
}
