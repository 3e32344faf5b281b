// The LPC950 probe commands through the EZ-USB link to the simulated probe and target: the request
// bytes on the wire, what lands in the memory images and the caller's buffers, the context and the context write, the
// pieces of the range operations and of the flash programming, and what is refused without
// traffic.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/mcs51-probe-uvision/LpcLinkRig.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rig = lpc950test::LpcLinkRig;
using lpc950::TProgramResult;
using sim::Lpc950Target;

// A buffer for the commands that are refused before they move anything.
uint8_t* Scratch() {
    // Built on first use and kept for the whole run, 64 KB so that any 16-bit address and length a
    // case names stays inside it; every case shares it, since a refused command is expected to
    // move nothing.
    static Bytes buffer(0x10000);
    return buffer.data();
}

// The context write as the firmware reads it.
Bytes ContextWriteBytes(uint8_t acc, const Bytes& r, uint16_t pc, uint8_t sp, uint8_t psw, uint8_t b, uint8_t a2,
                        uint16_t dptr, const std::vector<uint16_t>& breakpoints) {
    // Request 41, then ACC, then the register bytes as given, then pc and the SFR bytes, then four
    // breakpoint slots of five bytes each. With eight register bytes the whole is 2 + 8 + 8 + 4 ×
    // 5 = 38 bytes.
    Bytes out{41, acc};
    out.insert(out.end(), r.begin(), r.end());
    // pc and DPTR go high byte first, while each breakpoint slot below puts its address low byte
    // first.
    out.insert(out.end(), {uint8_t(pc >> 8), uint8_t(pc), sp, psw, b, a2, uint8_t(dptr >> 8), uint8_t(dptr)});
    // Exactly four slots are written every time. An armed slot carries its address and then 0,
    // 0x10, 0x80; an unused slot is 0, 0, 0, 0, 1. Entries past the fourth are ignored.
    for (size_t k = 0; k < 4; ++k) {
        if (k < breakpoints.size())
            out.insert(out.end(), {uint8_t(breakpoints[k]), uint8_t(breakpoints[k] >> 8), 0, 0x10, 0x80});
        else
            out.insert(out.end(), {0, 0, 0, 0, 1});
    }
    return out;
}

TEST(Lpc950Link, ConnectAndResetOverTheEzusbLink) {
    Rig rig;
    // The connect answers with the target's id code as a signed 32-bit value.
    EXPECT_EQ(rig.lpc.ConnectProbe(), int32_t(Lpc950Target::kIdcode));
    EXPECT_EQ(rig.probe.LoadedFirmware().size(), 7905u);
    EXPECT_TRUE(rig.probe.LogicMatches());
    // Probe register 8 ends up holding the register value of entry 2 of the JTAG clock table.
    EXPECT_EQ(rig.probe.ProbeRegister(8), tslink::kJtagClockTable[2].registerValue);
    EXPECT_EQ(rig.settings.firmwareVersion, sim::kLpc950ProbeFirmwareVersion & 0xFFFF);
    // The single byte 16 is the last request the connect sends.
    EXPECT_EQ(rig.Requests().back(), Bytes{16});

    // Move the core away from its reset state, then reset it through the driver.
    rig.Target(ContextWriteBytes(0x12, Bytes(8, 0x34), 0x0200, 0x50, 0x08, 0, 0, 0x1234, {}));
    // Clears the recorded traffic so that Requests() below holds only what the reset sends.
    rig.probe.ResetRecord();
    rig.lpc.LpcResetTarget();
    // The reset sends 47, then the context read 40 (the same request LpcReadContext sends), then
    // 3, 9, 2. The last one leaves probe register 9 at 2.
    EXPECT_EQ(rig.Requests(), (std::vector<Bytes>{{47}, {40}, {3, 9, 2}}));
    EXPECT_EQ(rig.lpc.ContextPc(), 0x0000);
    // The images are filled by the reset's context read: SP 0x07 and ACC 0 are the 8051 reset
    // values.
    EXPECT_EQ(rig.data[lpc950::kSfrSp], 0x07);
    EXPECT_EQ(rig.data[lpc950::kSfrAcc], 0x00);
    EXPECT_EQ(rig.lpc.StatusByte(), 0x05);
    EXPECT_EQ(rig.probe.ProbeRegister(9), 2);
    // Every probe transaction opens and closes the device twice.
    EXPECT_EQ(rig.probe.Opens(), 6u);
    EXPECT_EQ(rig.probe.Closes(), 6u);
    EXPECT_TRUE(rig.probe.Faults().empty());
    EXPECT_TRUE(rig.target.Faults().empty());
}

TEST(Lpc950Link, TargetIdZeroIsNoTarget) {
    Rig rig;
    rig.probe.SetIdcodeReply(0);
    // An id code of 0 makes ConnectProbe answer -1 for no target.
    EXPECT_EQ(rig.lpc.ConnectProbe(), -1);
    rig.probe.SetIdcodeReply(0x80000000u);  // bit 0 clear is still an id for this target
    // The raw id comes back reinterpreted as int32_t, so 0x80000000 is returned as a negative
    // number and not taken as the -1 of a failure.
    EXPECT_EQ(rig.lpc.ReadTargetIdcode(), int32_t(0x80000000u));
}

// Each case runs on a fresh connected rig. prepare sets the images or the target, the command must
// return true, the recorded requests must match byte for byte, and check inspects the images and
// the target.
TEST(Lpc950Commands, RequestBytesAndTheImages) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> prepare;  // images, buffers and target before the command
        std::function<bool(Rig&)> command;
        std::vector<Bytes> requests;
        std::function<void(Rig&)> check;
    } cases[] = {
        {"direct read wraps at 8 bits",
         [](Rig& r) { r.Target({36, 0x00, 2, 0x55, 0x66}); },
         [](Rig& r) { return r.lpc.LpcReadDirect(0xFE, 4); },
         {{32, 0xFE, 4}},
         [](Rig& r) {
             // The read starts at 0xFE for four bytes and wraps at 8 bits, covering 0xFE, 0xFF,
             // 0x00 and 0x01. So 0x00 and 0x01 hold what the direct write 36 put there.
             EXPECT_EQ(r.data[0x00], 0x55);
             EXPECT_EQ(r.data[0x01], 0x66);
             EXPECT_EQ(r.data[0xFE], r.target.PeekDirect(0xFE));
         }},
        {"external read",
         [](Rig& r) { r.Target({38, 0xF0, 0x01, 2, 0xAB, 0xCD}); },
         [](Rig& r) { return r.lpc.LpcReadExternal(0x01F0, 0x20, r.xdata.data() + 0x1F0); },
         {{34, 0xF0, 0x01, 0x20}},
         [](Rig& r) {
             // Request 34 carries the address low byte first and then the length. The 0x20 bytes
             // fill 0x1F0 to 0x20F of the xdata image and nothing past it.
             EXPECT_EQ(r.xdata[0x1F0], 0xAB);
             EXPECT_EQ(r.xdata[0x1F1], 0xCD);
             EXPECT_EQ(r.xdata[0x200], 0xFF);  // no memory there
             EXPECT_EQ(r.xdata[0x210], 0x00);  // not read
         }},
        {"code read",
         [](Rig& r) { ASSERT_TRUE(r.target.LoadImage(0x3FFE, {0x12, 0x34})); },
         [](Rig& r) { return r.lpc.LpcReadProgram(0x3FFE, 3, r.code.data() + 0x3FFE); },
         {{35, 0xFE, 0x3F, 3}},
         [](Rig& r) { EXPECT_EQ(Bytes(r.code.begin() + 0x3FFE, r.code.begin() + 0x4001), (Bytes{0x12, 0x34, 0xFF})); }},
        {"direct write from the data image",
         [](Rig& r) { r.data[0x30] = 0xA1, r.data[0x31] = 0xA2; },
         [](Rig& r) { return r.lpc.LpcWriteDirect(0x30, 2); },
         {{36, 0x30, 2, 0xA1, 0xA2}},
         [](Rig& r) { EXPECT_EQ(r.target.PeekIram(0x31), 0xA2); }},
        {"indirect write: low RAM from the data image, upper RAM from the idata image",
         [](Rig& r) { r.data[0x7F] = 0x11, r.idata[0x7F] = 0xEE, r.idata[0x80] = 0x22, r.data[0x80] = 0x99; },
         [](Rig& r) { return r.lpc.LpcWriteIndirect(0x7F, 2); },
         {{37, 0x7F, 2, 0x11, 0x22}},
         [](Rig& r) {
             // The write spans 0x7F and 0x80. The request shows 0x11 from the data image below
             // 0x80 (not 0xEE) and 0x22 from the idata image at 0x80 (not 0x99).
             EXPECT_EQ(r.target.PeekIram(0x80), 0x22);
             EXPECT_EQ(r.target.PeekDirect(0x80), 0xFF);  // the port SFR is left alone
         }},
        {"external write",
         [](Rig& r) { r.xdata[0x100] = 1, r.xdata[0x101] = 2, r.xdata[0x102] = 3; },
         [](Rig& r) { return r.lpc.LpcWriteExternal(0x0100, 3, r.xdata.data() + 0x100); },
         {{38, 0x00, 0x01, 3, 1, 2, 3}},
         [](Rig& r) { EXPECT_EQ(r.target.PeekXdata(0x102), 3); }},
        {"program write",
         [](Rig& r) { r.code[0x40] = 0x74, r.code[0x41] = 0x01; },
         [](Rig& r) { return r.lpc.LpcWriteProgram(0x0040, 2, r.code.data() + 0x40); },
         {{39, 0x40, 0x00, 2, 0x74, 0x01}},
         [](Rig& r) { EXPECT_EQ(r.target.PeekCode(0x41), 0x01); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Connect();
        c.prepare(rig);
        // Drops the traffic of the connect and of prepare, so only the command's requests are
        // compared.
        rig.probe.ResetRecord();
        EXPECT_TRUE(c.command(rig));
        EXPECT_EQ(rig.Requests(), c.requests);
        c.check(rig);
        // No command in the table may latch the link error.
        EXPECT_FALSE(rig.u2.ProbeLinkError());
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

// Every case must return false and add no control call. A latched link error stays latched, and
// the cases without one must not raise it.
TEST(Lpc950Commands, RefusedWithoutTraffic) {
    struct Case {
        const char* name;
        bool running;
        bool linkError;
        std::function<bool(lpc950::USBLpc950&)> command;
    } cases[] = {
        {"direct read while running", true, false, [](auto& l) { return l.LpcReadDirect(0, 1); }},
        {"external read while running", true, false, [](auto& l) { return l.LpcReadExternal(0, 1, Scratch()); }},
        {"code read while running", true, false, [](auto& l) { return l.LpcReadProgram(0, 1, Scratch()); }},
        {"direct write while running", true, false, [](auto& l) { return l.WriteDirectByte(0x30, 1); }},
        {"indirect write while running", true, false, [](auto& l) { return l.WriteIndirectByte(0x90, 1); }},
        {"external range while running", true, false,
         [](auto& l) { return l.ReadExternalRange(0, 0x100, Scratch()); }},
        {"nothing to read", false, false, [](auto& l) { return l.LpcReadExternal(0, 0, Scratch()); }},
        {"more than a piece", false, false, [](auto& l) { return l.LpcReadProgram(0, 65, Scratch()); }},
        {"a piece past 0xFFFF", false, false, [](auto& l) { return l.LpcReadExternal(0xFFF0, 0x20, Scratch()); }},
        {"a write past 0xFFFF", false, false, [](auto& l) { return l.LpcWriteProgram(0xFFFF, 2, Scratch()); }},
        {"a range past 0xFFFF", false, false, [](auto& l) { return l.ReadExternalRange(0xFFF0, 0x40, Scratch()); }},
        {"context after a link error", false, true, [](auto& l) { return l.LpcReadContext(); }},
        {"context write after a link error", false, true, [](auto& l) { return l.LpcWriteContext(0, nullptr, 0); }},
        {"step after a link error", false, true, [](auto& l) { return l.LpcStep() != 0; }},
        {"end of run after a link error", false, true, [](auto& l) { return l.LpcEndRun(); }},
        {"program range after a link error", false, true,
         [](auto& l) {
             // The program range reports through its result, so anything other than Done counts
             // here as a refusal.
             uint32_t failing = 0;
             uint8_t byte = 1;
             return l.WriteProgramRange(0x10, &byte, 1, failing) == TProgramResult::Done;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Connect();
        if (c.linkError) {
            // The first exchange is made to fail, and the id code read that meets it latches the
            // link error before the command runs.
            rig.probe.FailExchangeAt(1);
            rig.lpc.ReadTargetIdcode();
            ASSERT_TRUE(rig.u2.ProbeLinkError());
        }
        rig.lpc.SetTargetRunning(c.running);
        // The count taken here must be unchanged after the command; that is how "without traffic"
        // is checked.
        size_t calls = rig.probe.ControlCalls();
        EXPECT_FALSE(c.command(rig.lpc));
        EXPECT_EQ(rig.probe.ControlCalls(), calls);
        EXPECT_EQ(rig.u2.ProbeLinkError(), c.linkError);
    }
}

TEST(Lpc950Context, ReadFillsTheImagesWithTheParityOfAcc) {
    struct Case {
        uint8_t acc;
        uint8_t pswSent;      // as the context reply carries it
        uint8_t pswExpected;  // in the data image
    } cases[] = {
        {0x03, 0x11, 0x10},  // even parity: bit 0 cleared though the reply had it
        {0x07, 0x10, 0x11},  // odd parity: bit 0 set though the reply had it clear
        {0x00, 0x98, 0x98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.acc));
        Rig rig;
        rig.Connect();
        Bytes r{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
        // The context goes in with PSW bit 0 clear, and the rewrite hook then puts pswSent into
        // byte 14 of the reply. For example, ACC 0x03 has two set bits (even parity), so 0x11
        // becomes 0x10; ACC 0x07 has three (odd), so 0x10 becomes 0x11.
        rig.Target(ContextWriteBytes(c.acc, r, 0x0124, 0x2F, c.pswSent & 0xFE, 0x42, 0x01, 0xBEEF, {}));
        uint8_t psw = c.pswSent;
        rig.port.rewrite = [psw](uint8_t* reply) { reply[14] = psw; };
        ASSERT_TRUE(rig.lpc.LpcReadContext());
        EXPECT_EQ(rig.Requests(), (std::vector<Bytes>{{40}}));
        EXPECT_EQ(rig.lpc.StatusByte(), 0x05);
        EXPECT_EQ(rig.lpc.ContextPc(), 0x0124);
        EXPECT_EQ(rig.data[0xD0], c.pswExpected);
        EXPECT_EQ(rig.data[0xE0], c.acc);
        EXPECT_EQ(rig.data[0x81], 0x2F);
        EXPECT_EQ(rig.data[0xF0], 0x42);
        EXPECT_EQ(rig.data[0xA2], 0x01);
        EXPECT_EQ(rig.data[0x83], 0xBE);
        EXPECT_EQ(rig.data[0x82], 0xEF);
        // PSW bits 3 and 4 pick the register bank, whose R0 sits at 8 × bank. For 0x98, 0x98 &
        // 0x18 = 0x18, so R0-R7 are expected at 0x18 to 0x1F and address 0 of bank 0 stays zero.
        uint8_t bank = c.pswSent & 0x18;
        EXPECT_EQ(Bytes(rig.data.begin() + bank, rig.data.begin() + bank + 8), r);
        if (bank != 0) {
            EXPECT_EQ(rig.data[0], 0x00);
        }
    }
}

TEST(Lpc950Context, WriteCarriesTheRegistersAndZeroToFourBreakpoints) {
    const std::vector<uint16_t> list = {0x0123, 0x0456, 0x789A, 0x00BC, 0x0DEF};
    for (size_t used = 0; used <= 4; ++used) {
        SCOPED_TRACE(used);
        Rig rig;
        rig.Connect();
        // The host's edits of R0-R7 (bank 0): never read, but written by the host.
        for (uint8_t i = 0; i < 8; ++i) {
            // Marks each of R0-R7 as edited by the host, so the context write takes them from the
            // data image.
            rig.data[i] = uint8_t(0x10 + i);
            rig.lpc.HostEdited(i);
        }
        // SFR addresses: ACC 0xE0, SP 0x81, PSW 0xD0, B 0xF0, DPH 0x83 and DPL 0x82, plus 0xA2,
        // the byte the write places after B.
        rig.data[0xE0] = 0x03, rig.data[0x81] = 0x30, rig.data[0xD0] = 0x00, rig.data[0xF0] = 0x42;
        rig.data[0xA2] = 0x01, rig.data[0x83] = 0x12, rig.data[0x82] = 0x34;
        // Only the first used entries of the five-entry list are passed, so the fifth address is
        // never sent.
        EXPECT_TRUE(rig.lpc.LpcWriteContext(0x0321, list.data(), used));
        std::vector<uint16_t> armed;
        for (size_t k = 0; k < used; ++k) armed.push_back(list[k]);
        Bytes expected = ContextWriteBytes(0x03, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}, 0x0321, 0x30, 0x00,
                                           0x42, 0x01, 0x1234, armed);
        // 2 + 8 + 8 + 4 × 5 = 38 whatever the breakpoint count, because unused slots are still
        // sent.
        ASSERT_EQ(expected.size(), 38u);
        EXPECT_EQ(rig.Requests(), std::vector<Bytes>{expected});
        // The target arms exactly the listed addresses and takes the new pc.
        EXPECT_EQ(rig.target.ArmedBreakpoints(), armed);
        EXPECT_EQ(rig.target.Pc(), 0x0321);
        EXPECT_EQ(rig.lpc.LastWriteStatus(), 0x05);
    }
}

TEST(Lpc950Context, RegistersGoToTheBankOfThePswWritten) {
    Rig rig;
    rig.Connect();
    // PSW 0x81 goes in with bit 0 cleared, and R0-R7 of bank 0 are 1 to 8.
    rig.Target(ContextWriteBytes(0, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 7, 0x81 & 0xFE, 0, 0, 0, {}));
    ASSERT_TRUE(rig.lpc.LpcReadContext());
    ASSERT_EQ(rig.data[0xD0], 0x80);  // ACC 0: parity clear
    // The host edits the bank field to 2 and R0-R7 of that bank.
    rig.data[0xD0] = uint8_t((rig.data[0xD0] & ~0x18) | (2 << 3));
    // Bank 2's R0 sits at 0x10.
    for (uint8_t i = 0; i < 8; ++i) rig.data[0x10 + i] = uint8_t(0xB0 + i);
    rig.probe.ResetRecord();
    EXPECT_TRUE(rig.lpc.LpcWriteContext(0, nullptr, 0));
    Bytes sent = rig.Requests().at(0);
    // Byte 13 of the write is PSW (after the command, ACC, eight registers, two pc bytes and SP),
    // and it carries bank 2.
    EXPECT_EQ(sent[13], 0x90);
    // Bytes 2 to 9, the registers, come from bank 2 of the image, not from bank 0.
    EXPECT_EQ(Bytes(sent.begin() + 2, sent.begin() + 10), (Bytes{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7}));
    for (uint8_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rig.target.PeekIram(uint8_t(0x10 + i)), 0xB0 + i);
        EXPECT_EQ(rig.target.PeekIram(i), i + 1);  // bank 0 keeps its values
    }
}

// A bank switched to that the image never held is read before the context write: the write sends
// the bank as the target holds it, never bytes that were neither read nor edited.
TEST(Lpc950Context, ABankSwitchReadsTheNewBankBeforeTheWrite) {
    Rig rig;
    rig.Connect();
    // PSW 0 selects bank 0, so the context read fills only bank 0 of the image.
    rig.Target(ContextWriteBytes(0, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 7, 0x00, 0, 0, 0, {}));
    const Bytes bank2 = {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
    // A direct write 36 of eight bytes at 0x10 fills bank 2 on the target without the driver
    // seeing it.
    Bytes poke{36, 0x10, 8};
    poke.insert(poke.end(), bank2.begin(), bank2.end());
    rig.Target(poke);
    ASSERT_TRUE(rig.lpc.LpcReadContext());
    // The host switches to bank 2 without editing any of its registers.
    rig.data[0xD0] = 0x10;
    rig.lpc.HostEdited(0xD0);
    rig.probe.ResetRecord();
    EXPECT_TRUE(rig.lpc.LpcWriteContext(0, nullptr, 0));
    const std::vector<Bytes> requests = rig.Requests();
    // The context write is preceded by a direct read of bank 2's eight bytes at 0x10.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (Bytes{32, 0x10, 8}));
    // The register bytes sent are the ones just read, so the target's bank 2 keeps its values.
    EXPECT_EQ(Bytes(requests[1].begin() + 2, requests[1].begin() + 10), bank2);
    for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(rig.target.PeekIram(uint8_t(0x10 + i)), bank2[i]);
    // Known now: the next context write reads nothing first.
    rig.probe.ResetRecord();
    EXPECT_TRUE(rig.lpc.LpcWriteContext(0, nullptr, 0));
    EXPECT_EQ(rig.Requests().size(), 1u);
}

// A run command's status byte is returned and also kept by the driver. A step answers 0x05 with
// link bits 1 and 0x06 with link bits 2, a go answers 0x01, and only the 0x05 answers count as
// halted good.
TEST(Lpc950Run, StatusBytesOfTheRunCommands) {
    struct Case {
        uint8_t linkBits;
        uint8_t (lpc950::USBLpc950::*command)();
        uint8_t status;
        bool haltedGood;
    } cases[] = {
        {1, &lpc950::USBLpc950::LpcStep, 0x05, true},
        {2, &lpc950::USBLpc950::LpcStep, 0x06, false},
        {1, &lpc950::USBLpc950::LpcGo, 0x01, false},
        {1, &lpc950::USBLpc950::LpcHalt, 0x05, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Connect();
        // 0x80 0xFE is an SJMP to itself, so the core can run without ever leaving address 0.
        ASSERT_TRUE(rig.target.LoadImage(0, {0x80, 0xFE}));
        rig.target.SetLinkBits(c.linkBits);
        // Calls the run command through the member pointer.
        uint8_t status = (rig.lpc.*c.command)();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rig.lpc.StatusByte(), c.status);
        EXPECT_EQ(lpc950::LpcHaltedGood(status), c.haltedGood);
    }
}

// MOV A,#1; INC A (x4); SJMP $
const Bytes kIncrements = {0x74, 0x01, 0x04, 0x04, 0x04, 0x04, 0x80, 0xFE};

TEST(Lpc950Run, StepExecutesOneInstructionAndChecksTheStatus) {
    struct Case {
        const char* name;
        uint8_t linkBits;
        bool ok;
        uint16_t pc;  // from the context read back
    } cases[] = {
        {"halted, link good (0x05)", 1, true, 0x0002},
        {"link bad (0x06)", 2, false, 0x0002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // The program is loaded before the connect, so the connect's reset finds it in place.
        ASSERT_TRUE(rig.target.LoadImage(0, kIncrements));
        rig.Connect();
        // The context as the connect's reset reads it: the step writes back what was read.
        ASSERT_TRUE(rig.lpc.LpcReadContext());
        rig.probe.ResetRecord();
        rig.target.SetLinkBits(c.linkBits);
        // Steps once from 0x0000. The result is false when the link bits give 0x06, and that
        // latches the link error.
        EXPECT_EQ(rig.lpc.StepSequence(0x0000), c.ok);
        EXPECT_EQ(rig.u2.ProbeLinkError(), !c.ok);
        // MOV A,#1 is two bytes long, so one instruction from 0 leaves pc 2 even when the link is
        // reported bad.
        EXPECT_EQ(rig.lpc.ContextPc(), c.pc);
        EXPECT_EQ(rig.target.InstructionCount(), 1u);
        std::vector<Bytes> requests = rig.Requests();
        ASSERT_EQ(requests.size(), 6u);
        // The step sends 3, 9, 0, then the 38-byte context write, then 43, 46, the context read
        // 40, and finally 3, 9, 2.
        EXPECT_EQ(requests[0], (Bytes{3, 9, 0}));
        EXPECT_EQ(requests[1].size(), 38u);
        // Bytes from index 18 on are the four breakpoint slots, all unused for a step.
        EXPECT_EQ(Bytes(requests[1].begin() + 18, requests[1].end()),
                  (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
        EXPECT_EQ(std::vector<Bytes>(requests.begin() + 2, requests.end()), (std::vector<Bytes>{{43}, {46}, {40}, {3, 9, 2}}));
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

TEST(Lpc950Run, GoToABreakpointAndAHaltedLoop) {
    Rig rig;
    ASSERT_TRUE(rig.target.LoadImage(0, kIncrements));
    rig.Connect();
    const uint16_t breakpoints[] = {0x0004, 0x0005};
    // Go from 0 with two breakpoints armed; 0x01 is the running status.
    rig.lpc.GoSequence(0x0000, breakpoints, 2);
    EXPECT_EQ(rig.lpc.StatusByte(), 0x01);
    EXPECT_EQ(rig.target.ArmedBreakpoints(), (std::vector<uint16_t>{0x0004, 0x0005}));
    int polls = 0;
    while (!rig.lpc.PollHalted() && polls < 100) ++polls;
    rig.lpc.ReadBack();
    // The context reports the breakpoint + 1: the true pc is one less.
    EXPECT_EQ(rig.lpc.ContextPc(), 0x0005);
    EXPECT_EQ(rig.target.Pc(), 0x0004);
    // MOV A,#1 and the INCs at 0x0002 and 0x0003 run before the core stops at 0x0004, so ACC is 1
    // + 2 = 3.
    EXPECT_EQ(rig.data[0xE0], 0x03);

    // A go on the endless loop stopped by a halt: the context gives the exact pc.
    rig.lpc.GoSequence(0x0006, nullptr, 0);
    EXPECT_FALSE(rig.lpc.PollHalted());
    EXPECT_TRUE(rig.lpc.HaltSequence());
    rig.lpc.ReadBack();
    // After a halt request the context pc needs no correction, unlike the breakpoint halt above.
    EXPECT_EQ(rig.lpc.ContextPc(), 0x0006);
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    EXPECT_TRUE(rig.target.Faults().empty());
}

TEST(Lpc950Run, AHaltThatDoesNotTakeLatchesTheLinkError) {
    Rig rig;
    ASSERT_TRUE(rig.target.LoadImage(0, kIncrements));
    rig.Connect();
    // The simulated target ignores halt requests, so HaltSequence fails and latches the link
    // error.
    rig.target.SetIgnoreHaltRequests(true);
    rig.lpc.GoSequence(0x0006, nullptr, 0);
    EXPECT_FALSE(rig.lpc.HaltSequence());
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    size_t calls = rig.probe.ControlCalls();
    rig.lpc.ReadBack();
    // With the link error latched, ReadBack makes no control call.
    EXPECT_EQ(rig.probe.ControlCalls(), calls);
}

// The engine's address rule serves a range up to the top of its space: the ranges take it as
// served (a piece that would pass 0xFFFF is refused, see RefusedWithoutTraffic).
TEST(Lpc950Ranges, PiecesOfAtMost64Bytes) {
    struct Case {
        const char* name;
        std::function<bool(lpc950::USBLpc950&)> range;
        std::vector<Bytes> requests;
    } cases[] = {
        {"external 0x0000-0x0100", [](auto& l) { return l.ReadExternalRange(0x0000, 0x101, Scratch()); },
         {{34, 0x00, 0x00, 64}, {34, 0x40, 0x00, 64}, {34, 0x80, 0x00, 64}, {34, 0xC0, 0x00, 64}, {34, 0x00, 0x01, 1}}},
        {"external up to 0xFFFF", [](auto& l) { return l.ReadExternalRange(0xFFF0, 0x10, Scratch()); },
         {{34, 0xF0, 0xFF, 16}}},
        {"code up to 0xFFFF", [](auto& l) { return l.ReadProgramRange(0xFFC0, 0x40, Scratch()); },
         {{35, 0xC0, 0xFF, 64}}},
        {"direct wraps", [](auto& l) { return l.ReadDirectRange(0xF0, 0x50, Scratch()); },
         {{32, 0xF0, 64}, {32, 0x30, 16}}},
        {"external write", [](auto& l) { return l.WriteExternalRange(0x01C0, 0x41, Scratch()); },
         {{38, 0xC0, 0x01, 64}, {38, 0x00, 0x02, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Connect();
        // For example, 0x101 bytes from 0 go as four 64-byte pieces plus one byte at 0x0100. A
        // direct range of 0x50 at 0xF0 sends 64 bytes wrapping past 0xFF to 0x2F, then 16 bytes at
        // 0x30.
        EXPECT_TRUE(c.range(rig.lpc));
        std::vector<Bytes> heads;
        // Keeps only each request's head: command 32 has a one-byte address, the others an address
        // low byte first and a length. Write payloads drop out of the comparison.
        for (const Bytes& r : rig.Requests()) heads.push_back(Bytes(r.begin(), r.begin() + (r[0] == 32 ? 3 : 4)));
        EXPECT_EQ(heads, c.requests);
    }
}

TEST(Lpc950Flash, RecordsInPiecesThatNeverCrossAPage) {
    struct Piece {
        uint16_t address;
        uint8_t length;
        bool operator==(const Piece& o) const { return address == o.address && length == o.length; }
    };
    struct Case {
        const char* name;
        uint32_t start, size;
        size_t refuseNth;    // the target refuses this piece (0: none)
        size_t failExchange; // this control call fails (0: none)
        std::vector<Piece> pieces;
        TProgramResult result;
        // The address reported back: the start on Done or when out of range, otherwise the address
        // of the first piece that was not written.
        uint32_t failing;
    } cases[] = {
        {"three pieces", 0x0030, 100, 0, 0, {{0x0030, 16}, {0x0040, 64}, {0x0080, 20}}, TProgramResult::Done, 0x0030},
        {"one page", 0x0040, 64, 0, 0, {{0x0040, 64}}, TProgramResult::Done, 0x0040},
        {"the last byte of the flash", 0x3FFF, 1, 0, 0, {{0x3FFF, 1}}, TProgramResult::Done, 0x3FFF},
        {"nothing", 0x0100, 0, 0, 0, {}, TProgramResult::Done, 0x0100},
        {"past 0xFFFF", 0xFFF0, 0x20, 0, 0, {}, TProgramResult::OutOfRange, 0xFFF0},
        {"above 0xFFFF", 0x10000, 1, 0, 0, {}, TProgramResult::OutOfRange, 0x10000},
        {"second piece refused", 0x0030, 100, 2, 0, {{0x0030, 16}, {0x0040, 64}}, TProgramResult::Failed, 0x0040},
        {"beyond the flash", 0x3FF0, 0x20, 0, 0, {{0x3FF0, 16}, {0x4000, 16}}, TProgramResult::Failed, 0x4000},
        // The failed write of the second piece never reaches the wire.
        {"link lost on the second piece", 0x0030, 100, 0, 3, {{0x0030, 16}}, TProgramResult::Failed, 0x0040},
    };
    // Pieces end at multiples of 0x40. 100 bytes from 0x0030 give 16 bytes up to 0x0040, then 64
    // up to 0x0080, then the remaining 20.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Connect();
        // Makes the target refuse the nth program write (command 39).
        if (c.refuseNth) rig.target.RefuseWriteAt(39, c.refuseNth);
        if (c.failExchange) rig.probe.FailExchangeAt(c.failExchange);
        Bytes record(c.size);
        // XOR with the offset ties each byte's value to its position, so a piece sent with the
        // wrong bytes shows up.
        for (uint32_t i = 0; i < c.size; ++i) record[i] = uint8_t(0x5A ^ i);
        uint32_t failing = 0;
        EXPECT_EQ(rig.lpc.WriteProgramRange(c.start, record.data(), c.size, failing), c.result);
        EXPECT_EQ(failing, c.failing);
        std::vector<Piece> pieces;
        for (const Bytes& r : rig.Requests()) {
            ASSERT_EQ(r[0], 39);
            // A piece is 39, the address low and high bytes, the length, and then exactly that
            // many bytes.
            ASSERT_EQ(r.size(), 4u + r[3]);
            pieces.push_back({uint16_t(r[1] | r[2] << 8), r[3]});
            // Each piece carries its bytes of the record.
            for (uint8_t i = 0; i < r[3]; ++i) EXPECT_EQ(r[4 + i], record[pieces.back().address - c.start + i]);
        }
        EXPECT_EQ(pieces, c.pieces);
        // Only a range that finished is checked against the target's code memory, byte for byte.
        if (c.result == TProgramResult::Done) {
            for (uint32_t i = 0; i < c.size; ++i) EXPECT_EQ(rig.target.PeekCode(uint16_t(c.start + i)), record[i]);
        }
    }
}

}  // namespace
