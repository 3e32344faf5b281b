// The probe's ARM7 commands: the core state block, memory blocks and the encoding of the others.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/link/probe/ProbeFixture.h"

using namespace probetest;
using tslink::TArmRegisters;
using tslink::TWatchpointSet;

// A read asks the probe for the length rounded up to whole words (6 gives 2 words, 223 gives 56).
// 224 bytes is the largest read the next test lets through.
TEST(USBArm7, ReadBlockAsksForWholeWordsAndDeliversTheBytesAsked) {
    struct Case {
        uint32_t length;
        uint8_t words;
    } cases[] = {{6, 2}, {4, 1}, {1, 1}, {223, 56}, {224, 56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ProbeRig rig;
        std::vector<uint8_t> memory(256);
        // XOR with the index makes neighbouring bytes differ, so a shifted or misplaced byte fails
        // the compare.
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(0xA0 ^ i);
        rig.core.SetMemory(0x40000100, memory);
        rig.ConnectQuietly();
        // The four spare 0xEE bytes catch any write of the rounded-up word into the caller's
        // buffer.
        std::vector<uint8_t> dest(c.length + 4, 0xEE);
        EXPECT_TRUE(rig.arm.ReadMemoryBlock(dest.data(), 0x40000100, c.length));
        auto requests = rig.probe.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // The request is command 45, the word count, then the address 0x40000100 in little-endian
        // order.
        EXPECT_EQ(requests[0], Bytes({45, c.words, 0x00, 0x01, 0x00, 0x40}));
        EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.length, memory.begin()));
        EXPECT_EQ(dest[c.length], 0xEE) << "bytes past the length are not touched";
    }
}


// Reads above 224 bytes and writes above 504 are refused before any control call. They do not set
// the link error and leave the buffer as it was.
TEST(USBArm7, BlocksBeyondTheBufferAreRefusedWithoutTraffic) {
    ProbeRig rig;
    rig.ConnectQuietly();
    std::vector<uint8_t> buffer(1024, 0x33);
    EXPECT_FALSE(rig.arm.ReadMemoryBlock(buffer.data(), 0, 225));
    EXPECT_FALSE(rig.arm.ReadMemoryBlock(buffer.data(), 0, 1024));
    EXPECT_FALSE(rig.arm.WriteMemoryBlock(buffer.data(), 0x40000000, 508));
    EXPECT_FALSE(rig.arm.WriteMemoryBlock(buffer.data(), 0x40000000, 1024));
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    EXPECT_EQ(buffer[0], 0x33);
    EXPECT_TRUE(rig.arm.WriteMemoryBlock(buffer.data(), 0x40000000, 504));
    // 504 data bytes plus the 8-byte header seen in the next test (command, count, four address
    // bytes, two zero bytes) give the 512 checked here.
    EXPECT_EQ(rig.probe.Requests().at(0).size(), 512u);
}


TEST(USBArm7, WriteBlockSendsWholeWordsWithZeroPadding) {
    ProbeRig rig;
    rig.ConnectQuietly();
    // Leave stale bytes where the padding goes.
    std::memset(rig.u2.RequestArea(), 0xCC, tslink::USBU2::kRequestAreaSize);
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(rig.arm.WriteMemoryBlock(data, 0x40000010, 7));
    auto requests = rig.probe.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The expected request carries a word count of 1 and the first four data bytes after the
    // 8-byte header.
    EXPECT_EQ(requests[0], Bytes({46, 1, 0x10, 0x00, 0x00, 0x40, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(rig.core.Memory(0x40000013), 4);
    // Memory after the last byte written stays 0, and the core records no faults.
    EXPECT_EQ(rig.core.Memory(0x40000014), 0);
    EXPECT_TRUE(rig.core.Faults().empty());
}


// While JustReset is set, ReadCoreState returns the reset values (PC 0, CPSR and SPSR_SVC 0xD3,
// Thumb status clear) rather than the core's values. The read also clears the flag.
TEST(USBArm7, CoreStateAfterResetAndInThumbState) {
    ProbeRig rig;
    rig.ConnectQuietly();
    rig.core.SetReg(15, 0x1234);
    rig.core.SetThumb(true);
    rig.core.SetCoreWord(sim::ScriptedArm7::SPSR_SVC, 0x10);

    TArmRegisters regs;
    rig.arm.SetJustReset(true);
    rig.arm.ReadCoreState(regs);
    EXPECT_EQ(regs[TArmRegisters::PC], 0);
    EXPECT_EQ(regs[TArmRegisters::CPSR], 0xD3);
    EXPECT_EQ(regs[TArmRegisters::SPSR_SVC], 0xD3);
    EXPECT_EQ(regs[TArmRegisters::STATUS] & tslink::kStatusThumb, 0);
    EXPECT_FALSE(rig.arm.JustReset());

    // The flag was cleared by the read above, so this read returns the core's own PC, Thumb bit
    // and SPSR.
    rig.arm.ReadCoreState(regs);
    EXPECT_EQ(regs[TArmRegisters::PC], 0x1234);  // the probe reported 0x1234 + 12
    EXPECT_EQ(regs[TArmRegisters::CPSR] & tslink::kCpsrThumb, tslink::kCpsrThumb);
    EXPECT_EQ(regs[TArmRegisters::SPSR_SVC], 0x10);

    rig.core.SetThumb(false);
    rig.core.SetCoreWord(sim::ScriptedArm7::CPSR, 0x1F);
    rig.arm.ReadCoreState(regs);
    EXPECT_EQ(regs[TArmRegisters::PC], 0x1234);  // 0x1234 + 24 reported
    EXPECT_EQ(regs[TArmRegisters::CPSR], 0x1F);
    // Even the just-reset read exchanges with the probe: each of the three reads is the single
    // byte 36.
    EXPECT_EQ(rig.probe.Requests(), (std::vector<std::vector<uint8_t>>(3, Bytes({36}))));
}


TEST(USBArm7, CoreStateWrittenIsReadBackUnchanged) {
    for (bool thumb : {false, true}) {
        SCOPED_TRACE(thumb ? "Thumb" : "ARM");
        ProbeRig rig;
        rig.ConnectQuietly();
        TArmRegisters regs;
        // Every slot gets a distinct value; slot 2, for example, holds 0x3002.
        for (size_t i = 0; i < 37; ++i) regs[i] = static_cast<int32_t>(0x1000 * (i + 1) + i);
        // 0x33 and 0x13 differ only in bit 0x20, which picks the Thumb or ARM case.
        regs[TArmRegisters::CPSR] = thumb ? 0x33 : 0x13;
        // STATUS starts opposite to the CPSR state, so the check below shows WriteCoreState
        // recomputes it.
        regs[TArmRegisters::STATUS] = thumb ? 0 : tslink::kStatusThumb;  // corrected from cpsr
        TWatchpointSet wp;
        for (size_t i = 0; i < TWatchpointSet::kCount; ++i) wp[i] = static_cast<int32_t>(0x7700 + i);
        rig.arm.WriteCoreState(regs, wp);
        EXPECT_EQ(regs[TArmRegisters::STATUS], thumb ? tslink::kStatusThumb : 0);

        auto request = rig.probe.Requests().at(0);
        // 205 bytes are one command byte plus 51 words. The words are the 38 core-state words at
        // 0..37 and the 13 watchpoint words at 38..50.
        ASSERT_EQ(request.size(), 205u);
        auto word = [&](size_t i) {
            uint32_t v;
            // Words are taken in host byte order, starting after the command byte.
            std::memcpy(&v, request.data() + 1 + 4 * i, 4);
            return v;
        };
        EXPECT_EQ(word(0), static_cast<uint32_t>(regs[TArmRegisters::SPSR_FIQ]));
        EXPECT_EQ(word(20), static_cast<uint32_t>(regs[TArmRegisters::R1]));
        // Word 34 is 0x13 in both states, so bit 0x20 of the Thumb CPSR never appears in it.
        EXPECT_EQ(word(34), thumb ? 0x13u : 0x13u);
        // Words 35 and 36 swap with the state: PC+1 then R0 in Thumb, R0 then PC in ARM.
        EXPECT_EQ(word(35), static_cast<uint32_t>(thumb ? regs[TArmRegisters::PC] + 1 : regs[TArmRegisters::R0]));
        EXPECT_EQ(word(36), static_cast<uint32_t>(thumb ? regs[TArmRegisters::R0] : regs[TArmRegisters::PC]));
        EXPECT_EQ(word(37), thumb ? 0x10u : 0u);
        for (size_t i = 0; i < 13; ++i) EXPECT_EQ(word(38 + i), 0x7700u + i);

        TArmRegisters back;
        // Reading back must restore every slot, including the STATUS that the write changed.
        rig.arm.ReadCoreState(back);
        for (size_t i = 0; i < 37; ++i) EXPECT_EQ(back[i], regs[i]) << "slot " << i;
    }
}


TEST(USBArm7, TargetCommandsEncodeTheirArguments) {
    ProbeRig rig;
    rig.ConnectQuietly();
    // The request is command 33, the value in little-endian order, then 0x28 for register 8.
    EXPECT_EQ(rig.arm.WriteIceRegister(0xDEADBEEF, 8), 0);
    EXPECT_EQ(rig.core.IceRegister(8), 0xDEADBEEFu);
    EXPECT_EQ(rig.arm.ResetTargetCommand(3), 0);
    EXPECT_EQ(rig.core.LastResetMode(), 3u);
    // The scripted core answers "running" to the first two polls and "halted" to the third, as the
    // three checks below expect.
    rig.core.SetRunScript(2, 0x100);
    (void)rig.arm.StartCoreCommand();
    EXPECT_EQ(rig.arm.ReadHaltStatus() & 1, 0);
    EXPECT_EQ(rig.arm.ReadHaltStatus() & 1, 0);
    EXPECT_EQ(rig.arm.ReadHaltStatus() & 1, 1);
    rig.arm.EnterDebugCommand();
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    auto r = rig.probe.Requests();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], Bytes({33, 0xEF, 0xBE, 0xAD, 0xDE, 0x28}));
    EXPECT_EQ(r[1], Bytes({35, 3}));
    // EnterDebugCommand is the single byte 41 and is the last request sent.
    EXPECT_EQ(r.back(), Bytes({41}));
}
