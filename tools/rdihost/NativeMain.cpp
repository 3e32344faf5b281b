// rdihost on this machine: the ADS drivers linked in, each bound to its simulated target, the host's
// store reached through the configuration handle as the host's ToolConf.dll reaches it. Time
// passes as the simulated core executes: a stop-after of MS milliseconds fires once the core has
// run MS thousand instructions (a 1 MHz core).
#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "arm-ads/TsAdsDriver.h"
#include "arm-ads/Y6mAdsDriver.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/emulator/EmulatorOptions.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"
#include "tools/rdihost/RdiHost.h"
#include "tools/truth/Arm7BoardTruth.h"
#include "tools/hostscript/ScriptText.h"
#include "ui/Backend.h"
#include "ui/Form.h"
#include "ui/ScriptedBackend.h"

namespace {

// stop-after MS waits for MS times this many instructions: stop-after 5 lets 5000 instructions
// run.
constexpr uint32_t kInstructionsPerMs = 1000;

// The host's ToolConf calls, as the host's ToolConf.dll makes them: through the handle, the
// host's forwarding record.
class HandleToolConf : public platform::ToolConf {
public:
    // The handle is read as the host's ToolConfForward record, and the lookup goes through its
    // function with its store. A null handle is logged in faults, which main prints after the
    // script and which turn the exit status to 1.
    std::optional<std::string> FlatLookup(platform::ToolConfHandle h, const std::string& tag) override {
        if (!h) {
            Fault("lookup of " + tag);
            return std::nullopt;
        }
        const auto* f = static_cast<rdihost::ToolConfForward*>(h);
        const char* value = f->lookup(f->store, tag.c_str());
        // A null from the store means the tag is absent.
        if (!value) return std::nullopt;
        return std::string(value);
    }
    void UpdateTagged(platform::ToolConfHandle h, const std::string& tag, const std::string& value) override {
        if (!h) return Fault("update of " + tag);
        const auto* f = static_cast<rdihost::ToolConfForward*>(h);
        f->update(f->store, tag.c_str(), value.c_str());
    }
    void AddTagged(platform::ToolConfHandle h, const std::string& tag, const std::string& value) override {
        if (!h) return Fault("add of " + tag);
        const auto* f = static_cast<rdihost::ToolConfForward*>(h);
        f->add(f->store, tag.c_str(), value.c_str());
    }
    std::vector<std::string> faults;

private:
    void Fault(const std::string& what) { faults.push_back(what + " with a null handle"); }
};

// The fake clock, safe for the run's and the stop's thread.
class SharedFakeClock : public platform::Clock {
public:
    // Both calls take the lock because the run's thread and the stop thread may use the one clock
    // at the same time.
    void SleepMs(uint32_t ms) override {
        std::lock_guard<std::mutex> hold(lock_);
        clock_.SleepMs(ms);
    }
    uint32_t TickCount() override {
        std::lock_guard<std::mutex> hold(lock_);
        return clock_.TickCount();
    }

private:
    std::mutex lock_;
    platform::FakeClock clock_;
};

// Counts the exchanges of two commands for the seams below: the N-th halt-status poll on, whose
// status byte reads 0 (a target that has died), and the N-th reset, whose reply byte 0 says the
// reset did not take place.
class ReplyFaults {
public:
    // A count of 0 or less turns its fault off.
    ReplyFaults(long diesAtPoll, long failReset) : diesAtPoll_(diesAtPoll), failReset_(failReset) {}
    // A request goes out: code is its command byte.
    void Sent(uint8_t code, uint8_t pollCode, uint8_t resetCode) {
        // Only the latest request is remembered, so a reply is matched to the request sent just
        // before it.
        pending_ = code == pollCode ? Pending::Poll : code == resetCode ? Pending::Reset : Pending::None;
    }
    // Its reply came back (length bytes at reply).
    void Received(uint8_t* reply, size_t length) {
        // The pending request is cleared first, so a second reply without a new request is left as
        // it is and not counted.
        const Pending pending = pending_;
        pending_ = Pending::None;
        // From the N-th poll on, every poll's status byte (the reply's second byte) reads 0. With
        // N = 3, polls 1 and 2 pass, and poll 3 and every later one read as dead.
        if (pending == Pending::Poll && length >= 2 && diesAtPoll_ > 0 && ++polls_ >= diesAtPoll_) reply[1] = 0;
        // Only the N-th reset is touched (== rather than >=). Its first reply byte becomes 2, and
        // later resets pass.
        if (pending == Pending::Reset && length >= 1 && failReset_ > 0 && ++resets_ == failReset_) reply[0] = 2;
    }

private:
    enum class Pending { None, Poll, Reset };
    long diesAtPoll_;
    long failReset_;
    Pending pending_ = Pending::None;
    long polls_ = 0;
    long resets_ = 0;
};

// The probe seam in front of the simulated probe, with the faults of ReplyFaults.
class DyingTargetPort : public platform::CyUsbPort {
public:
    DyingTargetPort(sim::ProbeSimulator& probe, long diesAtPoll, long failReset)
        : probe_(probe), faults_(diesAtPoll, failReset) {}
    platform::FindResult FindFirstInterface(const platform::Guid& g, std::string& path) override {
        return probe_.FindFirstInterface(g, path);
    }
    platform::DeviceHandle Open(const std::string& path) override { return probe_.Open(path); }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        const auto* header = static_cast<const uint8_t*>(in);
        // Only bulk transfers whose input is at least a header long are looked into, so the
        // endpoint byte read from the header lies within it.
        const bool bulk = code == tslink::kCyUsbBulkTransfer && inLength >= tslink::kCyUsbHeaderSize;
        const uint8_t endpoint = bulk ? header[offsetof(tslink::TCyUsbTransferHeader, endpointAddress)] : 0;
        // A write to the probe carries its command as the first byte of the out buffer. It is
        // noted before the transfer, so the reply read afterwards pairs with it.
        if (bulk && endpoint == tslink::kProbeWriteEndpoint && out && outLength > 0)
            faults_.Sent(static_cast<const uint8_t*>(out)[0], tslink::kCmdReadHaltStatus, tslink::kCmdResetTarget);
        const bool ok = probe_.IoControl(h, code, in, inLength, out, outLength, returned);
        // The reply is changed only after the simulator has filled it, and only when the transfer
        // succeeded, over the returned byte count.
        if (bulk && endpoint == tslink::kProbeReadEndpoint && ok)
            faults_.Received(static_cast<uint8_t*>(out), returned);
        return ok;
    }
    void Close(platform::DeviceHandle h) override { probe_.Close(h); }
    std::string LastErrorText() override { return probe_.LastErrorText(); }

private:
    sim::ProbeSimulator& probe_;
    ReplyFaults faults_;
};

// The emulator pipes in front of the simulated emulator, with the faults of ReplyFaults.
class DyingTargetPipes : public platform::EmulatorPipes {
public:
    DyingTargetPipes(sim::EmulatorSimulator& emulator, long diesAtPoll, long failReset)
        : emulator_(emulator), faults_(diesAtPoll, failReset) {}
    platform::PipeHandle OpenWritePipe() override { return emulator_.OpenWritePipe(); }
    platform::PipeHandle OpenReadPipe() override { return emulator_.OpenReadPipe(); }
    bool Write(platform::PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) override {
        // The command is the first byte written; an empty write notes nothing and leaves the
        // pending request as it was.
        if (length > 0) faults_.Sent(data[0], ads::kY6ReadHaltStatus, ads::kY6ResetTarget);
        return emulator_.Write(h, data, length, written);
    }
    bool Read(platform::PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) override {
        // A failed read is passed on untouched.
        const bool ok = emulator_.Read(h, data, length, got);
        if (ok) faults_.Received(data, got);
        return ok;
    }
    void Close(platform::PipeHandle h) override { emulator_.Close(h); }

private:
    sim::EmulatorSimulator& emulator_;
    ReplyFaults faults_;
};

// The Y6 emulator with the board behind it, set up from the --emulator text.
struct NativeEmulator {
    // Declared before simulator, which is built on it, so it is constructed first.
    sim::Y6Model model;
    sim::EmulatorSimulator simulator{model};
    NativeEmulator(const sim::EmulatorOptions& options, sim::Arm7Board& board) : model(options.y6) {
        model.Attach(&board);
        // The pipe settings of the --emulator text are applied to the simulator that fronts the
        // model.
        sim::ApplyPipeOptions(options, simulator);
    }
};

// Boxes are printed and answered with their first button; the setup form is played by the
// script of a config line.
class BoxesToRdiHost : public ui::ScriptedBackend {
public:
    // Each box's text goes to the current host's transcript when there is one; the scripted
    // backend then gives the answer.
    int ShowBox(ui::BoxKind kind, ui::BoxButtons buttons, const std::string& caption, const std::string& text) override {
        if (auto* host = rdihost::RdiHost::Current()) host->OnBox(text);
        return ScriptedBackend::ShowBox(kind, buttons, caption, text);
    }
    // A script error from a form is written to the transcript and fails the run, then thrown on,
    // so the caller still sees it.
    int ShowModal(ui::Form& form) override {
        try {
            return ScriptedBackend::ShowModal(form);
        } catch (const ui::ScriptError& e) {
            Report(e.what());
            throw;
        }
    }
    // The setup form: the named controls set, then OK or Cancel.
    void PrepareConfig(bool ok, const rdihost::Platform::ControlValues& values) {
        // The values are copied into the expectation, which runs later, when the driver shows the
        // form named SetOpt. A check box is checked only for the value "1"; any other control is
        // typed into and then left.
        Expect("SetOpt", [this, ok, values](ui::User& user) {
            try {
                for (const auto& [name, value] : values) {
                    if (user[name].GetKind() == ui::Kind::CheckBox)
                        user.Check(name, value == "1");
                    else
                        user.Type(name, value).Leave();
                }
            } catch (const std::exception& e) {
                // A control the form does not have, or one the user cannot reach.
                Report(e.what());
                // A control that fails cancels the form rather than pressing OK with only part of
                // the values set.
                user.Cancel();
                return;
            }
            if (ok)
                user.Ok();
            else
                user.Cancel();
        });
    }

private:
    // Without a current host the text is dropped.
    static void Report(const std::string& text) {
        if (auto* host = rdihost::RdiHost::Current()) {
            host->Line("config: " + text);
            host->Fail();
        }
    }
};

// The seams the drivers are built on; main owns the one instance for the whole run.
struct NativeHost {
    sim::ProbeSimulator probe;
    sim::Arm7Board board;
    SharedFakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    HandleToolConf toolConf;
    BoxesToRdiHost boxes;
};


// The driver accessors below read these. main sets g_host and, for the chosen driver, g_port or
// g_pipes before the script runs.
NativeHost* g_host = nullptr;
std::unique_ptr<DyingTargetPort> g_port;
std::unique_ptr<NativeEmulator> g_emulator;
std::unique_ptr<DyingTargetPipes> g_pipes;

}  // namespace

namespace ads {
// Built on the first call and kept, so the references to g_port and to g_host's members taken then
// must stay valid for the rest of the process. main's probe branch sets g_port.
TsAdsDriver& TheTsAds() {
    static TsAdsDriver driver(TsAdsSeams{*g_port, g_host->clock, g_host->codePage, g_host->files, g_host->toolConf,
                                      g_host->boxes});
    return driver;
}
// Needs g_pipes, set in main's emulator branch, before its first call.
Y6mAdsDriver& TheY6mAds() {
    static Y6mAdsDriver driver(
        Y6mAdsSeams{*g_pipes, g_host->clock, g_host->codePage, g_host->files, g_host->toolConf, g_host->boxes});
    return driver;
}
}  // namespace ads

int main(int argc, char** argv) {
    rdihost::Options options;
    std::string error;
    // Only the two linked-in driver names are accepted.
    if (!rdihost::StartUp(std::vector<std::string>(argv + 1, argv + argc), {"TS_ADS", "Y6M_ADS"}, options, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    if (options.help) {
        std::cout << rdihost::HelpText(truth::kTruthLinesHelp);
        return 0;
    }
    const bool y6 = options.driver == "Y6M_ADS";
    sim::EmulatorOptions emulatorOptions;
    if (!options.emulator.empty() && !y6) {
        std::cerr << "rdihost: --emulator goes with --driver Y6M_ADS\n";
        return 1;
    }
    // The --emulator text is parsed even when empty, and what it yields must be a Y6 emulator. An
    // empty error means the parse succeeded but gave another kind.
    if (!sim::ParseEmulatorOptions(options.emulator, emulatorOptions, error) ||
        emulatorOptions.kind != sim::EmulatorKind::Y6) {
        std::cerr << "rdihost: --emulator: " << (error.empty() ? "not a Y6 emulator" : error) << '\n';
        return 1;
    }
    auto host = std::make_unique<NativeHost>();
    g_host = host.get();
    // --chinese switches the code page to 936; otherwise it stays at 1252.
    host->codePage.Set(options.chinese ? 936 : 1252);
    // Drive C is mapped to the file system root, so paths the driver names on C: resolve from /.
    host->files.MapDrive('C', "/");
    // The probe is attached to the board in both modes.
    host->probe.attach(&host->board);
    rdihost::Platform platform;
    if (y6) {
        // The device options act on the emulator's pipes.
        g_emulator = std::make_unique<NativeEmulator>(emulatorOptions, host->board);
        // --no-device and --fail-exchange act on the emulator's pipes here and on the probe in the
        // other branch.
        if (options.noDevice) g_emulator->simulator.SetPipesPresent(false);
        if (options.failExchange) g_emulator->simulator.FailExchangeAt(size_t(options.failExchange));
        g_pipes =
            std::make_unique<DyingTargetPipes>(g_emulator->simulator, options.targetDiesAtPoll, options.failReset);
        // The exports table decides which driver RdiHost drives.
        platform.exports = ads::Y6mAdsEntryPoints::Table();
    } else {
        if (options.noDevice) host->probe.SetDevicePresent(false);
        if (options.failExchange) host->probe.FailExchangeAt(size_t(options.failExchange));
        g_port = std::make_unique<DyingTargetPort>(host->probe, options.targetDiesAtPoll, options.failReset);
        platform.exports = ads::TsAdsEntryPoints::Table();
    }
    // RdiHost converts the driver's texts from this code page.
    platform.codePage = host->codePage.GetACP();
    BoxesToRdiHost* boxes = &host->boxes;
    platform.prepareConfig = [boxes](bool ok, const rdihost::Platform::ControlValues& values) {
        boxes->PrepareConfig(ok, values);
    };
    sim::Arm7Board* board = &host->board;
    // Waits while the board is halted, so the time counts from when the run has begun. It then
    // waits until MS thousand more instructions have run. Both loops end as soon as done is set.
    // With MS 5 and a count of 12000 at the start, it returns at 17000.
    platform.waitBeforeStop = [board](uint32_t ms, const std::atomic<bool>& done) {
        while (board->Halted() && !done) std::this_thread::yield();
        const uint64_t until = board->InstructionCount() + uint64_t(ms) * kInstructionsPerMs;
        while (board->InstructionCount() < until && !done) std::this_thread::yield();
    };

    // Lives until main returns, so the extraLine closure may keep a reference to it.
    truth::Arm7BoardTruth boardTruth(host->board);
    if (!options.resumeMatch.empty()) {
        bool on = false;
        // The text is on or off, as StartUp checked; the board must accept the choice as well.
        if (!truth::ParseResumeMatch(options.resumeMatch, on) || !boardTruth.SetResumeMatch(on)) {
            std::cerr << "rdihost: the simulated board has no --resume-match choice\n";
            return 1;
        }
    }
    // Script lines RdiHost does not know go to the board's truth lines; without a current host
    // they are malformed.
    platform.extraLine = [&boardTruth](const std::vector<std::string>& words) {
        rdihost::RdiHost* rdi = rdihost::RdiHost::Current();
        if (!rdi) return false;
        // The context lends the truth lines the script's number parser, the transcript, the
        // failure mark and the pc as the driver shows it.
        truth::LineContext context{uvhost::ParseNumber, [rdi](const std::string& l) { rdi->Line(l); },
                                   [rdi] { rdi->Fail(); }, [rdi](uint32_t& pc) { return rdi->ShownPc(pc); }};
        // Any result but Done makes the line malformed.
        return truth::TruthLine(boardTruth, words, context) == truth::LineResult::Done;
    };
    rdihost::RdiHost rdi(options, platform, std::cout);
    rdi.Start();
    int status = rdi.RunScript(options.script);
    // Faults that the simulators and the ToolConf seam logged during the run turn the exit status
    // to 1, even when every script line passed.
    for (const std::string& fault : host->probe.Faults()) {
        std::cerr << "rdihost: probe fault: " << fault << '\n';
        status = 1;
    }
    if (g_emulator) {
        std::vector<std::string> faults = g_emulator->simulator.Faults();
        // The simulator's and the model's faults are printed together.
        faults.insert(faults.end(), g_emulator->model.Faults().begin(), g_emulator->model.Faults().end());
        for (const std::string& fault : faults) {
            std::cerr << "rdihost: emulator fault: " << fault << '\n';
            status = 1;
        }
    }
    for (const std::string& fault : host->toolConf.faults) {
        std::cerr << "rdihost: ToolConf call " << fault << '\n';
        status = 1;
    }
    return status;
}
