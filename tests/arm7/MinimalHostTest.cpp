// The ARM7 engine driven by a second, minimal host that knows no uVision type, as the RDI layer
// drives it: breakpoints set and cleared one at a time, a go, a stop from another thread, a step.
// This program links the ARM7 core, the probe link and the simulators only.

#include "arm7/Arm7Engine.h"
#include "arm7/Arm7Messages.h"
#include "arm7/Arm7Settings.h"
#include "arm7/ArmCoreState.h"
#include "arm7/DebugPort.h"
#include "arm7/ELF.h"
#include "arm7/ELFDEF.h"
#include "arm7/FlashAlgo.h"
#include "arm7/FlashDownload.h"
#include "arm7/MemoryCache.h"
#include "arm7/ProbeDebugPort.h"

#ifdef AGDI_CDECL
#error "an ARM7 core header includes the uVision host records"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "tests/arm7/EngineHostRig.h"

namespace {

using arm7::TArmRegisters;

using arm7test::kLoop;
using arm7test::kLoopProgram;
constexpr uint32_t kHere = arm7test::kLoopHere;

struct MinimalRig {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    tslink::ProbeConnectSettings settings{tslink::kDefaultClockIndex, tslink::kDefaultVoltageIndex, 0,
                                          tslink::kSoftwareVersion, 0};
    std::vector<std::string> usbBoxes;
    tslink::USBCypress usb{probe, clock, [this](const std::string& text) { usbBoxes.push_back(text); }};
    tslink::USBU2 link{usb, clock, settings};
    arm7::ProbeDebugPort port{link};
    arm7test::RecordingEngineHost host;
    arm7::Arm7Engine engine{port, host, clock};

    MinimalRig() { probe.attach(&board); }

    uint32_t Reg(size_t slot) { return arm7test::HostReg(engine, slot); }
    // A go as a host run: the engine executes from its first run to the end.
    void Go() { arm7test::HostGo(engine); }
    void Step() { arm7test::HostStep(engine); }
};

TEST(Arm7MinimalHost, SetBreakpointGoStopStepClear) {
    MinimalRig rig;
    ASSERT_TRUE(rig.engine.ConnectAndReset());
    EXPECT_EQ(rig.host.resetPc, 0u);
    rig.board.LoadImage(kLoop, kLoopProgram);
    rig.engine.SetRegisterWord(TArmRegisters::PC, int32_t(kLoop));

    // Set a breakpoint and go: the core stops there, twice round the loop.
    EXPECT_TRUE(rig.engine.AddBreakAddress(kHere, arm7::kBreakMaskWord));
    rig.Go();
    EXPECT_EQ(rig.engine.ReadPC(), kHere);
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), 1u);
    rig.Go();
    EXPECT_EQ(rig.engine.ReadPC(), kHere);
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), 3u);

    // A step executes the one instruction at the breakpoint.
    rig.Step();
    EXPECT_EQ(rig.engine.ReadPC(), kHere + 4);
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), 4u);

    // Clear it: the go runs on until a stop from another thread halts it inside the loop.
    rig.engine.RemoveBreakAddress(kHere);
    EXPECT_TRUE(rig.engine.ArmedBreakpoints().empty());
    std::atomic<int> stopped{-1};
    std::thread stopper([&] {
        while (rig.board.Halted() || rig.board.InstructionCount() < 1000) std::this_thread::yield();
        stopped = rig.engine.Stop();
    });
    rig.Go();
    stopper.join();
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(rig.board.Halted());
    const uint32_t pc = rig.engine.ReadPC();
    EXPECT_GE(pc, kLoop + 4);
    EXPECT_LE(pc, kLoop + 12);
    EXPECT_EQ(rig.Reg(TArmRegisters::PC), pc);
    EXPECT_GT(rig.Reg(TArmRegisters::R0), 4u);
    EXPECT_FALSE(rig.engine.Executing());
    EXPECT_FALSE(rig.engine.LostConnection());
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_TRUE(rig.probe.Faults().empty());
}

// More than the two watchpoint units take: message 4 before the go, the first address armed.
TEST(Arm7MinimalHost, AThirdBreakpointArmsOnlyTheFirst) {
    MinimalRig rig;
    ASSERT_TRUE(rig.engine.ConnectAndReset());
    rig.board.LoadImage(kLoop, kLoopProgram);
    rig.engine.SetRegisterWord(TArmRegisters::PC, int32_t(kLoop));
    for (uint32_t address : {kHere, kLoop + 4, kLoop + 12}) EXPECT_TRUE(rig.engine.AddBreakAddress(address, 3));
    EXPECT_FALSE(rig.engine.AddBreakAddress(kHere, 3));
    rig.Go();
    EXPECT_EQ(rig.host.messages, std::vector<uint16_t>{arm7::kMsgTooManyBreakpoints});
    EXPECT_EQ(rig.engine.ReadPC(), kHere);
    rig.engine.ClearBreakAddresses();
    EXPECT_TRUE(rig.engine.BreakAddresses().empty());
}

}  // namespace
