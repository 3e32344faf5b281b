#include "sim/emulator/EmulatorOptions.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

namespace {

std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// A whole decimal or 0x-hexadecimal number no larger than max.
bool Number(const std::string& text, uint32_t max, uint32_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

bool ParseEmulatorOptions(const std::string& text, EmulatorOptions& out, std::string& error) {
    EmulatorOptions o = out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = Trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "emulator option without a value: " + item;
            return false;
        }
        std::string key = Trimmed(item.substr(0, eq));
        std::string value = Trimmed(item.substr(eq + 1));
        auto bad = [&] {
            error = "bad value for emulator option " + key + ": " + value;
            return false;
        };
        uint32_t n = 0;
        if (key == "logic") {
            if (value == "A") o.y6.logic = LogicKind::A;
            else if (value == "B1") o.y6.logic = LogicKind::B1;
            else if (value == "B2") o.y6.logic = LogicKind::B2;
            else if (value == "X") o.y6.logic = LogicKind::X;
            else return bad();
        } else if (key == "configured") {
            if (value != "0" && value != "1") return bad();
            o.y6.configured = value == "1";
        } else if (key == "monitor") {
            if (value == "current") o.y6.monitor = MonitorState::Current;
            else if (value == "stale") o.y6.monitor = MonitorState::Stale;
            else if (value == "torn") o.y6.monitor = MonitorState::Torn;
            else if (value == "minor15") o.y6.monitor = MonitorState::Minor15;
            else return bad();
        } else if (key == "answer") {
            if (value.empty() || value.size() > kEmulatorPacket) return bad();
            o.answer = value;
        } else if (key == "serial" || key == "pod") {
            if (!Number(value, 0xFFFFFFFFu, n)) return bad();
            (key == "serial" ? o.y6.serial : o.y6.pod) = n;
        } else if (key == "volt") {
            if (!Number(value, 0xFFFF, n)) return bad();
            o.y6.volt = static_cast<uint16_t>(n);
        } else if (key == "pipes") {
            if (value == "ok") {
                o.pipesPresent = true;
                o.failFirstOpens = 0;
            } else if (value == "none") {
                o.pipesPresent = false;
            } else if (value.compare(0, 5, "fail:") == 0 && Number(value.substr(5), 0xFFFFFFFFu, n)) {
                o.pipesPresent = true;
                o.failFirstOpens = n;
            } else {
                return bad();
            }
        } else if (key == "late-reply") {
            if (!Number(value, 0xFFFFFFFFu, n)) return bad();
            o.lateReply = n;
        } else {
            error = "unknown emulator option: " + key;
            return false;
        }
    }
    out = o;
    return true;
}

void ApplyPipeOptions(const EmulatorOptions& options, EmulatorSimulator& simulator) {
    simulator.SetPipesPresent(options.pipesPresent);
    simulator.FailFirstOpens(options.failFirstOpens);
    simulator.SetIdentifyAnswer(options.answer);
    simulator.SetLateReply(options.lateReply);
}

}  // namespace sim
