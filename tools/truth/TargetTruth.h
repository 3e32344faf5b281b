// What the simulated target really holds, asked by the native host stand-ins for the script lines
// expect-target-pc, expect-target-mem and expect-target-running, and the --resume-match choice of
// the simulated chip. The answers come from the simulator, never from the driver under test.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace truth {

class TargetTruth {
public:
    virtual ~TargetTruth() = default;
    // The simulated core runs.
    virtual bool Running() = 0;
    // Where the halted program goes on.
    virtual uint32_t Pc() = 0;
    // The bytes at an address in the host's form (the 8051 drivers: the space in bits 24-31);
    // false when the target has no memory there.
    virtual bool Memory(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) = 0;
    // Whether a breakpoint at the address a run resumes from matches before that instruction
    // executes; false when the simulated chip has no such choice.
    virtual bool SetResumeMatch(bool on) = 0;
};

// The 8051 targets' memory in the host's address form: the space in bits 24-31 (0xFF code, 0xF0
// direct (RAM below 0x80, SFRs from 0x80), 0xF3 internal RAM, 0x01 XDATA, 0xFE a PDATA page of
// XDATA); false for another space or a range past the space's end.
struct Mcs51Peeks {
    std::function<uint8_t(uint16_t)> code, xdata;
    std::function<uint8_t(uint8_t)> iram, direct;
};
bool Mcs51Memory(const Mcs51Peeks& peek, uint32_t address, uint32_t length, std::vector<uint8_t>& bytes);

// "on" or "off" as --resume-match takes it; false for anything else.
bool ParseResumeMatch(const std::string& text, bool& on);

struct LineContext {
    // The host's address syntax (8051 space prefixes on uvhost).
    std::function<bool(const std::string&, uint64_t&)> parseAddress;
    // A transcript line.
    std::function<void(const std::string&)> line;
    // An expectation that did not hold (the run's status becomes 1).
    std::function<void()> fail;
    // The pc the driver shows the host, in the form Pc() answers; false when it cannot be read.
    // Without it, expect-target-pc shown is malformed.
    std::function<bool(uint32_t&)> shownPc = nullptr;
};

enum class LineResult { NotMine, Done, Malformed };

// expect-target-pc VALUE, expect-target-pc shown (the pc the driver shows, where a stop's place is
// not known beforehand), expect-target-mem ADDR XX ..., expect-target-running yes|no.
LineResult TruthLine(TargetTruth& truth, const std::vector<std::string>& words, const LineContext& context);

// The script lines above, one usage line each (for --help).
extern const char* const kTruthLinesHelp;

}  // namespace truth
