// uvhost on this machine: the drivers linked in, each from a table of its own functions, with the
// simulated target that goes with it behind the simulated probe. Time passes as the simulated core
// executes: a stop-after of MS milliseconds fires once the core has run MS thousand instructions
// (a 1 MHz core).
#include <atomic>
#include <functional>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "arm7-uvision/dll/Deliverable.h"
#include "arm7-uvision/dll/Exports.h"
#include "mcs51-probe-uvision/dll/Exports.h"
#include "mcs51-probe-uvision/dll/Lpc950Exports.h"
#include "mcs51-emulator-uvision/dll/Exports.h"
#include "platform/HostProgram.h"
#include "platform/NamedEvents.h"
#include "sim/emulator/EmulatorOptions.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/RqCypressPort.h"
#include "sim/emulator/RqFirmware.h"
#include "sim/emulator/RqModel.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/EzusbProbeSim.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/lpc950/Lpc950Target.h"
#include "sim/xc166/Xc166Board.h"
#include "sim/mcs51/PowerOnImage.h"
#include "sim/xc800/Xc800Target.h"
#include "tools/truth/Arm7BoardTruth.h"
#include "tools/uvhost/UvHost.h"
#include "ui/Form.h"
#include "xc166-uvision/dll/Deliverable.h"
#include "xc166-uvision/dll/Exports.h"

namespace {

constexpr uint32_t kInstructionsPerMs = 1000;
constexpr uintptr_t kWindow = 0x1000A;
constexpr uint32_t kMessageNumber = 0x0400 + 0x70;

class HostWindowToUvHost : public platform::HostWindow {
public:
    void Post(uintptr_t, uint32_t, uintptr_t wParam, intptr_t lParam) override {
        if (auto* host = uvhost::UvHost::Current()) host->OnWindowMessage(wParam, lParam);
    }
    intptr_t Send(uintptr_t, uint32_t, uintptr_t wParam, intptr_t lParam) override {
        if (auto* host = uvhost::UvHost::Current()) host->OnWindowMessage(wParam, lParam);
        return 0;
    }
};

// Boxes are printed and answered with their first button; forms are confirmed. Where the driver's
// session asks for it (printForms): each modal form prints its caption and is confirmed the
// first confirmations times, then cancelled; a shown form (a progress window) prints each new
// caption it gets.
class BoxesToUvHost : public ui::Backend, private ui::FormObserver {
public:
    bool printForms = false;
    long confirmations = 0;

    int ShowModal(ui::Form& form) override {
        if (!printForms) return ui::mrOk;
        if (auto* host = uvhost::UvHost::Current()) host->Line("dialog: " + form.Caption());
        if (confirmations == 0) return ui::mrCancel;
        --confirmations;
        return ui::mrOk;
    }
    void Show(ui::Form& form) override {
        if (!printForms) return;
        form.SetObserver(this);
        FormChanged(form);
    }
    void Hide(ui::Form& form) override {
        if (form.Observer() == this) form.SetObserver(nullptr);
    }
    int ShowBox(ui::BoxKind, ui::BoxButtons buttons, const std::string&, const std::string& text) override {
        if (auto* host = uvhost::UvHost::Current()) host->OnBox(text);
        return buttons == ui::BoxButtons::Yes || buttons == ui::BoxButtons::YesNo ? ui::mrYes : ui::mrOk;
    }

private:
    void ControlChanged(ui::Control&) override {}
    void FormChanged(ui::Form& form) override {
        if (form.Caption().empty() || form.Caption() == lastCaption_) return;
        lastCaption_ = form.Caption();
        if (auto* host = uvhost::UvHost::Current()) host->Line("wait: " + lastCaption_);
    }
    std::string lastCaption_;
};

// What every driver's session is bound to: the simulated probe and this host's seams.
struct NativeHost {
    sim::ProbeSimulator probe;
    // The probe as the LPC950 driver reaches it, through the EZ-USB kernel driver.
    sim::EzusbProbeSimulator ezusbProbe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    BoxesToUvHost boxes;
    HostWindowToUvHost window;
};

// One linked driver with its simulated target attached to the probe; the target answers the
// script's questions about what it really holds.
class NativeTarget : public truth::TargetTruth {
public:
    ~NativeTarget() override = default;
    virtual tslink::AgdiExports Exports() = 0;
    // The simulated core runs (the signal a stop request waits for before it counts time).
    virtual bool CoreRunning() = 0;
    // Instructions the simulated core has executed.
    virtual uint64_t Instructions() = 0;
    bool Running() override { return CoreRunning(); }
    bool SetResumeMatch(bool) override { return false; }
    // The pc the driver shows the host, in the form Pc() answers.
    virtual uint32_t TargetPcOf(uint32_t shown) { return shown; }
};

// TS_ARM on the simulated ARM7 board. The driver waits on the host's clock; the board's core runs
// on meanwhile.
class Arm7Target : public NativeTarget {
    class BoardClock : public platform::Clock {
    public:
        BoardClock(platform::FakeClock& clock, sim::Arm7Board& board) : clock_(clock), board_(board) {}
        void SleepMs(uint32_t ms) override {
            {
                std::lock_guard<std::mutex> hold(lock_);
                clock_.SleepMs(ms);
            }
            board_.Elapse(ms);
        }
        uint32_t TickCount() override {
            std::lock_guard<std::mutex> hold(lock_);
            return clock_.TickCount();
        }

    private:
        std::mutex lock_;
        platform::FakeClock& clock_;
        sim::Arm7Board& board_;
    };

public:
    explicit Arm7Target(NativeHost& host)
        : clock_(host.clock, board_),
          deliverable_(arm7::DriverSeams{host.probe, clock_, host.codePage, host.files, host.boxes, host.window}) {
        host.probe.attach(&board_);
        current_ = this;
    }
    ~Arm7Target() override { current_ = nullptr; }
    tslink::AgdiExports Exports() override { return arm7::Exports(); }
    bool CoreRunning() override { return !board_.Halted(); }
    uint64_t Instructions() override { return board_.InstructionCount(); }
    uint32_t Pc() override { return truth_.Pc(); }
    bool Memory(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) override {
        return truth_.Memory(address, length, bytes);
    }
    bool SetResumeMatch(bool on) override { return truth_.SetResumeMatch(on); }

    static Arm7Target* current_;
    sim::Arm7Board board_;
    truth::Arm7BoardTruth truth_{board_};
    BoardClock clock_;
    arm7::Arm7Deliverable deliverable_;
};
Arm7Target* Arm7Target::current_ = nullptr;

// TS_XC166 on the simulated XC166 board.
class Xc166Target : public NativeTarget {
public:
    explicit Xc166Target(NativeHost& host)
        : deliverable_(xc166::DriverSeams{host.probe, host.clock, host.codePage, host.files, host.boxes, host.window}) {
        host.probe.attach(&board_);
        current_ = this;
    }
    ~Xc166Target() override { current_ = nullptr; }
    tslink::AgdiExports Exports() override { return xc166::Exports(); }
    bool CoreRunning() override { return board_.Running(); }
    uint64_t Instructions() override { return board_.InstructionCount(); }
    uint32_t Pc() override { return board_.Pc(); }
    bool Memory(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) override {
        if (uint64_t(address) + length > uint64_t(sim::Xc166Memory::kAddressMask) + 1 ||
            !board_.Mapped(address, length))
            return false;
        bytes = board_.Peek(address, length);
        return true;
    }
    bool SetResumeMatch(bool on) override {
        board_.SetResumeMatch(on);
        return true;
    }

    static Xc166Target* current_;
    sim::Xc166Board board_;
    xc166::Xc166Deliverable deliverable_;
};
Xc166Target* Xc166Target::current_ = nullptr;

// An 8051 probe driver's simulated chip (the XC800 and LPC950 models answer alike); direct: how the
// model reads an SFR as the core does.
template <class Sim, uint8_t (Sim::*direct)(uint8_t) const>
class Mcs51SimTarget : public NativeTarget {
public:
    bool CoreRunning() override { return !target_.Halted(); }
    uint64_t Instructions() override { return target_.InstructionCount(); }
    bool SetResumeMatch(bool on) override {
        target_.SetResumeMatch(on);
        return true;
    }
    // The host's code address 0xFF00xxxx.
    uint32_t TargetPcOf(uint32_t shown) override { return shown & 0xFFFF; }
    uint32_t Pc() override { return target_.Pc(); }
    bool Memory(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) override {
        const Sim& t = target_;
        return truth::Mcs51Memory(
            {[&t](uint16_t a) { return t.PeekCode(a); }, [&t](uint16_t a) { return t.PeekXdata(a); },
             [&t](uint8_t a) { return t.PeekIram(a); }, [&t](uint8_t a) { return (t.*direct)(a); }},
            address, length, bytes);
    }

    Sim target_;

protected:
    template <class... Args>
    explicit Mcs51SimTarget(Args&&... args) : target_(std::forward<Args>(args)...) {}
};

// TS_XC800 on the simulated XC800 (the variant --target names, the 24 KB part by default), with
// the power-on flash image --sim-flash gives.
class Xc800NativeTarget : public Mcs51SimTarget<sim::Xc800Target, &sim::Xc800Target::PeekSfr> {
public:
    Xc800NativeTarget(NativeHost& host, sim::Xc800Variant variant)
        : Mcs51SimTarget(variant),
          deliverable_(xc800::DriverSeams{host.probe, host.clock, host.codePage, host.files, host.boxes, host.window}) {
        host.probe.attach(&target_);
        current_ = this;
    }
    ~Xc800NativeTarget() override { current_ = nullptr; }
    tslink::AgdiExports Exports() override { return xc800::Exports(); }

    static Xc800NativeTarget* current_;
    xc800::Xc800Deliverable deliverable_;
};
Xc800NativeTarget* Xc800NativeTarget::current_ = nullptr;

// TS_LPC950 on the simulated LPC950 behind the EZ-USB probe, with the power-on flash image
// --sim-flash gives.
class Lpc950NativeTarget : public Mcs51SimTarget<sim::Lpc950Target, &sim::Lpc950Target::PeekDirect> {
public:
    explicit Lpc950NativeTarget(NativeHost& host)
        : deliverable_(
              lpc950::DriverSeams{host.ezusbProbe, host.clock, host.codePage, host.files, host.boxes, host.window}) {
        host.ezusbProbe.attach(&target_);
        current_ = this;
    }
    ~Lpc950NativeTarget() override { current_ = nullptr; }
    tslink::AgdiExports Exports() override { return lpc950::Exports(); }

    static Lpc950NativeTarget* current_;
    lpc950::Lpc950Deliverable deliverable_;
};
Lpc950NativeTarget* Lpc950NativeTarget::current_ = nullptr;
// RQ_DLL on the simulated RQ emulator that --emulator describes (its pipes, and its FX2 behind the
// CyUSB seam for a Cypress emulator). The host program is --uv-path's UV4.EXE, so the driver reads
// its data files from the Keil tree's C51\BIN; the emulator takes any FPGA image of that folder's
// RQ.FMD and its POD row's monitor.
class RqNativeTarget : public NativeTarget {
public:
    RqNativeTarget(NativeHost& host, const sim::EmulatorOptions& emulator, const std::string& hostUvPath)
        : host_(host),
          model_(emulator.rq),
          pipes_(model_),
          device_(fx2_, model_),
          program_(hostUvPath + "\\UV4.EXE"),
          deliverable_(
              rq::RqSeams{host.files, program_, pipes_, device_, host.clock, host.codePage, events_, host.boxes},
              host.window) {
        sim::ApplyPipeOptions(emulator, pipes_);
        Prepare(emulator, rq::DataFolderOf(program_.FullPath()));
        current_ = this;
    }
    ~RqNativeTarget() override { current_ = nullptr; }
    tslink::AgdiExports Exports() override { return rq::Exports(); }
    // A stop request waits for the host's run to begin, not for the emulated CPU to start: a
    // stop-after 0 then meets a go before its CPU runs (while it steps off a breakpoint).
    bool CoreRunning() override { return model_.Running() || deliverable_.Driver().Rq().Run().Executing(); }
    bool Running() override { return model_.Running(); }
    uint64_t Instructions() override { return model_.Cpu().InstructionCount(); }
    uint32_t Pc() override { return model_.TrueRegisters().pc; }
    bool SetResumeMatch(bool on) override {
        model_.SetResumeMatch(on);
        return true;
    }
    // The stopped CPU's true bytes: where the monitor saved a register, the saved value.
    bool Memory(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) override {
        sim::RqModel& m = model_;
        return truth::Mcs51Memory(
            {[&m](uint16_t a) { return m.Code(a); }, [&m](uint16_t a) { return m.Xdata(a); },
             [&m](uint8_t a) { return m.TrueIram(a); }, [&m](uint8_t a) { return TrueSfr(m, a); }},
            address, length, bytes);
    }

    // emulator: what the simulated emulator holds.
    bool Line(uvhost::UvHost& uv, const std::vector<std::string>& words) {
        if (words.size() != 1 || words[0] != "emulator") return false;
        auto image = [&](const char* name, const std::vector<uint8_t>& bytes, size_t loads) {
            char text[96];
            std::snprintf(text, sizeof text, "%s: %zu bytes crc32 0x%08X loads %zu", name, bytes.size(),
                          unsigned(Crc32(bytes)), loads);
            uv.Line(text);
        };
        image("fpga", model_.LastFpgaImage(), model_.FpgaLoads());
        image("monitor", model_.MonitorProgram(), model_.MonitorLoads());
        const auto& id = model_.IdentityRecord();
        std::string name;
        if (id[4] >= 1 && id[4] <= 16) name.assign(id.begin() + 5, id.begin() + 5 + id[4]);
        uv.Line("identity: " + name);
        std::string clock = "clock:";
        if (!model_.ClockWrites().empty())
            for (uint8_t b : model_.ClockWrites().back().second) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", b);
                clock += hex;
            }
        uv.Line(clock);
        uv.Line("exchanges: " + std::to_string(pipes_.RoundTrips() + device_.RoundTrips()));
        return true;
    }

    rq::RqDeliverable& Deliverable() { return deliverable_; }
    void FailExchangeAt(size_t n) {
        pipes_.FailExchangeAt(n);
        device_.FailControlCallAt(n);
    }

    static RqNativeTarget* current_;

private:
    static uint8_t TrueSfr(sim::RqModel& m, uint8_t address) {
        const sim::mcs51::Registers r = m.TrueRegisters();
        switch (address) {
            case 0xE0: return r.acc;
            case 0xF0: return r.b;
            case 0xD0: return r.psw;
            case 0x81: return r.sp;
            case 0x82: return uint8_t(r.dptr);
            case 0x83: return uint8_t(r.dptr >> 8);
            default: return m.Cpu().ReadDirect(address);
        }
    }
    static uint32_t Crc32(const std::vector<uint8_t>& bytes) {
        uint32_t crc = 0xFFFFFFFFu;
        for (uint8_t b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    void Prepare(const sim::EmulatorOptions& emulator, const std::string& folder) {
        if (auto usb = sim::PrepareRqModel(model_, emulator, host_.files, folder))
            device_.AcceptMonitorFirmware(std::move(usb->image), usb->version);
    }
    NativeHost& host_;
    sim::RqModel model_;
    sim::EmulatorSimulator pipes_;
    sim::ProbeSimulator fx2_;
    sim::RqCypressPort device_;
    platform::FakeNamedEvents events_;
    platform::FixedHostProgram program_;
    rq::RqDeliverable deliverable_;
};
RqNativeTarget* RqNativeTarget::current_ = nullptr;

// The drivers this build links, by the name --driver gives; attach answers nullptr (with the reason
// in error) when the options do not fit the driver.
struct NativeDriver {
    const char* name;
    std::unique_ptr<NativeTarget> (*attach)(NativeHost& host, const uvhost::Options& options, std::string& error);
};
const NativeDriver kNativeDrivers[] = {
    {"TS_ARM",
     [](NativeHost& host, const uvhost::Options& options, std::string& error) -> std::unique_ptr<NativeTarget> {
         if (!options.simTarget.empty() || !options.simFlash.empty()) {
             error = "uvhost: --target and --sim-flash are for the 8051 drivers";
             return nullptr;
         }
         return std::make_unique<Arm7Target>(host);
     }},
    {"TS_XC166",
     [](NativeHost& host, const uvhost::Options& options, std::string& error) -> std::unique_ptr<NativeTarget> {
         if (!options.simTarget.empty() || !options.simFlash.empty()) {
             error = "uvhost: --target and --sim-flash are for the 8051 drivers";
             return nullptr;
         }
         return std::make_unique<Xc166Target>(host);
     }},
    {"TS_XC800",
     [](NativeHost& host, const uvhost::Options& options, std::string& error) -> std::unique_ptr<NativeTarget> {
         auto variant = sim::Xc800Target::FindVariant(options.simTarget.empty() ? "xc800-24k" : options.simTarget);
         if (!variant) {
             error = "uvhost: unknown target " + options.simTarget + " (xc800-24k, xc800-12k, xc800-4k)";
             return nullptr;
         }
         auto target = std::make_unique<Xc800NativeTarget>(host, *variant);
         if (!options.simFlash.empty() && !sim::mcs51::LoadIntelHexFile(target->target_, options.simFlash, error)) {
             error = "uvhost: " + options.simFlash + ": " + error;
             return nullptr;
         }
         return target;
     }},
    {"TS_LPC950",
     [](NativeHost& host, const uvhost::Options& options, std::string& error) -> std::unique_ptr<NativeTarget> {
         if (!options.simTarget.empty() && options.simTarget != "lpc950") {
             error = "uvhost: unknown target " + options.simTarget + " (lpc950)";
             return nullptr;
         }
         auto target = std::make_unique<Lpc950NativeTarget>(host);
         if (!options.simFlash.empty() && !sim::mcs51::LoadIntelHexFile(target->target_, options.simFlash, error)) {
             error = "uvhost: " + options.simFlash + ": " + error;
             return nullptr;
         }
         return target;
     }},
    {"RQ_DLL",
     [](NativeHost& host, const uvhost::Options& options, std::string& error) -> std::unique_ptr<NativeTarget> {
         if (!options.simTarget.empty() || !options.simFlash.empty()) {
             error = "uvhost: --target and --sim-flash are for the 8051 probe drivers";
             return nullptr;
         }
         sim::EmulatorOptions emulator;
         emulator.kind = sim::EmulatorKind::Rq;
         if (!sim::ParseEmulatorOptions("kind=rq," + options.emulator, emulator, error)) {
             error = "uvhost: --emulator: " + error;
             return nullptr;
         }
         host.boxes.printForms = true;
         host.boxes.confirmations = options.dialogOk;
         auto target = std::make_unique<RqNativeTarget>(host, emulator, options.hostUvPath);
         if (options.failExchange) target->FailExchangeAt(size_t(options.failExchange));
         return target;
     }},
};

}  // namespace

namespace arm7 {
Arm7Deliverable& TheDeliverable() { return Arm7Target::current_->deliverable_; }
}  // namespace arm7

namespace rq {
RqDeliverable& TheDeliverable() { return RqNativeTarget::current_->Deliverable(); }
}  // namespace rq

namespace xc166 {
Xc166Deliverable& TheDeliverable() { return Xc166Target::current_->deliverable_; }
}  // namespace xc166
namespace xc800 {
Xc800Deliverable& TheDeliverable() { return Xc800NativeTarget::current_->deliverable_; }
}  // namespace xc800

namespace lpc950 {
Lpc950Deliverable& TheDeliverable() { return Lpc950NativeTarget::current_->deliverable_; }
}  // namespace lpc950

int main(int argc, char** argv) {
    std::vector<std::string> known;
    for (const NativeDriver& d : kNativeDrivers) known.push_back(d.name);
    uvhost::Options options;
    std::string error;
    if (!uvhost::StartUp(std::vector<std::string>(argv + 1, argv + argc), known, options, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    if (options.help) {
        std::cout << uvhost::HelpText(std::string(truth::kTruthLinesHelp) +
                                      "  emulator                      RQ_DLL: what the simulated emulator holds "
                                      "(images, identity, clock, exchanges)\n");
        return 0;
    }
    char* real = realpath(options.uvPath.c_str(), nullptr);
    if (!real) {
        std::cerr << "uvhost: no folder " << options.uvPath << '\n';
        return 1;
    }
    std::string uvPath = real;
    std::free(real);

    auto host = std::make_unique<NativeHost>();
    host->codePage.Set(options.chinese ? 936 : 1252);
    host->files.MapDrive('C', "/");
    options.hostUvPath = host->files.WindowsPath(uvPath);
    if (options.failExchange && options.driver != "RQ_DLL") {
        host->probe.FailExchangeAt(size_t(options.failExchange));
        host->ezusbProbe.FailExchangeAt(size_t(options.failExchange));
    }
    std::unique_ptr<NativeTarget> target;
    for (const NativeDriver& d : kNativeDrivers)
        if (options.driver == d.name) target = d.attach(*host, options, error);
    if (!target) {
        std::cerr << error << '\n';
        return 1;
    }

    uvhost::Platform platform;
    platform.exports = target->Exports();
    platform.window = kWindow;
    platform.messageNumber = kMessageNumber;
    platform.codePage = host->codePage.GetACP();
    NativeTarget* core = target.get();
    if (!options.resumeMatch.empty()) {
        bool on = false;
        if (!truth::ParseResumeMatch(options.resumeMatch, on) || !core->SetResumeMatch(on)) {
            std::cerr << "uvhost: the simulated target of " << options.driver << " has no --resume-match choice\n";
            return 1;
        }
    }
    auto* rqTarget = dynamic_cast<RqNativeTarget*>(core);
    platform.printEnum = rqTarget != nullptr;
    platform.extraLine = [rqTarget, core](const std::vector<std::string>& words) {
        uvhost::UvHost* uv = uvhost::UvHost::Current();
        if (!uv) return false;
        truth::LineContext context{uvhost::ParseAddress, [uv](const std::string& l) { uv->Line(l); },
                                   [uv] { uv->Fail(); },
                                   [uv, core](uint32_t& pc) {
                                       uint32_t shown = 0;
                                       if (!uv->ReadRegister("pc", shown)) return false;
                                       pc = core->TargetPcOf(shown);
                                       return true;
                                   }};
        switch (truth::TruthLine(*core, words, context)) {
            case truth::LineResult::Done: return true;
            case truth::LineResult::Malformed: return false;
            case truth::LineResult::NotMine: break;
        }
        return rqTarget && rqTarget->Line(*uv, words);
    };
    platform.waitBeforeStop = [core](uint32_t ms, const std::atomic<bool>& goDone) {
        while (!core->CoreRunning() && !goDone) std::this_thread::yield();
        uint64_t until = core->Instructions() + uint64_t(ms) * kInstructionsPerMs;
        while (core->Instructions() < until && !goDone) std::this_thread::yield();
    };

    uvhost::UvHost uv(options, platform, std::cout);
    uv.Start();
    int status = uv.RunScript(options.script);
    // Protocol faults of the simulated probe (overlapping exchanges, malformed requests) fail the run.
    for (const sim::SimulatedProbe* probe :
         {static_cast<sim::SimulatedProbe*>(&host->probe), static_cast<sim::SimulatedProbe*>(&host->ezusbProbe)}) {
        for (const std::string& fault : probe->Faults()) {
            std::cerr << "uvhost: probe fault: " << fault << '\n';
            status = 1;
        }
    }
    return status;
}
