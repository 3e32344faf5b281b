#include "tools/truth/TargetTruth.h"

#include "tools/uvhost/ScriptText.h"

namespace truth {

const char* const kTruthLinesHelp =
    "  expect-target-pc VALUE        the simulated core's pc is VALUE (asked of the simulator)\n"
    "  expect-target-pc shown        the simulated core's pc is the one the driver shows\n"
    "  expect-target-mem ADDR XX...  the simulated target holds these bytes at ADDR\n"
    "  expect-target-running yes|no  the simulated core runs, or not\n";

bool ParseResumeMatch(const std::string& text, bool& on) {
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
        if (!truth.Memory(uint32_t(a), uint32_t(want.size()), got)) {
            context.line("expect failed: the target has no memory at " + uvhost::Hex8(a));
            context.fail();
        } else if (got != want) {
            context.line("expect failed: target memory at " + uvhost::Hex8(a));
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
