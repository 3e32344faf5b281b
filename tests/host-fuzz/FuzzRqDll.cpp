// The host-call fuzzer of RQ_DLL: uVision's calls into the driver, decoded from the input, against
// the simulated RQ emulator behind its pipes, with failed exchanges where the input chooses and
// the host's stop delivered at a status poll of a run. The frame and its checks are
// HostCallFuzz.h's, the calls every uVision driver shares HostCallOps.h's.
//
// The input: the enumeration and one connect first, as uVision makes them; then, until the input
// ends, a byte that picks the next operation of kOperations followed by what that operation takes.
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/common/LittleEndian.h"
#include "mcs51-emulator-uvision/RqAgdiDriver.h"
#include "mcs51-emulator-uvision/dll/Deliverable.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "mcs51/Mcs51Registers.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostProgram.h"
#include "platform/NamedEvents.h"
#include "sim/ProbeSim.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/RqCypressPort.h"
#include "sim/emulator/RqModel.h"
#include "tests/common/MemoryFiles.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/Mcs51HostOps.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"

namespace {

using hostfuzz::Hex;
using hostfuzz::Input;
using tslink::TUvBreakpoint;

// 0000: MOV DPTR,#0F010h  0003: INC 30h  0005: MOV A,30h  0007: MOVX @DPTR,A  0008: SJMP 0003
const std::vector<uint8_t> kProgram = {0x90, 0xF0, 0x10, 0x05, 0x30, 0xE5, 0x30, 0xF0, 0x80, 0xF9};
constexpr uint32_t kLoop = 0x0003;
const std::initializer_list<uint32_t> kPlaces = {0x01000000, 0x0100F000, 0xF0000000, 0xF3000000, 0xFE000000,
                                                 0xFF000000, 0x00000000, 0x01050000, 0x42000000};
constexpr const char* kFolder = "C:\\Keil\\C51\\BIN\\";

// The data folder in memory.
using DataFiles = hosttest::MemoryFiles;

void String(std::vector<uint8_t>& out, const std::string& text) {
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A database of one vendor with one MCU for every POD, its description block after the trailer.
std::vector<uint8_t> Database() {
    std::vector<uint8_t> f;
    String(f, std::string("TARQ MCU DataBase, !DO NOT MODIFY THIS FILE!") + char(0x1A));
    tslink::AppendLe32(f, 1);
    String(f, "Vendor");
    f.push_back(1);
    f.push_back(0);
    String(f, "CPU51");
    tslink::AppendLe32(f, 0x7FFFFFFF);
    const size_t offsetAt = f.size();
    tslink::AppendLe32(f, 0);
    tslink::AppendLe32(f, 0);
    tslink::AppendLe32(f, 0);
    tslink::AppendLe32(f, 0x12345678);
    tslink::AppendLe32(f, 0x55AA00FF);
    tslink::PutLe32(f.data() + offsetAt, uint32_t(f.size()));
    for (int i = 0; i < 4; ++i) String(f, "text");
    for (int i = 0; i < 55; ++i) tslink::AppendLe32(f, 0);
    for (int i = 0; i < 20; ++i) String(f, "");
    return f;
}

// A container with the standard POD's images for a Y3/T.
std::vector<uint8_t> Container(const std::vector<uint8_t>& image, const std::vector<uint8_t>& monitor) {
    std::vector<uint8_t> f = {14, 'R', 'Q', '.', 'F', 'M', 'D', 0x1A, 0x01, 0x00, 0x00, 0x20, 0x05, 0x09, 0x03};
    f.resize(23, 0);
    tslink::AppendLe32(f, 2);
    const std::pair<const char*, const std::vector<uint8_t>*> entries[] = {{"Y3ST51", &image}, {"MST51", &monitor}};
    uint32_t offset = 27 + 35 * 2;
    for (const auto& [name, data] : entries) {
        std::vector<uint8_t> field(23, 0);
        field[0] = uint8_t(std::strlen(name));
        std::memcpy(field.data() + 1, name, std::strlen(name));
        f.insert(f.end(), field.begin(), field.end());
        tslink::AppendLe32(f, offset);
        tslink::AppendLe32(f, uint32_t(data->size() + 1));
        tslink::AppendLe32(f, 0);
        offset += uint32_t(data->size() + 1);
    }
    for (const auto& [name, data] : entries) {
        uint8_t sum = 0;
        for (uint8_t b : *data) sum = uint8_t(sum + b);
        f.insert(f.end(), data->begin(), data->end());
        f.push_back(sum);
    }
    return f;
}

class NoProgress : public tslink::ProgressSteps {
public:
    void ShowProgress(uint16_t, const std::string&) override {}
    void StepProgress() override {}
    void CloseProgress() override {}
};

// The settings file: the standard POD, 12 MHz, and a clock record already searched and
// calibrated (at a sample point the simulated emulator takes), so that each input's start-up
// does not search the PLL again.
std::vector<uint8_t> Settings() {
    static const std::vector<uint8_t> bytes = [] {
        rq::TDskSettings s = rq::BlankDskSettings();
        const std::string& signature = rq::DskSignature();
        std::copy(signature.begin(), signature.end(), s.Signature);
        s.PodIndex = 2;
        s.OscillatorHz = 12000000;
        s.Reserved1080 = 1;
        platform::FixedCodePage codePage{1252};
        tslink::Messages messages{rq::RqMessageTable(), codePage};
        NoProgress progress;
        rq::TClockSettings c{};
        c.clockMode = 3;
        rq::UpdateClockSettings(s.OscillatorHz, c, s.ClockRecord, progress, messages);
        c.calX = 1;
        c.calY = 0;
        c.calI = 5;
        c.calD = 1;
        c.calValid = 1;
        c.checksum = rq::ClockSettingsChecksum(c);
        s.ClockRecord = c;
        return rq::DskSettingsBytes(s);
    }();
    return bytes;
}

// The emulator's pipes as the fuzzer drives them: every request written is one exchange of the
// watch; the host's stop comes at the start of a chosen status poll of a run (the request of that
// poll is kept aside and written as it was afterwards).
class FuzzPipes : public platform::EmulatorPipes {
public:
    FuzzPipes(sim::EmulatorSimulator& inner, hostfuzz::Watch& watch) : inner_(inner), watch_(watch) {}
    std::function<bool()> running;

    // (counted on the exchanges made: the record of requests keeps only the last ones)
    void FailAhead(uint32_t ahead) { inner_.FailExchangeAt(inner_.Exchanges() + ahead); }
    void StopAtPoll(uint32_t poll, std::function<void()> stop) {
        polls_ = poll;
        stop_ = std::move(stop);
    }
    void CancelStop() { stop_ = nullptr; }

    platform::PipeHandle OpenWritePipe() override { return inner_.OpenWritePipe(); }
    platform::PipeHandle OpenReadPipe() override { return inner_.OpenReadPipe(); }
    bool Write(platform::PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) override {
        watch_.Exchange();
        std::vector<uint8_t> request(data, data + length);
        // A status read is a poll once the run's step or go went out: the start reads the status
        // too, but under the run lock, which a stop from another thread waits for.
        const bool run = running && running();
        if (!run) started_ = false;
        if (stop_ && length && data[0] == 10 && run && started_ && --polls_ == 0) {
            auto stop = std::move(stop_);
            stop_ = nullptr;
            stop();
        }
        if (length && (data[0] == 77 || data[0] == 78)) started_ = true;
        return inner_.Write(h, request.data(), length, written);
    }
    bool Read(platform::PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) override {
        return inner_.Read(h, data, length, got);
    }
    void Close(platform::PipeHandle h) override { inner_.Close(h); }

private:
    sim::EmulatorSimulator& inner_;
    hostfuzz::Watch& watch_;
    uint32_t polls_ = 0;
    bool started_ = false;
    std::function<void()> stop_;
};

sim::RqSetup Emulator() {
    sim::RqSetup s;
    s.modelCode = 4;
    for (uint8_t i = 4; i <= 9; ++i) s.goodTimings.insert({1, 0, i, 1});
    return s;
}

struct RqFuzzRig : hostfuzz::Mcs51Truth<RqFuzzRig> {
    hostfuzz::Watch watch{hostfuzz::Limits{}};
    const std::vector<uint8_t> image = std::vector<uint8_t>(600, 0x3C);
    const std::vector<uint8_t> monitor = std::vector<uint8_t>(6144, 0x5D);
    sim::RqModel model{Emulator()};
    sim::EmulatorSimulator simulator{model};
    FuzzPipes pipes{simulator, watch};
    sim::ProbeSimulator fx2;
    sim::RqCypressPort device{fx2, model};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    platform::FakeNamedEvents events;
    platform::FixedHostProgram host{"C:\\Keil\\UV4\\UV4.EXE"};
    DataFiles files;
    hostfuzz::QuietUi ui;
    hostfuzz::ReadingWindow window;
    rq::RqDeliverable deliverable{rq::RqSeams{files, host, pipes, device, clock, codePage, events, ui}, window};
    rq::RqAgdiDriver& driver = deliverable.Driver();
    std::deque<std::unique_ptr<TUvBreakpoint>> nodes;
    TUvBreakpoint* head = nullptr;
    uint32_t pcVariable = 0;
    tslink::TRegViewDesc view{};

    static RqFuzzRig*& Current() {
        static RqFuzzRig* rig = nullptr;
        return rig;
    }
    static void* Callback(int32_t code, void* argument) {
        if (code == tslink::kHostRegisterView && argument && Current())
            Current()->view = *static_cast<const tslink::TRegViewDesc*>(argument);
        return nullptr;
    }

    RqFuzzRig() {
        Current() = this;
        files.files[std::string(kFolder) + "RQ.MDB"] = Database();
        files.files[std::string(kFolder) + "RQ.FMD"] = Container(image, monitor);
        files.files[std::string(kFolder) + "TARQKEIL.DSK"] = Settings();
        model.ExpectFpgaImage(image);
        model.ExpectMonitor(monitor);
        model.SetCode(0, kProgram);
        pipes.running = [this] { return driver.Rq().Run().Running(); };
        driver.Units().EnsureStarted();
        hostfuzz::OpenAsHost(*this, &rq::RqAgdiDriver::EnumUv351, "", &RqFuzzRig::Callback);
    }

    ~RqFuzzRig() { Current() = nullptr; }

    size_t CachePages() { return driver.Rq().Cache().AllocatedPages(); }
    std::vector<std::string> LinkFaults() { return model.Faults(); }
    bool Executing() { return driver.Rq().Run().Executing(); }
    void Run(uint32_t code, uint32_t* address, Input& in) { hostfuzz::RunWithStop(*this, pipes, code, address, in); }

    // The truth check's view of the simulated emulator (Mcs51Truth): the stopped CPU's true bytes
    // (where the monitor saved a register, the saved value).
    bool TargetHalted() { return !model.Running(); }
    bool DriverLinkLost() { return driver.Rq().RunControl().CheckLinkLost(); }
    uint32_t TargetPc() { return model.TrueRegisters().pc; }
    // The pc as the truth check asks it (not after a register edit), and with it A and DPTR as the
    // host reads them against the stopped CPU's (the monitor's save area holds them). (R0-R7 are
    // compared after every call, Mcs51Truth.)
    bool DriverPc(uint32_t& pc) {
        if (!Mcs51Truth::DriverPc(pc)) return false;
        if (!TruthReady()) return true;
        const sim::mcs51::Registers r = model.TrueRegisters();
        const std::pair<uint32_t, uint32_t> registers[] = {{::mcs51::kRegAcc, r.acc}, {::mcs51::kRegDptr, r.dptr}};
        for (const auto& [number, truth] : registers) {
            uint32_t shown = 0;
            if (driver.AG_RegAcc(1, number, &shown) != 0 || !TruthReady()) continue;
            if (shown != truth)
                watch.Fail("register " + std::to_string(number) + ": the driver " + Hex(shown) + ", the target " +
                           Hex(truth));
        }
        return true;
    }
    // The emulator's memories are whole 64 KB spaces.
    bool TargetHas(uint32_t) { return true; }
    // The PSW of the stopped CPU (the monitor's saved one); the driver keeps it and R0 (saved by
    // the monitor) in its snapshot until the next run.
    uint8_t TargetPsw() { return model.TrueRegisters().psw; }
    bool EditsWaitForRun() { return true; }
    truth::Mcs51Peeks Peeks() {
        auto& m = model;
        return {[&m](uint16_t a) { return m.Code(a); }, [&m](uint16_t a) { return m.Xdata(a); },
                [&m](uint8_t a) { return m.TrueIram(a); }, [](uint8_t) { return uint8_t(0); }};
    }
};

void Read(RqFuzzRig& rig, Input& in) { hostfuzz::Mcs51Read(rig, in, kPlaces); }
void Write(RqFuzzRig& rig, Input& in) { hostfuzz::Mcs51Write(rig, in, kPlaces); }
void MemAccAnyCode(RqFuzzRig& rig, Input& in) { hostfuzz::Mcs51MemAccAnyCode(rig, in, kPlaces); }
void MemAtt(RqFuzzRig& rig, Input& in) { hostfuzz::Mcs51MemAtt(rig, in, kPlaces); }
void SetBreakpoint(RqFuzzRig& rig, Input& in) { hostfuzz::Mcs51SetBreakpoint(rig, in, {0xFF000000 | kLoop, 0xFF000005, 0xFF000008, kLoop}, kPlaces); }
void ReadRegister(RqFuzzRig& rig, Input& in) { hostfuzz::Mcs51ReadRegister(rig, in); }
void WriteRegister(RqFuzzRig& rig, Input& in) { hostfuzz::Mcs51WriteRegister(rig, in, kLoop); }


void GoUntil(RqFuzzRig& rig, Input& in) { hostfuzz::GoUntilExport(rig, in, {0xFF000005, kLoop, 0xFFFFFFFFu}, kPlaces); }

void LinkFault(RqFuzzRig& rig, Input& in) {
    const uint32_t ahead = 1 + in.Below(200);
    rig.watch.Detail("fail exchange +" + std::to_string(ahead));
    rig.pipes.FailAhead(ahead);
}

// An enumeration within the session identifies the emulator again, which reads its CPU anew: no
// edit is kept.
void Enumerate(RqFuzzRig& rig, Input& in) {
    tslink::TUvOptionsBlock block{};
    const uint32_t code = in.OneOf<uint32_t>({2, 2, 1});
    rig.driver.EnumUv351(&block, code);
    if (code == 2) rig.ForgetEdits();
}

void BreakpointQuery(RqFuzzRig& rig, Input& in) { hostfuzz::BreakpointQuery(rig, in, kPlaces); }

const hostfuzz::Operation<RqFuzzRig> kOperations[] = {
    {"connect", hostfuzz::Connect<RqFuzzRig>},        // 0
    {"disconnect", hostfuzz::Disconnect<RqFuzzRig>},  // 1
    {"reset", hostfuzz::Reset<RqFuzzRig>},            // 2
    {"read", Read},                         // 3
    {"write", Write},                       // 4
    {"memacc", MemAccAnyCode},              // 5
    {"memattr", MemAtt},                    // 6
    {"bp-set", SetBreakpoint},              // 7
    {"bp-query", BreakpointQuery},          // 8
    {"reg-read", ReadRegister},             // 9
    {"reg-write", WriteRegister},           // 10
    {"all-reg", hostfuzz::Mcs51AllRegisters<RqFuzzRig>},  // 11
    {"step", hostfuzz::StepExport<RqFuzzRig>},                         // 12
    {"go", hostfuzz::GoExport<RqFuzzRig>},                             // 13
    {"go-until", GoUntil},                  // 14
    {"link-fault", LinkFault},              // 15
    {"enumerate", Enumerate},               // 16
    {"bp-clear", hostfuzz::ClearBreakpoint<RqFuzzRig>},  // 17
    {"stop", hostfuzz::StopWhileIdle<RqFuzzRig>},        // 18
    {"history", hostfuzz::History<RqFuzzRig>},           // 19
    {"view", hostfuzz::Mcs51ViewCall<RqFuzzRig>},        // 20
    {"bank-write", hostfuzz::Mcs51BankWrite<RqFuzzRig>},  // 21
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return hostfuzz::ConnectAndRun(data, size, kOperations);
}
