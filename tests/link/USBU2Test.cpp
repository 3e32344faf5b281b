// The probe command layer: replies, neutral results, the core state block, memory blocks.

#include <gtest/gtest.h>

#include <cstring>

#include "link/ProbeFixture.h"

using namespace probetest;
using tslink::TArmRegisters;
using tslink::TWatchpointSet;

// The probe's version comes back whole as 0x010203, while the settings keep only its low 16 bits,
// 0x0203.
TEST(USBU2, VersionIsSentMostSignificantByteFirst) {
    ProbeRig rig;
    rig.probe.SetVersion(0x010203);
    rig.ConnectQuietly();
    EXPECT_EQ(rig.u2.ReadProbeVersion(), 0x010203u);
    EXPECT_EQ(rig.settings.firmwareVersion, 0x0203u);
}

// Each raw reply becomes both the return value and settings.targetIdcode: 0x3F0F0F0E fails on bit
// 0, zero gives -1, 0xFFFFFFFF is -1 as an int32_t, and 1 passes unchanged; no case latches a link
// error.
TEST(USBU2, IdcodeRepliesWithoutBit0OrAllZeroGiveMinusOne) {
    struct Case {
        std::optional<uint32_t> raw;
        int32_t want;
    } cases[] = {{0x4F1F0F0F, 0x4F1F0F0F}, {0x3F0F0F0E, -1}, {0x00000000, -1},
                 {0xFFFFFFFF, -1}, {0x00000001, 1}, {std::nullopt, 0x4F1F0F0F}};
    for (const auto& c : cases) {
        // 0xDEAD only labels the case with no scripted reply, where the probe's own 0x4F1F0F0F is
        // answered.
        SCOPED_TRACE(c.raw ? *c.raw : 0xDEAD);
        ProbeRig rig;
        rig.probe.SetIdcodeReply(c.raw);
        EXPECT_EQ(rig.u2.ConnectAndReadIdcode(), c.want);
        EXPECT_EQ(rig.settings.targetIdcode, c.want);
        EXPECT_FALSE(rig.u2.ProbeLinkError());
    }
}

TEST(USBU2, NoTargetAnswersNoIdcode) {
    ProbeRig rig;
    // With no target attached the connect answers -1, and this is not treated as a link error.
    rig.probe.attach(nullptr);
    EXPECT_EQ(rig.u2.ConnectProbe(), -1);
    EXPECT_FALSE(rig.u2.ProbeLinkError());
}

// Each case changes the length of one command's next reply by delta; whatever the command, the
// wrong length latches the link error while the recorded USB status stays 0.
TEST(USBU2, WrongReplyLengthLatchesTheErrorUntilTheNextOpen) {
    struct Case {
        const char* name;
        uint8_t command;
        int delta;
    } cases[] = {{"version short", 0, -1}, {"version long", 0, 1}, {"halt status long", 38, 5},
                 {"core state short", 36, -100}, {"memory read empty", 45, -8}, {"idcode short", 16, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRig rig;
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        rig.probe.AdjustNextReply(c.command, c.delta);
        TArmRegisters regs;
        uint8_t block[8];
        switch (c.command) {
            case 0: rig.u2.ReadProbeVersion(); break;
            case 16: rig.u2.ReadTargetIdcode(); break;
            case 36: rig.u2.ReadCoreState(regs); break;
            case 38: rig.u2.ReadHaltStatus(); break;
            case 45: EXPECT_FALSE(rig.u2.ReadMemoryBlock(block, 0x40000000, 8)); break;
        }
        EXPECT_TRUE(rig.u2.ProbeLinkError());
        EXPECT_EQ(rig.u2.LastFailedUsbStatus(), 0);
        // Snapshot of the control transfers so far: the neutral results below must come without
        // any further traffic.
        size_t calls = rig.probe.ControlCalls();

        // Every command is now a no-op with its neutral result.
        EXPECT_EQ(rig.u2.ReadProbeVersion(), 0u);
        // The neutral results are version 0, idcode -1, 1 from the two target commands and false
        // from the start command and block reads.
        EXPECT_EQ(rig.u2.ReadTargetIdcode(), -1);
        EXPECT_EQ(rig.u2.WriteIceRegister(5, 8), 1);
        EXPECT_EQ(rig.u2.ResetTargetCommand(3), 1);
        EXPECT_FALSE(rig.u2.ProbeStartCommand());
        EXPECT_FALSE(rig.u2.ReadMemoryBlock(block, 0, 8));
        rig.u2.SetRunIndicator(true);
        rig.u2.ConfigureProbeLogic();
        rig.u2.SetJtagClockAndVoltage();
        EXPECT_EQ(rig.probe.ControlCalls(), calls);

        // Reopening clears the latch, and the version read then reaches the probe again.
        rig.u2.OpenProbeLink();
        EXPECT_FALSE(rig.u2.ProbeLinkError());
        EXPECT_EQ(rig.u2.ReadProbeVersion(), 0x020105u);
    }
}

TEST(USBU2, TransactionWithoutConnectLatchesTheError) {
    ProbeRig rig;
    // Without a connect no control call is made, yet the read still latches the error and returns
    // the neutral 0.
    EXPECT_EQ(rig.u2.ReadProbeVersion(), 0u);
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
}

TEST(USBU2, CloseProbeLinkLatchesTheErrorAndReconnectClosesFirst) {
    ProbeRig rig;
    rig.ConnectQuietly();
    // Closing latches the error and drops the connection; Unload then clears the latch while the
    // connection stays down.
    rig.u2.CloseProbeLink();
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_FALSE(rig.u2.Connected());
    rig.u2.Unload();
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    EXPECT_FALSE(rig.u2.Connected());
}

// The request asks for whole words, the length rounded up: 6 bytes give 2 words, 223 and 224 both
// give 56; the address follows in little-endian order.
TEST(USBU2, ReadBlockAsksForWholeWordsAndDeliversTheBytesAsked) {
    struct Case {
        uint32_t length;
        uint8_t words;
    } cases[] = {{6, 2}, {4, 1}, {1, 1}, {223, 56}, {224, 56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ProbeRig rig;
        std::vector<uint8_t> memory(256);
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(0xA0 ^ i);
        rig.core.SetMemory(0x40000100, memory);
        rig.ConnectQuietly();
        // Four spare 0xEE bytes past the length show that the copy stops at exactly the bytes
        // asked for.
        std::vector<uint8_t> dest(c.length + 4, 0xEE);
        EXPECT_TRUE(rig.u2.ReadMemoryBlock(dest.data(), 0x40000100, c.length));
        auto requests = rig.probe.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], Bytes({45, c.words, 0x00, 0x01, 0x00, 0x40}));
        EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.length, memory.begin()));
        EXPECT_EQ(dest[c.length], 0xEE) << "bytes past the length are not touched";
    }
}

TEST(USBU2, BlocksBeyondTheBufferAreRefusedWithoutTraffic) {
    ProbeRig rig;
    rig.ConnectQuietly();
    std::vector<uint8_t> buffer(1024, 0x33);
    // A read may take at most 224 bytes and a write less than 508; anything larger is refused
    // before any control transfer, no error is latched and the buffer is left as it was.
    EXPECT_FALSE(rig.u2.ReadMemoryBlock(buffer.data(), 0, 225));
    EXPECT_FALSE(rig.u2.ReadMemoryBlock(buffer.data(), 0, 1024));
    EXPECT_FALSE(rig.u2.WriteMemoryBlock(buffer.data(), 0x40000000, 508));
    EXPECT_FALSE(rig.u2.WriteMemoryBlock(buffer.data(), 0x40000000, 1024));
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    EXPECT_EQ(buffer[0], 0x33);
    // 504 data bytes and the eight header bytes fill the 512-byte request area exactly.
    EXPECT_TRUE(rig.u2.WriteMemoryBlock(buffer.data(), 0x40000000, 504));
    EXPECT_EQ(rig.probe.Requests().at(0).size(), 512u);
}

TEST(USBU2, WriteBlockSendsWholeWordsWithZeroPadding) {
    ProbeRig rig;
    rig.ConnectQuietly();
    // Leave stale bytes where the padding goes.
    std::memset(rig.u2.RequestArea(), 0xCC, tslink::USBU2::kRequestAreaSize);
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(rig.u2.WriteMemoryBlock(data, 0x40000010, 7));
    auto requests = rig.probe.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], Bytes({46, 1, 0x10, 0x00, 0x00, 0x40, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(rig.core.Memory(0x40000013), 4);
    EXPECT_EQ(rig.core.Memory(0x40000014), 0);
    EXPECT_TRUE(rig.core.Faults().empty());
}

TEST(USBU2, CoreStateAfterResetAndInThumbState) {
    ProbeRig rig;
    rig.ConnectQuietly();
    rig.core.SetReg(15, 0x1234);
    rig.core.SetThumb(true);
    rig.core.SetCoreWord(sim::ScriptedArm7::SPSR_SVC, 0x10);

    TArmRegisters regs;
    // Right after a reset the read gives fixed values instead of the probe's: PC 0, CPSR and
    // SPSR_SVC 0xD3, Thumb status clear; the flag is dropped after that one read.
    rig.u2.SetJustReset(true);
    rig.u2.ReadCoreState(regs);
    EXPECT_EQ(regs[TArmRegisters::PC], 0);
    EXPECT_EQ(regs[TArmRegisters::CPSR], 0xD3);
    EXPECT_EQ(regs[TArmRegisters::SPSR_SVC], 0xD3);
    EXPECT_EQ(regs[TArmRegisters::STATUS] & tslink::kStatusThumb, 0);
    EXPECT_FALSE(rig.u2.JustReset());

    rig.u2.ReadCoreState(regs);
    // In Thumb state the probe's PC is 12 ahead and in ARM state 24 ahead; the layer takes the
    // offset off, so both reads give 0x1234.
    EXPECT_EQ(regs[TArmRegisters::PC], 0x1234);  // the probe reported 0x1234 + 12
    EXPECT_EQ(regs[TArmRegisters::CPSR] & tslink::kCpsrThumb, tslink::kCpsrThumb);
    EXPECT_EQ(regs[TArmRegisters::SPSR_SVC], 0x10);

    rig.core.SetThumb(false);
    rig.core.SetCoreWord(sim::ScriptedArm7::CPSR, 0x1F);
    rig.u2.ReadCoreState(regs);
    EXPECT_EQ(regs[TArmRegisters::PC], 0x1234);  // 0x1234 + 24 reported
    EXPECT_EQ(regs[TArmRegisters::CPSR], 0x1F);
    // Every read, the one after the reset included, sent exactly one request, the single byte 36.
    EXPECT_EQ(rig.probe.Requests(), (std::vector<std::vector<uint8_t>>(3, Bytes({36}))));
}

TEST(USBU2, CoreStateWrittenIsReadBackUnchanged) {
    for (bool thumb : {false, true}) {
        SCOPED_TRACE(thumb ? "Thumb" : "ARM");
        ProbeRig rig;
        rig.ConnectQuietly();
        TArmRegisters regs;
        for (size_t i = 0; i < 37; ++i) regs[i] = static_cast<int32_t>(0x1000 * (i + 1) + i);
        regs[TArmRegisters::CPSR] = thumb ? 0x33 : 0x13;
        // STATUS is set opposite to the CPSR's Thumb bit, so the check below shows that
        // WriteCoreState recomputes it from the CPSR.
        regs[TArmRegisters::STATUS] = thumb ? 0 : tslink::kStatusThumb;  // corrected from cpsr
        TWatchpointSet wp;
        for (size_t i = 0; i < TWatchpointSet::kCount; ++i) wp[i] = static_cast<int32_t>(0x7700 + i);
        rig.u2.WriteCoreState(regs, wp);
        EXPECT_EQ(regs[TArmRegisters::STATUS], thumb ? tslink::kStatusThumb : 0);

        auto request = rig.probe.Requests().at(0);
        // One command byte and 51 words of four bytes: the registers in the order checked below,
        // then the 13 watchpoint words from word 38.
        ASSERT_EQ(request.size(), 205u);
        auto word = [&](size_t i) {
            uint32_t v;
            std::memcpy(&v, request.data() + 1 + 4 * i, 4);
            return v;
        };
        EXPECT_EQ(word(0), static_cast<uint32_t>(regs[TArmRegisters::SPSR_FIQ]));
        EXPECT_EQ(word(20), static_cast<uint32_t>(regs[TArmRegisters::R1]));
        EXPECT_EQ(word(34), thumb ? 0x13u : 0x13u);
        // In Thumb state words 35 and 36 carry PC plus 1 and R0, in ARM state R0 and PC, and word
        // 37 is 0x10 only in Thumb state.
        EXPECT_EQ(word(35), static_cast<uint32_t>(thumb ? regs[TArmRegisters::PC] + 1 : regs[TArmRegisters::R0]));
        EXPECT_EQ(word(36), static_cast<uint32_t>(thumb ? regs[TArmRegisters::R0] : regs[TArmRegisters::PC]));
        EXPECT_EQ(word(37), thumb ? 0x10u : 0u);
        for (size_t i = 0; i < 13; ++i) EXPECT_EQ(word(38 + i), 0x7700u + i);

        TArmRegisters back;
        rig.u2.ReadCoreState(back);
        // Reading back must undo every reordering and adjustment the write made, slot for slot.
        for (size_t i = 0; i < 37; ++i) EXPECT_EQ(back[i], regs[i]) << "slot " << i;
    }
}

TEST(USBU2, TargetCommandsEncodeTheirArguments) {
    ProbeRig rig;
    rig.ConnectQuietly();
    // The ICE write sends command 33, the value in little-endian order and a byte for the
    // register; the reset command sends 35 followed by the mode.
    EXPECT_EQ(rig.u2.WriteIceRegister(0xDEADBEEF, 8), 0);
    EXPECT_EQ(rig.core.IceRegister(8), 0xDEADBEEFu);
    EXPECT_EQ(rig.u2.ResetTargetCommand(3), 0);
    EXPECT_EQ(rig.core.LastResetMode(), 3u);
    // The scripted core reports halted on the third poll, so bit 0 of the halt status is clear
    // twice and then set.
    rig.core.SetRunScript(2, 0x100);
    rig.u2.StartCoreCommand();
    EXPECT_EQ(rig.u2.ReadHaltStatus() & 1, 0);
    EXPECT_EQ(rig.u2.ReadHaltStatus() & 1, 0);
    EXPECT_EQ(rig.u2.ReadHaltStatus() & 1, 1);
    rig.u2.EnterDebugCommand();
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    auto r = rig.probe.Requests();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], Bytes({33, 0xEF, 0xBE, 0xAD, 0xDE, 0x28}));
    EXPECT_EQ(r[1], Bytes({35, 3}));
    // Entering debug sends the single command byte 41.
    EXPECT_EQ(r.back(), Bytes({41}));
}

TEST(USBU2, RunIndicatorClearsBit1WhileRunning) {
    ProbeRig rig;
    rig.ConnectQuietly();
    struct Step {
        bool running;
        uint8_t shadow;
    } steps[] = {{false, 2}, {true, 0}, {true, 0}, {false, 2}};
    for (const auto& s : steps) {
        rig.u2.SetRunIndicator(s.running);
        EXPECT_EQ(rig.u2.RunIndicator(), s.shadow);
        EXPECT_EQ(rig.probe.ProbeRegister(2), s.shadow);
        EXPECT_EQ(rig.probe.Requests().back(), Bytes({3, 2, s.shadow}));
    }
}

TEST(USBU2, OversizedRequestNeverGoesOut) {
    ProbeRig rig;
    rig.ConnectQuietly();
    // 513 bytes exceed the 512-byte request area, so the transaction fails and latches the error
    // before anything is sent.
    EXPECT_FALSE(rig.u2.ProbeTransact(513, 1));
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
}

TEST(USBU2, SetupTablesMatchTheProbeCodes) {
    const char* voltages[] = {"AUTO", "1.2V", "1.5V", "1.8V", "2.5V", "3.3V", "5.0V"};
    const int codes[] = {128, 60, 80, 97, 139, 183, 255};
    // Each voltage choice is paired with the code that is sent to the probe for it.
    for (size_t i = 0; i < tslink::kVoltageChoices; ++i) {
        EXPECT_STREQ(tslink::kJtagVoltageTable[i].text, voltages[i]);
        EXPECT_EQ(tslink::kJtagVoltageTable[i].code, codes[i]);
    }
    // The register value v gives 48 MHz / (2 (v + 1)): the clock texts name it to within 5 %.
    const double hz[] = {24e6, 12e6, 8e6, 6e6, 4e6, 2e6, 1e6, 500e3, 200e3, 100e3};
    // The 24 MHz entry must hold register value 0, since 48 MHz / (2 × 1) is 24 MHz.
    for (size_t i = 0; i < tslink::kClockChoices; ++i)
        EXPECT_NEAR(48e6 / (2.0 * (tslink::kJtagClockTable[i].registerValue + 1)), hz[i], hz[i] * 0.05)
            << tslink::kJtagClockTable[i].text;
}
