// uVision's go-until policy against a model core whose engine knows only 16-bit code addresses, as
// the 8051 drivers' engines do while the host names code bytes as 0xFF00xxxx or bare: every
// comparison of the policy goes through the key mask.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "link/agdi/GoUntil.h"

namespace {

using tslink::UvBreakpoint;

// Instructions are two bytes. A go leaves its start address and stops before the next armed
// address; a run ends after 1000 instructions (a stop by the host).
struct ModelCore : tslink::RunControl {
    uint32_t pc = 0x0100;
    std::vector<uint32_t> armed;      // 16-bit addresses
    std::vector<std::string> log;     // "step", "go", "+ADDR", "-ADDR"
    bool stopBeforeGo = false;
    bool stopDuringStep = false;  // the host's stop arrives while the next step runs
    bool stopRequested = false;
    bool TakeStopBeforeGo() override { return std::exchange(stopBeforeGo, false); }
    bool StopRequested() override { return stopRequested; }
    void StepOnce() override {
        log.push_back("step");
        pc += 2;
        if (std::exchange(stopDuringStep, false)) stopRequested = true;
    }
    void GoOnce() override {
        log.push_back("go");
        int i = 0;
        do pc += 2;
        while (++i < 1000 && std::find(armed.begin(), armed.end(), pc) == armed.end());
    }
    uint32_t ReadStopAddress() override { return pc; }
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

// A go-until address that holds a host breakpoint needs no covering breakpoint (the go takes a
// step first), however the host writes either address; elsewhere the covering breakpoint is armed
// for the one go.
TEST(GoUntilPolicy, TheCoveringBreakpointComparesUnderTheKeyMask) {
    struct Case {
        const char* what;
        uint32_t hostBreakpoint;
        uint32_t target;
        uint32_t stop;
        std::vector<std::string> log;
    } cases[] = {
        {"target on the host's breakpoint", 0x0130, 0xFF000130, 0x0130, {"+130", "step", "go", "-130"}},
        {"the host's breakpoint written long", 0xFF000130, 0x0130, 0x0130, {"+FF000130", "step", "go", "-FF000130"}},
        {"target before the breakpoint", 0xFF000130, 0xFF000110, 0x0110,
         {"+FF000130", "+FF000110", "go", "-FF000110", "-FF000130"}},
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
