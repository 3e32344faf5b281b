// uVision's go-until policy against a model core whose engine knows only 16-bit code addresses, as
// the 8051 drivers' engines do while the host names code bytes as 0xFF00xxxx or bare: every
// comparison of the policy goes through the key mask.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "link/agdi/GoUntil.h"

namespace {

using tslink::UvBreakpoint;

// Instructions are two bytes. A go stops before the next armed address; a run ends after 1000
// instructions (a stop by the host). Whether an armed address where the go resumes matches before
// its instruction runs is the chip's (matchesAtResume); a step always executes one instruction.
struct ModelCore : tslink::RunControl {
    uint32_t pc = 0x0100;
    std::vector<uint32_t> armed;      // 16-bit addresses
    std::vector<std::string> log;     // "step", "go", "+ADDR", "-ADDR"
    bool stopBeforeGo = false;
    bool stopDuringStep = false;  // the host's stop arrives while the next step runs
    bool stopRequested = false;
    bool matchesAtResume = false;
    size_t hardwareBreakpoints = 4;  // the armed addresses past this count never match
    bool Armed(uint32_t address) const {
        const size_t used = std::min(armed.size(), hardwareBreakpoints);
        return std::find(armed.begin(), armed.begin() + used, address & 0xFFFF) != armed.begin() + used;
    }
    bool TakeStopBeforeGo() override { return std::exchange(stopBeforeGo, false); }
    bool StopRequested() override { return stopRequested; }
    void StepOnce() override {
        log.push_back("step");
        pc += 2;
        if (std::exchange(stopDuringStep, false)) stopRequested = true;
    }
    void GoOnce() override {
        log.push_back("go");
        if (matchesAtResume && Armed(pc)) return;
        int i = 0;
        do pc += 2;
        while (++i < 1000 && !Armed(pc));
    }
    uint32_t ReadStopAddress() override { return pc; }
    uint32_t CurrentPc() override { return pc; }
    bool ArmedForGo(uint32_t address) override { return Armed(address); }
    void InvalidateCache() override {}
    bool CheckLinkLost() override { return false; }
    void ChangeBreakpoint(bool insert, uint32_t address) override {
        char text[16];
        std::snprintf(text, sizeof text, "%c%X", insert ? '+' : '-', address);
        log.push_back(text);
        if (insert)
            armed.push_back(address & 0xFFFF);
        else
            armed.erase(std::find(armed.begin(), armed.end(), address & 0xFFFF));
    }
};

struct ListHost : tslink::BreakpointHost {
    std::vector<UvBreakpoint> list;
    std::vector<std::string> commands;
    std::vector<UvBreakpoint> Breakpoints() override { return list; }
    void SetBreakpointCount(size_t index, int32_t count) override { list[index].count = count; }
    void HostCommand(const std::string& text) override { commands.push_back(text); }
    void Add(uint32_t address, int32_t count = 1, std::string command = "") {
        UvBreakpoint bp;
        bp.flags = tslink::kBpEnabled | tslink::kBpExecution;
        bp.address = address;
        bp.count = count;
        bp.command = std::move(command);
        list.push_back(bp);
    }
};

struct PolicyRig {
    ModelCore core;
    ListHost host;
    tslink::GoUntilPolicy policy{core, host, 0xFFFF};
};

TEST(GoUntilPolicy, BreakpointsAndStopAddressesCompareByTheirCodeOffset) {
    PolicyRig rig;
    rig.host.Add(0xFF000120);
    rig.host.Add(0x0130);
    EXPECT_TRUE(rig.policy.BreakpointAt(0x0120));
    EXPECT_TRUE(rig.policy.BreakpointAt(0xFF000130));
    EXPECT_FALSE(rig.policy.BreakpointAt(0x0122));
    EXPECT_EQ(rig.policy.BreakpointHit(0x0120), tslink::GoUntilPolicy::Hit::kTakesEffect);
    EXPECT_EQ(rig.policy.BreakpointHit(0x0124), tslink::GoUntilPolicy::Hit::kNone);

    // The first go stops at the host's 0xFF000120; the next steps off it and stops at 0x0130.
    rig.policy.GoUntil(std::nullopt);
    EXPECT_EQ(rig.core.pc, 0x0120u);
    rig.core.log.clear();
    rig.policy.GoUntil(std::nullopt);
    EXPECT_EQ(rig.core.pc, 0x0130u);
    EXPECT_EQ(rig.core.log, (std::vector<std::string>{"step", "+FF000120", "+130", "go", "-FF000120", "-130"}));
    EXPECT_TRUE(rig.core.armed.empty());
}

// The go-until address is armed first, as the host gave it; a host breakpoint at the same address
// (however the host writes either) is the same unit, armed once (the go takes a step first).
TEST(GoUntilPolicy, TheGoUntilAddressIsArmedFirstAndComparesUnderTheKeyMask) {
    struct Case {
        const char* what;
        uint32_t hostBreakpoint;
        uint32_t target;
        uint32_t stop;
        std::vector<std::string> log;
    } cases[] = {
        {"target on the host's breakpoint", 0x0130, 0xFF000130, 0x0130, {"+FF000130", "step", "go", "-FF000130"}},
        {"the host's breakpoint written long", 0xFF000130, 0x0130, 0x0130, {"+130", "step", "go", "-130"}},
        {"target before the breakpoint", 0xFF000130, 0xFF000110, 0x0110,
         {"+FF000110", "+FF000130", "go", "-FF000110", "-FF000130"}},
    };
    for (const Case& c : cases) {
        PolicyRig rig;
        rig.host.Add(c.hostBreakpoint);
        rig.policy.GoUntil(c.target);
        EXPECT_EQ(rig.core.pc, c.stop) << c.what;
        EXPECT_EQ(rig.core.log, c.log) << c.what;
        EXPECT_TRUE(rig.core.armed.empty()) << c.what;
    }
}

TEST(GoUntilPolicy, PassCountsAndCommandsLetTheGoRunOn) {
    PolicyRig rig;
    rig.host.Add(0xFF000104, 3);
    rig.host.Add(0xFF000108, 1, "LOG x");
    rig.policy.GoUntil(0xFF00010A);
    EXPECT_EQ(rig.core.pc, 0x010Au);
    EXPECT_EQ(rig.host.list[0].count, 2);
    EXPECT_EQ(rig.host.commands, std::vector<std::string>{"LOG x"});
}

TEST(GoUntilPolicy, AStopBeforeTheGoRunsNothing) {
    PolicyRig rig;
    rig.host.Add(0x0120);
    rig.core.stopBeforeGo = true;
    rig.policy.GoUntil(std::nullopt);
    EXPECT_TRUE(rig.core.log.empty());
    EXPECT_EQ(rig.core.pc, 0x0100u);
}

}  // namespace

// The host's stop reaches the core during a step the go-until takes (towards an address that holds
// a breakpoint, or off the breakpoint it starts on): the step ends the host's run and no go follows
// it (it would run on with nobody left to stop it).
TEST(GoUntilPolicy, AStopDuringAStepStartsNoGo) {
    for (bool untilTheBreakpoint : {true, false}) {
        PolicyRig rig;
        rig.host.Add(0x0104);
        if (!untilTheBreakpoint) rig.policy.GoUntil(std::nullopt);  // to the breakpoint first
        const uint32_t start = rig.core.pc;
        rig.core.log.clear();
        rig.core.stopDuringStep = true;
        rig.policy.GoUntil(untilTheBreakpoint ? std::optional<uint32_t>(0x0104) : std::nullopt);
        EXPECT_EQ(std::count(rig.core.log.begin(), rig.core.log.end(), "go"), 0) << untilTheBreakpoint;
        EXPECT_EQ(rig.core.pc, start + 2) << untilTheBreakpoint;
        EXPECT_TRUE(rig.core.armed.empty()) << untilTheBreakpoint;
    }
}

// A go resumes where the host's pc stands now (after a stop, a reset or a pc the host wrote): a
// breakpoint there is stepped off first, on every pass, and a breakpoint the step reaches counts
// as reached, its pass counted once, as on a chip that matches at the resume address. The policy
// gives the same stops whichever way the chip treats the resume address.
TEST(GoUntilPolicy, TheGoStepsOffABreakpointAtThePcTheHostSees) {
    struct Bp {
        uint32_t address;
        int32_t count;
    };
    struct Case {
        const char* what;
        std::vector<Bp> breakpoints;
        uint32_t firstStop;     // where a first go stops (0: no first go)
        uint32_t pcWrite;       // the pc the host writes before the go (0: none)
        uint32_t stop;          // where the go stops
        std::vector<int32_t> counts;  // the host's counts after the go
        size_t hardware = 4;
    } cases[] = {
        {"breakpoint at the pc, another at the next instruction", {{0x0100, 1}, {0x0102, 1}}, 0, 0, 0x0102, {1, 1}},
        {"a pc written away from the last stop, a breakpoint right after it",
         {{0x0110, 1}, {0x0202, 1}, {0x0120, 1}}, 0x0110, 0x0200, 0x0202, {1, 1, 1}},
        {"a pc written onto a breakpoint, another right after it",
         {{0x0110, 1}, {0x0200, 1}, {0x0202, 1}}, 0x0110, 0x0200, 0x0202, {1, 1, 1}},
        {"a counted breakpoint reached by the step off counts once",
         {{0x0100, 1}, {0x0102, 2}, {0x0108, 1}}, 0, 0, 0x0108, {1, 1, 1}},
        {"a counted breakpoint at the pc and at the next passes",
         {{0x0100, 3}, {0x0102, 3}, {0x0104, 1}}, 0, 0, 0x0104, {3, 2, 1}},
        {"a breakpoint the hardware does not take is not reached by the step",
         {{0x0100, 1}, {0x0110, 1}, {0x0102, 1}}, 0, 0, 0x0110, {1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        for (bool matches : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (matches ? ", chip matches at resume" : ", chip does not match"));
            PolicyRig rig;
            rig.core.matchesAtResume = matches;
            rig.core.hardwareBreakpoints = c.hardware;
            for (const Bp& bp : c.breakpoints) rig.host.Add(bp.address, bp.count);
            if (c.firstStop) {
                rig.policy.GoUntil(std::nullopt);
                ASSERT_EQ(rig.core.pc, c.firstStop);
            }
            if (c.pcWrite) rig.core.pc = c.pcWrite;
            rig.policy.GoUntil(std::nullopt);
            EXPECT_EQ(rig.core.pc, c.stop);
            std::vector<int32_t> counts;
            for (const auto& bp : rig.host.list) counts.push_back(bp.count);
            EXPECT_EQ(counts, c.counts);
            EXPECT_TRUE(rig.core.armed.empty());
        }
    }
}

// A go-until whose target is the instruction right after the breakpoint it starts on ends with the
// step off.
TEST(GoUntilPolicy, AGoUntilTheNextInstructionEndsWithTheStepOff) {
    for (bool matches : {false, true}) {
        PolicyRig rig;
        rig.core.matchesAtResume = matches;
        rig.host.Add(0x0100);
        rig.host.Add(0x0120);
        rig.policy.GoUntil(0x0102);
        EXPECT_EQ(rig.core.pc, 0x0102u) << matches;
        EXPECT_EQ(std::count(rig.core.log.begin(), rig.core.log.end(), "go"), 0) << matches;
        EXPECT_TRUE(rig.core.armed.empty()) << matches;
    }
}

// The go-until address heads the armed list whatever the host's breakpoints take of the hardware
// (past the target, or with the target among them past the units); they take the units left, in
// their order.
TEST(GoUntilPolicy, TheHostsBreakpointsTakeTheUnitsTheTargetLeaves) {
    struct Case {
        const char* what;
        std::vector<uint32_t> breakpoints;
        size_t hardware;
        uint32_t target;
        uint32_t stop;
    } cases[] = {
        {"four past the target fill four units", {0x0140, 0x0150, 0x0160, 0x0170}, 4, 0x0120, 0x0120},
        {"two past the target fill two units", {0x0140, 0x0150}, 2, 0x0120, 0x0120},
        {"the target is the fifth of the host's", {0x0140, 0x0150, 0x0160, 0x0170, 0x0120}, 4, 0x0120, 0x0120},
        {"the units left go to the first of the host's", {0x0160, 0x0140, 0x0150, 0x0130}, 4, 0x0200, 0x0140},
        {"the one unit left goes to the first", {0x0150, 0x0130}, 2, 0x0200, 0x0150},
        {"one breakpoint past the target", {0x0140}, 4, 0x0120, 0x0120},
    };
    for (const Case& c : cases) {
        PolicyRig rig;
        rig.core.hardwareBreakpoints = c.hardware;
        for (uint32_t address : c.breakpoints) rig.host.Add(0xFF000000 | address);
        rig.policy.GoUntil(c.target);
        EXPECT_EQ(rig.core.pc, c.stop) << c.what;
        const auto first = std::find_if(rig.core.log.begin(), rig.core.log.end(),
                                        [](const std::string& l) { return l[0] == '+'; });
        ASSERT_NE(first, rig.core.log.end()) << c.what;
        char target[16];
        std::snprintf(target, sizeof target, "+%X", c.target);
        EXPECT_EQ(*first, target) << c.what;
        EXPECT_TRUE(rig.core.armed.empty()) << c.what;
    }
}

// A go until the address the core stands on runs until the program comes back there, whether or
// not the chip's breakpoints match where a run resumes: the policy steps off the address first.
TEST(GoUntilPolicy, AGoUntilTheCurrentAddressStepsOffItFirst) {
    for (bool matches : {false, true}) {
        SCOPED_TRACE(matches ? "matches at resume" : "no match at resume");
        PolicyRig rig;
        rig.core.matchesAtResume = matches;
        rig.policy.GoUntil(0xFF000100);
        EXPECT_EQ(rig.core.log, (std::vector<std::string>{"step", "+FF000100", "go", "-FF000100"}));
        EXPECT_NE(rig.core.pc, 0x0100u);
        EXPECT_TRUE(rig.core.armed.empty());
    }
}
