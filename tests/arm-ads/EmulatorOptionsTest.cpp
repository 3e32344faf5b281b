// The emulator simulator's option text, and its pipe part acting on the link.

#include <gtest/gtest.h>

#include "tests/arm-ads/EmulatorRig.h"

using namespace emutest;

// Each text is parsed into a fresh EmulatorOptions, so every check sees the defaults plus what
// that one text sets; a failed parse stops the case and prints the parser's message.
TEST(EmulatorOptions, ValidTexts) {
    struct Case {
        const char* text;
        void (*check)(const sim::EmulatorOptions&);
    } cases[] = {
        {"", [](const sim::EmulatorOptions& o) {
             // The empty text yields the defaults: logic B1, configured, monitor Current, pipes
             // present and no identify answer set.
             EXPECT_EQ(o.y6.logic, sim::LogicKind::B1);
             EXPECT_TRUE(o.y6.configured);
             EXPECT_EQ(o.y6.monitor, sim::MonitorState::Current);
             EXPECT_TRUE(o.pipesPresent);
             EXPECT_FALSE(o.answer);
         }},
        {"logic=A,configured=0,monitor=torn", [](const sim::EmulatorOptions& o) {
             EXPECT_EQ(o.y6.logic, sim::LogicKind::A);
             EXPECT_FALSE(o.y6.configured);
             EXPECT_EQ(o.y6.monitor, sim::MonitorState::Torn);
         }},
        {" logic = X , monitor=minor15 ,", [](const sim::EmulatorOptions& o) {
             // Spaces around keys and values and a trailing comma are accepted.
             EXPECT_EQ(o.y6.logic, sim::LogicKind::X);
             EXPECT_EQ(o.y6.monitor, sim::MonitorState::Minor15);
         }},
        {"serial=0x4E0007,pod=4194304,volt=65535", [](const sim::EmulatorOptions& o) {
             // Serial takes a 0x hex value and pod a decimal one; volt reaches 65535, while 65536
             // and -1 are refused in the bad cases.
             EXPECT_EQ(o.y6.serial, 0x4E0007u);
             EXPECT_EQ(o.y6.pod, 4194304u);
             EXPECT_EQ(o.y6.volt, 65535);
         }},
        {"answer=V2,late-reply=9", [](const sim::EmulatorOptions& o) {
             EXPECT_EQ(o.answer, std::optional<std::string>("V2"));
             EXPECT_EQ(o.lateReply, 9u);
         }},
        {"pipes=none", [](const sim::EmulatorOptions& o) { EXPECT_FALSE(o.pipesPresent); }},
        {"pipes=fail:3", [](const sim::EmulatorOptions& o) {
             EXPECT_TRUE(o.pipesPresent);
             EXPECT_EQ(o.failFirstOpens, 3u);
         }},
        {"pipes=none,pipes=ok,logic=B2,logic=B1", [](const sim::EmulatorOptions& o) {
             // A repeated key keeps its last value: pipes=ok overrides none, logic=B1 overrides
             // B2.
             EXPECT_TRUE(o.pipesPresent);
             EXPECT_EQ(o.y6.logic, sim::LogicKind::B1);
         }},
        // The kind decides what a key means, wherever it stands.
        {"serial=4321,model=16,kind=rq,built=2009-06", [](const sim::EmulatorOptions& o) {
             // Even though serial and model come before kind=rq, they land in the rq setup, and
             // the Y6 serial keeps its default; built=2009-06 splits into year 2009 and month 6.
             EXPECT_EQ(o.kind, sim::EmulatorKind::Rq);
             EXPECT_EQ(o.rq.serial, 4321u);
             EXPECT_EQ(o.rq.modelCode, 16);
             EXPECT_EQ(o.rq.familyDigit, 2);
             EXPECT_EQ(o.rq.year, 2009u);
             EXPECT_EQ(o.rq.month, 6u);
             EXPECT_EQ(o.y6.serial, sim::Y6Setup().serial);
         }},
        {"kind=rq,pod-row=9,idcode=0xDD200802,clock=unstable,never-stops,absent", [](const sim::EmulatorOptions& o) {
             // Here pod-row=9 selects LpcSmall with pod code 27; absent clears pipesPresent, and
             // without a state key rqCurrent stays false.
             EXPECT_EQ(o.rq.pod, sim::RqPod::LpcSmall);
             EXPECT_EQ(o.rq.podCode, 27);
             EXPECT_EQ(o.rqPodRow, 9u);
             EXPECT_FALSE(o.rqCurrent);
             EXPECT_EQ(o.rq.idcode, 0xDD200802u);
             EXPECT_TRUE(o.rq.unstableClock);
             EXPECT_TRUE(o.rq.neverStops);
             EXPECT_FALSE(o.pipesPresent);
         }},
        {"kind=rq,clock=4,good=1/1/10-12+2/0/3-3,never-v1,state=current", [](const sim::EmulatorOptions& o) {
             // The good value lists timing groups joined by '+', each ending in a range: 1/1/10-12
             // gives three timings (10, 11, 12) and 2/0/3-3 gives one, all with a last field of 1.
             // An rq text without an answer key expects V0, and the pod row defaults to 3.
             EXPECT_EQ(o.rq.clockType, 4);
             EXPECT_TRUE(o.rqCurrent);
             EXPECT_EQ(o.rqPodRow, 3u);
             EXPECT_EQ(o.rq.goodTimings, (std::set<sim::RqTiming>{{1, 1, 10, 1}, {1, 1, 11, 1}, {1, 1, 12, 1},
                                                                  {2, 0, 3, 1}}));
             EXPECT_EQ(o.answer, std::optional<std::string>("V0"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim::EmulatorOptions o;
        std::string error;
        ASSERT_TRUE(sim::ParseEmulatorOptions(c.text, o, error)) << error;
        c.check(o);
    }
}

TEST(EmulatorOptions, BadTextsAreRefusedWithTheirReasonAndChangeNothing) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"logic=C", "bad value for emulator option logic: C"},
        {"configured=yes", "bad value for emulator option configured: yes"},
        {"monitor=old", "bad value for emulator option monitor: old"},
        {"volt=65536", "bad value for emulator option volt: 65536"},
        {"volt=-1", "bad value for emulator option volt: -1"},
        {"serial=0x100000000", "bad value for emulator option serial: 0x100000000"},
        {"serial=0x", "bad value for emulator option serial: 0x"},
        {"pod=12ab", "bad value for emulator option pod: 12ab"},
        {"pipes=fail:", "bad value for emulator option pipes: fail:"},
        {"pipes=fail:-2", "bad value for emulator option pipes: fail:-2"},
        {"late-reply=", "bad value for emulator option late-reply: "},
        {"answer=", "bad value for emulator option answer: "},
        {"logic=A,speed=9", "unknown emulator option: speed"},
        {"logic", "emulator option without a value: logic"},
        {"kind=y7", "bad value for emulator option kind: y7"},
        {"never-stops", "emulator option without a value: never-stops"},
        {"kind=rq,logic=A", "unknown emulator option: logic"},
        {"kind=rq,serial=32768", "bad value for emulator option serial: 32768"},
        {"kind=rq,built=2009-13", "bad value for emulator option built: 2009-13"},
        {"kind=rq,built=2004-01", "bad value for emulator option built: 2004-01"},
        {"kind=rq,pod-row=11", "bad value for emulator option pod-row: 11"},
        {"kind=rq,state=stale", "bad value for emulator option state: stale"},
        {"state=current", "unknown emulator option: state"},
        {"kind=rq,clock=5", "bad value for emulator option clock: 5"},
        {"kind=rq,good=1/1/12-10", "bad value for emulator option good: 1/1/12-10"},
        {"kind=rq,good=3/0/1-2", "bad value for emulator option good: 3/0/1-2"},
        {"kind=rq,good=1/1/1-32", "bad value for emulator option good: 1/1/1-32"},
    };
    // Each bad text must fail with exactly the listed message and leave the options as they were.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim::EmulatorOptions o;
        // A non-default volt is planted so a refused text is seen to write nothing back, not even
        // keys parsed before the bad one (logic=A before speed=9 leaves logic at B1).
        o.y6.volt = 77;
        std::string error;
        EXPECT_FALSE(sim::ParseEmulatorOptions(c.text, o, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(o.y6.logic, sim::LogicKind::B1);
        EXPECT_EQ(o.y6.volt, 77);
        EXPECT_EQ(o.kind, sim::EmulatorKind::Y6);
        // Neither a refused kind=rq nor a refused rq value may switch the kind or touch the rq
        // setup.
        EXPECT_EQ(o.rq.serial, sim::RqSetup().serial);
    }
    sim::EmulatorOptions o;
    std::string error;
    // An answer of 65 characters is refused.
    EXPECT_FALSE(sim::ParseEmulatorOptions("answer=" + std::string(65, 'V'), o, error));
}

TEST(EmulatorOptions, PipeOptionsActOnTheLink) {
    struct Case {
        const char* text;
        bool connected;
        size_t opens;
    } cases[] = {{"pipes=ok", true, 2}, {"pipes=none", false, 8}, {"pipes=fail:5", true, 7},
                 {"answer=V2", false, 16}, {"answer=V1x", true, 2}, {"late-reply=9", true, 2}};
    // Each case gives whether the link ends up connected and how many pipe opens the emulator
    // counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim::EmulatorOptions o;
        std::string error;
        ASSERT_TRUE(sim::ParseEmulatorOptions(c.text, o, error));
        // The rig's model gets the parsed Y6 setup; ApplyPipeOptions must run before the link
        // opens, since it sets the pipe behaviour the open meets.
        EmulatorRig rig(o.y6);
        sim::ApplyPipeOptions(o, rig.emulator);
        rig.link.OpenEmulatorLink();
        EXPECT_EQ(rig.link.EmulatorLinkError(), !c.connected);
        // With pipes=fail:5 the count is 7: the five failed opens plus the two that a good connect
        // takes, as pipes=ok shows. answer=V2 fails after 16 opens, while V1x is accepted after 2.
        EXPECT_EQ(rig.emulator.Opens(), c.opens);
    }
}
