/*
 * Turns a comma-separated option text into EmulatorOptions, and copies the pipe-related settings
 * onto a simulator. A first pass resolves every kind= item, because the kind decides which setup a
 * shared key such as serial fills. A second pass handles each item in turn. Bare flags and the
 * keys common to both kinds are dealt with inline, and any other key goes to RqOption or Y6Option.
 * All the work happens on a copy, so a failed parse leaves the caller's options as they were.
 */
#include "sim/emulator/EmulatorOptions.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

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
    // Signs and a leading space are refused here because strtoull would accept leading whitespace
    // and a sign.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // A lone "0x" is not taken as hex; parsed as decimal, it stops at 'x' and fails.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    // Catches texts such as "0x-5" or "0x 5" that the first check could not see.
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    // errno catches a value too large for strtoull, and *end catches trailing characters. For
    // example, "0x1F" with max 31 gives 31, while "32" fails.
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// The items of an option text, trimmed, empty ones left out.
std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Using <= makes the loop also take the text after the last comma. "a,,b " yields "a" and "b",
    // and an empty text yields nothing.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = Trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// "X/Y/FIRST-LAST" joined by '+': the good samples for d = 1.
bool GoodTimings(const std::string& text, std::set<RqTiming>& out) {
    // Built in a local set so that out is unchanged on failure. For example, "1/0/3-5+2/1/7-7"
    // gives (1,0,3,1), (1,0,4,1), (1,0,5,1) and (2,1,7,1). An empty window, as from a trailing
    // '+', fails.
    std::set<RqTiming> timings;
    size_t start = 0;
    while (start <= text.size()) {
        size_t plus = text.find('+', start);
        if (plus == std::string::npos) plus = text.size();
        std::string window = text.substr(start, plus - start);
        start = plus + 1;
        size_t s1 = window.find('/'), s2 = window.find('/', s1 == std::string::npos ? s1 : s1 + 1);
        if (s1 == std::string::npos || s2 == std::string::npos) return false;
        size_t dash = window.find('-', s2);
        uint32_t x, y, first, last;
        // Accepts x from 1 to 2, y from 0 to 1, and first and last from 0 to 31 with first no
        // greater than last.
        if (dash == std::string::npos || !Number(window.substr(0, s1), 2, x) || x < 1 ||
            !Number(window.substr(s1 + 1, s2 - s1 - 1), 1, y) || !Number(window.substr(s2 + 1, dash - s2 - 1), 31, first) ||
            !Number(window.substr(dash + 1), 31, last) || last < first)
            return false;
        for (uint32_t i = first; i <= last; ++i)
            timings.insert({static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(i), 1});
    }
    out = std::move(timings);
    return true;
}

}  // namespace

namespace {

// One RQ key; false with the error set when it is unknown or its value is bad.
bool RqOption(const std::string& key, const std::string& value, RqSetup& rq, std::string& error) {
    uint32_t n = 0;
    bool ok = true;
    if (key == "model") {
        ok = Number(value, 63, n);
        // Fields are written even when the value is bad; this does no harm because the caller only
        // copies its result out on success.
        rq.modelCode = static_cast<uint8_t>(n);
        rq.familyDigit = n == 16 ? 2 : 0;
    } else if (key == "serial") {
        ok = Number(value, 0x7FFF, n);
        rq.serial = n;
    } else if (key == "built") {
        uint32_t year = 0, month = 0;
        // Only the form YYYY-MM is accepted, with the year from 2005 to 2020 and the month from 1
        // to 12, for example "2012-07".
        ok = value.size() == 7 && value[4] == '-' && Number(value.substr(0, 4), 2020, year) && year >= 2005 &&
             Number(value.substr(5), 12, month) && month >= 1;
        rq.year = year;
        rq.month = month;
    } else if (key == "pod-row") {
        // A row from 0 to 59 is accepted only when RqPodCodeOfRow gives a nonzero code for it.
        ok = Number(value, 59, n) && RqPodCodeOfRow(static_cast<int>(n)) != 0;
        rq.pod = RqPodOfRow(static_cast<int>(n));
        rq.podCode = RqPodCodeOfRow(static_cast<int>(n));
    } else if (key == "idcode") {
        ok = Number(value, 0xFFFFFFFFu, n);
        rq.idcode = n;
    } else if (key == "clock") {
        rq.unstableClock = value == "unstable";
        // Either "unstable" or one of 3, 4 or 6. With "unstable", clockType keeps its previous
        // value.
        ok = rq.unstableClock || (Number(value, 6, n) && (n == 3 || n == 4 || n == 6));
        if (!rq.unstableClock) rq.clockType = static_cast<uint8_t>(n);
    } else if (key == "good") {
        ok = GoodTimings(value, rq.goodTimings);
    } else {
        error = "unknown emulator option: " + key;
        return false;
    }
    if (!ok) error = "bad value for emulator option " + key + ": " + value;
    return ok;
}

// One Y6 key, likewise.
bool Y6Option(const std::string& key, const std::string& value, Y6Setup& y6, std::string& error) {
    uint32_t n = 0;
    bool ok = true;
    if (key == "logic") {
        static const std::pair<const char*, LogicKind> kLogic[] = {
            {"A", LogicKind::A}, {"B1", LogicKind::B1}, {"B2", LogicKind::B2}, {"X", LogicKind::X}};
        ok = false;
        // Names must match exactly, case included.
        for (const auto& [name, kind] : kLogic)
            if (value == name) {
                y6.logic = kind;
                ok = true;
            }
    } else if (key == "configured") {
        ok = value == "0" || value == "1";
        y6.configured = value == "1";
    } else if (key == "monitor") {
        static const std::pair<const char*, MonitorState> kMonitor[] = {{"current", MonitorState::Current},
                                                                        {"stale", MonitorState::Stale},
                                                                        {"torn", MonitorState::Torn},
                                                                        {"minor15", MonitorState::Minor15}};
        ok = false;
        for (const auto& [name, state] : kMonitor)
            if (value == name) {
                y6.monitor = state;
                ok = true;
            }
    } else if (key == "serial" || key == "pod") {
        ok = Number(value, 0xFFFFFFFFu, n);
        (key == "serial" ? y6.serial : y6.pod) = n;
    } else if (key == "volt") {
        ok = Number(value, 0xFFFF, n);
        y6.volt = static_cast<uint16_t>(n);
    } else {
        error = "unknown emulator option: " + key;
        return false;
    }
    if (!ok) error = "bad value for emulator option " + key + ": " + value;
    return ok;
}

}  // namespace

bool ParseEmulatorOptions(const std::string& text, EmulatorOptions& out, std::string& error) {
    // Starting from the caller's values means any key left out keeps its current setting.
    EmulatorOptions o = out;
    std::vector<std::string> items = Items(text);
    // The kind first: it decides what the other keys mean.
    for (const std::string& item : items) {
        size_t eq = item.find('=');
        if (eq == std::string::npos || Trimmed(item.substr(0, eq)) != "kind") continue;
        std::string value = Trimmed(item.substr(eq + 1));
        if (value != "y6" && value != "rq") {
            error = "bad value for emulator option kind: " + value;
            return false;
        }
        o.kind = value == "rq" ? EmulatorKind::Rq : EmulatorKind::Y6;
    }
    const bool rq = o.kind == EmulatorKind::Rq;
    for (const std::string& item : items) {
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            if (item == "absent") {
                o.pipesPresent = false;
            } else if (item == "never-v1") {
                o.answer = "V0";
            } else if (item == "never-stops" && rq) {
                o.rq.neverStops = true;
            } else {
                error = "emulator option without a value: " + item;
                return false;
            }
            continue;
        }
        std::string key = Trimmed(item.substr(0, eq));
        std::string value = Trimmed(item.substr(eq + 1));
        auto bad = [&] {
            error = "bad value for emulator option " + key + ": " + value;
            return false;
        };
        uint32_t n = 0;
        if (key == "kind") {
            continue;
        } else if (key == "answer") {
            // The answer must have between 1 and kEmulatorPacket characters.
            if (value.empty() || value.size() > kEmulatorPacket) return bad();
            o.answer = value;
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
        } else if (rq && key == "state") {
            if (value != "fresh" && value != "current") return bad();
            o.rqCurrent = value == "current";
        } else if (!(rq ? RqOption(key, value, o.rq, error) : Y6Option(key, value, o.y6, error))) {
            return false;
        } else if (rq && key == "pod-row" && Number(value, 59, n)) {
            o.rqPodRow = n;
        }
    }
    out = o;
    return true;
}

// Copies only pipe presence, the count of failing opens, the identify answer and the late-reply
// value. The kind-specific setups are not applied here.
void ApplyPipeOptions(const EmulatorOptions& options, EmulatorSimulator& simulator) {
    simulator.SetPipesPresent(options.pipesPresent);
    simulator.FailFirstOpens(options.failFirstOpens);
    simulator.SetIdentifyAnswer(options.answer);
    simulator.SetLateReply(options.lateReply);
}

}  // namespace sim
