// The emulator pipe link: the open with its budget, order and identify check, the read budgets,
// the latched link error, with the parameters of both emulators.

#include <gtest/gtest.h>

#include "tests/arm-ads/EmulatorRig.h"

using namespace emutest;
using Kind = sim::EmulatorTraceEntry::Kind;

namespace {

// Keeps only the open attempts from the simulator's trace, in the order they happened, so a test
// can compare the order of write and read opens; closes, reads and exchanges are dropped.
std::vector<Kind> Opens(const sim::EmulatorSimulator& emulator) {
    std::vector<Kind> out;
    for (const auto& e : emulator.Trace())
        if (e.kind == Kind::OpenWrite || e.kind == Kind::OpenRead) out.push_back(e.kind);
    return out;
}

// Builds the expected list of clock waits as n pauses of 1 ms each; Ms(9) is nine entries of 1.
std::vector<uint32_t> Ms(size_t n) { return std::vector<uint32_t>(n, 1); }

// One exchange of a harmless command (status) straight through the link.
bool Status(tslink::EmulatorPipeLink& link) {
    // Sets the first request byte to 10, the status command, and leaves every other request byte
    // as the previous command left it; the result is whether the exchange went through.
    link.Request()[0] = 10;
    return link.EmulatorTransact();
}

}  // namespace

// With no pipes the two parameter sets spend their open budget differently: Y6 tries the write
// pipe eight times and pauses nine times, latching the error at open, while RQ tries the read pipe
// once, pauses twice and leaves the error clear until first use.
TEST(PipeLink, NoPipesSpendTheBudgetOnOneMsPauses) {
    struct Case {
        const char* name;
        tslink::EmulatorPipeParams params;
        std::vector<Kind> opens;
        size_t waits;
        bool lostAtOpen;
    } cases[] = {
        // Eight failed opens of the write pipe spend the budget; the pass ends with one more pause.
        {"Y6", tslink::kY6PipeParams, std::vector<Kind>(8, Kind::OpenWrite), 9, true},
        {"RQ", tslink::kRqPipeParams, {Kind::OpenRead}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorRig rig({}, c.params);
        rig.emulator.SetPipesPresent(false);
        rig.link.OpenEmulatorLink();
        // The link counts as opened even though neither pipe was obtained; the latched error, not
        // the open flag, is what stops traffic.
        EXPECT_TRUE(rig.link.EmulatorLinkOpen());
        EXPECT_EQ(rig.link.EmulatorLinkError(), c.lostAtOpen);
        EXPECT_EQ(Opens(rig.emulator), c.opens);
        EXPECT_EQ(rig.clock.Waits(), Ms(c.waits));
        EXPECT_EQ(rig.link.WritePipe(), platform::kInvalidPipe);
        EXPECT_EQ(rig.link.ReadPipe(), platform::kInvalidPipe);
        // Either way the first exchange finds the link lost and sends nothing.
        EXPECT_FALSE(Status(rig.link));
        EXPECT_TRUE(rig.link.EmulatorLinkError());
        EXPECT_EQ(rig.emulator.Exchanges(), 0u);
        EXPECT_TRUE(rig.emulator.Faults().empty());
    }
}

// The same eight opens and nine pauses as the Y6 case above; a connect with no pipes returns 0 and
// leaves the idcode and firmware version at zero.
TEST(PipeLink, NoEmulatorConnectsToNothing) {
    EmulatorRig rig;
    rig.emulator.SetPipesPresent(false);
    EXPECT_EQ(rig.usbu.ConnectAndReadIdcode(), 0);
    EXPECT_EQ(rig.settings.targetIdcode, 0);
    EXPECT_EQ(rig.settings.firmwareVersion, 0u);
    EXPECT_EQ(rig.emulator.Opens(), 8u);
    EXPECT_EQ(rig.emulator.Exchanges(), 0u);
    EXPECT_EQ(rig.clock.Waits(), Ms(9));
}

// Each failed open costs one 1 ms pause and one more write-pipe attempt: 3 failures give four
// write opens, three pauses, then the read open. At 8 failures the eight attempts are spent, no
// read open follows, and the closing pause makes nine.
TEST(PipeLink, FailedOpensCostOneAttemptEachUntilTheBudgetIsSpent) {
    struct Case {
        uint32_t failing;
        bool connected;
        size_t waits;
    } cases[] = {{0, true, 0}, {3, true, 3}, {7, true, 7}, {8, false, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        EmulatorRig rig;
        rig.emulator.FailFirstOpens(c.failing);
        rig.link.OpenEmulatorLink();
        EXPECT_EQ(rig.link.EmulatorLinkError(), !c.connected);
        EXPECT_EQ(rig.clock.Waits(), Ms(c.waits));
        // The write pipe is opened first, the read pipe after it.
        std::vector<Kind> opens(std::min<size_t>(c.failing + 1, 8), Kind::OpenWrite);
        if (c.connected) opens.push_back(Kind::OpenRead);
        EXPECT_EQ(Opens(rig.emulator), opens);
        // After success both pipes stay held; after the spent budget none do, so nothing leaks.
        EXPECT_EQ(rig.emulator.OpenHandles(), c.connected ? 2u : 0u);
        EXPECT_EQ(rig.emulator.Exchanges(), c.connected ? 1u : 0u);  // the identify request
    }
}

TEST(PipeLink, TheRqLinkOpensTheReadPipeFirst) {
    EmulatorRig rig({}, tslink::kRqPipeParams);
    rig.link.OpenEmulatorLink();
    EXPECT_FALSE(rig.link.EmulatorLinkError());
    // RQ reverses the order of the two opens; the status exchange that follows shows the link is
    // usable.
    EXPECT_EQ(Opens(rig.emulator), (std::vector<Kind>{Kind::OpenRead, Kind::OpenWrite}));
    EXPECT_TRUE(Status(rig.link));
}

// The identify answer "V2" is refused, so each of the eight passes opens both pipes, sends one
// identify request (first byte 1) and closes both again: 16 opens, 16 closes, 8 exchanges. Y6
// latches the error at open; RQ latches it at the next exchange, which sends nothing, keeping the
// count at 8.
TEST(PipeLink, AWrongAnswerLosesTheLinkAfterEightPasses) {
    struct Case {
        const char* name;
        tslink::EmulatorPipeParams params;
        bool lostAtOpen;
    } cases[] = {{"Y6", tslink::kY6PipeParams, true}, {"RQ", tslink::kRqPipeParams, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorRig rig({}, c.params);
        rig.emulator.SetIdentifyAnswer(std::string("V2"));
        rig.link.OpenEmulatorLink();
        EXPECT_EQ(rig.link.EmulatorLinkError(), c.lostAtOpen);
        // Each pass opens both pipes, asks once and closes both again; no budget, no pause.
        EXPECT_EQ(rig.emulator.Opens(), 16u);
        EXPECT_EQ(rig.emulator.Closes(), 16u);
        EXPECT_EQ(rig.emulator.OpenHandles(), 0u);
        auto requests = rig.emulator.Requests();
        ASSERT_EQ(requests.size(), 8u);
        for (const Packet& p : requests) EXPECT_EQ(p[0], 1);
        EXPECT_TRUE(rig.clock.Waits().empty());
        EXPECT_FALSE(Status(rig.link));
        EXPECT_EQ(rig.emulator.Exchanges(), 8u);
    }
}

// A reply held back for 1000 empty reads outlasts the whole identify read budget, so each of the
// eight identify requests goes unanswered.
TEST(PipeLink, AnEmulatorThatNeverAnswersLosesTheLinkAfterEightPasses) {
    EmulatorRig rig;
    rig.emulator.SetLateReply(1000);
    rig.link.OpenEmulatorLink();
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    EXPECT_EQ(rig.emulator.Exchanges(), 8u);
    // Ten passes of ten reads for every identify, a pause after each pass.
    EXPECT_EQ(rig.emulator.Reads(), 8u * 100u);
    EXPECT_EQ(rig.clock.Waits(), Ms(80));
    EXPECT_EQ(rig.emulator.OpenHandles(), 0u);
}

// The cases fit Y6 passes of three reads with a pause after each pass, three passes at most: 8
// empty reads answer on read 9, in pass 3, after 2 pauses. RQ fits passes of ten reads, a hundred
// at most: 999 empty reads answer on read 1000, after 99 pauses.
TEST(PipeLink, RepliesAfterEmptyReadsWithinTheReadBudget) {
    struct Case {
        const char* name;
        tslink::EmulatorPipeParams params;
        uint32_t emptyReads;
        bool taken;
        size_t waits;
    } cases[] = {
        {"Y6, after 2", tslink::kY6PipeParams, 2, true, 0},
        {"Y6, after 3", tslink::kY6PipeParams, 3, true, 1},
        {"Y6, after 8", tslink::kY6PipeParams, 8, true, 2},
        {"Y6, after 9", tslink::kY6PipeParams, 9, false, 3},
        {"RQ, after 9", tslink::kRqPipeParams, 9, true, 0},
        {"RQ, after 999", tslink::kRqPipeParams, 999, true, 99},
        {"RQ, after 1000", tslink::kRqPipeParams, 1000, false, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorRig rig({}, c.params);
        rig.link.OpenEmulatorLink();
        ASSERT_FALSE(rig.link.EmulatorLinkError());
        // Drops the pauses of the open, so only the pauses of this one exchange are counted.
        rig.clock.ClearWaits();
        rig.emulator.SetLateReply(c.emptyReads);
        EXPECT_EQ(Status(rig.link), c.taken);
        EXPECT_EQ(rig.link.EmulatorLinkError(), !c.taken);
        EXPECT_EQ(rig.clock.Waits(), Ms(c.waits));
    }
}

// Each fault, injected at exchange 2 of the simulator's count, latches the link error. After that,
// every command returns its neutral value without sending, the reply buffer and the caller's
// buffers stay as they were, and only a new connect clears the error.
TEST(PipeLink, AFailedExchangeStopsAllTrafficUntilTheNextConnect) {
    struct Case {
        const char* name;
        void (*inject)(sim::EmulatorSimulator&, size_t);
    } cases[] = {
        {"failed write", [](sim::EmulatorSimulator& e, size_t n) { e.FailWriteAt(n); }},
        {"failed read", [](sim::EmulatorSimulator& e, size_t n) { e.FailExchangeAt(n); }},
        {"short reply", [](sim::EmulatorSimulator& e, size_t n) { e.ShortReplyAt(n, 10); }},
        {"empty reply", [](sim::EmulatorSimulator& e, size_t n) { e.ShortReplyAt(n, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorRig rig;
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        c.inject(rig.emulator, 2);
        uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(rig.usbu.ReadHaltStatus(), 1);
        EXPECT_FALSE(rig.usbu.EmulatorReadMemory(block, 0x40000000, 8));
        EXPECT_TRUE(rig.usbu.EmulatorLinkError());
        size_t written = rig.emulator.Requests().size();
        // Snapshot of the reply buffer, so the test can show that no later command overwrites it.
        Packet reply(rig.link.Reply(), rig.link.Reply() + tslink::kEmulatorPacketSize);

        // Every command now does nothing and gives its neutral result.
        EXPECT_EQ(rig.usbu.ReadTargetIdcode(), -1);
        EXPECT_EQ(rig.usbu.WriteIceRegister(5, 8), 1);
        EXPECT_EQ(rig.usbu.ResetTargetCommand(3), 1);
        EXPECT_EQ(rig.usbu.EmulatorJtagReset(), 0);
        EXPECT_EQ(rig.usbu.EmulatorShiftIR(5, 9), 0);
        EXPECT_EQ(rig.usbu.LogicControl(10, 6), 0);
        EXPECT_FALSE(rig.usbu.LogicConfigured());
        EXPECT_FALSE(rig.usbu.EmulatorReadMemory(block, 0x40000000, 8));
        // The failed read leaves the caller's buffer exactly as it was given.
        EXPECT_EQ(block[0], 1);
        tslink::TArmRegisters regs;
        regs[0] = 77;
        rig.usbu.ReadCoreState(regs);
        EXPECT_EQ(regs[0], 77);
        EXPECT_EQ(rig.usbu.SetRunIndicator(true), 0);
        rig.usbu.EnsureFpgaImage();
        rig.usbu.UpdateRunIndicator();
        EXPECT_EQ(rig.emulator.Requests().size(), written);
        EXPECT_EQ(Packet(rig.link.Reply(), rig.link.Reply() + tslink::kEmulatorPacketSize), reply);
        EXPECT_TRUE(rig.emulator.Faults().empty());

        // The next connect closes the old pipes and starts afresh.
        EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
        EXPECT_FALSE(rig.usbu.EmulatorLinkError());
        EXPECT_EQ(rig.emulator.OpenHandles(), 2u);
        EXPECT_TRUE(rig.usbu.EmulatorReadMemory(block, 0x40000000, 8));
    }
}

// Before any open the link counts as lost: the idcode read returns -1 and nothing is opened or
// exchanged.
TEST(PipeLink, NothingIsSentBeforeTheFirstConnect) {
    EmulatorRig rig;
    EXPECT_FALSE(rig.link.EmulatorLinkOpen());
    EXPECT_EQ(rig.usbu.ReadTargetIdcode(), -1);
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    EXPECT_EQ(rig.emulator.Opens(), 0u);
    EXPECT_EQ(rig.emulator.Exchanges(), 0u);
}

TEST(PipeLink, CloseLeavesTheLinkLostAndReopenReplacesThePipes) {
    EmulatorRig rig;
    rig.link.OpenEmulatorLink();
    auto first = std::make_pair(rig.link.WritePipe(), rig.link.ReadPipe());
    // A second open closes the two pipes of the first before opening new ones, so two handles
    // remain and the pipe values change.
    rig.link.OpenEmulatorLink();
    EXPECT_EQ(rig.emulator.Closes(), 2u);
    EXPECT_EQ(rig.emulator.OpenHandles(), 2u);
    EXPECT_NE(std::make_pair(rig.link.WritePipe(), rig.link.ReadPipe()), first);

    rig.link.CloseEmulatorLink();
    EXPECT_FALSE(rig.link.EmulatorLinkOpen());
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    EXPECT_EQ(rig.emulator.OpenHandles(), 0u);
    // A second close of a closed link closes nothing more; the count stays at the four from the
    // reopen and the first close.
    rig.link.CloseEmulatorLink();
    EXPECT_EQ(rig.emulator.Closes(), 4u);
    EXPECT_FALSE(Status(rig.link));
    EXPECT_TRUE(rig.emulator.Faults().empty());
}
