/*
 * Stands in for the uVision host on a driver's AGDI exports and runs a text script of debugger
 * actions against it, printing every step as a transcript line. StartUp and ParseCommandLine turn
 * the arguments into Options, and the UvHost constructor makes the new host the target of the
 * static Callback. Start hands the driver its paths, handles, host-owned pointers and the
 * callback, then declares memory. Run feeds each script line to Execute, which calls the exports
 * and prints their results. Any malformed line or failed expect sets status_ to 1 for good, and
 * that becomes the exit status.
 */
#include "tools/uvhost/UvHost.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/CodePage.h"
#include "sim/common/IntelHex.h"
#include "tools/hostscript/ScriptText.h"

namespace uvhost {

// The driver calls the static Callback with no host pointer, so this holds the host to forward to:
// the one most recently constructed.
UvHost* UvHost::current_ = nullptr;

namespace {
// A name and a number from 0 to last after it (r7, dpp2).
bool Numbered(const std::string& n, const std::string& prefix, uint64_t last, uint64_t& v) {
    // Needs at least one character after the prefix, so a bare "r" or "dpp" is rejected rather
    // than parsed as an empty number.
    if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0) return false;
    std::string digits = n.substr(prefix.size());
    // The digit check rejects any form ParseNumber might accept that is not plain decimal.
    // Example: "dpp2" with last 3 gives v = 2, while "dpp4" is rejected because 4 > 3.
    return digits.find_first_not_of("0123456789") == std::string::npos && ParseNumber(digits, v) && v <= last;
}
}  // namespace

// Start calls this once before the connect unless --no-map is given; a driver not listed here
// declares nothing.
std::vector<MemoryRegion> DeclaredMemory(const std::string& driver) {
    if (driver == "TS_XC166") return {{0x000000, 0x10000}, {0xC00000, 0x40000}, {0xE00000, 0x10000}};
    return {};
}

// Names are matched without regard to case; an unknown name, or an index out of range, returns
// false and leaves number unset.
bool RegisterNumber(const std::string& driver, const std::string& name, uint32_t& number) {
    std::string n;
    for (char c : name) n += char(std::tolower(uint8_t(c)));
    if (driver == "TS_XC166") {
        uint64_t v;
        // Returns the comma expression, so number is assigned and the function answers true.
        // Example: "DPP2" becomes "dpp2", which gives 0x402, and "r7" gives 0x107.
        if (n == "pc") return number = 0x500, true;
        if (Numbered(n, "dpp", 3, v)) return number = uint32_t(0x400 + v), true;
        if (Numbered(n, "r", 15, v)) return number = uint32_t(0x100 + v), true;
        return false;
    }
    // Every driver other than TS_XC166 gets the ARM numbering: the aliases are rewritten to their
    // r-names first, so "SP" becomes "r13" and yields 13.
    if (n == "sp") n = "r13";
    if (n == "lr") n = "r14";
    if (n == "pc") n = "r15";
    if (n == "cpsr") return number = 16, true;
    if (n == "spsr") return number = 17, true;
    if (n.size() >= 2 && n[0] == 'r') {
        uint64_t v;
        // Both checks are needed: ParseNumber might accept forms that are not plain decimal, and
        // the digit scan rejects those. So "r15" gives 15, while "r16" and "r1x" are refused.
        if (ParseNumber(n.substr(1), v) && v <= 15 && n.substr(1).find_first_not_of("0123456789") == std::string::npos)
            return number = uint32_t(v), true;
    }
    return false;
}

// Only single-digit r0 to r7 are accepted; "r8" and "r10" fail the length or range check.
bool Register8051Number(const std::string& name, uint32_t& number) {
    std::string n;
    for (char c : name) n += char(std::tolower(uint8_t(c)));
    if (n == "a") return number = 20, true;
    if (n == "dptr") return number = 24, true;
    if (n == "pc") return number = 0x500, true;
    if (n.size() == 2 && n[0] == 'r' && n[1] >= '0' && n[1] <= '7') return number = uint32_t(n[1] - '0'), true;
    return false;
}

// Chooses between Register8051Number and RegisterNumber in RegisterOf, and tells whether a refused
// name gets an error line or counts as a malformed line.
bool Is8051Driver(const std::string& driver) {
    return driver == "TS_XC800" || driver == "TS_LPC950" || driver == "RQ_DLL";
}

// A one-letter space prefix selects the space byte, which goes in bits 24 to 31 above a 16-bit
// offset. Example: "X:0x100" gives (0x01 << 24) | 0x100 = 0x01000100.
bool ParseAddress(const std::string& text, uint64_t& value) {
    // The size test needs at least one character after the colon, so "C:" alone falls through to
    // ParseNumber and fails there.
    if (text.size() > 2 && text[1] == ':') {
        static const struct {
            char letter;
            uint32_t space;
        } kSpaces[] = {{'C', 0xFF}, {'D', 0xF0}, {'I', 0xF3}, {'X', 0x01}, {'P', 0xFE}};
        // The letter is matched without regard to case, so "d:30" and "D:30" give the same
        // address.
        const char letter = char(std::toupper(uint8_t(text[0])));
        for (const auto& s : kSpaces) {
            if (s.letter != letter) continue;
            uint64_t offset;
            // An offset above 0xFFFF is refused rather than spilling into the space byte.
            if (!ParseNumber(text.substr(2), offset) || offset > 0xFFFF) return false;
            value = uint64_t(s.space) << 24 | offset;
            return true;
        }
        // An unknown letter before a colon is an error; it is never retried as a plain number.
        return false;
    }
    return ParseNumber(text, value);
}

// Reads the arguments left to right. Options that take a value consume the next argument, a later
// repeat of an option overwrites the earlier value, and the first argument that is not an option
// is the script.
bool ParseCommandLine(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            // At the end of args, the comma expression stores the message and returns false, so
            // the caller stops at once.
            if (i + 1 >= args.size()) return error = a + " needs a value", false;
            into = args[++i];
            return true;
        };
        if (a == "--driver") {
            if (!value(o.driver)) return false;
        } else if (a == "--uv-path") {
            if (!value(o.uvPath)) return false;
        } else if (a == "--options") {
            if (!value(o.options)) return false;
            o.optionsGiven = true;
        } else if (a == "--target") {
            if (!value(o.simTarget)) return false;
        } else if (a == "--sim-flash") {
            if (!value(o.simFlash)) return false;
        } else if (a == "--chinese") {
            o.chinese = true;
        } else if (a == "--no-map") {
            o.noMap = true;
        } else if (a == "--fail-exchange") {
            std::string n;
            uint64_t v;
            if (!value(n)) return false;
            // Zero is refused here, since 0 is the value Options holds when --fail-exchange is not
            // given.
            if (!ParseNumber(n, v) || v == 0) return error = "--fail-exchange needs a positive number", false;
            o.failExchange = long(v);
        } else if (a == "--emulator") {
            if (!value(o.emulator)) return false;
        } else if (a == "--resume-match") {
            if (!value(o.resumeMatch)) return false;
            if (o.resumeMatch != "on" && o.resumeMatch != "off") return error = "--resume-match takes on or off", false;
        } else if (a == "--dialog-ok") {
            std::string n;
            uint64_t v;
            if (!value(n)) return false;
            // Any value from 0 to 1000 is accepted, and 0 cancels every dialog.
            if (!ParseNumber(n, v) || v > 1000) return error = "--dialog-ok needs a number up to 1000", false;
            o.dialogOk = long(v);
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return error = "unknown option " + a + " (uvhost --help lists the options)", false;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return error = "more than one script", false;
        }
    }
    // --help skips the checks for required arguments, so "uvhost --help" succeeds on its own.
    if (o.help) return true;
    // The driver, the tool folder and the script are all required; an empty value given explicitly
    // counts as missing.
    if (o.driver.empty() || o.uvPath.empty() || o.script.empty()) {
        error =
            "usage: uvhost --driver NAME --uv-path DIR [--options \"STRING\"] [--chinese] [--no-map] "
            "[--fail-exchange N] [--target NAME] [--sim-flash FILE.hex] [--emulator SPEC] [--dialog-ok N] "
            "[--resume-match on|off] SCRIPT\n(uvhost --help lists the options, the script commands and each "
            "driver's set-up)";
        return false;
    }
    return true;
}

// The fixed text lists the options and the commands Execute knows. platformLines is inserted
// between the commands and the driver set-up notes, so a platform's own commands appear in the
// same list.
std::string HelpText(const std::string& platformLines) {
    std::string text =
        "usage: uvhost --driver NAME --uv-path DIR [options] SCRIPT\n"
        "Plays uVision's side of a driver's AGDI exports and runs SCRIPT (- for standard input), one\n"
        "command a line (# starts a comment), printing a transcript. Exit status 0: every line ran and\n"
        "every expect held.\n"
        "\n"
        "options:\n"
        "  --driver NAME                 TS_ARM, TS_XC166, TS_XC800, TS_LPC950 or RQ_DLL (\".dll\" may follow)\n"
        "  --uv-path DIR                 the folder uVision hands the driver (its tool folder, e.g. C51\\BIN)\n"
        "  --options \"STRING\"            the project's option string of a probe driver (-O -F -H00(...) ...)\n"
        "  --chinese                     the system's code page is 936 (the drivers' Chinese texts)\n"
        "  --no-map                      declare no memory (AG_MemAtt) before the connect\n"
        "  --fail-exchange N             the link's N-th exchange fails (simulated probe or emulator)\n"
        "  --target NAME                 the simulated 8051 part: xc800-24k (default), xc800-12k, xc800-4k, lpc950\n"
        "  --sim-flash FILE.hex          the simulated 8051 part's flash at power-on\n"
        "  --emulator KEY=VALUE,...      RQ_DLL: the simulated RQ emulator (model=, serial=, pod-row=, good=,\n"
        "                                clock=, idcode=, state=fresh|current, never-stops, absent, pipes=...)\n"
        "  --dialog-ok N                 RQ_DLL: confirm the driver's first N dialogs, cancel the rest\n"
        "  --resume-match on|off         the simulated chip: a breakpoint at the resume address matches first\n"
        "  --help                        this text\n"
        "\n"
        "script commands (addresses of the 8051 drivers: C:, D:, I:, X: or P: and a number):\n"
        "  connect                       AG_Init connect (0x100 group)\n"
        "  disconnect                    AG_Init disconnect\n"
        "  reset                         AG_Init reset of the target\n"
        "  read ADDR N                   read N bytes (AG_MemAcc) and print them\n"
        "  write ADDR XX...              write these bytes (AG_MemAcc); prints the result\n"
        "  reg NAME | reg NAME=VALUE     read or write a register (AG_RegAcc)\n"
        "  map ADDR N [BITS]             declare memory (AG_MemAtt code 1)\n"
        "  view | view NAME | view NAME=VALUE  the driver's register view: all, one item, or an edit\n"
        "  load FILE.hex                 download: writes, flash check 0x313 and flash download 0x314; the -F\n"
        "                                flags of --options select erase, program, verify, reset and run\n"
        "  load-ram FILE.hex             the file's records as memory writes (AG_MemAcc): a program in RAM\n"
        "  bp ADDR [COUNT]               an execution breakpoint (taking effect on its COUNT-th pass)\n"
        "  bp-clear ADDR                 remove the breakpoint at ADDR\n"
        "  step [N]                      step N instructions (default 1)\n"
        "  go                            run until a breakpoint or a stop\n"
        "  go-until ADDR                 run until ADDR (or a breakpoint)\n"
        "  stop-after MS                 the next go is stopped from a second thread after MS ms\n"
        "  stop-at-box                   the next box the driver shows gets a stop from a second thread\n"
        "  options                       the setup dialog (DllUv3Cap 1), then print the option string\n"
        "  enum                          the EnumUv export (code 2); prints its answer\n"
        "  setup                         the setup dialog (DllUv3Cap 1); prints its answer\n"
        "  expect-reg NAME VALUE         the driver shows VALUE in the register (else exit status 1)\n"
        "  expect-mem ADDR XX...         the driver reads these bytes at ADDR\n";
    text += platformLines;
    text +=
        "\n"
        "each driver's set-up:\n"
        "  TS_ARM, TS_XC166, TS_XC800, TS_LPC950: the probe drivers read JTAG.INI from the parent of\n"
        "    --uv-path (e.g. Keil\\C51\\JTAG.INI for --uv-path Keil\\C51\\BIN) and flash algorithms from its\n"
        "    Flash folder. A connect checks the target's IDCODE: with neither -O32768 (automatic detection\n"
        "    through JTAG.INI) nor -H00(IDCODE) of the target in --options it answers \"JTAG IDCODE not\n"
        "    match\" (e.g. --options \"-O32768\", or TS_ARM: \"-O0 -H00(4F1F0F0F) -D00(00000080)\").\n"
        "    Flash rows: -Q0\"ALGORITHM\" -L0START -N0SIZE -M0OFFSET; -F: 256 erase, 512 program, 1024\n"
        "    verify, 2048 reset and run (TS_ARM: 4096 erase the sectors used).\n"
        "  RQ_DLL: --uv-path is the host program's folder (Keil\\UV4); the driver reads RQ.MDB, RQ.FMD and\n"
        "    its settings TARQKEIL.DSK from C51\\BIN beside it (Keil\\C51\\BIN); --options is not used.\n";
    return text;
}

// On --help it returns true at once, without checking the driver name.
bool StartUp(const std::vector<std::string>& args, const std::vector<std::string>& knownDrivers, Options& o,
             std::string& error) {
    if (!ParseCommandLine(args, o, error)) return false;
    if (o.help) return true;
    std::string name = o.driver;
    const std::string suffix = ".dll";
    // The suffix is removed without regard to case, but only when something is left: "TS_ARM.DLL"
    // becomes "TS_ARM", while ".dll" alone stays as it is.
    if (name.size() > suffix.size()) {
        std::string tail = name.substr(name.size() - suffix.size());
        for (char& c : tail) c = char(std::tolower(uint8_t(c)));
        if (tail == suffix) name.resize(name.size() - suffix.size());
    }
    // The lookup is case-sensitive, so "ts_arm" is not found; the error then lists every name this
    // build accepts.
    if (std::find(knownDrivers.begin(), knownDrivers.end(), name) == knownDrivers.end()) {
        error = "uvhost: unknown driver " + o.driver + "; this build knows:";
        for (const std::string& known : knownDrivers) error += " " + known;
        return false;
    }
    // options_.driver keeps the bare name, which the driver comparisons later in this code rely
    // on.
    o.driver = name;
    return true;
}

// optionBuffer_ is sized once to tslink::kOptionBufferSize and zero-filled; the options command
// reuses it on every call.
UvHost::UvHost(const Options& options, Platform platform, std::ostream& out)
    : options_(options), platform_(std::move(platform)), out_(out), block_(std::make_unique<tslink::TUvOptionsBlock>()),
      optionBuffer_(tslink::kOptionBufferSize, 0) {
    current_ = this;
}

UvHost::~UvHost() {
    // Cleared only if no newer host has taken over, so destroying an older host never cuts off the
    // current one's callbacks.
    if (current_ == this) current_ = nullptr;
}

// The lock keeps lines from the stopper threads and from driver callbacks whole, and the flush
// keeps the transcript in step with the driver's own output.
void UvHost::Line(const std::string& text) {
    std::lock_guard<std::mutex> hold(outLock_);
    out_ << text << '\n';
    out_.flush();
}

// A null pointer gives an empty string. Otherwise the text is converted from the platform's ANSI
// code page, so the Chinese texts come out right under --chinese.
std::string UvHost::FromDriver(const char* ansi) const {
    if (!ansi) return "";
    return platform::AnsiToUtf8(tslink::HostText(ansi, 4095), platform_.codePage);
}

// Link-lost and output-line messages print a line each; any other code is ignored.
void UvHost::OnWindowMessage(uintptr_t code, intptr_t lParam) {
    if (code == tslink::kHostLinkLost) Line("post: link lost");
    if (code == tslink::kHostOutputLine) {
        // A line's own line end (CR LF) is the output window's, not a line of the transcript.
        std::string text = FromDriver(reinterpret_cast<const char*>(lParam));
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        // Each output line counts as a step shown, so Load can tell whether a download did
        // anything visible.
        ++stepsShown_;
        Line("output: " + text);
    }
}

// The register is read with regAcc code 1; a name RegisterOf refuses means no export call.
bool UvHost::ReadRegister(const std::string& name, uint32_t& value) {
    uint32_t n = 0;
    return RegisterOf(name, n) && platform_.exports.regAcc(1, n, &value) == 0;
}

void UvHost::OnBox(const std::string& utf8) {
    Line("box: " + utf8);
    // exchange(false) takes the one-shot request, so only the first box after stop-at-box triggers
    // a stop.
    if (!stopAtBox_.exchange(false)) return;
    // The user stops the run while the box is up (before it is answered), from another thread.
    uint32_t stopResult = 0;
    // The stop must come from a thread other than the one waiting on the box. The join makes the
    // call finish before its result is printed here.
    std::thread stopper([&] { stopResult = platform_.exports.goStep(1, 0, nullptr); });
    stopper.join();
    Result(stopResult);
}

// Drivers call this through the plain function pointer given to them in Start; with no host alive
// it answers null.
void* AGDI_CDECL UvHost::Callback(int32_t code, void* argument) {
    return current_ ? current_->OnCallback(code, argument) : nullptr;
}

void* UvHost::OnCallback(int32_t code, void* argument) {
    switch (code) {
    case tslink::kHostProgress: {
        auto* p = static_cast<tslink::TUvProgress*>(argument);
        // A line when the bar moves: a new bar starts from nothing.
        if (p && p->job == tslink::kProgressOpen) {
            // Resetting to -1 makes a new bar's first percentage print even if it equals the last
            // value of the previous bar.
            lastPercent_ = -1;
            ++stepsShown_;
        }
        // Only changes are printed: a bar set to 0, 0, 10 prints 0% and then 10%.
        if (p && p->job == tslink::kProgressSet && p->percent != lastPercent_) {
            lastPercent_ = p->percent;
            Line("progress: " + std::to_string(p->percent) + "%");
        }
        return nullptr;
    }
    case tslink::kHostRegisterView:
        if (argument) {
            // The descriptor is copied, so regView_.items still points into the driver's own item
            // array, which View reads and edits.
            regView_ = *static_cast<tslink::TRegViewDesc*>(argument);
            haveRegView_ = true;
        }
        return nullptr;
    case tslink::kHostNextDownloadRecord: {
        // Called with no record: the first; with a record: the one after it; the end record last.
        if (downloadRecords_.empty()) return nullptr;
        auto* previous = static_cast<tslink::TUvDownloadRecord*>(argument);
        if (!previous) return &downloadRecords_.front();
        // The index comes from pointer arithmetic on downloadRecords_, so the driver must pass
        // back a pointer it was given. Past the end, the index is held at the end record: with
        // records [s0, s1, end], asking after end returns end again.
        size_t next = size_t(previous - downloadRecords_.data()) + 1;
        return &downloadRecords_[std::min(next, downloadRecords_.size() - 1)];
    }
    case tslink::kHostCommand: {
        std::string text = FromDriver(static_cast<const char*>(argument));
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        Line("command: " + text);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// Must run before the first script line: the driver gets its tool path, handles, host-owned
// pointers and the callback here.
void UvHost::Start() {
    const tslink::AgdiExports& x = platform_.exports;
    // snprintf cuts both strings to the block's buffers and always terminates them.
    std::snprintf(block_->pathText, sizeof block_->pathText, "%s", options_.hostUvPath.c_str());
    std::snprintf(block_->optionText, sizeof block_->optionText, "%s", options_.options.c_str());
    block_->toolPath = block_->pathText;
    // The enumeration export is called with code 2; its answer is printed only when the platform
    // sets printEnum.
    int32_t enumerated = x.enumUv(block_.get(), 2);
    if (platform_.printEnum) Line("enum: " + std::to_string(enumerated));
    void* nil = reinterpret_cast<void*>(1);
    x.init(tslink::kAgStoreNil1, &nil);
    x.init(tslink::kAgStoreNil2, &nil);
    x.init(tslink::kAgHandle1, reinterpret_cast<void*>(uintptr_t(1)));
    x.init(tslink::kAgHostWindow, reinterpret_cast<void*>(platform_.window));
    x.init(tslink::kAgHandle3, reinterpret_cast<void*>(uintptr_t(3)));
    // The driver gets the addresses of breakpointHead_ and pcVariable_, so these fields must keep
    // their place for as long as the driver may use them; the host object owns them.
    x.init(tslink::kAgBreakpointList, &breakpointHead_);
    x.init(tslink::kAgPcVariable, &pcVariable_);
    x.init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(platform_.messageNumber)));
    // The callback is handed over before memory is declared, so anything the driver calls back
    // during the declarations already reaches this host.
    x.init(tslink::kAgHostCallback, reinterpret_cast<void*>(&UvHost::Callback));
    // uVision declares the target's memory before it connects.
    if (!options_.noMap)
        for (const MemoryRegion& r : DeclaredMemory(options_.driver)) Declare(r.address, r.length, 0);
}

// The record is zeroed first, so only the address and length reach the driver.
uint32_t UvHost::Declare(uint32_t address, uint32_t length, uint32_t bits) {
    tslink::TAgMemAttRecord record{};
    record.address = address;
    record.length = length;
    return platform_.exports.memAtt(1, bits, &record);
}

void UvHost::Result(uint64_t value) { Line("result: " + std::to_string(value)); }

// The buffer is zero-filled to length before the read. A non-zero answer from memAcc code 1 is
// printed and gives false; the buffer's contents then depend on how far the driver got.
bool UvHost::ReadBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
    bytes.assign(length, 0);
    tslink::TAgMemAccRecord record{address, 0};
    uint32_t r = platform_.exports.memAcc(1, bytes.data(), &record, length);
    if (r != 0) {
        Result(r);
        return false;
    }
    return true;
}

void UvHost::PrintMemory(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (const std::string& line : MemoryLines(address, bytes)) Line(line);
}

// Without stop-after it simply goes. With stop-after, the armed delay is used once and cleared,
// and a second thread sends goStep code 1 while the go runs. The go's result is printed first,
// then the stop's, and the answer is always true.
bool UvHost::Go(uint32_t code, uint32_t* address) {
    const tslink::AgdiExports& x = platform_.exports;
    if (stopAfterMs_ < 0) {
        Result(x.goStep(code, 0, address));
        return true;
    }
    uint32_t ms = uint32_t(stopAfterMs_);
    stopAfterMs_ = -1;
    uint32_t stopResult = 0;
    std::atomic<bool> goDone{false};
    std::thread stopper([&] {
        platform_.waitBeforeStop(ms, goDone);
        stopResult = x.goStep(1, 0, nullptr);
    });
    uint32_t result = x.goStep(code, 0, address);
    // goDone lets waitBeforeStop return early when the go ended by itself; the join must come
    // before stopResult is read.
    goDone = true;
    stopper.join();
    Result(result);
    Result(stopResult);
    return true;
}

// The whole file is read as text. A file that would not open leaves the stream failed, and the
// error stays "cannot read the file". Otherwise ParseIntelHex's message is shown. Either way the
// run's status becomes 1.
bool UvHost::ReadHex(const std::string& command, const std::string& file, sim::HexImage& image) {
    std::ifstream in(file, std::ios::binary);
    std::string error = "cannot read the file";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error other than end of file empties the text so it is never parsed in part.
    if (!in.good() && !in.eof()) text.clear();
    if (!in || !sim::ParseIntelHex(text, image, error)) {
        Line(command + ": " + file + ": " + error);
        status_ = 1;
        return false;
    }
    return true;
}

void UvHost::Load(const std::string& file) {
    sim::HexImage image;
    if (!ReadHex("load", file, image)) return;
    const tslink::AgdiExports& x = platform_.exports;
    // The download writes (the driver keeps back what its flash ranges hold) ...
    for (sim::HexSegment& s : image.segments) {
        tslink::TAgMemAccRecord record{s.address, 0};
        // memAcc code 3 is used for each segment; when it refuses, the line names record.error as
        // the driver filled it in, not the segment's start.
        uint32_t r = x.memAcc(3, s.bytes.data(), &record, uint32_t(s.bytes.size()));
        if (r != 0) Line("result: " + std::to_string(r) + " at " + Hex8(record.error));
    }
    // ... then the flash check and the flash download over the same records.
    const uint32_t total = uint32_t(image.ByteCount());
    downloadRecords_.clear();
    for (sim::HexSegment& s : image.segments)
        downloadRecords_.push_back({s.address, uint32_t(s.bytes.size()), s.bytes.data(), total});
    downloadRecords_.push_back({0, 0, nullptr, total});
    // The step count is taken before the download, so any progress bar opened or output line shown
    // during it raises stepsShown_ above this value.
    const uint32_t shownBefore = stepsShown_;
    uint32_t check = x.init(tslink::kAgCheckDownload, nullptr);
    Result(check);
    // The download runs only if the flash check answers 0.
    if (check == 0) {
        const uint32_t done = x.init(tslink::kAgDownload, nullptr);
        Result(done);
        // The output lines a Windows driver posted arrive here.
        if (platform_.pump) platform_.pump();
        // A flash driver whose download flags select no step answers 0 and programs nothing; the
        // emulator driver's download is the writes above (its code memory is RAM).
        if (done == 0 && stepsShown_ == shownBefore && options_.driver != "RQ_DLL")
            Line(
                "load: the driver ran no erase, program or verify step: nothing programmed (-F in --options "
                "selects the steps; load-ram writes RAM)");
    }
    // Also clears the list after a failed check, so a later callback outside a load gets null.
    downloadRecords_.clear();
}

// Each segment is written with memAcc code 2, the same call as the script's write command. A
// refused segment is reported and counted, and the rest are still written.
void UvHost::LoadRam(const std::string& file) {
    sim::HexImage image;
    if (!ReadHex("load-ram", file, image)) return;
    uint32_t failed = 0;
    for (sim::HexSegment& s : image.segments) {
        tslink::TAgMemAccRecord record{s.address, 0};
        const uint32_t r = platform_.exports.memAcc(2, s.bytes.data(), &record, uint32_t(s.bytes.size()));
        if (r != 0) {
            Line("result: " + std::to_string(r) + " at " + Hex8(s.address));
            ++failed;
        }
    }
    Line("load-ram: " + std::to_string(image.ByteCount()) + " bytes in " + std::to_string(image.segments.size()) +
         " writes" + (failed ? ", " + std::to_string(failed) + " refused" : ""));
}

bool UvHost::View(const std::vector<std::string>& words) {
    // Without a usable view, the host prints a line and returns true: this is not a malformed line
    // and does not change the status.
    if (!haveRegView_ || !regView_.items || regView_.itemCount <= 0 || !regView_.get) {
        Line("view: no register view");
        return true;
    }
    tslink::TUvRegItem* items = regView_.items;
    const int32_t count = regView_.itemCount;
    auto field = [](const char* text, size_t size) { return std::string(text, strnlen(text, size)); };
    auto name = [&](const tslink::TUvRegItem& it) { return Trim(field(it.name, sizeof it.name)); };
    auto shown = [&](const tslink::TUvRegItem& it) { return FromDriver(field(it.text, sizeof it.text).c_str()); };
    // A name as a script writes it: without blanks, in any case.
    auto key = [](const std::string& text) {
        std::string k;
        for (char c : text)
            if (c != ' ') k += char(std::tolower(uint8_t(c)));
        return k;
    };
    // The host refreshes its copy before it shows or edits a register, then formats each item.
    regView_.get(&items[0], 0x80000000u);
    if (words.size() == 1) {
        for (int32_t i = 0; i < count; ++i) {
            regView_.get(&items[i], 0);
            Line("view: " + name(items[i]) + " = " + shown(items[i]) + (items[i].highlight ? " *" : ""));
        }
        return true;
    }
    const size_t eq = words[1].find('=');
    // With no '=', substr(0, npos) takes the whole word, so "view PSW" looks up "psw".
    const std::string wanted = key(words[1].substr(0, eq));
    int32_t found = -1;
    for (int32_t i = 0; i < count && found < 0; ++i)
        if (!wanted.empty() && key(name(items[i])) == wanted) found = i;
    uint64_t value = 0;
    // A value that does not parse makes the line malformed, even when no item has the name.
    if (eq != std::string::npos && !ParseNumber(words[1].substr(eq + 1), value)) return false;
    if (found < 0) {
        Line("error: the register view has no item " + words[1].substr(0, eq));
        status_ = 1;
    } else if (eq == std::string::npos) {
        regView_.get(&items[found], 0);
        Line(name(items[found]) + " = " + shown(items[found]));
    } else {
        // With no set function in the descriptor, 0 is printed and nothing is edited.
        Result(regView_.set ? uint32_t(regView_.set(&items[found], &value)) : 0);
    }
    return true;
}

bool UvHost::RegisterOf(const std::string& name, uint32_t& number) {
    // For the other drivers, an unknown name gives false with no line, and Execute then reports
    // the whole line as malformed.
    if (!Is8051Driver(options_.driver)) return RegisterNumber(options_.driver, name, number);
    if (Register8051Number(name, number)) return true;
    Line("error: " + options_.driver + " has no register " + name + " (r0-r7, a, dptr, pc)");
    status_ = 1;
    // The 8051 error line already set the status, and Execute then answers true, so no second
    // malformed-line error follows.
    return false;
}

// Tells the driver that the breakpoint list behind breakpointHead_ changed, and prints its answer.
void UvHost::ListChanged() { Result(platform_.exports.init(tslink::kAgBreakpointsChanged1, nullptr)); }

void UvHost::AddBreakpoint(uint32_t address, int32_t count) {
    auto node = std::make_unique<tslink::TUvBreakpoint>();
    node->flags = tslink::kBpEnabled | tslink::kBpExecution;
    node->address = address;
    node->count = count;
    // The driver first says whether it takes a breakpoint of this kind.
    if (!platform_.exports.breakFunc(5, 0, &node->address, node.get())) {
        Result(0);
        return;
    }
    // New nodes are appended at the tail, so the list the driver walks keeps the order the script
    // added them in.
    tslink::TUvBreakpoint** tail = &breakpointHead_;
    while (*tail) tail = &(*tail)->next;
    *tail = node.get();
    // The driver marks the address in its attribute words where it holds the page.
    platform_.exports.breakFunc(1, 0, &node->address, node.get());
    // nodes_ owns every node, so the raw pointers in the driver's list stay valid.
    nodes_.push_back(std::move(node));
    ListChanged();
}

void UvHost::RemoveBreakpoint(uint32_t address) {
    // Only the first node at the address is unlinked. It stays in nodes_, so a pointer the driver
    // still holds remains valid, and breakFunc code 2 is told only after the unlink.
    for (tslink::TUvBreakpoint** link = &breakpointHead_; *link; link = &(*link)->next) {
        if ((*link)->address != address) continue;
        tslink::TUvBreakpoint* node = *link;
        *link = node->next;
        platform_.exports.breakFunc(2, 0, &node->address, node);
        ListChanged();
        return;
    }
    // No breakpoint at the address prints result 0.
    Result(0);
}

// Returns false only for a malformed line. Each command checks its word count and arguments in its
// condition, so a bad form falls through, goes to the platform's extraLine if set, and otherwise
// is malformed.
bool UvHost::Execute(const std::string& line) {
    const tslink::AgdiExports& x = platform_.exports;
    std::vector<std::string> w = Words(line);
    const std::string& cmd = w[0];
    uint64_t a = 0, b = 0;
    if (cmd == "connect" && w.size() == 1) {
        Result(x.init(tslink::kAgConnectGroup, nullptr));
    } else if (cmd == "disconnect" && w.size() == 1) {
        Result(x.init(tslink::kAgDisconnect, nullptr));
    } else if (cmd == "reset" && w.size() == 1) {
        Result(x.init(tslink::kAgReset, nullptr));
    } else if (cmd == "read" && w.size() == 3 && ParseAddress(w[1], a) && ParseNumber(w[2], b) && b <= kMaxScriptRead) {
        std::vector<uint8_t> bytes;
        if (ReadBytes(uint32_t(a), uint32_t(b), bytes)) PrintMemory(uint32_t(a), bytes);
    } else if (cmd == "write" && w.size() >= 3 && ParseAddress(w[1], a)) {
        std::vector<uint8_t> bytes;
        if (!ParseBytes(w, 2, bytes)) return false;
        tslink::TAgMemAccRecord record{uint32_t(a), 0};
        Result(x.memAcc(2, bytes.data(), &record, uint32_t(bytes.size())));
    } else if (cmd == "reg" && w.size() == 2) {
        size_t eq = w[1].find('=');
        uint32_t n;
        // Answers true for the 8051 drivers, which already printed an error line, and false for
        // the others, which makes the line malformed.
        if (!RegisterOf(w[1].substr(0, eq), n)) return Is8051Driver(options_.driver);
        if (eq == std::string::npos) {
            uint32_t v = 0;
            uint32_t r = x.regAcc(1, n, &v);
            if (r)
                Result(r);
            else
                Line(w[1] + " = " + Hex8(v));
        } else {
            if (!ParseNumber(w[1].substr(eq + 1), a)) return false;
            // The parsed value is cut to 32 bits before it is written with regAcc code 2.
            uint32_t v = uint32_t(a);
            Result(x.regAcc(2, n, &v));
        }
    } else if (cmd == "map" && (w.size() == 3 || w.size() == 4) && ParseAddress(w[1], a) && ParseNumber(w[2], b)) {
        uint64_t bits = 0;
        if (w.size() == 4 && !ParseNumber(w[3], bits)) return false;
        Result(Declare(uint32_t(a), uint32_t(b), uint32_t(bits)));
    } else if (cmd == "view" && w.size() <= 2) {
        return View(w);
    } else if (cmd == "load" && w.size() == 2) {
        Load(w[1]);
    } else if (cmd == "load-ram" && w.size() == 2) {
        LoadRam(w[1]);
    } else if (cmd == "bp" && (w.size() == 2 || w.size() == 3) && ParseAddress(w[1], a)) {
        // A counted breakpoint takes effect on its COUNT-th pass.
        uint64_t count = 1;
        if (w.size() == 3 && (!ParseNumber(w[2], count) || count == 0 || count > 0x7FFFFFFF)) return false;
        AddBreakpoint(uint32_t(a), int32_t(count));
    } else if (cmd == "bp-clear" && w.size() == 2 && ParseAddress(w[1], a)) {
        RemoveBreakpoint(uint32_t(a));
    } else if (cmd == "step" && w.size() <= 2 && (w.size() == 1 || ParseNumber(w[1], a))) {
        // goStep code 2 takes the count: "step" alone steps once, and "step 5" asks for 5.
        Result(x.goStep(2, w.size() == 1 ? 1 : uint32_t(a), nullptr));
    } else if (cmd == "go" && w.size() == 1) {
        return Go(4, nullptr);
    } else if (cmd == "go-until" && w.size() == 2 && ParseAddress(w[1], a)) {
        uint32_t target = uint32_t(a);
        return Go(3, &target);
    } else if (cmd == "stop-after" && w.size() == 2 && ParseNumber(w[1], a)) {
        // Only arms the next go or go-until; nothing is stopped until then.
        stopAfterMs_ = long(a);
    } else if (cmd == "stop-at-box" && w.size() == 1) {
        stopAtBox_ = true;
    } else if (cmd == "options" && w.size() == 1) {
        // The project's string as uVision hands it over: one longer than the buffer fills it to
        // the last byte, without its NUL. What the driver stored is taken back on OK only: the
        // project keeps its string otherwise.
        std::fill(optionBuffer_.begin(), optionBuffer_.end(), 0);
        std::copy_n(options_.options.begin(), std::min(options_.options.size(), optionBuffer_.size()),
                    optionBuffer_.begin());
        block_->optionBuffer = optionBuffer_.data();
        block_->toolPath = block_->pathText;
        // block_ now points at optionBuffer_, which the driver may fill while its dialog is open.
        const int32_t stored = x.uv3Cap(1, block_.get());
        Result(uint32_t(stored));
        if (stored == 1) {
            // On OK the last byte is forced to 0, so a string the driver left without a terminator
            // is cut to the buffer size less one.
            optionBuffer_.back() = 0;
            options_.options = optionBuffer_.data();
        }
        Line("options: " + options_.options);
    } else if (cmd == "enum" && w.size() == 1) {
        Line("enum: " + std::to_string(x.enumUv(block_.get(), 2)));
    } else if (cmd == "setup" && w.size() == 1) {
        block_->toolPath = block_->pathText;
        Result(uint32_t(x.uv3Cap(1, block_.get())));
    } else if (cmd == "expect-reg" && w.size() == 3 && ParseNumber(w[2], a)) {
        uint32_t n, v = 0;
        if (!RegisterOf(w[1], n)) return Is8051Driver(options_.driver);
        uint32_t r = x.regAcc(1, n, &v);
        // A failed read also fails the expect; v is then still 0 and the line shows the result
        // code.
        if (r != 0 || v != uint32_t(a)) {
            Line("expect failed: " + w[1] + " = " + Hex8(v) + (r ? " (result " + std::to_string(r) + ")" : ""));
            status_ = 1;
        }
    } else if (cmd == "expect-mem" && w.size() >= 3 && ParseAddress(w[1], a)) {
        std::vector<uint8_t> want, got;
        if (!ParseBytes(w, 2, want)) return false;
        // A failed read prints its result and fails too; got is printed as the driver left it,
        // starting from the zero-filled buffer.
        if (!ReadBytes(uint32_t(a), uint32_t(want.size()), got) || got != want) {
            Line("expect failed: memory at " + Hex8(a));
            PrintMemory(uint32_t(a), got);
            status_ = 1;
        }
    } else if (platform_.extraLine) {
        return platform_.extraLine(w);
    } else {
        return false;
    }
    return true;
}

// "-" reads standard input. A file that will not open prints to the error stream and returns 1
// before any line is run.
int UvHost::RunScript(const std::string& name) {
    if (name == "-") return Run(std::cin);
    std::ifstream script(name);
    if (!script) {
        std::cerr << "uvhost: cannot read " << name << '\n';
        return 1;
    }
    return Run(script);
}

// Each non-blank line is echoed before its comment is removed, so a comment-only line still shows
// in the transcript but runs nothing.
int UvHost::Run(std::istream& script) {
    for (std::string raw; std::getline(script, raw);) {
        std::string line = Trim(raw);
        if (line.empty()) continue;
        Line("> " + line);
        // Everything from the first '#' on is dropped, even inside a word.
        std::string code = Trim(line.substr(0, line.find('#')));
        if (code.empty()) continue;
        if (!Execute(code)) {
            Line("error: malformed line");
            status_ = 1;
        }
        // The platform gets to deliver queued window messages and boxes after each line, so what
        // they print follows the line that caused them.
        if (platform_.pump) platform_.pump();
    }
    // status_ is never reset, so one failure anywhere gives exit status 1.
    return status_;
}

}  // namespace uvhost
