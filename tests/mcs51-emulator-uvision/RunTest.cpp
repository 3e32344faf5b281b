// Runs of the emulated CPU through the RQ run control against the simulated emulator: steps, goes
// to a breakpoint (with the LPC PODs' late report given back), a stop from a second thread, a CPU
// that never stops, and a link lost while the run polls.
#include <gtest/gtest.h>

#include <thread>

#include "mcs51-emulator-uvision/RqRun.h"
#include "tests/mcs51-emulator-uvision/RqRig.h"

namespace {

using namespace rqtest;

// 0000: MOV A,#0   0002: INC A   0003: SJMP 0002
const Bytes kLoop = {0x74, 0x00, 0x04, 0x80, 0xFD};

struct RunBench {
    PipeRig rig;
    platform::RecursiveLock runLock;
    tslink::TargetRun targetRun{runLock, rig.clock, 0};
    rq::TDskSettings settings = rq::BlankDskSettings();
    rq::RqRunControl run{rig.uusb, targetRun, settings, rq::PodCatalogue()};

    explicit RunBench(sim::RqPod pod, int podRow, const sim::RqSetup& base = {}) : rig(WithPod(base, pod), podRow) {
        settings.PodIndex = podRow - 1;
        settings.EmulatorIndex = 4;
        rig.Open();
        rig.model.SetCode(0, kLoop);
        rig.uusb.ReadRegisterSnapshot();
    }
    static sim::RqSetup WithPod(sim::RqSetup s, sim::RqPod pod) {
        s.pod = pod;
        return s;
    }
    // Stops the run from a second thread once the CPU runs.
    uint32_t StopFromAnotherThread(bool step, std::vector<uint16_t> armed = {}) {
        uint32_t answer = 0;
        run.Run().BeginRun();
        std::thread stopper([&] {
            while (!run.EmulatorRunning()) std::this_thread::yield();
            answer = run.StopTarget();
        });
        run.RunTarget(step, 0, armed);
        stopper.join();
        run.Run().EndRun();
        return answer;
    }
};

TEST(RqRun, StepsAndGoesToABreakpointWithTheTruePc) {
    struct Case {
        const char* name;
        sim::RqPod pod;
        int row;
    };
    for (const Case& c : {Case{"standard", sim::RqPod::Standard, 3}, Case{"hooks", sim::RqPod::Hooks, 2},
                          Case{"LPC-small reports late", sim::RqPod::LpcSmall, 9},
                          Case{"LPC-flash reports late", sim::RqPod::LpcFlash, 10}}) {
        SCOPED_TRACE(c.name);
        RunBench b(c.pod, c.row);
        b.run.RunTarget(true, 0, {});
        EXPECT_EQ(b.run.CurrentPc(), 2);
        EXPECT_EQ(b.run.SavedPc(), 2);
        b.run.RunTarget(false, b.run.CurrentPc(), {0x0003});
        EXPECT_EQ(b.run.CurrentPc(), 3);
        EXPECT_EQ(b.rig.uusb.Snapshot().acc, 1);
        // The map byte was armed for the run only.
        EXPECT_EQ(b.rig.model.MapByte(3), 0);
        EXPECT_FALSE(b.run.EmulatorRunning());
        EXPECT_FALSE(b.rig.uusb.EmulatorRunning());
        EXPECT_EQ(b.rig.model.Faults(), std::vector<std::string>{});
    }
}

TEST(RqRun, AStopFromAnotherThreadEndsAnEndlessLoopOnce) {
    for (auto [pod, row] : {std::pair{sim::RqPod::Standard, 3}, std::pair{sim::RqPod::LpcSmall, 9},
                            std::pair{sim::RqPod::LpcFlash, 10}}) {
        SCOPED_TRACE(row);
        RunBench b(pod, row);
        EXPECT_EQ(b.StopFromAnotherThread(false), 1u);
        EXPECT_FALSE(b.run.EmulatorRunning());
        EXPECT_FALSE(b.rig.link.EmulatorLinkError());
        // The PC is one of the loop's, where the CPU stands (the LPC-small POD's late report given
        // back, the LPC-flash POD's taken as it is).
        const uint16_t pc = b.run.CurrentPc();
        EXPECT_TRUE(pc == 2 || pc == 3) << pc;
        EXPECT_EQ(b.rig.model.Cpu().Pc(), pc);
        EXPECT_EQ(b.rig.model.TrueRegisters().pc, pc);
        EXPECT_EQ(b.rig.uusb.Snapshot().acc, b.rig.model.TrueRegisters().acc);
        // A stop with no run active does nothing.
        const size_t exchanges = b.rig.emulator.Requests().size();
        EXPECT_EQ(b.run.StopTarget(), 1u);
        EXPECT_EQ(b.rig.emulator.Requests().size(), exchanges);
    }
}

// Each stop shows where the CPU stands on every POD, whether or not the chip matches a breakpoint
// at the address a go resumes from: a go's breakpoint stop (reported late on both LPC PODs), a
// step (reported exactly, even when it ends right after an armed address), and a stop forced by a
// break request (reported late on the LPC-small POD only) just after an armed address the program
// never reaches.
TEST(RqRun, EveryStopShowsWhereTheCpuStands) {
    // 0000: SJMP 0003   0002: INC A (armed, never reached)   0003: INC A   0004: SJMP 0003
    const Bytes kSkip = {0x80, 0x01, 0x04, 0x04, 0x80, 0xFD};
    struct Pod {
        const char* name;
        sim::RqPod pod;
        int row;
    };
    for (const Pod& p : {Pod{"standard", sim::RqPod::Standard, 3}, Pod{"hooks", sim::RqPod::Hooks, 2},
                         Pod{"LPC-small", sim::RqPod::LpcSmall, 9}, Pod{"LPC-flash", sim::RqPod::LpcFlash, 10}}) {
        for (bool match : {true, false}) {
            SCOPED_TRACE(std::string(p.name) + (match ? ", resume match" : ", no resume match"));
            sim::RqSetup setup;
            setup.resumeMatch = match;
            RunBench b(p.pod, p.row, setup);
            auto stands = [&](uint16_t pc) {
                EXPECT_EQ(b.run.CurrentPc(), pc);
                EXPECT_EQ(b.rig.model.TrueRegisters().pc, pc);
            };
            // kLoop: a go to the armed INC A, then a step off it (INC A is one byte: the step ends
            // right after the armed address).
            b.run.RunTarget(false, 0, {0x0002});
            stands(2);
            b.run.RunTarget(true, 2, {0x0002});
            stands(3);
            EXPECT_EQ(b.rig.model.TrueRegisters().acc, 1);
            // A go from the armed address: a chip that matches there stops before it; one that
            // does not goes round the loop to it again.
            b.run.RunTarget(false, 2, {0x0002});
            stands(2);
            EXPECT_EQ(b.rig.model.TrueRegisters().acc, match ? 1 : 2);
            // A forced stop in a loop right after an armed address it never reaches.
            b.rig.model.SetCode(0, kSkip);
            EXPECT_EQ(b.StopFromAnotherThread(false, {0x0002}), 1u);
            const uint16_t pc = b.run.CurrentPc();
            EXPECT_TRUE(pc == 3 || pc == 4) << pc;
            stands(b.rig.model.Cpu().Pc());
            EXPECT_EQ(b.rig.model.Faults(), std::vector<std::string>{});
        }
    }
}

TEST(RqRun, ACpuThatNeverStopsLosesTheLinkAtTheStop) {
    sim::RqSetup setup;
    setup.neverStops = true;
    RunBench b(sim::RqPod::Standard, 3, setup);
    EXPECT_EQ(b.StopFromAnotherThread(false), 1u);
    EXPECT_TRUE(b.rig.link.EmulatorLinkError());
    EXPECT_FALSE(b.run.EmulatorRunning());
}

TEST(RqRun, ALinkLostWhileTheRunPollsEndsTheRunAsALoss) {
    for (size_t failAt : {12u, 13u, 20u, 31u}) {
        SCOPED_TRACE(failAt);
        sim::RqSetup setup;
        setup.neverStops = true;
        RunBench b(sim::RqPod::Standard, 3, setup);
        b.rig.emulator.FailExchangeAt(failAt);
        b.run.RunTarget(false, 0, {0x0003});
        EXPECT_TRUE(b.rig.link.EmulatorLinkError());
        EXPECT_FALSE(b.run.EmulatorRunning());
        EXPECT_TRUE(b.run.CheckLinkLost());
        // A lost link starts nothing.
        const size_t exchanges = b.rig.emulator.Requests().size();
        b.run.RunTarget(true, 0, {});
        EXPECT_EQ(b.rig.emulator.Requests().size(), exchanges);
    }
}

TEST(RqRun, ThePcGoesBackOnlyForAnArmedAddressOnTheLpcPodsOfTheFirstRows) {
    struct Case {
        const char* name;
        sim::RqPod pod;
        int row;
        int32_t emulatorIndex;
        uint16_t expected;
    };
    // The LPC PODs stop at the breakpoint 0x0003 and report 0x0004.
    const Case cases[] = {
        {"LPC-small", sim::RqPod::LpcSmall, 9, 7, 3},
        {"LPC-small on emulator row 9", sim::RqPod::LpcSmall, 9, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunBench b(c.pod, c.row);
        b.settings.EmulatorIndex = c.emulatorIndex;
        b.run.RunTarget(false, 0, {0x0003});
        EXPECT_EQ(b.run.CurrentPc(), c.expected);
    }
}

}  // namespace
