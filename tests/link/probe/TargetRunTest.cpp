// The shared run skeleton against a recording core: which exchanges a run and a stop make, in
// which order, and how a stop that comes before the core was started ends the go that follows.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/common/TargetRun.h"
#include "platform/Clock.h"
#include "platform/Lock.h"

namespace {

using tslink::TargetRun;
using Outcome = TargetRun::StopOutcome;
using RunOutcome = TargetRun::RunOutcome;

// A core that halts after `pollsToHalt` polls and logs every hook.
struct RecordingCore : tslink::RunHooks {
    std::vector<std::string> log;
    int pollsToHalt = 3;
    bool linkError = false;
    bool lost = false;
    // Called inside the poll hook (the run's thread, lock held) before it answers.
    std::function<void()> duringPoll;

    void BeforeStart(bool step) override { log.push_back(step ? "box?step" : "box?go"); }
    void StartCore(bool step) override { log.push_back(step ? "start-step" : "start-go"); }
    bool PollHalted() override {
        log.push_back("poll");
        if (duringPoll) duringPoll();
        return --pollsToHalt <= 0;
    }
    void HaltCore() override { log.push_back("halt"); }
    void ReadBack(bool byStop) override { log.push_back(byStop ? "read-by-stop" : "read"); }
    void FinishRun() override { log.push_back("finish"); }
    bool LinkError() override { return linkError; }
    bool CheckLinkLost() override { return lost = lost || linkError; }
    bool LinkLost() override { return lost; }
};

struct Rig {
    platform::RecursiveLock lock;
    platform::FakeClock clock;
    RecordingCore core;
    TargetRun run{lock, clock, 200};
};

using Log = std::vector<std::string>;

TEST(TargetRun, AGoPollsUntilTheCoreHaltsAndReadsItBack) {
    Rig rig;
    rig.run.BeginRun();
    EXPECT_EQ(rig.run.Run(rig.core, false), RunOutcome::kHalted);
    EXPECT_EQ(rig.core.log, (Log{"box?go", "start-go", "poll", "poll", "poll", "read", "finish"}));
    EXPECT_FALSE(rig.run.Running());
    EXPECT_TRUE(rig.clock.Waits().empty());
}

TEST(TargetRun, AStopWithNoHostRunTouchesNothing) {
    Rig rig;
    EXPECT_EQ(rig.run.Stop(rig.core), Outcome::kIdle);
    EXPECT_TRUE(rig.core.log.empty());
    EXPECT_FALSE(rig.run.StopPending());
}

TEST(TargetRun, AStopBeforeTheCoreStartedHaltsTheGoAtItsFirstPoll) {
    Rig rig;
    rig.run.BeginRun();
    EXPECT_FALSE(rig.run.TakeStopBeforeGo());
    // The stop arrives after the go began but before the core was started.
    EXPECT_EQ(rig.run.Stop(rig.core), Outcome::kMissed);
    EXPECT_TRUE(rig.core.log.empty());
    rig.core.pollsToHalt = 1000000;
    EXPECT_EQ(rig.run.Run(rig.core, false), RunOutcome::kStopped);
    EXPECT_EQ(rig.core.log, (Log{"box?go", "start-go", "halt", "read", "finish"}));
    EXPECT_TRUE(rig.run.StopPending());
    rig.run.EndRun();
    EXPECT_FALSE(rig.run.StopPending());
    EXPECT_FALSE(rig.run.Executing());
}

TEST(TargetRun, AStopBeforeAGoIsUsedUpByThatGo) {
    Rig rig;
    rig.run.BeginRun();
    EXPECT_EQ(rig.run.Stop(rig.core), Outcome::kMissed);
    EXPECT_TRUE(rig.run.TakeStopBeforeGo());
    // Taken: the next go of a later host run polls as usual.
    EXPECT_EQ(rig.run.Run(rig.core, false), RunOutcome::kHalted);
    EXPECT_EQ(rig.core.log, (Log{"box?go", "start-go", "poll", "poll", "poll", "read", "finish"}));
}

TEST(TargetRun, AStopDuringTheRunHaltsAndReadsOnceAndTheRunReadsNothingAgain) {
    Rig rig;
    rig.core.pollsToHalt = 1000000;
    rig.core.duringPoll = [&] {
        rig.core.duringPoll = nullptr;
        EXPECT_EQ(rig.run.Stop(rig.core), Outcome::kHalted);
    };
    rig.run.BeginRun();
    EXPECT_EQ(rig.run.Run(rig.core, false), RunOutcome::kStopped);
    // The stop finishes the run; the run's end does not finish it again.
    EXPECT_EQ(rig.core.log, (Log{"box?go", "start-go", "poll", "halt", "read-by-stop", "finish"}));
    EXPECT_TRUE(rig.run.StopDone());
    EXPECT_EQ(rig.clock.Waits(), std::vector<uint32_t>{200});
}

// A core started outside a run (reset and run): nothing polls it, and the driver's copy of its
// state is not the core's. A stop halts and reads it without a host run; a run halts and reads it
// before it starts the core; with the link lost nothing is exchanged.
TEST(TargetRun, ACoreStartedOutsideARunIsHaltedAndReadBeforeAnythingElse) {
    struct Case {
        const char* what;
        bool lost;
        std::function<void(Rig&)> act;
        Log log;
        bool running;
    } cases[] = {
        {"stop", false, [](Rig& r) { EXPECT_EQ(r.run.Stop(r.core), Outcome::kHalted); },
         Log{"halt", "read-by-stop", "finish"}, false},
        {"halt alone", false, [](Rig& r) { EXPECT_TRUE(r.run.HaltFreeRun(r.core)); },
         Log{"halt", "read-by-stop", "finish"}, false},
        {"step", false,
         [](Rig& r) {
             r.core.pollsToHalt = 1;
             r.run.BeginRun();
             EXPECT_EQ(r.run.Run(r.core, true), RunOutcome::kHalted);
             r.run.EndRun();
         },
         Log{"box?step", "halt", "read-by-stop", "finish", "start-step", "poll", "read", "finish"}, false},
        {"stop, link lost", true, [](Rig& r) { EXPECT_EQ(r.run.Stop(r.core), Outcome::kIdle); }, Log{}, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.core.lost = c.lost;
        rig.run.MarkRunning();
        c.act(rig);
        EXPECT_EQ(rig.core.log, c.log) << c.what;
        EXPECT_EQ(rig.run.Running(), c.running) << c.what;
        EXPECT_TRUE(rig.clock.Waits().empty()) << c.what << ": no run loop to let finish";
        // Halted once: a second stop finds nothing to halt.
        rig.core.log.clear();
        if (!c.lost) {
            EXPECT_FALSE(rig.run.HaltFreeRun(rig.core)) << c.what;
            EXPECT_EQ(rig.run.Stop(rig.core), Outcome::kIdle) << c.what;
            EXPECT_TRUE(rig.core.log.empty()) << c.what;
        }
    }
}

TEST(TargetRun, ALinkErrorEndsThePollsWithoutAReadBack) {
    Rig rig;
    rig.core.pollsToHalt = 1000000;
    rig.core.duringPoll = [&] { rig.core.linkError = true; };
    rig.run.BeginRun();
    EXPECT_EQ(rig.run.Run(rig.core, false), RunOutcome::kLinkFailed);
    EXPECT_EQ(rig.core.log, (Log{"box?go", "start-go", "poll", "finish"}));
    // The next run does not start at all.
    rig.core.log.clear();
    EXPECT_EQ(rig.run.Run(rig.core, true), RunOutcome::kLinkFailed);
    EXPECT_TRUE(rig.core.log.empty());
}

TEST(TargetRun, AStepIsNotHaltedByAMissedStop) {
    Rig rig;
    rig.run.BeginRun();
    EXPECT_EQ(rig.run.StopTarget(rig.core), Outcome::kMissed);
    rig.core.pollsToHalt = 1;
    EXPECT_EQ(rig.run.Run(rig.core, true), RunOutcome::kHalted);
    EXPECT_EQ(rig.core.log, (Log{"box?step", "start-step", "poll", "read", "finish"}));
}

// The stop from a second thread at any moment of many runs: each ends once, with one read-back,
// and the hooks never run on both threads at once.
struct CountingCore : tslink::RunHooks {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> reads{0};
    std::atomic<int> finishes{0};
    struct Enter {
        CountingCore& c;
        explicit Enter(CountingCore& core) : c(core) {
            if (c.inside.fetch_add(1) != 0) ++c.overlaps;
        }
        ~Enter() { --c.inside; }
    };
    void StartCore(bool) override { Enter e(*this); }
    bool PollHalted() override {
        Enter e(*this);
        return false;
    }
    void HaltCore() override { Enter e(*this); }
    void ReadBack(bool) override {
        Enter e(*this);
        ++reads;
    }
    void FinishRun() override {
        Enter e(*this);
        ++finishes;
    }
    bool LinkError() override { return false; }
    bool CheckLinkLost() override { return false; }
    bool LinkLost() override { return false; }
};

TEST(TargetRunThreads, AStopFromAnotherThreadEndsEveryRunOnce) {
    for (int round = 0; round < 200; ++round) {
        platform::RecursiveLock lock;
        platform::FakeClock clock;
        CountingCore core;
        TargetRun run(lock, clock, 0);
        run.BeginRun();
        std::atomic<bool> started{false};
        Outcome outcome = Outcome::kIdle;
        std::thread stopper([&] {
            while (!started) std::this_thread::yield();
            for (int i = 0; i < round % 7; ++i) std::this_thread::yield();
            outcome = run.Stop(core);
        });
        started = true;
        const bool ran = !run.TakeStopBeforeGo();
        if (ran) {
            EXPECT_NE(run.Run(core, false), RunOutcome::kLinkFailed) << round;
        }
        stopper.join();
        run.EndRun();
        EXPECT_NE(outcome, Outcome::kIdle);
        EXPECT_EQ(core.reads, ran ? 1 : 0) << round;
        EXPECT_EQ(core.finishes, ran ? 1 : 0) << round;
        EXPECT_EQ(core.overlaps, 0);
        EXPECT_FALSE(run.Running());
    }
}

}  // namespace
