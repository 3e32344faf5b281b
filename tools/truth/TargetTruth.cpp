/*
 * Answers the script's truth lines from a TargetTruth and maps the 8051 host address form onto
 * per-space peek functions. TruthLine returns NotMine for a first word it does not own, so the
 * caller can try other handlers, and Malformed for bad arguments. An expectation that does not
 * hold prints a transcript line and calls fail, yet still returns Done.
 */
#include "tools/truth/TargetTruth.h"

#include "tools/hostscript/ScriptText.h"

namespace truth {

const char* const kTruthLinesHelp =
    "  expect-target-pc VALUE        the simulated core's pc is VALUE (asked of the simulator)\n"
    "  expect-target-pc shown        the simulated core's pc is the one the driver shows\n"
    "  expect-target-mem ADDR XX...  the simulated target holds these bytes at ADDR\n"
    "  expect-target-running yes|no  the simulated core runs, or not\n";

bool Mcs51Memory(const Mcs51Peeks& peek, uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
    // Space is the top byte and offset the low 24 bits; e.g. 0xF0000090 length 0x10 gives space
    // 0xF0 and offset 0x90 in a 0x100-byte space, ending at 0xA0.
    const uint32_t space = address >> 24, offset = address & 0xFFFFFF;
    const bool small = space == 0xF0 || space == 0xF3;
    const uint32_t end = small ? 0x100 : 0x10000;
    // Checking offset against end first keeps end - offset from wrapping, and comparing length to
    // the remainder avoids overflowing offset + length.
    if (offset > end || length > end - offset) return false;
    bytes.clear();
    for (uint32_t a = offset; a < offset + length; ++a) {
        switch (space) {
            case 0xFF: bytes.push_back(peek.code(uint16_t(a))); break;
            case 0x01:
            case 0xFE: bytes.push_back(peek.xdata(uint16_t(a))); break;
            case 0xF3: bytes.push_back(peek.iram(uint8_t(a))); break;
            // Direct space below 0x80 is internal RAM; from 0x80 it reads SFRs through the direct
            // peek.
            case 0xF0: bytes.push_back(a < 0x80 ? peek.iram(uint8_t(a)) : peek.direct(uint8_t(a))); break;
            default: return false;
        }
    }
    return true;
}

bool ParseResumeMatch(const std::string& text, bool& on) {
    // The comma expression stores the flag and then returns true.
    if (text == "on") return on = true, true;
    if (text == "off") return on = false, true;
    return false;
}

LineResult TruthLine(TargetTruth& truth, const std::vector<std::string>& w, const LineContext& context) {
    if (w.empty()) return LineResult::NotMine;
    const std::string& cmd = w[0];
    uint64_t a = 0;
    if (cmd == "expect-target-pc") {
        if (w.size() == 2 && w[1] == "shown") {
            uint32_t shown = 0;
            // Without a shownPc callback the host cannot resolve "shown", so the line is rejected,
            // not failed.
            if (!context.shownPc) return LineResult::Malformed;
            if (!context.shownPc(shown)) {
                context.line("expect failed: the driver shows no pc");
                context.fail();
                return LineResult::Done;
            }
            a = shown;
        } else if (w.size() != 2 || !uvhost::ParseNumber(w[1], a)) {
            return LineResult::Malformed;
        }
        const uint32_t pc = truth.Pc();
        // VALUE is parsed as 64 bits and compared after truncation to 32.
        if (pc != uint32_t(a)) {
            context.line("expect failed: target pc = " + uvhost::Hex8(pc));
            context.fail();
        }
        return LineResult::Done;
    }
    if (cmd == "expect-target-mem") {
        std::vector<uint8_t> want, got;
        if (w.size() < 3 || !context.parseAddress(w[1], a) || !uvhost::ParseBytes(w, 2, want))
            return LineResult::Malformed;
        // The expected byte count sets how many bytes are read.
        if (!truth.Memory(uint32_t(a), uint32_t(want.size()), got)) {
            context.line("expect failed: the target has no memory at " + uvhost::Hex8(a));
            context.fail();
        } else if (got != want) {
            context.line("expect failed: target memory at " + uvhost::Hex8(a));
            // On a mismatch the bytes actually found are dumped after the address line.
            for (const std::string& l : uvhost::MemoryLines(uint32_t(a), got)) context.line(l);
            context.fail();
        }
        return LineResult::Done;
    }
    if (cmd == "expect-target-running") {
        if (w.size() != 2 || (w[1] != "yes" && w[1] != "no")) return LineResult::Malformed;
        const bool running = truth.Running();
        if (running != (w[1] == "yes")) {
            context.line(std::string("expect failed: the target ") + (running ? "runs" : "is halted"));
            context.fail();
        }
        return LineResult::Done;
    }
    return LineResult::NotMine;
}

}  // namespace truth
