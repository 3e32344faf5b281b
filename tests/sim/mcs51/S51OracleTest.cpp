// The core against s51 as an oracle: programs built by sdcc and sdas8051 run to their end label
// in the core and in `s51 -t 8052`, and everything they leave must agree: internal RAM, the XRAM
// the program declares, ACC, B, PSW, SP, DPTR, the pc, and the instructions and machine cycles
// it took.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/mcs51/Mcs51Core.h"
#include "sim/common/IntelHex.h"

extern char** environ;

namespace {

using sim::mcs51::BreakpointSet;
using sim::mcs51::Core;
using sim::mcs51::Memory;
using sim::mcs51::Registers;
using sim::mcs51::StopReason;

// More than any of the programs needs; a run that does not end by then has gone astray.
constexpr uint32_t kInstructionLimit = 200000;

struct Program {
    const char* name;
    const char* endLabel;  // global label of the endless loop the program ends in
};

const Program kPrograms[] = {
    {"opcodes", "prog_end"},
    {"arith", "_prog_end"},
    {"sort", "_prog_end"},
    {"calls", "_prog_end"},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a symbol in an sdld map: the hexadecimal token right before the symbol's name.
std::optional<uint32_t> MapSymbol(const std::string& map, const std::string& symbol) {
    std::istringstream lines(map);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream tokens(line);
        std::string previous, token;
        while (tokens >> token) {
            if (token == symbol && !previous.empty() &&
                previous.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
                return uint32_t(std::stoul(previous, nullptr, 16));
            previous = token;
        }
    }
    return std::nullopt;
}

// The bytes of an Intel HEX dump of [0, length): every byte must be there exactly once.
std::vector<uint8_t> HexDump(const std::string& path, size_t length) {
    sim::HexImage image;
    std::string error;
    if (!sim::ParseIntelHex(ReadFile(path), image, error)) {
        ADD_FAILURE() << path << ": " << error;
        return {};
    }
    std::vector<uint8_t> bytes(length);
    std::vector<bool> seen(length);
    for (const auto& segment : image.segments)
        for (size_t i = 0; i < segment.bytes.size(); ++i) {
            size_t at = segment.address + i;
            if (at >= length || seen[at]) {
                ADD_FAILURE() << path << ": unexpected byte at 0x" << std::hex << at;
                return {};
            }
            bytes[at] = segment.bytes[i];
            seen[at] = true;
        }
    for (size_t i = 0; i < length; ++i)
        if (!seen[i]) {
            ADD_FAILURE() << path << ": no byte at 0x" << std::hex << i;
            return {};
        }
    return bytes;
}

// The first group of a pattern in a text, as a number of the given base.
std::optional<uint64_t> Find(const std::string& text, const char* pattern, int base) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return std::nullopt;
    return std::stoull(m[1].str(), nullptr, base);
}

// What a run left behind.
struct Outcome {
    std::vector<uint8_t> iram, xram;
    Registers registers;
    uint64_t instructions = 0, cycles = 0;
};

std::string Hex(uint64_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Lists the bytes where two images differ (the first few of them).
std::string Differences(const std::vector<uint8_t>& core, const std::vector<uint8_t>& oracle) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < core.size() && i < oracle.size(); ++i)
        if (core[i] != oracle[i] && shown++ < 16)
            out += " [" + Hex(i) + "] core " + Hex(core[i]) + " s51 " + Hex(oracle[i]) + ";";
    return out;
}

class S51Oracle : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        const Program& p = GetParam();
        const std::string base = std::string(TS_MCS51_PROGRAMS) + "/" + p.name;
        ihx_ = base + ".ihx";
        std::string error;
        ASSERT_TRUE(sim::ParseIntelHex(ReadFile(ihx_), image_, error)) << ihx_ << ": " << error;
        const std::string map = ReadFile(base + ".map");
        auto end = MapSymbol(map, p.endLabel);
        ASSERT_TRUE(end) << "no " << p.endLabel << " in " << base << ".map";
        end_ = uint16_t(*end);
        // The XRAM the program declares (and clears) starts at 0 and ends with its XSEG.
        auto xsegStart = MapSymbol(map, "s_XSEG"), xsegLength = MapSymbol(map, "l_XSEG");
        ASSERT_TRUE(xsegStart && xsegLength) << "no XSEG in " << base << ".map";
        xramLength_ = *xsegStart + *xsegLength;
        ASSERT_GT(xramLength_, 0u);
        ASSERT_LE(xramLength_, 0x10000u);
        const char* tmp = std::getenv("TEST_TMPDIR");
        work_ = std::string(tmp ? tmp : "/tmp/") + p.name;
        // The command file names these paths unquoted after '>'.
        ASSERT_EQ(work_.find_first_of(" \"'"), std::string::npos) << work_;
        std::error_code ec;
        std::filesystem::create_directories(work_, ec);
        ASSERT_FALSE(ec) << work_ << ": " << ec.message();
    }

    // The core, starting from memory that is not zero, so that a program that depends on
    // memory it did not clear shows against s51's random memory.
    Outcome RunCore(std::array<bool, 256>& executed) {
        Memory memory;
        for (const auto& segment : image_.segments)
            for (size_t i = 0; i < segment.bytes.size(); ++i) {
                EXPECT_LT(segment.address + i, 0x10000u);
                memory.code[(segment.address + i) & 0xFFFF] = segment.bytes[i];
            }
        uint32_t noise = 0x2545F491;
        auto next = [&] {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            return uint8_t(noise);
        };
        for (auto& b : memory.iram) b = next();
        for (auto& b : memory.xdata) b = next();
        for (uint8_t port : {0x80, 0x90, 0xA0, 0xB0}) memory.sfr[port & 0x7F] = 0xFF;  // the ports after reset
        Core core(memory);
        core.Reset();
        BreakpointSet end;
        end.Add(end_);
        executed.fill(false);
        uint64_t count = 0;
        for (;;) {
            uint8_t opcode = memory.code[core.Pc()];
            auto r = core.Run(1, &end);
            if (r.reason == StopReason::Breakpoint) break;
            EXPECT_EQ(r.reason, StopReason::Count) << core.ExecutionFault();
            if (r.reason != StopReason::Count || ++count > kInstructionLimit) {
                ADD_FAILURE() << "the core did not reach " << Hex(end_) << "; pc " << Hex(core.Pc());
                break;
            }
            executed[opcode] = true;
        }
        Outcome o;
        o.iram.assign(memory.iram.begin(), memory.iram.end());
        o.xram.assign(memory.xdata.begin(), memory.xdata.begin() + xramLength_);
        o.registers = core.GetRegisters();
        o.instructions = core.InstructionCount();
        o.cycles = core.CycleCount();
        return o;
    }

    Outcome RunS51() {
        Outcome o;
        const std::string commands = work_ + "/commands.txt", console = work_ + "/console.txt";
        {
            std::ofstream out(commands);
            out << "load \"" << ihx_ << "\"\n"
                << "break " << Hex(end_) << "\n"
                // A bounded run: a program that goes astray cannot hang the test.
                << "step " << kInstructionLimit << "\n"
                << "dump /i iram 0 0xff >" << work_ << "/iram.hex\n"
                << "dump /i xram 0 " << Hex(xramLength_ - 1) << " >" << work_ << "/xram.hex\n"
                << "info registers >" << work_ << "/registers.txt\n"
                << "state >" << work_ << "/state.txt\n"
                << "quit\n";
        }
        for (const char* f : {"/iram.hex", "/xram.hex", "/registers.txt", "/state.txt"}) std::remove((work_ + f).c_str());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args = {TS_S51, "-t", "8052", "-C", commands};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, TS_S51, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << TS_S51 << ": error " << spawned;
            return o;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "s51 status " << status;

        const std::string out = ReadFile(console);
        EXPECT_TRUE(std::regex_search(out, std::regex("Stop at 0x0*" + Hex(end_).substr(2) + ".*Breakpoint",
                                                      std::regex::icase)))
            << "s51 did not stop at the end label " << Hex(end_) << ":\n" << out;
        o.iram = HexDump(work_ + "/iram.hex", 256);
        o.xram = HexDump(work_ + "/xram.hex", xramLength_);

        const std::string registers = ReadFile(work_ + "/registers.txt");
        const std::string state = ReadFile(work_ + "/state.txt");
        auto acc = Find(registers, "ACC= 0x([0-9a-fA-F]{2})", 16);
        auto b = Find(registers, "\\bB= 0x([0-9a-fA-F]{2})", 16);
        auto psw = Find(registers, "PSW= 0x([0-9a-fA-F]{2})", 16);
        auto sp = Find(registers, "\\bSP 0x([0-9a-fA-F]{2})", 16);
        auto dptr = Find(registers, "DPTR= 0x([0-9a-fA-F]{4})", 16);
        auto pc = Find(state, "PC= 0x([0-9a-fA-F]+)", 16);
        auto instructions = Find(state, "Inst= ([0-9]+)", 10);
        auto clocks = Find(state, "\\(([0-9]+) clks\\)", 10);
        EXPECT_TRUE(acc && b && psw && sp && dptr) << "registers not understood:\n" << registers;
        EXPECT_TRUE(pc && instructions && clocks) << "state not understood:\n" << state;
        if (acc && b && psw && sp && dptr && pc && instructions && clocks) {
            o.registers.acc = uint8_t(*acc);
            o.registers.b = uint8_t(*b);
            o.registers.psw = uint8_t(*psw);
            o.registers.sp = uint8_t(*sp);
            o.registers.dptr = uint16_t(*dptr);
            o.registers.pc = uint16_t(*pc);
            o.instructions = *instructions;
            EXPECT_EQ(*clocks % 12, 0u) << "clocks " << *clocks;
            o.cycles = *clocks / 12;
        }
        return o;
    }

    std::string ihx_, work_;
    sim::HexImage image_;
    uint16_t end_ = 0;
    size_t xramLength_ = 0;
};

TEST_P(S51Oracle, AgreesWithTheCore) {
    std::array<bool, 256> executed{};
    Outcome core = RunCore(executed);
    Outcome s51 = RunS51();
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(core.registers.pc, end_);
    EXPECT_EQ(core.iram, s51.iram) << "internal RAM:" << Differences(core.iram, s51.iram);
    EXPECT_EQ(core.xram, s51.xram) << "XRAM:" << Differences(core.xram, s51.xram);
    auto show = [](const Registers& r) {
        return "pc " + Hex(r.pc) + " acc " + Hex(r.acc) + " b " + Hex(r.b) + " psw " + Hex(r.psw) + " sp " +
               Hex(r.sp) + " dptr " + Hex(r.dptr);
    };
    EXPECT_EQ(core.registers, s51.registers) << "core: " << show(core.registers) << "\ns51:  " << show(s51.registers);
    // s51 counts the instruction at the breakpoint it stopped before as well.
    EXPECT_EQ(core.instructions + 1, s51.instructions);
    EXPECT_EQ(core.cycles, s51.cycles);

    if (std::string(GetParam().name) == "opcodes") {
        std::string missing;
        for (int op = 0; op < 256; ++op)
            if (op != sim::mcs51::kUndefinedOpcode && !executed[op]) missing += " " + Hex(op);
        EXPECT_EQ(missing, "") << "opcodes the program never executed:" << missing;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, S51Oracle, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
