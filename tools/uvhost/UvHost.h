// uvhost: plays uVision's side of the AGDI interface against a driver's exports and runs a script
// of debugger actions, printing a transcript. The platform part (native: the driver linked in and
// bound to the simulated board; Windows: the DLL loaded by name) supplies the exports, the host
// window and the way a stop request waits.
#pragma once
#include <cstdint>
#include <atomic>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "sim/common/IntelHex.h"

namespace uvhost {

struct Options {
    std::string driver;
    std::string uvPath;          // the folder of this machine given with --uv-path
    std::string hostUvPath;      // the same as the host hands it over (a Windows path)
    std::string options;
    bool optionsGiven = false;
    bool chinese = false;
    bool noMap = false;          // --no-map: no memory declared before the connect
    long failExchange = 0;
    // Native only: the simulated target variant (--target) and its power-on flash (--sim-flash).
    std::string simTarget;
    std::string simFlash;
    std::string emulator;        // --emulator: the simulated emulator's set-up (KEY=VALUE,...)
    long dialogOk = 0;           // --dialog-ok: a driver's modal forms are confirmed this many times
    std::string resumeMatch;     // --resume-match on|off (native): the simulated chip's choice
    bool help = false;           // --help: print the usage and the script commands, run nothing
    std::string script;
};

// The usage: the options, the script commands (one line each, the command first) and the set-up
// each driver expects. platformLines: the script lines of the platform's own, in the same form.
std::string HelpText(const std::string& platformLines);

// Parses the command line; false with a message in error when it is malformed.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error);
// The command-line prologue of both builds: parses the arguments and finds --driver among the
// drivers the build knows (the name may end in ".dll"; options.driver gets the bare name). False
// with the message for the error stream; an unknown driver's message lists the known names.
bool StartUp(const std::vector<std::string>& args, const std::vector<std::string>& knownDrivers, Options& options,
             std::string& error);

struct Platform {
    tslink::AgdiExports exports{};
    uintptr_t window = 0;          // the host window handed over with AG_Init 0x30A
    uint32_t messageNumber = 0;    // the window message number (AG_Init 0x311)
    uint32_t codePage = 1252;      // texts from the driver are in this ANSI code page
    // Blocks the calling (stop) thread for about ms of the target's time once the go has begun,
    // or until goDone is set (the go ended by itself).
    std::function<void(uint32_t ms, const std::atomic<bool>& goDone)> waitBeforeStop;
    // Lets the platform deliver queued window messages and boxes (between script lines).
    std::function<void()> pump;
    // Prints the answer of the EnumUv export at the start ("enum: N").
    bool printEnum = false;
    // Script lines of the platform's own (words of the line); false when it does not know it.
    std::function<bool(const std::vector<std::string>& words)> extraLine;
};

class UvHost {
public:
    UvHost(const Options& options, Platform platform, std::ostream& out);
    ~UvHost();

    // Hands over handles, pointers and callbacks and the project's option string as uVision does.
    void Start();
    // Runs the script; the exit status (0: ran and every expect held; 1: a malformed line or a
    // failed expect).
    int Run(std::istream& script);
    // Runs the script named on the command line ("-": standard input); 1 when it cannot be read.
    int RunScript(const std::string& name);

    // Transcript lines (thread-safe).
    void Line(const std::string& text);
    // Window messages and message boxes reaching the host.
    void OnWindowMessage(uintptr_t code, intptr_t lParam);
    void OnBox(const std::string& utf8);
    // An expectation of the platform's own lines did not hold: the run's status becomes 1.
    void Fail() { status_ = 1; }
    // A register as the driver shows it (AG_RegAcc); false for a name the driver has not or a
    // refused read.
    bool ReadRegister(const std::string& name, uint32_t& value);

    static UvHost* Current() { return current_; }

private:
    static void* AGDI_CDECL Callback(int32_t code, void* argument);
    void* OnCallback(int32_t code, void* argument);
    bool Execute(const std::string& line);
    std::string FromDriver(const char* ansi) const;
    bool ReadBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes);
    void PrintMemory(uint32_t address, const std::vector<uint8_t>& bytes);
    void Result(uint64_t value);
    bool Go(uint32_t code, uint32_t* address);
    void AddBreakpoint(uint32_t address, int32_t count = 1);
    void RemoveBreakpoint(uint32_t address);
    void ListChanged();
    // AG_MemAtt code 1 over a range; the export's result.
    uint32_t Declare(uint32_t address, uint32_t length, uint32_t bits);
    // load FILE.hex: download writes, then AG_Init 0x313 and 0x314 over the file's records.
    void Load(const std::string& file);
    // load-ram FILE.hex: the file's records as memory writes (AG_MemAcc), as uVision places a
    // debug image in RAM at the start of a session.
    void LoadRam(const std::string& file);
    // The Intel HEX file; false (with an error line, the run's status 1) when it cannot be read.
    bool ReadHex(const std::string& command, const std::string& file, sim::HexImage& image);
    // view, view NAME, view NAME=VALUE on the register view the driver registered; false when the
    // line is malformed.
    bool View(const std::vector<std::string>& words);
    // The register number of a script's name for this driver; false for a name the driver has not
    // (the 8051 drivers say so in an error line; for the others the line is malformed).
    bool RegisterOf(const std::string& name, uint32_t& number);

    static UvHost* current_;
    Options options_;
    Platform platform_;
    std::ostream& out_;
    std::mutex outLock_;
    int status_ = 0;
    long stopAfterMs_ = -1;
    // stop-at-box: the next box the driver shows gets a stop from another thread while it is up.
    std::atomic<bool> stopAtBox_{false};

    // What uVision keeps for the driver.
    uint32_t pcVariable_ = 0;
    tslink::TUvBreakpoint* breakpointHead_ = nullptr;
    std::vector<std::unique_ptr<tslink::TUvBreakpoint>> nodes_;
    std::unique_ptr<tslink::TUvOptionsBlock> block_;
    std::vector<char> optionBuffer_;
    tslink::TRegViewDesc regView_{};
    bool haveRegView_ = false;
    // The records HostCallback 15 hands out during a load.
    std::vector<tslink::TUvDownloadRecord> downloadRecords_;
    int32_t lastPercent_ = -1;
    // Progress bars opened and output lines shown: what a download shows of its steps.
    std::atomic<uint32_t> stepsShown_{0};
};

// The register number of a name for AG_RegAcc, by driver (TS_ARM: r0..r15, sp, lr, pc, cpsr,
// spsr; TS_XC166: r0..r15, dpp0..dpp3, pc); false if unknown.
bool RegisterNumber(const std::string& driver, const std::string& name, uint32_t& number);

// The memory a driver's target declares through AG_MemAtt before it connects, as uVision does.
struct MemoryRegion {
    uint32_t address;
    uint32_t length;
};
std::vector<MemoryRegion> DeclaredMemory(const std::string& driver);

// The same for the 8051 drivers: r0..r7, a, dptr, pc.
bool Register8051Number(const std::string& name, uint32_t& number);
// The drivers of an 8051 target (their register names and memory spaces).
bool Is8051Driver(const std::string& driver);
// An address as scripts write it: a number, or C:, D:, I:, X: or P: and a number for code, DATA
// (and SFRs), IDATA, XDATA and PDATA of bank 0. False when malformed.
bool ParseAddress(const std::string& text, uint64_t& value);

}  // namespace uvhost
