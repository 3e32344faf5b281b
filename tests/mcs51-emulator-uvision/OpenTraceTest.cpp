// Golden traces of the two opens of the RQ emulator link: the pipe path's open with its identify
// check, its budget and its pauses, and the Cypress path's open with the monitor firmware check
// and download. Each trace is written out from the protocol, call by call.

#include <gtest/gtest.h>

#include "tests/mcs51-emulator-uvision/RqRig.h"

using namespace rqtest;
using Lines = std::vector<std::string>;

namespace {

Lines Repeat(const Lines& lines, int n) {
    Lines out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

Lines Concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A harmless command straight through the link.
bool Status(tslink::EmulatorPipeLink& link) {
    link.Request()[0] = 10;
    return link.EmulatorTransact();
}

}  // namespace

TEST(RqPipeOpen, GoldenTraces) {
    const Lines pass = {"open-read 0x200", "open-write 0x201", "write 0x201 command 1", "read 0x200 64 V1"};
    struct Case {
        const char* name;
        void (*setUp)(PipeRig&);
        Lines trace;
        bool linkUp;  // the first exchange after the open succeeds
    } cases[] = {
        {"the emulator answers at once", [](PipeRig&) {}, pass, true},
        {"a wrong answer, then V1", [](PipeRig& r) { r.pipes.firstIdentifyAnswer = "V2"; },
         {"open-read 0x200", "open-write 0x201", "write 0x201 command 1", "read 0x200 64 V2", "close 0x201",
          "close 0x200", "open-read 0x202", "open-write 0x203", "write 0x203 command 1", "read 0x202 64 V1"},
         true},
        // The identify answer is read in three passes of three reads, a pause after each empty pass.
        {"a late answer within the identify budget", [](PipeRig& r) { r.emulator.SetLateReply(8); },
         Concat({{"open-read 0x200", "open-write 0x201", "write 0x201 command 1"},
                 Repeat({"read 0x200 0", "read 0x200 0", "read 0x200 0", "wait 1"}, 2),
                 {"read 0x200 0", "read 0x200 0", "read 0x200 64 V1"}}),
         true},
        // No emulator: the one failed open spends the budget of 1, and the pass ends with a pause.
        {"no emulator", [](PipeRig& r) { r.emulator.SetPipesPresent(false); }, {"open-read -1", "wait 1", "wait 1"},
         false},
        // The read pipe opened, the write pipe did not: the read pipe stays open.
        {"only the read pipe", [](PipeRig& r) { r.pipes.writePipeFails = true; },
         {"open-read 0x200", "open-write -1", "wait 1", "wait 1"}, false},
        // Both pipes open but the answer is never "V1": eight passes, then the open gives up.
        {"never V1", [](PipeRig& r) { r.emulator.SetIdentifyAnswer(std::string("V2")); },
         [] {
             Lines out;
             for (uint32_t p = 0; p < 8; ++p) {
                 std::string r = Hex(0x200 + 2 * p), w = Hex(0x201 + 2 * p);
                 out.insert(out.end(), {"open-read " + r, "open-write " + w, "write " + w + " command 1",
                                        "read " + r + " 64 V2", "close " + w, "close " + r});
             }
             return out;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeRig rig;
        c.setUp(rig);
        rig.link.OpenEmulatorLink();
        EXPECT_EQ(rig.log.lines, c.trace);
        // The open marks the link open and leaves the error clear in every case; the first exchange
        // tells whether the emulator is there.
        EXPECT_TRUE(rig.link.EmulatorLinkOpen());
        EXPECT_FALSE(rig.link.EmulatorLinkError());
        EXPECT_EQ(Status(rig.link), c.linkUp);
        EXPECT_EQ(rig.link.EmulatorLinkError(), !c.linkUp);
        EXPECT_EQ(rig.link.EmulatorErrorKind(), c.linkUp ? rq::kKindNone : rq::kKindUsb);
        EXPECT_TRUE(rig.emulator.Faults().empty());
    }
}

TEST(RqPipeOpen, AnOpenLinkIsClosedFirstAndTheKindSurvivesTheOpen) {
    PipeRig rig;
    rig.Open();
    rig.link.SetEmulatorErrorKind(rq::kKindStarted);
    rig.link.OpenEmulatorLink();
    EXPECT_EQ(rig.log.lines, (Lines{"close 0x201", "close 0x200", "open-read 0x202", "open-write 0x203",
                                    "write 0x203 command 1", "read 0x202 64 V1"}));
    EXPECT_EQ(rig.link.EmulatorErrorKind(), rq::kKindStarted);
    EXPECT_EQ(rig.emulator.OpenHandles(), 2u);
}

TEST(RqPipeLink, TheReplyBudgetIsOneHundredPassesOfTenReads) {
    struct Case {
        uint32_t late;  // empty reads before the reply
        bool ok;
        size_t waits;
    } cases[] = {{0, true, 0}, {9, true, 0}, {10, true, 1}, {999, true, 99}, {1000, false, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.late);
        PipeRig rig;
        rig.Open();
        rig.emulator.SetLateReply(c.late);
        EXPECT_EQ(Status(rig.link), c.ok);
        EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), "wait 1"), static_cast<long>(c.waits));
        EXPECT_EQ(rig.link.EmulatorErrorKind(), c.ok ? rq::kKindNone : rq::kKindUsb);
    }
}

TEST(RqPipeLink, AFailureLatchesAndNothingGoesOutAfterIt) {
    struct Case {
        const char* name;
        void (*fault)(sim::EmulatorSimulator&);
    } cases[] = {
        {"failed write", [](sim::EmulatorSimulator& e) { e.FailWriteAt(2); }},
        {"failed read", [](sim::EmulatorSimulator& e) { e.FailExchangeAt(2); }},
        {"short reply", [](sim::EmulatorSimulator& e) { e.ShortReplyAt(2, 63); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeRig rig;
        rig.Open();
        c.fault(rig.emulator);
        rig.uusb.ReadEmulatorBlock();
        Bytes block(rig.uusb.EmulatorInfoBlock().begin(), rig.uusb.EmulatorInfoBlock().end());
        EXPECT_FALSE(rig.link.EmulatorLinkError());
        rig.uusb.ReadPodBlock();  // exchange 2 fails
        EXPECT_TRUE(rig.link.EmulatorLinkError());
        EXPECT_EQ(rig.link.EmulatorErrorKind(), rq::kKindUsb);
        Bytes reply(rig.link.Reply(), rig.link.Reply() + 64);
        size_t exchanges = rig.emulator.Exchanges();
        // Every later command does nothing, returns its neutral value and leaves the mirrors.
        rig.uusb.ReadEmulatorBlock();
        EXPECT_EQ(Bytes(rig.uusb.EmulatorInfoBlock().begin(), rig.uusb.EmulatorInfoBlock().end()), block);
        EXPECT_EQ(rig.uusb.JtagReset(), 0);
        EXPECT_FALSE(rig.uusb.FpgaConfigured());
        EXPECT_EQ(rig.uusb.ReadPodType(), 255);
        EXPECT_FALSE(rig.uusb.ReadXdataBlock(0, 8));
        EXPECT_FALSE(rig.uusb.EmulatorWriteCode(0, 4096));
        rig.uusb.SendBreakMap();
        EXPECT_EQ(rig.emulator.Exchanges(), exchanges);
        EXPECT_EQ(Bytes(rig.link.Reply(), rig.link.Reply() + 64), reply);
    }
}

TEST(RqPipeLink, ANonV1IdentifyAnswerLatchesKindOne) {
    PipeRig rig;
    rig.Open();
    rig.emulator.SetIdentifyAnswer(std::string("X1"));
    EXPECT_FALSE(rig.uusb.ReadIdentity());
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    EXPECT_EQ(rig.link.EmulatorErrorKind(), rq::kKindUsb);
}

// ---------------------------------------------------------------- the Cypress path

namespace {

const std::string kMonitorIds = "hardware-id " + std::string(sim::kRqMonitorHardwareId);
const std::string kBootIds = "hardware-id " + std::string(sim::kRqBootHardwareId);
const Lines kIdentify = {"bulk-out 0x1 64", "bulk-in 64"};

Lines Download(uint32_t size) {
    return {"fx2 0xE600 1",  "wait 100", "fx2 0x0 4096", "fx2 0x1000 " + std::to_string(size - 4096),
            "wait 100",      "fx2 0xE600 1", "wait 3500"};
}

}  // namespace

TEST(RqCypressOpen, GoldenTraces) {
    const Bytes own = Pattern(8113, 1), fallback = Pattern(8113, 2), large = Pattern(9000, 3);
    using Loads = std::vector<std::pair<std::string, bool>>;
    struct Case {
        const char* name;
        void (*setUp)(CypressRig&, const Bytes&, const Bytes&, const Bytes&);
        Lines trace;
        Loads loads;
        bool linkUp;
    } cases[] = {
        {"the monitor runs with the POD's version: one identify",
         [](CypressRig& r, const Bytes& own, const Bytes&, const Bytes&) {
             r.Firmware("MTR51", own, CypressRig::kMonitorVersion);
             r.device.SetMonitorRunning(CypressRig::kMonitorVersion);
         },
         Concat({{kMonitorIds}, kIdentify}), {}, true},
        {"the monitor runs with another version: the POD's monitor is downloaded",
         [](CypressRig& r, const Bytes& own, const Bytes&, const Bytes&) {
             r.Firmware("MTR51", own, CypressRig::kMonitorVersion);
             r.device.SetMonitorRunning(0x2F);
         },
         Concat({{kMonitorIds}, kIdentify, Download(8113)}), {{"MTR51", false}}, true},
        {"a bare FX2 gets the POD's monitor",
         [](CypressRig& r, const Bytes& own, const Bytes&, const Bytes&) {
             r.Firmware("MTR51", own, CypressRig::kMonitorVersion);
         },
         Concat({{kBootIds}, Download(8113)}), {{"MTR51", false}}, true},
        {"without the POD's monitor MON5KPOD51 is downloaded",
         [](CypressRig& r, const Bytes&, const Bytes& fallback, const Bytes&) {
             r.Firmware("MON5KPOD51", fallback, CypressRig::kMonitorVersion);
         },
         Concat({{kBootIds}, Download(8113)}), {{"MTR51", false}, {"MON5KPOD51", false}}, true},
        {"a monitor entry longer than 8176 bytes goes out cut",
         [](CypressRig& r, const Bytes&, const Bytes&, const Bytes& large) {
             r.Firmware("MTR51", large, CypressRig::kMonitorVersion);
         },
         Concat({{kBootIds}, Download(8176)}), {{"MTR51", false}}, true},
        // Neither entry: nothing is downloaded, the link stays marked open, and the first
        // exchange shows that no monitor answers.
        {"no monitor entry at all", [](CypressRig&, const Bytes&, const Bytes&, const Bytes&) {}, {kBootIds},
         {{"MTR51", false}, {"MON5KPOD51", false}}, false},
        // A hardware id too short to hold the three ids: they count as not read.
        {"a short hardware id",
         [](CypressRig& r, const Bytes& own, const Bytes&, const Bytes&) {
             r.Firmware("MTR51", own, CypressRig::kMonitorVersion);
             r.device.SetMonitorRunning(CypressRig::kMonitorVersion);
             r.device.SetHardwareId(std::string("USB\\VID_0471&PID_0867&REV_00"));
         },
         Concat({{"hardware-id USB\\VID_0471&PID_0867&REV_00"}, Download(8113)}), {{"MTR51", false}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CypressRig rig;
        c.setUp(rig, own, fallback, large);
        rig.usbu2.OpenCypressEmulator(rig.pod);
        EXPECT_EQ(rig.log.lines, c.trace);
        EXPECT_EQ(rig.entries.loads, c.loads);
        EXPECT_TRUE(rig.link.EmulatorLinkOpen());
        EXPECT_TRUE(rig.link.CypressPathActive());
        EXPECT_FALSE(rig.link.EmulatorLinkError());
        EXPECT_EQ(rig.events.Alive().size(), 1u);
        EXPECT_EQ(rig.events.Alive().begin()->second, "WaitUSBRead");
        // The packets now go over the Cypress path to the emulator.
        rig.log.lines.clear();
        rig.uusb.ReadEmulatorBlock();
        EXPECT_EQ(rig.link.EmulatorLinkError(), !c.linkUp);
        if (c.linkUp) {
            EXPECT_EQ(rig.log.lines, Lines({"bulk-out 0x4 64", "bulk-in 64"}));
            EXPECT_EQ(rig.uusb.EmulatorInfoBlock(), rig.model.EmulatorBlock());
        }
        EXPECT_TRUE(rig.device.Faults().empty());
        EXPECT_TRUE(rig.fx2.Faults().empty());
        EXPECT_TRUE(rig.boxes.empty());
    }
}

TEST(RqCypressOpen, AFailedExchangeEndsThePathUntilTheNextOpen) {
    CypressRig rig;
    rig.Open();
    rig.device.FailControlCallAt(1);
    rig.uusb.ReadPodBlock();
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    // A failed Cypress exchange keeps the USB status and leaves the kind as it was.
    EXPECT_EQ(rig.link.EmulatorErrorKind(), rq::kKindNone);
    EXPECT_EQ(rig.usbu2.LastCypressError(), tslink::kUsbIoError);
    EXPECT_TRUE(rig.boxes.empty());
    size_t calls = rig.device.ControlCalls();
    rig.uusb.ReadEmulatorBlock();
    EXPECT_EQ(rig.device.ControlCalls(), calls);
    // The next open starts afresh: the earlier failure does not refuse it.
    rig.usbu2.OpenCypressEmulator(rig.pod);
    EXPECT_FALSE(rig.link.EmulatorLinkError());
    rig.uusb.ReadEmulatorBlock();
    EXPECT_FALSE(rig.link.EmulatorLinkError());
    // The close frees the event and latches the error.
    rig.usbu2.CloseCypressEmulator();
    EXPECT_FALSE(rig.link.EmulatorLinkOpen());
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    EXPECT_TRUE(rig.events.Alive().empty());
}

TEST(RqCypressOpen, RepliesOfAnotherLengthLatchTheError) {
    struct Case {
        uint32_t expected;
        bool error;
    } cases[] = {{64, false}, {63, true}, {65, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CypressRig rig;
        rig.Open();
        rig.usbu2.JtagData()[0] = 0;
        // A primitive the monitor answers with 64 bytes.
        (void)rig.usbu2.CypressIdleClocks(1);
        ASSERT_FALSE(rig.link.EmulatorLinkError());
        rig.usbu2.CypressTransact(3, c.expected);
        EXPECT_EQ(rig.link.EmulatorLinkError(), c.error);
    }
}
