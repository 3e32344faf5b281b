/*
 * Plays the debugger's side of an ADS driver's RDI interface from a script. StartUp reads the
 * command line into Options; Start takes the driver's exports and procedure vector; Run then reads
 * the script line by line, and Execute turns each line into vector calls whose results and data
 * are printed as a transcript. A ToolConf store parsed from --toolconf is reached through a
 * forward record of three functions. The driver's console output and yield calls come back through
 * static trampolines to the one current host. A malformed line, failed expect, console fault or
 * failed load sets the status RunScript returns to 1.
 */
#include "tools/rdihost/RdiHost.h"

#include <cctype>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <iostream>
#include <thread>

#include "platform/CodePage.h"
#include "sim/common/IntelHex.h"
#include "tools/hostscript/ScriptText.h"

namespace rdihost {

using uvhost::Hex8;
using uvhost::ParseBytes;
using uvhost::ParseNumber;
using uvhost::Trim;
using uvhost::Words;

// The one host in use. The constructor sets it and the destructor clears it, so static callbacks
// from the driver, the boxes and the truth lines can find the host.
RdiHost* RdiHost::current_ = nullptr;

namespace {

// Names of the procedure vector's function slots in their order from openagent on; info for the
// modules prints the names of the slots that are not null.
const char* const kSlotNames[ads::kRdiSlots] = {
    "openagent", "closeagent", "open",     "close",        "read",      "write",          "CPUread",
    "CPUwrite",  "CPread",     "CPwrite",  "setbreak",     "clearbreak", "setwatch",      "clearwatch",
    "execute",   "step",       "info",     "pointinquiry", "addconfig", "loadconfigdata", "selectconfig",
    "drivernames", "cpunames", "errmess",  "loadagent",    "targetisdead"};

// The register numbers of the mask bits in the order the words move, with their names.
struct MaskRegister {
    uint8_t number;
    const char* name;
};
// Listed in mask-bit order, with no bit 15. cpuread pairs the i-th listed register whose bit is
// set with the i-th word returned: mask 0x10001 prints r0 from words[0] and pc from words[1].
const MaskRegister kMaskRegisters[] = {{0, "r0"},   {1, "r1"},   {2, "r2"},     {3, "r3"},   {4, "r4"},   {5, "r5"},
                                       {6, "r6"},   {7, "r7"},   {8, "r8"},     {9, "r9"},   {10, "r10"}, {11, "r11"},
                                       {12, "r12"}, {13, "r13"}, {14, "r14"},   {16, "pc"},  {17, "cpsr"}, {18, "spsr"}};

// Passed as the mode when a script gives none, asking CPUread for the current mode.
constexpr unsigned kCurrentMode = 255;

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

}  // namespace

// Case-insensitive, with sp and lr as further names for 13 and 14: "PC" gives 16.
bool RegisterNumber(const std::string& name, uint8_t& number) {
    const std::string n = Lower(name);
    if (n == "sp") return number = 13, true;
    if (n == "lr") return number = 14, true;
    for (const MaskRegister& r : kMaskRegisters)
        if (n == r.name) return number = r.number, true;
    return false;
}

// A mode name gives its CPSR mode number ("svc" is 0x13); any other word is taken as a number as
// it stands, so "0x13" works as well.
bool ModeNumber(const std::string& text, unsigned& mode) {
    static const std::pair<const char*, unsigned> kModes[] = {{"usr", 0x10}, {"fiq", 0x11}, {"irq", 0x12},
                                                              {"svc", 0x13}, {"abt", 0x17}, {"und", 0x1B},
                                                              {"sys", 0x1F}};
    for (const auto& m : kModes)
        if (Lower(text) == m.first) return mode = m.second, true;
    uint64_t v = 0;
    if (!ParseNumber(text, v)) return false;
    mode = unsigned(v);
    return true;
}

bool StartUp(const std::vector<std::string>& args, const std::vector<std::string>& knownDrivers, Options& o,
             std::string& error) {
    // Takes the word after the option as its value (at most 32 bits, by ParseNumber) and steps
    // past it.
    auto number = [&](size_t& i, long& out) {
        uint64_t v = 0;
        if (i + 1 >= args.size() || !ParseNumber(args[i + 1], v)) return false;
        out = long(v);
        ++i;
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last fails these tests and reaches the
        // unknown-option branch: a final "--driver" is reported as an unknown option.
        if (a == "--driver" && i + 1 < args.size()) {
            o.driver = args[++i];
        } else if (a == "--toolconf" && i + 1 < args.size()) {
            o.toolconf = args[++i];
        } else if (a == "--no-toolconf") {
            o.noToolconf = true;
        } else if (a == "--chinese") {
            o.chinese = true;
        } else if (a == "--emulator" && i + 1 < args.size()) {
            o.emulator = args[++i];
        } else if (a == "--no-device") {
            o.noDevice = true;
        } else if (a == "--fail-exchange") {
            if (!number(i, o.failExchange)) return error = "rdihost: --fail-exchange needs a number", false;
        } else if (a == "--fail-reset") {
            if (!number(i, o.failReset)) return error = "rdihost: --fail-reset needs a number", false;
        } else if (a == "--target-dies-at-poll") {
            if (!number(i, o.targetDiesAtPoll)) return error = "rdihost: --target-dies-at-poll needs a number", false;
        } else if (a == "--resume-match" && i + 1 < args.size()) {
            o.resumeMatch = args[++i];
            if (o.resumeMatch != "on" && o.resumeMatch != "off")
                return error = "rdihost: --resume-match takes on or off", false;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return error = "rdihost: unknown option " + a + " (rdihost --help lists the options)", false;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return error = "rdihost: more than one script", false;
        }
    }
    // With --help, neither a script nor a known driver is required.
    if (o.help) return true;
    // A ".dll" ending is stripped in any case: "TS_ADS.DLL" becomes "TS_ADS". A name of four
    // characters or fewer is kept.
    if (o.driver.size() > 4 && Lower(o.driver.substr(o.driver.size() - 4)) == ".dll")
        o.driver = o.driver.substr(0, o.driver.size() - 4);
    if (o.script.empty())
        return error =
                   "usage: rdihost --driver NAME [--toolconf \"K=V;...\"] [--no-toolconf] [--chinese] "
                   "[--fail-exchange N] [--no-device] [--target-dies-at-poll N] [--fail-reset N] "
                   "[--emulator \"K=V,...\"] [--resume-match on|off] "
                   "SCRIPT\n(rdihost --help lists the options and the script commands)",
               false;
    // The name must match a known driver exactly, case included, after the strip.
    for (const std::string& k : knownDrivers)
        if (k == o.driver) return true;
    error = "rdihost: unknown driver " + o.driver + " (known:";
    for (const std::string& k : knownDrivers) error += " " + k;
    error += ")";
    return false;
}

std::string HelpText(const std::string& platformLines) {
    std::string text =
        "usage: rdihost --driver TS_ADS|Y6M_ADS [options] SCRIPT\n"
        "Plays the RDI host's side (AXD) of an ADS driver's WinRDI_ exports and procedure vector and runs\n"
        "SCRIPT (- for standard input), one command a line (# starts a comment), printing a transcript.\n"
        "Exit status 0: every line ran and every expect held.\n"
        "\n"
        "options:\n"
        "  --driver NAME                 TS_ADS (the probe) or Y6M_ADS (the Y6 emulator); \".dll\" may follow\n"
        "  --toolconf \"K=V;...\"          the host's ToolConf store (;; stands for ;): TS_OPTION=the option\n"
        "                                string (-O -H00(...) -F -Q -L -N -M as uVision's TS_ARM), TARGET_DIR=\n"
        "                                the folder of JTAG.INI\n"
        "  --no-toolconf                 hand the driver no configuration handle\n"
        "  --chinese                     the system's code page is 936 (the drivers' Chinese texts)\n"
        "  --fail-exchange N             the link's N-th exchange fails\n"
        "  --no-device                   no probe (or no emulator pipes)\n"
        "  --target-dies-at-poll N       from the N-th halt-status poll on the target reads as dead\n"
        "  --fail-reset N                the reply to the N-th reset command reads as failed\n"
        "  --emulator \"K=V,...\"          Y6M_ADS: the simulated Y6 emulator (logic=, configured=, monitor=,\n"
        "                                serial=, pod=, volt=, pipes=, absent, answer=, late-reply=)\n"
        "  --resume-match on|off         the simulated chip: a breakpoint at the resume address matches first\n"
        "  --help                        this text\n"
        "\n"
        "script commands:\n"
        "  connect                       openagent then open (the open resets the target)\n"
        "  openagent [TYPE]              the vector's openagent (connects)\n"
        "  open [TYPE]                   the vector's open: the driver resets the target\n"
        "  read ADDR N [ACCESS]          read N bytes and print them\n"
        "  write ADDR XX...              write these bytes\n"
        "  reg NAME [MODE] | reg NAME=VALUE [MODE]  read or write a register (MODE: usr fiq irq svc abt und\n"
        "                                sys or a number; default the current mode)\n"
        "  cpuread MODE MASK             CPUread of the registers in MASK\n"
        "  bp ADDR [TYPE]                setbreak; prints the handle. TYPE: the RDI point type (default 0,\n"
        "                                an ARM instruction); a breakpoint on Thumb code takes TYPE 16 (a\n"
        "                                16-bit instruction): bp ADDR 16. Without it the whole word is\n"
        "                                watched, and a go stops at the word's first halfword.\n"
        "  bp-clear HANDLE               clearbreak\n"
        "  go                            execute until a breakpoint or a stop (after a flash load the core\n"
        "                                is left in the flash algorithm: open (reset) first, or go runs the\n"
        "                                algorithm's leftovers and never stops)\n"
        "  step                          step one instruction\n"
        "  stop-after MS                 the next go or step is stopped from a second thread after MS ms\n"
        "  stop-in-yield N               the next go is stopped from the host's N-th yield call\n"
        "  info CODE [ARG]               the vector's info call; prints its words\n"
        "  errmess N [LENGTH]            the text of error N\n"
        "  load FILE.hex [BLOCK]         flash load: info 35329, the file as writes of BLOCK bytes (default\n"
        "                                1024), info 2562 erases, programs and verifies; then open (reset)\n"
        "                                before go\n"
        "  config ok|cancel [NAME=VALUE...]  WinRDI_Config: the setup form's controls set, then OK or Cancel\n"
        "  download FILE                 WinRDI_Download\n"
        "  toolconf                      print the store's tags\n"
        "  expect-reg NAME VALUE [MODE]  the driver shows VALUE in the register (else exit status 1)\n"
        "  expect-mem ADDR XX...         the driver reads these bytes at ADDR\n"
        "  expect-result N               the last result was N\n";
    // The platform's own script lines follow the common ones.
    return text + platformLines;
}

// ---------------------------------------------------------------------------------------------
// The store

bool HostStore::Load(const std::string& text) {
    // Entries split at a single ';', while ";;" stands for a ';' inside an entry. Starting with
    // one entry makes text without ';' a single entry: "A=1;B=x;;y" gives A = "1" and B = "x;y".
    std::vector<std::string> entries(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ';' && i + 1 < text.size() && text[i + 1] == ';') {
            entries.back() += ';';
            ++i;
        } else if (text[i] == ';') {
            entries.emplace_back();
        } else {
            entries.back() += text[i];
        }
    }
    for (const std::string& e : entries) {
        // Empty entries, as after a trailing ';', are skipped. An entry without '=' fails the
        // load. The value runs from the first '=' on, and a repeated tag keeps its last value.
        if (e.empty()) continue;
        size_t eq = e.find('=');
        if (eq == std::string::npos) return false;
        tags_[e.substr(0, eq)] = e.substr(eq + 1);
    }
    return true;
}

const char* HostStore::FlatLookup(const char* tag) {
    // A null tag is looked up as the empty string.
    auto it = tags_.find(tag ? tag : "");
    return it == tags_.end() ? nullptr : it->second.c_str();
}

void HostStore::Update(const char* tag, const char* value) {
    // Each change from the driver is written to the transcript before it is stored; update and add
    // both overwrite the tag.
    line_(std::string("toolconf: update ") + tag + "=" + value);
    tags_[tag] = value;
}

void HostStore::Add(const char* tag, const char* value) {
    line_(std::string("toolconf: add ") + tag + "=" + value);
    tags_[tag] = value;
}

// ---------------------------------------------------------------------------------------------
// The host

RdiHost::RdiHost(const Options& options, Platform platform, std::ostream& out)
    : options_(options), platform_(std::move(platform)), out_(out), store_([this](const std::string& l) { Line(l); }) {
    // The dbgprint trampoline gets this host as its argument. The forward record's functions cast
    // their store pointer back to this host's HostStore.
    current_ = this;
    hostInterface_.dbgprint = &RdiHost::DebugPrint;
    hostInterface_.dbgarg = this;
    store_.Load(options_.toolconf);
    forward_.lookup = [](void* s, const char* tag) { return static_cast<HostStore*>(s)->FlatLookup(tag); };
    forward_.update = [](void* s, const char* tag, const char* value) { static_cast<HostStore*>(s)->Update(tag, value); };
    forward_.add = [](void* s, const char* tag, const char* value) { static_cast<HostStore*>(s)->Add(tag, value); };
    forward_.store = &store_;
}

RdiHost::~RdiHost() { current_ = nullptr; }

void RdiHost::Line(const std::string& text) {
    // Lines come from the script's thread, the stop thread and driver callbacks; the lock keeps
    // each line whole, and the flush puts it out at once.
    std::lock_guard<std::mutex> hold(outLock_);
    out_ << text << '\n';
    out_.flush();
}

// The driver's texts are in its code page; the transcript is UTF-8.
std::string RdiHost::FromDriver(const std::string& ansi) const { return platform::AnsiToUtf8(ansi, platform_.codePage); }

int RDI_CDECL RdiHost::DebugPrint(void* argument, const char* format, void*) {
    // The variable arguments are never read; a null format prints as an empty line.
    static_cast<RdiHost*>(argument)->OnPrint(format ? format : "");
    return 0;
}

// Only literal text and "%%" are taken. Any other conversion prints the whole format as a console
// fault and sets status 1, because its arguments would not be formatted. "done 100%%\n" prints
// "console: done 100%"; "x=%d" prints "console-fault: x=%d".
void RdiHost::OnPrint(const char* format) {
    std::string text, fault;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            text += *p;
        } else if (p[1] == '%') {
            text += '%';
            ++p;
        } else {
            fault = format;
            break;
        }
    }
    if (!fault.empty()) {
        Line("console-fault: " + FromDriver(fault));
        status_ = 1;
        return;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Line("console: " + FromDriver(text));
}

void RDI_CDECL RdiHost::YieldRoutine(void* argument) { static_cast<RdiHost*>(argument)->OnYield(); }

void RdiHost::OnYield() {
    // Counts the yields of the current go or step; Run resets the count.
    const long n = ++yields_;
    // On the N-th yield of a stop-in-yield N run, a stop (info 256) is sent from inside the yield.
    // The exchange sends it at most once per run, and its result is kept for Run to print after
    // the call returns.
    if (stopInYield_ > 0 && n == stopInYield_ && !stopSent_.exchange(true)) {
        ads::RdiInfoWord a1 = 0, a2 = 0;
        stopResult_ = vec_->info(nullptr, 256, &a1, &a2);
    }
}

void RdiHost::Start() {
    const ads::RdiExports& x = platform_.exports;
    // The exports are called in this order. The yield callback is registered with this host as its
    // argument before any script line runs.
    const int valid = x.Valid_RDI_DLL();
    const int version = x.GetVersion();
    vec_ = x.GetRDIProcVec();
    x.Register_Yield_Callback(&RdiHost::YieldRoutine, this);
    std::string name;
    // The vector's type name may fill its array without a terminator, so its length is bounded by
    // the array.
    if (vec_) name.assign(vec_->typeName, strnlen(vec_->typeName, sizeof vec_->typeName));
    Line("start: valid " + std::to_string(valid) + ", version " + std::to_string(version) + ", vector \"" + name +
         "\"");
}

int RdiHost::RunScript(const std::string& name) {
    // "-" reads the script from standard input.
    if (name == "-") return Run(std::cin);
    std::ifstream in(name);
    if (!in) {
        std::cerr << "rdihost: cannot read " << name << '\n';
        return 1;
    }
    return Run(in);
}

int RdiHost::Run(std::istream& script) {
    // Start must have found a vector; without one, no line runs.
    if (!vec_) {
        Line("no procedure vector");
        return 1;
    }
    for (std::string raw; std::getline(script, raw);) {
        const std::string line = Trim(raw);
        if (line.empty()) continue;
        // Each non-empty line is echoed with "> " before it runs, comments included. Comments are
        // not executed.
        Line("> " + line);
        if (line[0] == '#') continue;
        // A malformed line sets the status but the script goes on.
        if (!Execute(line)) {
            Line("malformed line");
            status_ = 1;
        }
    }
    return status_;
}

// Each result printed is also kept for expect-result. A register read that succeeds prints no
// result and leaves the last one as it was.
void RdiHost::Result(int value) {
    lastResult_ = value;
    Line("result: " + std::to_string(value));
}

bool RdiHost::Open(bool agent, unsigned type) {
    int r;
    // openagent fills agent_, which execute, step and errmess pass later; open is called with no
    // agent.
    if (agent)
        r = vec_->openagent(&agent_, type, ConfigHandle(), &hostInterface_, nullptr);
    else
        r = vec_->open(nullptr, type, ConfigHandle(), &hostInterface_, nullptr);
    Result(r);
    // Returns true whatever the driver answers: the result is in the transcript, and only the
    // script's wording can make a line malformed.
    return true;
}

bool RdiHost::ReadMemory(uint32_t address, uint32_t length, unsigned access, std::vector<uint8_t>& bytes,
                         int& result) {
    // The buffer starts zeroed at the full length, and count goes in as the length asked. A
    // shorter count from the driver is printed and the bytes are cut to it. Only result 0 counts
    // as success.
    bytes.assign(length, 0);
    unsigned count = length;
    result = vec_->read(nullptr, address, bytes.data(), &count, access);
    if (count != length) Line("count: " + std::to_string(count));
    bytes.resize(std::min<size_t>(count, length));
    return result == 0;
}

bool RdiHost::RegisterRead(uint8_t number, unsigned mode, uint32_t& value, int& result) {
    ads::ARMword word = 0;
    // One register a call: its bit alone in the mask, so pc (16) reads with mask 0x10000.
    result = vec_->CPUread(nullptr, mode, 1u << number, &word);
    value = word;
    return result == 0;
}

bool RdiHost::ShownPc(uint32_t& pc) {
    uint8_t number = 0;
    int result = 0;
    // The pc in the current mode, as the truth lines compare it with the board.
    return RegisterNumber("pc", number) && RegisterRead(number, kCurrentMode, pc, result);
}

bool RdiHost::Run(bool step) {
    // Each go or step starts its yield count and stop state afresh, so stop-in-yield N counts from
    // this run's first yield.
    yields_ = 0;
    stopSent_ = false;
    stopResult_ = 0;
    auto call = [&] {
        ads::RdiModuleHandle module = nullptr;
        ads::RdiPointHandle point = 0;
        // A step asks for one instruction; the module and point handles returned are not used.
        return step ? vec_->step(agent_, &module, 0, 1, &point) : vec_->execute(agent_, &module, 0, &point);
    };
    int result;
    if (stopAfterMs_ >= 0) {
        const uint32_t ms = uint32_t(stopAfterMs_);
        // Cleared at once, so a stop-after applies only to the next go or step.
        stopAfterMs_ = -1;
        std::atomic<bool> done{false};
        int stop = 0;
        // The stop thread waits through the platform, then sends info 256. It sends it even when
        // the run has already returned, since done only ends the wait early.
        std::thread stopper([&] {
            platform_.waitBeforeStop(ms, done);
            ads::RdiInfoWord a1 = 0, a2 = 0;
            stop = vec_->info(nullptr, 256, &a1, &a2);
        });
        result = call();
        // Set after the run's call returns, so a wait still running stops spinning; the join then
        // makes stop safe to read.
        done = true;
        stopper.join();
        Result(result);
        // The stop thread's result comes last: how many polls the run made before it is a matter
        // of the two threads' timing.
        Line("yields: " + std::to_string(yields_.load()));
        Line("stop: " + std::to_string(stop));
    } else {
        result = call();
        Result(result);
        // A stop line appears only when stop-in-yield fired during this run.
        if (stopSent_) Line("stop: " + std::to_string(stopResult_));
        Line("yields: " + std::to_string(yields_.load()));
    }
    // stop-in-yield also applies to one go or step only, whether or not it fired.
    stopInYield_ = -1;
    return true;
}

// Returns true in every case: a file that cannot be read or parsed sets status 1 and is reported,
// but the line itself is not malformed.
bool RdiHost::Load(const std::string& file, uint32_t block) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sim::HexImage image;
    std::string error = "cannot read the file";
    // A stream error other than reaching the end discards what was read, so the file is reported
    // with the default message.
    if (!in.good() && !in.eof()) text.clear();
    if (text.empty() || !sim::ParseIntelHex(text, image, error)) {
        Line("load: " + file + ": " + error);
        status_ = 1;
        return true;
    }
    std::vector<const sim::HexSegment*> segments;
    for (const sim::HexSegment& s : image.segments) segments.push_back(&s);
    // Segments are written in address order; the stable sort keeps the file's order for equal
    // addresses.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const sim::HexSegment* a, const sim::HexSegment* b) { return a->address < b->address; });
    ads::RdiInfoWord a1 = 0, a2 = 0;
    // info 35329 opens the flash load before any write, and info 2562 closes it after the last.
    // The closing call is sent even when a write failed.
    Result(vec_->info(nullptr, 35329, &a1, &a2));
    bool failed = false;
    for (const sim::HexSegment* s : segments) {
        for (size_t done = 0; done < s->bytes.size() && !failed;) {
            // Writes go in block-sized pieces: 2500 bytes with block 1024 go as 1024, 1024 and
            // 452.
            unsigned count = unsigned(std::min<size_t>(block, s->bytes.size() - done));
            const uint32_t address = uint32_t(s->address + done);
            const int r = vec_->write(nullptr, s->bytes.data() + done, address, &count, 0);
            if (r != 0) {
                Line("write " + Hex8(address) + ": result " + std::to_string(r));
                failed = true;
            }
            // The load advances by the count the driver reports. A count of 0 skips the rest of
            // the segment, so the loop always ends.
            done += count ? count : s->bytes.size();
        }
        if (failed) break;
    }
    Result(vec_->info(nullptr, 2562, &a1, &a2));
    return true;
}

bool RdiHost::Execute(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    // Run passes only trimmed, non-empty lines, so w has at least one word.
    const std::string& cmd = w[0];
    uint64_t a = 0, b = 0, c = 0;
    // A command with the wrong number of words or a malformed number falls through the tests below
    // to extraLine, and becomes malformed if that does not take it.
    if ((cmd == "openagent" || cmd == "open") && w.size() <= 2) {
        if (w.size() == 2 && !ParseNumber(w[1], a)) return false;
        return Open(cmd == "openagent", unsigned(a));
    }
    // connect is openagent and then open, both with type 0.
    if (cmd == "connect" && w.size() == 1) return Open(true, 0) && Open(false, 0);
    // A length above kMaxScriptRead fails this test, so the line falls through to extraLine.
    // ACCESS defaults to 0.
    if (cmd == "read" && (w.size() == 3 || w.size() == 4) && ParseNumber(w[1], a) && ParseNumber(w[2], b) &&
        b <= uvhost::kMaxScriptRead) {
        if (w.size() == 4 && !ParseNumber(w[3], c)) return false;
        std::vector<uint8_t> bytes;
        int r = 0;
        ReadMemory(uint32_t(a), uint32_t(b), unsigned(c), bytes, r);
        Result(r);
        // Memory is printed only on result 0.
        if (r == 0)
            for (const std::string& l : uvhost::MemoryLines(uint32_t(a), bytes)) Line(l);
        return true;
    }
    if (cmd == "write" && w.size() >= 3 && ParseNumber(w[1], a)) {
        std::vector<uint8_t> bytes;
        if (!ParseBytes(w, 2, bytes)) return false;
        unsigned count = unsigned(bytes.size());
        Result(vec_->write(nullptr, bytes.data(), uint32_t(a), &count, 0));
        if (count != bytes.size()) Line("count: " + std::to_string(count));
        return true;
    }
    if (cmd == "reg" && (w.size() == 2 || w.size() == 3)) {
        unsigned mode = kCurrentMode;
        if (w.size() == 3 && !ModeNumber(w[2], mode)) return false;
        // "reg pc=0x8000 svc" writes and "reg pc svc" reads; the name before any '=' is checked
        // first.
        const size_t eq = w[1].find('=');
        uint8_t number = 0;
        if (!RegisterNumber(w[1].substr(0, eq), number)) return false;
        if (eq == std::string::npos) {
            uint32_t value = 0;
            int r = 0;
            // A read that succeeds prints only the value; a failed one prints only its result.
            if (RegisterRead(number, mode, value, r))
                Line(w[1] + " = " + Hex8(value));
            else
                Result(r);
            return true;
        }
        if (!ParseNumber(w[1].substr(eq + 1), a)) return false;
        const ads::ARMword word = ads::ARMword(a);
        // The write moves the one register of the bit, from the single word.
        Result(vec_->CPUwrite(nullptr, mode, 1u << number, &word));
        return true;
    }
    if (cmd == "cpuread" && w.size() == 3 && ParseNumber(w[2], b)) {
        unsigned mode = 0;
        if (!ModeNumber(w[1], mode)) return false;
        ads::ARMword words[32] = {};
        const int r = vec_->CPUread(nullptr, mode, ads::ARMword(b), words);
        Result(r);
        size_t i = 0;
        // Mask bits with no listed register, such as 15, are not printed and use no word.
        for (const MaskRegister& reg : kMaskRegisters)
            if (b & (1ull << reg.number)) Line(std::string(reg.name) + " = " + Hex8(words[i++]));
        return true;
    }
    if (cmd == "bp" && (w.size() == 2 || w.size() == 3) && ParseNumber(w[1], a)) {
        if (w.size() == 3 && !ParseNumber(w[2], b)) return false;
        // Preset to 0xFFFFFFFF, so a driver that leaves the handle unset prints 4294967295.
        ads::RdiPointHandle handle = 0xFFFFFFFF;
        Result(vec_->setbreak(nullptr, ads::ARMword(a), unsigned(b), 0, nullptr, &handle));
        Line("handle: " + std::to_string(handle));
        return true;
    }
    if (cmd == "bp-clear" && w.size() == 2 && ParseNumber(w[1], a)) {
        Result(vec_->clearbreak(nullptr, ads::RdiPointHandle(a)));
        return true;
    }
    if ((cmd == "go" || cmd == "step") && w.size() == 1) return Run(cmd == "step");
    if (cmd == "stop-after" && w.size() == 2 && ParseNumber(w[1], a)) {
        // Kept for the next go or step.
        stopAfterMs_ = long(a);
        return true;
    }
    // N must be at least 1, since yields are counted from 1.
    if (cmd == "stop-in-yield" && w.size() == 2 && ParseNumber(w[1], a) && a > 0) {
        stopInYield_ = long(a);
        return true;
    }
    if (cmd == "info" && (w.size() == 2 || w.size() == 3) && ParseNumber(w[1], a)) {
        if (w.size() == 3 && !ParseNumber(w[2], b)) return false;
        ads::RdiInfoWord arg1 = ads::RdiInfoWord(b), arg2 = 0;
        ads::TRdiTargetDescription description{};
        // For the description, the second argument points at a TRdiTargetDescription for the
        // driver to fill instead of at a word.
        ads::RdiInfoWord* second = a == ads::kInfoDescription ? reinterpret_cast<ads::RdiInfoWord*>(&description) : &arg2;
        Result(vec_->info(nullptr, unsigned(a), &arg1, second));
        // For the modules, arg1 comes back as the address of a procedure vector. Its slots from
        // openagent on are read as pointers in order, and those that are set are named.
        if (a == ads::kInfoModules) {
            std::string slots = "module:";
            const auto* module = reinterpret_cast<const ads::TRDIProcVec*>(arg1);
            const void* const* p = module ? reinterpret_cast<const void* const*>(&module->openagent) : nullptr;
            for (size_t i = 0; p && i < ads::kRdiSlots; ++i)
                if (p[i]) slots += std::string(" ") + kSlotNames[i];
            Line(slots);
            return true;
        }
        Line("arg1 = " + Hex8(arg1));
        if (a == ads::kInfoDescription) {
            const char* name = description.processorName ? description.processorName : "";
            Line(std::string("processor \"") + FromDriver(name) + "\"");
        } else {
            Line("arg2 = " + Hex8(arg2));
        }
        return true;
    }
    if (cmd == "errmess" && (w.size() == 2 || w.size() == 3) && ParseNumber(w[1], a)) {
        // LENGTH defaults to 256. The buffer has one more byte than the length given, and the text
        // is bounded by the length, so a text without a terminator still ends.
        b = 256;
        if (w.size() == 3 && !ParseNumber(w[2], b)) return false;
        std::vector<char> buffer(size_t(b) + 1, 0);
        const int r = vec_->errmess(agent_, buffer.data(), int(b), int(a));
        Line("errmess: " + FromDriver(std::string(buffer.data(), strnlen(buffer.data(), size_t(b)))));
        Result(r);
        return true;
    }
    if (cmd == "load" && (w.size() == 2 || w.size() == 3)) {
        // BLOCK defaults to 1024, and 0 is refused.
        a = 1024;
        if (w.size() == 3 && (!ParseNumber(w[2], a) || a == 0)) return false;
        return Load(w[1], uint32_t(a));
    }
    if (cmd == "config" && w.size() >= 2 && (w[1] == "ok" || w[1] == "cancel")) {
        Platform::ControlValues values;
        for (size_t i = 2; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            // Each value is NAME=VALUE with a non-empty name; the value may be empty.
            if (eq == std::string::npos || eq == 0) return false;
            values.emplace_back(w[i].substr(0, eq), w[i].substr(eq + 1));
        }
        // The form's script is prepared before WinRDI_Config, so it is waiting when the driver
        // shows the form.
        if (platform_.prepareConfig) platform_.prepareConfig(w[1] == "ok", values);
        Result(platform_.exports.Config(ConfigHandle(), nullptr));
        return true;
    }
    if (cmd == "download" && w.size() == 2) {
        Result(platform_.exports.Download(ConfigHandle(), w[1].c_str()));
        return true;
    }
    if (cmd == "toolconf" && w.size() == 1) {
        for (const auto& t : store_.Tags()) Line("toolconf: has " + t.first + "=" + t.second);
        return true;
    }
    if (cmd == "expect-reg" && (w.size() == 3 || w.size() == 4) && ParseNumber(w[2], a)) {
        unsigned mode = kCurrentMode;
        if (w.size() == 4 && !ModeNumber(w[3], mode)) return false;
        uint8_t number = 0;
        if (!RegisterNumber(w[1], number)) return false;
        uint32_t value = 0;
        int r = 0;
        // A failed read or a different value fails the expect; the value printed is 0 when the
        // read failed, and a non-zero result is shown as well.
        if (!RegisterRead(number, mode, value, r) || value != uint32_t(a)) {
            Line("expect failed: " + w[1] + " = " + Hex8(value) + (r ? " (result " + std::to_string(r) + ")" : ""));
            status_ = 1;
        }
        return true;
    }
    if (cmd == "expect-mem" && w.size() >= 3 && ParseNumber(w[1], a)) {
        std::vector<uint8_t> want, got;
        if (!ParseBytes(w, 2, want)) return false;
        int r = 0;
        // Exactly as many bytes as expected are read, with access 0; a shorter read fails the
        // expect.
        if (!ReadMemory(uint32_t(a), uint32_t(want.size()), 0, got, r) || got != want) {
            Line("expect failed: memory at " + Hex8(a) + (r ? " (result " + std::to_string(r) + ")" : ""));
            for (const std::string& l : uvhost::MemoryLines(uint32_t(a), got)) Line(l);
            status_ = 1;
        }
        return true;
    }
    if (cmd == "expect-result" && w.size() == 2) {
        int64_t want = 0;
        try {
            size_t used = 0;
            // Base 0 takes decimal, 0x hexadecimal, octal after a leading 0, and negative numbers,
            // unlike ParseNumber: "-1" is accepted and "010" is 8.
            want = std::stoll(w[1], &used, 0);
            if (used != w[1].size()) return false;
        } catch (...) {
            return false;
        }
        if (lastResult_ != want) {
            Line("expect failed: result " + std::to_string(lastResult_));
            status_ = 1;
        }
        return true;
    }
    // Commands this host does not know go to the platform's lines; without them, the line is
    // malformed.
    return platform_.extraLine && platform_.extraLine(w);
}

}  // namespace rdihost
