// rdihost: plays the RDI host's side against an ADS driver's WinRDI_ exports and its procedure
// vector, runs a script of debugger actions and prints a transcript. The platform part (native:
// the driver linked in and bound to the simulated board; Windows: the DLL loaded by name) supplies
// the exports and the way a stop waits for the target's time.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "arm-ads/RdiEntryPoints.h"
#include "arm-ads/RdiRecords.h"
#include "tools/rdihost/ToolConfForward.h"

namespace rdihost {

struct Options {
    std::string driver;
    std::string toolconf;     // "K=V;..." (";;" stands for ';')
    bool noToolconf = false;
    bool chinese = false;
    long failExchange = 0;
    bool noDevice = false;
    long targetDiesAtPoll = 0;
    long failReset = 0;       // the N-th reset command's reply says the reset did not take place
    std::string emulator;     // the simulated emulator's set-up, "K=V,..." (Y6M_ADS)
    std::string resumeMatch;  // --resume-match on|off (native): the simulated chip's choice
    bool help = false;        // --help: print the usage and the script commands, run nothing
    std::string script;
};

// The usage: the options and the script commands, one line each (the command first).
// platformLines: the script lines of the platform's own, in the same form.
std::string HelpText(const std::string& platformLines);

// Parses the command line and checks the driver name against the known ones; false with the
// message for the error stream.
bool StartUp(const std::vector<std::string>& args, const std::vector<std::string>& knownDrivers, Options& options,
             std::string& error);

// The host's configuration store: the tags, each write printed as it happens. Its address is the
// configuration handle the host passes to the driver.
class HostStore {
public:
    explicit HostStore(std::function<void(const std::string&)> line) : line_(std::move(line)) {}
    // "K=V;..." with ";;" for ';'. False when an entry has no '='.
    bool Load(const std::string& text);
    const char* FlatLookup(const char* tag);
    void Update(const char* tag, const char* value);
    void Add(const char* tag, const char* value);
    const std::map<std::string, std::string>& Tags() const { return tags_; }

private:
    std::function<void(const std::string&)> line_;
    std::map<std::string, std::string> tags_;
};

struct Platform {
    ads::RdiExports exports{};
    uint32_t codePage = 1252;  // texts from the driver are in this ANSI code page
    // Blocks the calling (stop) thread for about ms of the target's time once the run has begun,
    // or until runDone is set.
    std::function<void(uint32_t ms, const std::atomic<bool>& runDone)> waitBeforeStop;
    // Before WinRDI_Config: the setup form's named controls are to be set (check boxes "0" or
    // "1", edits as typed) and then OK (ok) or Cancel pressed. Empty where the build cannot.
    using ControlValues = std::vector<std::pair<std::string, std::string>>;
    std::function<void(bool ok, const ControlValues& values)> prepareConfig;
    // Script lines of the platform's own (words of the line); false when it does not know it.
    std::function<bool(const std::vector<std::string>& words)> extraLine;
};

class RdiHost {
public:
    RdiHost(const Options& options, Platform platform, std::ostream& out);
    ~RdiHost();

    HostStore& Store() { return store_; }
    // Valid_RDI_DLL, GetVersion, GetRDIProcVec, Register_Yield_Callback; the start line.
    void Start();
    // Runs the script; 0 when it ran and every expect held, 1 otherwise.
    int Run(std::istream& script);
    int RunScript(const std::string& name);

    // Transcript lines (thread-safe).
    void Line(const std::string& text);
    void Fail() { status_ = 1; }
    // The pc the driver shows (RDI CPUread of the pc in the current mode); false when the read
    // fails.
    bool ShownPc(uint32_t& pc);
    // A message box reaching the host (UTF-8).
    void OnBox(const std::string& text) { Line("box: " + text); }
    static RdiHost* Current() { return current_; }

private:
    static int RDI_CDECL DebugPrint(void* argument, const char* format, void* arguments);
    static void RDI_CDECL YieldRoutine(void* argument);
    void OnPrint(const char* format);
    void OnYield();
    bool Execute(const std::string& line);
    void Result(int value);
    bool Open(bool agent, unsigned type);
    bool ReadMemory(uint32_t address, uint32_t length, unsigned access, std::vector<uint8_t>& bytes, int& result);
    bool RegisterRead(uint8_t number, unsigned mode, uint32_t& value, int& result);
    bool Run(bool step);
    // load FILE.hex [BLOCK]: info 35329, the file's bytes as writes of at most block bytes in
    // address order (never across a segment's end), info 2562.
    bool Load(const std::string& file, uint32_t block);
    std::string FromDriver(const std::string& ansi) const;
    // The configuration handle: the store behind its forwarding record.
    void* ConfigHandle() { return options_.noToolconf ? nullptr : &forward_; }

    static RdiHost* current_;
    Options options_;
    Platform platform_;
    std::ostream& out_;
    std::mutex outLock_;
    HostStore store_;
    ToolConfForward forward_{};
    int status_ = 0;
    int lastResult_ = 0;
    const ads::TRDIProcVec* vec_ = nullptr;
    ads::TRdiHostInterface hostInterface_{};
    ads::RdiAgentHandle agent_ = nullptr;
    long stopAfterMs_ = -1;
    long stopInYield_ = -1;
    std::atomic<long> yields_{0};
    std::atomic<bool> stopSent_{false};
    int stopResult_ = 0;
};

// Register names of the scripts: r0..r14, sp, lr, pc, cpsr, spsr, as RDI register numbers.
bool RegisterNumber(const std::string& name, uint8_t& number);
// Mode names (usr fiq irq svc abt und sys) or a number; 255 the current mode.
bool ModeNumber(const std::string& text, unsigned& mode);

}  // namespace rdihost
