// TS_ARM's host layer and engine on the simulated ARM7 board: connect, reset, steps, runs,
// breakpoints, memory through the cache and the lost-link rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/arm7-uvision/DriverRig.h"

namespace {

using namespace arm7test;

// This machine's folder as the host names it (drive C maps onto the root).
std::string WindowsPath(const std::string& path) {
    std::string out = "C:";
    for (char c : path) out += c == '/' ? '\\' : c;
    return out;
}
using arm7::kRegCpsr;

// ---------------------------------------------------------------------------------------------
// Connect

TEST(Arm7Connect, WritesNoOutputLineAndLeavesTheCoreAtReset) {
    DriverRig rig;
    ASSERT_EQ(rig.Connect(), 0u);
    EXPECT_TRUE(rig.window.Lines().empty());
    EXPECT_EQ(rig.Commands(), std::vector<std::string>{"U $\r"});
    EXPECT_EQ(rig.Reg(15), 0u);
    EXPECT_EQ(rig.Reg(kRegCpsr), 0xD3u);
    EXPECT_EQ(rig.pcVariable, 0u);
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_EQ(rig.window.LinkLostPosts(), 0);
    EXPECT_TRUE(rig.probe.Faults().empty());
}

struct ConnectFailure {
    const char* name;
    std::string options;
    const char* jtagIni;  // written into the driver directory when set
    std::function<void(DriverRig&)> setUp;
    uint16_t message;
};

class Arm7ConnectFailure : public testing::TestWithParam<ConnectFailure> {};

TEST_P(Arm7ConnectFailure, ShowsItsMessageAndTheNextConnectWorks) {
    const ConnectFailure& c = GetParam();
    std::string dir = testing::TempDir() + "arm7-connect-" + c.name;
    std::string uvPath = dir + "/BIN";
    std::system(("mkdir -p '" + uvPath + "'").c_str());
    if (c.jtagIni) {
        std::ofstream(dir + "/JTAG.INI") << c.jtagIni;
    }
    DriverRig rig(c.options, WindowsPath(uvPath));
    if (c.setUp) c.setUp(rig);
    EXPECT_EQ(rig.Connect(), 1u);
    ASSERT_EQ(rig.ui.Boxes().size(), 1u);
    EXPECT_EQ(rig.ui.Boxes()[0], rig.Text(c.message));
    EXPECT_TRUE(rig.Commands().empty());
    EXPECT_TRUE(rig.window.Lines().empty());
}

const std::string kAuto = "-O32768";
INSTANTIATE_TEST_SUITE_P(
    Messages, Arm7ConnectFailure,
    testing::Values(
        ConnectFailure{"NoProbe", kManualOptions, nullptr, [](DriverRig& r) { r.probe.SetDevicePresent(false); },
                       arm7::kMsgNoProbe},
        ConnectFailure{"NoIdcode", kManualOptions, nullptr, [](DriverRig& r) { r.probe.SetIdcodeReply(0); },
                       arm7::kMsgNoChip},
        ConnectFailure{"IdcodeBitZeroClear", kManualOptions, nullptr,
                       [](DriverRig& r) { r.probe.SetIdcodeReply(0x4F1F0F0E); }, arm7::kMsgNoChip},
        ConnectFailure{"NotInJtagIni", kAuto, "0x3BA00477, Cortex, ARM7TDMI, 1\n", nullptr, arm7::kMsgUnknownChip},
        ConnectFailure{"NoJtagIni", kAuto, nullptr, nullptr, arm7::kMsgUnknownChip},
        ConnectFailure{"NotAnArmCore", kAuto, "0x4F1F0F0F, Board, XC166, 1\n", nullptr, arm7::kMsgNoArmChip},
        ConnectFailure{"ManualDiffers", "-O0 -H00(4F1F0F0E)", nullptr, nullptr, arm7::kMsgIdcodeMismatch}),
    [](const testing::TestParamInfo<ConnectFailure>& info) { return std::string(info.param.name); });

TEST(Arm7Connect, AutomaticDetectionFindsTheBoardInJtagIni) {
    std::string dir = testing::TempDir() + "arm7-connect-auto";
    std::system(("mkdir -p '" + dir + "/BIN'").c_str());
    std::ofstream(dir + "/JTAG.INI") << "0x4F1F0F0F, Board, ARM7TDMI, 1\n";
    DriverRig rig(kAuto, WindowsPath(dir + "/BIN"));
    EXPECT_EQ(rig.Connect(), 0u);
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

TEST(Arm7Connect, NoProbeIsReportedOnceAndAPluggedProbeConnectsNext) {
    DriverRig rig;
    rig.probe.SetDevicePresent(false);
    EXPECT_EQ(rig.Connect(), 1u);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    // Every later export meets the same loss: no second box, no second post.
    uint8_t b[4];
    EXPECT_EQ(rig.Read(0, b, 4), arm7::kAgRefused);
    EXPECT_EQ(rig.driver.AG_GoStep(arm7::kGoRun, 0, nullptr), 0u);
    EXPECT_EQ(rig.ui.Boxes(), std::vector<std::string>{rig.Text(arm7::kMsgNoProbe)});
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    rig.probe.SetDevicePresent(true);
    EXPECT_EQ(rig.Connect(), 0u);
    EXPECT_EQ(rig.Read(0x40000000, b, 4), 0u);
}

// ---------------------------------------------------------------------------------------------
// Steps

struct StepCase {
    const char* name;
    uint32_t pc;
    bool thumb;
    uint32_t pcAfter;
    bool widened;  // the step needed watchpoint 0 on any fetch
    uint32_t r0 = 0;
};

class Arm7Step : public testing::TestWithParam<StepCase> {};

TEST_P(Arm7Step, ExecutesExactlyOneInstruction) {
    const StepCase& c = GetParam();
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(c.pc, c.thumb);
    rig.SetReg(0, c.r0);
    rig.probe.ResetRecord();
    uint64_t before = rig.board.InstructionCount();
    EXPECT_EQ(rig.Step(), 0u);
    EXPECT_EQ(rig.Reg(15), c.pcAfter);
    EXPECT_EQ(rig.pcVariable, c.pcAfter);
    bool thumbAfter = c.pcAfter >= kThumbCode && c.pcAfter < kBackInArm;
    EXPECT_EQ((rig.Reg(kRegCpsr) & 0x20) != 0, thumbAfter);
    if (!c.widened) {
        EXPECT_EQ(rig.board.InstructionCount() - before, 1u);
    }
    EXPECT_EQ(rig.board.IceRegister(arm7::kIceWp0ControlMask) == 0xF6, c.widened);
    size_t polls = 0, iceWrites = 0;
    for (const auto& request : rig.probe.Requests()) {
        polls += request[0] == tslink::kCmdReadHaltStatus;
        iceWrites += request[0] == tslink::kCmdWriteIceRegister;
    }
    // Ten polls without a halt before watchpoint 0 is widened, once.
    EXPECT_EQ(iceWrites, c.widened ? 1u : 0u);
    if (c.widened) {
        EXPECT_GE(polls, 11u);
    }
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_TRUE(rig.probe.Faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Arm7Step,
                         testing::Values(StepCase{"Arm", kStart, false, kStart + 4, false},
                                         StepCase{"ArmBranchAndLink", kFirst + 8, false, 0x400000C4, false},
                                         StepCase{"Thumb", kThumbCode, true, kThumbCode + 2, false},
                                         StepCase{"ThumbToArm", kThumbCode + 6, true, kBackInArm, false, kBackInArm},
                                         StepCase{"BranchToSelf", kSpin, false, kSpin, true}),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(Arm7Step, ThumbStepChangesTheRegisterItExecutes) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kThumbCode, true);
    rig.Step(2);
    EXPECT_EQ(rig.Reg(2), 6u);
    EXPECT_EQ(rig.Reg(15), kThumbCode + 4);
}

// A target wrapper that watches the requests on their way to the board.
class TapTarget : public sim::TargetModel {
public:
    TapTarget(sim::TargetModel& inner, std::function<void(uint8_t)> tap) : inner_(inner), tap_(std::move(tap)) {}
    std::optional<uint32_t> Idcode() const override { return inner_.Idcode(); }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override {
        tap_(request[0]);
        return inner_.HandleCommand(request, length);
    }

private:
    sim::TargetModel& inner_;
    std::function<void(uint8_t)> tap_;
};

TEST(Arm7Step, AStopRequestAfterTheSecondOfFiveStepsEndsTheSteps) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    int starts = 0;
    TapTarget tap(rig.board, [&](uint8_t command) {
        if (command == tslink::kCmdStartCore && ++starts == 2) rig.driver.Engine().RequestStopBetweenRuns();
    });
    rig.probe.attach(&tap);
    EXPECT_EQ(rig.Step(5), 0u);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(rig.Reg(15), kStart + 8);
    EXPECT_FALSE(rig.driver.Engine().StopPending());
    rig.probe.attach(&rig.board);
}

// The host's stop lands between the step that a go-until makes and the go that follows it, when
// nothing runs on the probe: the go must still end. The target halts by itself only after 1000
// polls, which the go must not need.
TEST(Arm7Go, AStopBetweenTheStepAndTheGoOfAGoUntilEndsTheGo) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kSpin);
    const uint32_t kNeverReached = kStart + 0x400;
    rig.AddBreakpoint(kNeverReached);
    int coreReads = 0, pollsAfterStop = 0;
    bool stopped = false;
    TapTarget tap(rig.board, [&](uint8_t command) {
        if (command == tslink::kCmdReadCoreState && ++coreReads == 1) {
            EXPECT_EQ(rig.driver.AG_GoStep(arm7::kGoStop, 0, nullptr), 0u);
            stopped = true;
        }
        if (command == tslink::kCmdReadHaltStatus && stopped && ++pollsAfterStop == 1000) {
            const uint8_t halt = tslink::kCmdRequestHalt;
            rig.board.HandleCommand(&halt, 1);
        }
    });
    rig.probe.attach(&tap);
    EXPECT_EQ(rig.GoUntil(kNeverReached), 0u);
    rig.probe.attach(&rig.board);
    EXPECT_TRUE(stopped);
    EXPECT_LE(pollsAfterStop, 10);
    EXPECT_TRUE(rig.board.Halted());
    EXPECT_EQ(rig.Reg(15), kSpin);
    EXPECT_FALSE(rig.driver.Engine().Executing());
    EXPECT_FALSE(rig.driver.Engine().StopPending());
    // The next go is not swallowed by the old request.
    EXPECT_EQ(rig.Step(), 0u);
    EXPECT_EQ(rig.Reg(15), kSpin);
    EXPECT_TRUE(rig.probe.Faults().empty());
}

// ---------------------------------------------------------------------------------------------
// Go and breakpoints

// The first status poll after arming gets no reply from the probe.
class PollFailure : public sim::TargetModel {
public:
    explicit PollFailure(sim::TargetModel& inner) : inner_(inner) {}
    std::optional<uint32_t> Idcode() const override { return inner_.Idcode(); }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override {
        if (request[0] == tslink::kCmdReadHaltStatus && armed) {
            armed = false;
            return std::nullopt;
        }
        return inner_.HandleCommand(request, length);
    }
    bool armed = true;

private:
    sim::TargetModel& inner_;
};

// A go that the link cuts short stopped nowhere: the counted breakpoint at its start address
// keeps its count, and the loss is reported once.
TEST(Arm7Go, AGoCutShortByTheLinkCountsNoBreakpointArrival) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    tslink::TUvBreakpoint& counted = rig.AddBreakpoint(kStart, 3);
    PollFailure failing(rig.board);
    rig.probe.attach(&failing);
    EXPECT_EQ(rig.Go(), 0u);
    rig.probe.attach(&rig.board);
    EXPECT_FALSE(failing.armed);
    EXPECT_EQ(counted.count, 3);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    EXPECT_TRUE(rig.driver.Engine().LostConnection());
    EXPECT_FALSE(rig.driver.Engine().Executing());
}

TEST(Arm7Go, StopsAtEachOfTwoBreakpointsWithTheTruePc) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    rig.AddBreakpoint(kFirst);
    rig.AddBreakpoint(kSecond);
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Reg(15), kFirst);
    EXPECT_EQ(rig.pcVariable, kFirst);
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Reg(15), kSecond);
    EXPECT_EQ(rig.Reg(4), 1u);
    EXPECT_EQ(rig.Reg(5), 2u);
    // Round the loop (through the Thumb part) to the first again.
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Reg(15), kFirst);
    EXPECT_EQ(rig.Reg(2), 6u);
    EXPECT_EQ(rig.Reg(7), 0x55u);
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_TRUE(rig.driver.Engine().BreakAddresses().empty());
    EXPECT_TRUE(rig.probe.Faults().empty());
}

TEST(Arm7Go, AThirdBreakpointGivesMessage4AndOnlyTheFirstIsArmed) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    rig.AddBreakpoint(kSecond);
    rig.AddBreakpoint(kBackInArm);
    rig.AddBreakpoint(kFirst);
    EXPECT_EQ(rig.Go(), 0u);
    ASSERT_EQ(rig.ui.Boxes(), std::vector<std::string>{rig.Text(arm7::kMsgTooManyBreakpoints)});
    EXPECT_EQ(rig.ui.Kinds()[0], ui::BoxKind::Warning);
    // kFirst comes first in the program but only kSecond is armed.
    EXPECT_EQ(rig.Reg(15), kSecond);
    EXPECT_EQ(uint32_t(rig.driver.Engine().Watchpoints()[tslink::TWatchpointSet::WP1_ADDRESS_VALUE]), kSecond);
    EXPECT_EQ(rig.driver.Engine().Watchpoints()[tslink::TWatchpointSet::WP0_CONTROL_VALUE], 0);
}

TEST(Arm7Go, ACountedBreakpointStopsAtItsThirdArrival) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    tslink::TUvBreakpoint& bp = rig.AddBreakpoint(kFirst, 3);
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Reg(15), kFirst);
    EXPECT_EQ(rig.Reg(4), 2u);  // two rounds done before the third arrival
    EXPECT_EQ(bp.count, 1);
}

TEST(Arm7Go, ABreakpointWithACommandHandsItToTheHostAndGoesOn) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    // The host's own text in its code page (here 1252, "é" is 0xE9) goes back byte for byte.
    for (const char* command : {"LOG r4", "printf(\"caf\xE9\")"}) {
        rig.At(kStart);
        rig.head = nullptr;
        rig.AddBreakpoint(kSecond, 1, command);
        rig.commands.clear();
        EXPECT_EQ(rig.GoUntil(kBackInArm), 0u);
        EXPECT_EQ(rig.Reg(15), kBackInArm);
        EXPECT_EQ(rig.Commands(), std::vector<std::string>{command});
    }
}

TEST(Arm7Go, GoUntilArmsATemporaryBreakpointAndLeavesTheHostListAlone) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    EXPECT_EQ(rig.GoUntil(kBackInArm), 0u);
    EXPECT_EQ(rig.Reg(15), kBackInArm);
    EXPECT_EQ(rig.head, nullptr);
    EXPECT_TRUE(rig.driver.Engine().BreakAddresses().empty());
    // Go-until an address that holds a host breakpoint: it stops there too.
    rig.AddBreakpoint(kSecond);
    EXPECT_EQ(rig.GoUntil(kSecond), 0u);
    EXPECT_EQ(rig.Reg(15), kSecond);
    EXPECT_EQ(rig.GoUntil(kSecond), 0u);
    EXPECT_EQ(rig.Reg(15), kSecond);
    EXPECT_EQ(rig.Reg(4), 3u);
}

TEST(Arm7Go, DisabledAndAccessBreakpoints) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    rig.AddBreakpoint(kFirst, 1, nullptr, tslink::kBpExecution);  // disabled: skipped
    rig.AddBreakpoint(kSecond);
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Reg(15), kSecond);
    // An enabled access breakpoint makes the engine single-step the core, once round the loop
    // to the execution breakpoint: one step per instruction.
    rig.AddBreakpoint(0x40000800, 1, nullptr, tslink::kBpEnabled | tslink::kBpAccessRead);
    uint32_t r4 = rig.Reg(4);
    uint64_t before = rig.board.InstructionCount();
    size_t exchanges = rig.Exchanges();
    EXPECT_EQ(rig.Go(), 0u);
    EXPECT_EQ(rig.Reg(15), kSecond);
    EXPECT_EQ(rig.Reg(4), r4 + 1);
    uint64_t steps = rig.board.InstructionCount() - before;
    EXPECT_EQ(steps, 22u);
    EXPECT_GE(rig.Exchanges() - exchanges, steps * 6);
}

TEST(Arm7Go, BreakpointAboveTheTopHalfIsAddedOnceAndRemovedAgain) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.AddBreakpoint(0x80000000);
    rig.AddBreakpoint(0x80000000);
    arm7::Arm7Engine& e = rig.driver.Engine();
    tslink::GoUntilPolicy& policy = rig.driver.Policy();
    policy.CountBreakpoints(true, std::nullopt);
    EXPECT_EQ(e.BreakAddresses(), std::vector<uint32_t>{0x80000000});
    policy.CountBreakpoints(false, std::nullopt);
    EXPECT_TRUE(e.BreakAddresses().empty());
}

TEST(Arm7Go, ResetPutsTheCoreBackAtZero) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    rig.Step(3);
    rig.commands.clear();
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgReset, nullptr), 0u);
    EXPECT_EQ(rig.Reg(15), 0u);
    EXPECT_EQ(rig.Reg(kRegCpsr), 0xD3u);
    EXPECT_EQ(rig.Commands(), std::vector<std::string>{"U $\r"});
    EXPECT_EQ(rig.driver.RegisterView()[15], 0);
}

// Reset and run leaves the host a running core at 0: the saved pc, the running state, the host's
// pc variable and the watchpoints without a breakpoint; the next step takes the core over again.
TEST(Arm7Go, RunFromResetLeavesTheCoreRunningFromZero) {
    DriverRig rig;
    rig.ConnectWithProgram();
    const uint32_t kBranchToSelf = 0xEAFFFFFE;
    rig.board.LoadImage(0, {uint8_t(kBranchToSelf), uint8_t(kBranchToSelf >> 8), uint8_t(kBranchToSelf >> 16),
                            uint8_t(kBranchToSelf >> 24)});
    rig.At(kStart);
    rig.Step(2);
    arm7::Arm7Engine& e = rig.driver.Engine();
    e.RunFromReset();
    EXPECT_TRUE(e.Running());
    EXPECT_FALSE(rig.board.Halted());
    EXPECT_EQ(e.ReadPC(), 0u);
    EXPECT_EQ(rig.pcVariable, 0u);
    EXPECT_EQ(e.Registers()[tslink::TArmRegisters::CPSR], 0xD3);
    EXPECT_EQ(e.Registers()[tslink::TArmRegisters::SPSR_SVC], 0xD3);
    using W = tslink::TWatchpointSet;
    const W& w = e.Watchpoints();
    for (size_t i : {W::WP1_ADDRESS_VALUE, W::WP1_ADDRESS_MASK, W::WP1_DATA_MASK, W::WP1_CONTROL_VALUE,
                     W::WP0_ADDRESS_VALUE, W::WP0_ADDRESS_MASK, W::WP0_CONTROL_VALUE, W::WP0_CONTROL_MASK,
                     W::DEBUG_CONTROL})
        EXPECT_EQ(w[i], 0) << i;
    EXPECT_EQ(w[W::WP1_CONTROL_MASK], 0xF6);
    EXPECT_EQ(w[W::WP0_DATA_MASK], -1);
    // The step halts the loop at 0 in supervisor mode.
    EXPECT_EQ(rig.Step(), 0u);
    EXPECT_FALSE(e.Running());
    EXPECT_TRUE(rig.board.Halted());
    EXPECT_EQ(rig.Reg(15), 0u);
    EXPECT_EQ(rig.Reg(kRegCpsr) & 0x1F, 0x13u);
    EXPECT_TRUE(rig.probe.Faults().empty());
}

// After a reset and run nothing polls the core, and uVision's stop does nothing while no run of
// its own is active: the next access halts the core first and shows what the core really holds.
// The flash program counts r0 up and stores it at 0x40000800.
TEST(Arm7Go, AccessAfterResetAndRunHaltsTheCoreAndShowsItsState) {
    struct Access {
        const char* name;
        std::function<uint32_t(DriverRig&)> shown;  // what the driver shows (r0, or the counter)
    };
    const std::vector<Access> accesses = {
        {"register", [](DriverRig& rig) { return rig.Reg(0); }},
        {"memory",
         [](DriverRig& rig) {
             uint8_t b[4] = {};
             EXPECT_EQ(rig.Read(0x40000800, b, 4), 0u);
             return uint32_t(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
         }},
        {"all registers",
         [](DriverRig& rig) {
             EXPECT_EQ(rig.driver.AG_AllReg(1, nullptr), 0u);
             return rig.Reg(0);
         }},
        {"stop",
         [](DriverRig& rig) {
             EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr), 1u);
             EXPECT_EQ(rig.pcVariable, rig.board.CoreRegister(15));
             return rig.Reg(0);
         }},
        // The step runs from where the core really is: one add or store or branch further.
        {"step",
         [](DriverRig& rig) {
             const uint32_t before = rig.board.CoreRegister(15);
             EXPECT_EQ(rig.Step(), 0u);
             EXPECT_NE(rig.Reg(15), before);
             return rig.Reg(0);
         }},
    };
    // mov r1, #0x40000000; mov r0, #0; loop: add r0, r0, #1; str r0, [r1, #0x800]; b loop
    const std::vector<uint8_t> program = {0x01, 0x11, 0xA0, 0xE3, 0x00, 0x00, 0xA0, 0xE3, 0x01, 0x00,
                                          0x80, 0xE2, 0x00, 0x08, 0x81, 0xE5, 0xFC, 0xFF, 0xFF, 0xEA};
    for (const Access& access : accesses) {
        SCOPED_TRACE(access.name);
        DriverRig rig;
        rig.ConnectWithProgram();
        rig.board.LoadImage(0, program);
        uint8_t cached[4];
        EXPECT_EQ(rig.Read(0x40000800, cached, 4), 0u);  // the image holds the word from before
        rig.driver.Engine().RunFromReset();
        ASSERT_FALSE(rig.board.Halted());
        const uint32_t shown = access.shown(rig);
        EXPECT_TRUE(rig.board.Halted());
        EXPECT_FALSE(rig.driver.Engine().Running());
        EXPECT_EQ(rig.Reg(15), rig.board.CoreRegister(15));
        EXPECT_EQ(rig.Reg(0), rig.board.CoreRegister(0));
        EXPECT_GT(rig.board.CoreRegister(0), 0u);  // the program ran
        const std::vector<uint8_t> counter = rig.board.Peek(0x40000800, 4);
        uint8_t read[4];
        EXPECT_EQ(rig.Read(0x40000800, read, 4), 0u);
        EXPECT_TRUE(std::equal(counter.begin(), counter.end(), read));
        if (std::string(access.name) == "memory") {
            EXPECT_EQ(shown, uint32_t(counter[0] | counter[1] << 8 | counter[2] << 16 | counter[3] << 24));
        } else if (std::string(access.name) != "step") {
            EXPECT_EQ(shown, rig.board.CoreRegister(0));
        }
        EXPECT_TRUE(rig.probe.Faults().empty());
    }
}

// A read or write the link cut short answers an error: no byte of it is made up or taken.
TEST(Arm7Exports, MemoryCallsCutShortByTheLinkAnswerAnError) {
    for (uint32_t code : {arm7::kMemRead, arm7::kMemWrite, arm7::kMemReadUncached}) {
        SCOPED_TRACE(code);
        DriverRig rig;
        rig.ConnectWithProgram();
        rig.probe.FailExchangeAt(1);
        std::vector<uint8_t> bytes = {1, 2, 3, 4};
        tslink::TAgMemAccRecord record{0x40000100, 0};
        const uint32_t result = rig.driver.AG_MemAcc(code, bytes.data(), &record, 4);
        EXPECT_EQ(result, code == arm7::kMemWrite ? arm7::kAgWriteError : arm7::kAgReadError);
        EXPECT_EQ(record.error, 0x40000100u);
        EXPECT_EQ(rig.board.Peek(0x40000100, 4), std::vector<uint8_t>(4, 0));
    }
}

// A go cut short by the link leaves its breakpoints inserted; after the next connect the host
// changes its list, and the go stops at the new breakpoint. (The board halts by itself after
// 2000 polls, which the go must not need.)
TEST(Arm7Go, AfterALostGoTheNextConnectionArmsTheHostsNewList) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.At(kStart);
    tslink::TUvBreakpoint& first = rig.AddBreakpoint(kFirst);
    PollFailure failing(rig.board);
    rig.probe.attach(&failing);
    EXPECT_EQ(rig.Go(), 0u);
    rig.probe.attach(&rig.board);
    ASSERT_TRUE(rig.driver.Engine().LostConnection());

    rig.ConnectWithProgram();
    first.flags &= ~tslink::kBpEnabled;
    rig.AddBreakpoint(kSecond);
    rig.At(kStart);
    int polls = 0;
    TapTarget tap(rig.board, [&](uint8_t command) {
        if (command == tslink::kCmdReadHaltStatus && ++polls == 2000) {
            const uint8_t halt = tslink::kCmdRequestHalt;
            rig.board.HandleCommand(&halt, 1);
        }
    });
    rig.probe.attach(&tap);
    EXPECT_EQ(rig.Go(), 0u);
    rig.probe.attach(&rig.board);
    EXPECT_LT(polls, 2000);
    EXPECT_EQ(rig.Reg(15), kSecond);
}

// ---------------------------------------------------------------------------------------------
// Memory through the cache

// A write leaves its bytes not valid in the image: the next read asks the target (one block), the
// one after it nothing.
TEST(Arm7Memory, WrittenBytesAreReadFromTheTargetOnceAndThenCached) {
    DriverRig rig;
    rig.ConnectWithProgram();
    EXPECT_EQ(rig.Write(0x40000400, {1, 2, 3, 4, 5, 6, 7, 8}), 0u);
    EXPECT_EQ(rig.board.Peek(0x40000400, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    size_t before = rig.Exchanges();
    uint8_t out[8] = {};
    EXPECT_EQ(rig.Read(0x40000400, out, 8), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(rig.Exchanges(), before + 1);
    before = rig.Exchanges();
    EXPECT_EQ(rig.Read(0x40000400, out, 8), 0u);
    EXPECT_EQ(rig.Exchanges(), before);
    // A step makes the cache stale: the next read asks the probe again.
    rig.At(kStart);
    rig.Step();
    before = rig.Exchanges();
    EXPECT_EQ(rig.Read(0x40000400, out, 8), 0u);
    EXPECT_EQ(rig.Exchanges(), before + 1);
}

struct PartialWrite {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

class Arm7PartialWrite : public testing::TestWithParam<PartialWrite> {};

TEST_P(Arm7PartialWrite, ChangesExactlyTheBytesAskedFor) {
    const PartialWrite& c = GetParam();
    DriverRig rig;
    rig.ConnectWithProgram();
    std::vector<uint8_t> pattern(32);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(0xA0 + i);
    rig.board.LoadImage(0x40000600, pattern);
    EXPECT_EQ(rig.Write(c.address, c.bytes), 0u);
    std::vector<uint8_t> want = pattern;
    std::copy(c.bytes.begin(), c.bytes.end(), want.begin() + (c.address - 0x40000600));
    EXPECT_EQ(rig.board.Peek(0x40000600, 32), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, Arm7PartialWrite,
                         testing::Values(PartialWrite{0x40000605, {0x11}}, PartialWrite{0x40000604, {0x11, 0x22}},
                                         PartialWrite{0x40000606, {0x11, 0x22, 0x33, 0x44}},
                                         PartialWrite{0x40000603, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                         PartialWrite{0x40000608, {1, 2, 3, 4, 5, 6, 7}}));

// ---------------------------------------------------------------------------------------------
// Export edge cases

TEST(Arm7Exports, MemoryAccessWithoutAHostWindowDoesNothing) {
    DriverRig rig;
    rig.Connect();
    rig.driver.AG_Init(tslink::kAgHostWindow, nullptr);
    size_t before = rig.Exchanges();
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(rig.Read(0x40000000, out, 4), 0u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(rig.Exchanges(), before);
}

// Register numbers outside the set are not handled.
TEST(Arm7Exports, UnknownRegisterNumbersAreNotHandled) {
    DriverRig rig;
    rig.Connect();
    uint32_t v = 0x1234;
    EXPECT_EQ(rig.driver.AG_RegAcc(1, 99, &v), arm7::kAgNotHandled);
    EXPECT_EQ(rig.driver.AG_RegAcc(2, 99, &v), arm7::kAgNotHandled);
    rig.SetReg(kRegCpsr, 0x13);
    rig.SetReg(arm7::kRegSpsr, 0x1F);
    EXPECT_EQ(rig.driver.Engine().Registers()[tslink::TArmRegisters::SPSR_SVC], 0x1F);
}

TEST(Arm7Exports, BankedRegisterWritesFollowTheMode) {
    DriverRig rig;
    rig.ConnectWithProgram();
    rig.SetReg(kRegCpsr, 0x11);
    rig.SetReg(9, 0x99);
    rig.SetReg(14, 0x1414);
    auto& r = rig.driver.Engine().Registers();
    EXPECT_EQ(r[tslink::TArmRegisters::R9_FIQ], 0x99);
    EXPECT_EQ(r[tslink::TArmRegisters::R14_FIQ], 0x1414);
    rig.SetReg(kRegCpsr, 0x12);
    rig.SetReg(13, 0x4000E000);
    EXPECT_EQ(r[tslink::TArmRegisters::R13_IRQ], 0x4000E000);
    // The core receives them at the next run.
    rig.SetReg(kRegCpsr, 0xD3);
    rig.SetReg(15, kStart + 4);
    rig.SetReg(4, 41);
    rig.Step();
    EXPECT_EQ(rig.Reg(4), 0u);
    EXPECT_EQ(rig.board.CoreRegister(4), 0u);
    // The banked registers went to the core and came back with the state read after the step.
    EXPECT_EQ(r[tslink::TArmRegisters::R9_FIQ], 0x99);
    EXPECT_EQ(r[tslink::TArmRegisters::R14_FIQ], 0x1414);
    EXPECT_EQ(r[tslink::TArmRegisters::R13_IRQ], 0x4000E000);
}

TEST(Arm7Exports, BreakpointMarksAndPages) {
    DriverRig rig;
    rig.Connect();
    uint32_t address = 0x40000020;
    EXPECT_EQ(rig.driver.AG_BpInfo(1, &address), arm7::kAgNoPage);
    tslink::TUvBreakpoint bp{};
    bp.flags = tslink::kBpEnabled;
    EXPECT_EQ(rig.driver.AG_BreakFunc(1, 0, &address, &bp), nullptr);
    uint8_t out[4];
    rig.Read(address, out, 4);
    EXPECT_EQ(rig.driver.AG_BreakFunc(1, 0, &address, &bp), &bp);
    EXPECT_EQ(rig.driver.AG_BpInfo(1, &address), 0x400u);
    rig.driver.AG_BpInfo(9, &address);
    EXPECT_EQ(rig.driver.AG_BpInfo(7, &address), 0x800u);
    rig.driver.AG_BpInfo(8, &address);
    EXPECT_EQ(rig.driver.AG_BpInfo(1, &address), 0x400u);
    rig.AddBreakpoint(address);
    EXPECT_EQ(rig.driver.AG_BpInfo(5, nullptr), 1u);
    EXPECT_EQ(rig.driver.AG_BpInfo(1, &address), 0x800u);
    EXPECT_EQ(rig.driver.AG_BpInfo(6, nullptr), 1u);
    EXPECT_EQ(rig.driver.AG_BpInfo(1, &address), 0u);
    tslink::TUvBreakpoint write{};
    write.flags = tslink::kBpEnabled | tslink::kBpAccessWrite;
    EXPECT_EQ(rig.driver.AG_BreakFunc(5, 0, nullptr, &write), nullptr);
    EXPECT_EQ(rig.driver.AG_BreakFunc(5, 0, nullptr, &bp), &bp);
}

TEST(Arm7Exports, AttributeAdditionClearsTheHostBit) {
    DriverRig rig;
    rig.Connect();
    tslink::TAgMemAttRecord record{};
    record.address = 0x40000100;
    record.length = 4;
    rig.driver.AG_MemAtt(1, 0x80000, &record);
    rig.driver.AG_MemAtt(2, 0, &record);
    ASSERT_NE(record.attributeWord, nullptr);
    uint32_t* word = record.attributeWord;
    EXPECT_EQ(*word, 0u);  // only the low 16 bits are marked
    *word |= 0x80000;
    tslink::TAgMemAttRecord add{};
    add.address = 0x40000100;
    rig.driver.AG_MemAtt(3, 0x8000, &add);
    EXPECT_EQ(*word, 0x8000u);
}

TEST(Arm7Exports, DisconnectRefusesLaterCallsAndPostsTheLossOnce) {
    DriverRig rig;
    rig.ConnectWithProgram();
    uint8_t out[4];
    rig.Read(0x40000000, out, 4);
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDisconnect, nullptr), 0u);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    EXPECT_EQ(rig.driver.Engine().Cache().AllocatedPages(), 0u);
    EXPECT_EQ(rig.Read(0x40000000, out, 4), arm7::kAgRefused);
    uint32_t v;
    EXPECT_EQ(rig.driver.AG_RegAcc(1, 0, &v), arm7::kAgRefused);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

TEST(Arm7Exports, HistoryRecordFillsWords40To50) {
    DriverRig rig;
    rig.Connect();
    auto& view = rig.driver.RegisterView();
    view.fill(-1);
    EXPECT_EQ(rig.driver.AG_HistFunc(3, 0, 0, nullptr), 0u);
    std::vector<int32_t> words(view.begin() + 40, view.begin() + 51);
    EXPECT_EQ(words, (std::vector<int32_t>{0, 71, 73, 75, 76, 80, 80, 80, 80, 80, 80}));
    EXPECT_EQ(view[51], -1);
    EXPECT_EQ(view[39], -1);
}

TEST(Arm7Exports, NilHostPointersAreRefused) {
    DriverRig rig;
    rig.Connect();
    EXPECT_EQ(rig.driver.AG_MemAcc(arm7::kMemRead, nullptr, nullptr, 4), arm7::kAgNotHandled);
    tslink::TAgMemAccRecord record{0x40000000, 0};
    EXPECT_EQ(rig.driver.AG_MemAcc(arm7::kMemRead, nullptr, &record, 4), arm7::kAgNotHandled);
    EXPECT_EQ(rig.driver.AG_RegAcc(1, 0, nullptr), arm7::kAgNotHandled);
    EXPECT_EQ(rig.driver.AG_MemAtt(1, 0, nullptr), 0u);
    EXPECT_EQ(rig.driver.AG_BreakFunc(1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(rig.driver.AG_BpInfo(1, nullptr), arm7::kAgNoPage);
    EXPECT_EQ(rig.driver.AG_GoStep(arm7::kGoUntil, 0, nullptr), 0u);
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgStoreNil1, nullptr), 0u);
    EXPECT_EQ(rig.driver.DllUv3Cap(1, nullptr), 0);
    EXPECT_EQ(rig.driver.EnumUvARM7(nullptr, 2), 0);
}

TEST(Arm7Exports, DownloadVerifySkipsTheVectorChecksumWord) {
    DriverRig rig("-O0 -H00(4F1F0F0F) -F8192");
    rig.ConnectWithProgram();
    // Flash takes no debugger writes: everything but 0x14..0x17 differs at once.
    std::vector<uint8_t> image(0x20, 0x00);
    tslink::TAgMemAccRecord record{};
    EXPECT_EQ(rig.Download(record, 0x14, image, 4), 0u);
    EXPECT_EQ(rig.Download(record, 0x10, image, 8), arm7::kAgWriteError);
    EXPECT_EQ(record.error, 0x10u);
    EXPECT_EQ(rig.Download(record, 0x40000700, image, 0x20), 0u);
}

// Bytes inside a flash range wait for the flash download: they are neither written nor read
// back, whatever the verify option says; bytes outside it still are.
TEST(Arm7Exports, DownloadWritesInsideAFlashRangeAreLeftToTheFlashDownload) {
    DriverRig rig("-O0 -H00(4F1F0F0F) -F8192 -Q0\"BOARD\" -L000000000 -N000040000 -M000000000");
    rig.ConnectWithProgram();
    std::vector<uint8_t> image(0x20, 0x5A);
    tslink::TAgMemAccRecord record{};
    EXPECT_EQ(rig.Download(record, 0x100, image, 0x20), 0u);
    EXPECT_EQ(record.error, 0u);
    EXPECT_EQ(rig.Exchanges(), 0u);
    // Crossing the range's end: written, and the flash part read back as it is.
    EXPECT_EQ(rig.Download(record, 0x3FFF0, image, 0x20), arm7::kAgWriteError);
    EXPECT_EQ(record.error, 0x3FFF0u);
}

}  // namespace
