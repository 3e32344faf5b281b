// RQ_DLL through its exports on the simulated emulator: memory at the top of each space, the
// register accesses, code reads after downloads, the register block and the cache around runs,
// the breakpoint list's limit, and a lost link at many exchange positions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "tests/mcs51-emulator-uvision/RqDriverRig.h"

namespace {

using namespace rqdrivertest;

constexpr uint8_t kUntouched = 0x5A;

TEST_F(RqDriverTest, StartAndConnectAsUvisionMakesThem) {
    Bench b(files, Y3WithStandardPod());
    EXPECT_EQ(b.Start(), 8051);
    EXPECT_EQ(b.model.FpgaLoads(), 1u);
    EXPECT_EQ(b.Connect(), 0u);
    EXPECT_EQ(b.commands, std::vector<std::string>{"U $\r"});
    EXPECT_EQ(b.Reg(0x500), 0u);
    EXPECT_EQ(b.window.LinkLostPosts(), 0);
    EXPECT_TRUE(b.ui.Boxes().empty());
}

// The setup exports are the emulator's own: they answer neither the probe drivers' host queries
// nor read an option string.
TEST_F(RqDriverTest, TheSetupExportsAreTheEmulatorsOwn) {
    Bench b(files, Y3WithStandardPod());
    auto& face = *b.driver;
    for (uint32_t query : {100u, 109u}) EXPECT_EQ(face.DllUv3Cap(query, nullptr), 0) << query;
    EXPECT_EQ(face.DllUv3Cap(2, nullptr), 8051);
    tslink::TUvOptionsBlock block{};
    EXPECT_EQ(face.EnumUv351(&block, 1), 0);
    EXPECT_EQ(face.EnumUv351(nullptr, 2), 8051);
}

// The project option dialog of DllUv3Cap names a failed identification or a lost link in its
// title, as the identification's own dialog does.
TEST_F(RqDriverTest, TheOptionDialogNamesTheFailure) {
    struct Case {
        const char* name;
        uint32_t idcode;  // the FPGA's (0: the model's own)
        bool loseLink;
        const char* title;
    };
    for (const Case& c : {Case{"emulator up", 0, false, "Emulator option"},
                          Case{"failed identification", 0x12345678, false, "Can not found FPGA board"},
                          Case{"lost link", 0, true, "Can not connect USB"}}) {
        SCOPED_TRACE(c.name);
        sim::RqSetup setup = Y3WithStandardPod();
        setup.idcode = c.idcode;
        Bench b(files, setup);
        b.ui.confirm = false;
        EXPECT_EQ(b.Start(), c.idcode ? 0 : 8051);
        if (c.loseLink) {
            ASSERT_EQ(b.Connect(), 0u);
            b.pipes.FailExchangeAt(b.pipes.Requests().size() + 1);
            Bytes bytes(4);
            EXPECT_EQ(b.Read(0xF0000030, bytes), 2u);
            EXPECT_EQ(b.window.LinkLostPosts(), 1);
        }
        b.ui.dialogs.clear();
        EXPECT_EQ(b.driver->DllUv3Cap(1, nullptr), 0);
        EXPECT_EQ(b.ui.dialogs, std::vector<std::string>{c.title});
    }
}

TEST_F(RqDriverTest, RequestsEndAtTheTopOfTheirSpaceAndNeverWrap) {
    struct Case {
        const char* what;
        uint32_t code, address, length;
        uint32_t inside;  // bytes of the buffer a read fills
        uint32_t result;
    } cases[] = {
        {"XDATA read ending at the top", 1, 0x0100FFF0, 16, 16, 0},
        {"XDATA read one byte past", 1, 0x0100FFF0, 17, 16, 2},
        {"code read of 64 KB from the last byte", 1, 0xFF00FFFF, 0x10000, 1, 2},
        {"code read (code 4) past the top", 4, 0x0000FFFE, 4, 2, 2},
        {"DATA read past 0xFF: served up to there", 1, 0xF00000F8, 16, 8, 2},
        {"IDATA read past 0xFF: served up to there", 1, 0xF30000FC, 8, 4, 2},
        {"XDATA write one byte past", 2, 0x0100FFFF, 2, 0, 5},
        {"download write past the top", 3, 0x0000FF00, 0x200, 0, 5},
        {"length 0 at the top", 1, 0x0100FFFF, 0, 0, 0},
    };
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.pipes.ResetRecord();
        Bytes buffer(size_t(c.length) + 1, kUntouched);
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(b.driver->AG_MemAcc(c.code, buffer.data(), &record, c.length), c.result);
        if (c.code == 1 || c.code == 4) {
            for (size_t i = c.inside; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << i;
        }
        // No block command names an address past 0xFFFF of its space.
        for (const Bytes& r : b.pipes.Requests()) {
            if (r[0] < 65 || r[0] > 76) continue;
            const uint32_t address = uint32_t(r[2] | r[3] << 8);
            const uint32_t count = r[0] == 76 ? uint32_t(r[4] | r[5] << 8) : r[1];
            EXPECT_LE(address + count, 0x10000u);
        }
    }
}

// The emulator has no code or XDATA bank but the first: an access with bank bits (a download
// record at 0x10000, X:0x01010000) is refused and changes nothing, neither on the emulator nor in
// what the driver shows of bank 0.
TEST_F(RqDriverTest, BankedCodeAndXdataAreRefused) {
    struct Case {
        const char* what;
        uint32_t code, address;
        uint32_t result;
    } cases[] = {
        {"download record at 0x10000", 3, 0x00010000, 5},
        {"code write in bank 2", 2, 0xFF020000, 5},
        {"XDATA write in bank 1", 2, 0x01010010, 5},
        {"code read (code 4) in bank 1", 4, 0x00010000, 2},
        {"XDATA read in bank 1", 1, 0x01010010, 2},
    };
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    ASSERT_EQ(b.Write(0x00000000, kProgram, 3), 0u);
    ASSERT_EQ(b.Write(0x01000010, {0x11, 0x22, 0x33, 0x44}), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes buffer(4, kUntouched);
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(b.driver->AG_MemAcc(c.code, buffer.data(), &record, 4), c.result);
        if (c.result == 2) {
            EXPECT_EQ(buffer, Bytes(4, kUntouched));
        }
        // Bank 0 as the emulator holds it and as the driver shows it.
        for (uint16_t i = 0; i < 4; ++i) {
            EXPECT_EQ(b.model.Code(i), kProgram[i]) << i;
            EXPECT_EQ(b.model.Xdata(uint16_t(0x10 + i)), 0x11 * (i + 1)) << i;
        }
        Bytes code(4), xdata(4);
        b.Read(0xFF000000, code);
        b.Read(0x01000010, xdata);
        EXPECT_EQ(code, Bytes(kProgram.begin(), kProgram.begin() + 4));
        EXPECT_EQ(xdata, Bytes({0x11, 0x22, 0x33, 0x44}));
    }
    EXPECT_EQ(b.window.LinkLostPosts(), 0);
}

// Code reads show the emulator's code memory, which outlives a session and a failed download: the
// program it held before the connect, and after a download whose exchange failed (the link lost,
// the driver's image ahead of the emulator) what it holds after the next connect. A code read whose
// exchange fails is a read error, not the image's bytes.
TEST_F(RqDriverTest, CodeReadsShowTheEmulatorsCode) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    const Bytes held(kProgram.begin(), kProgram.begin() + 4);
    Bytes code(4);
    EXPECT_EQ(b.Read(0xFF000000, code), 0u);
    EXPECT_EQ(code, held);
    {
        SCOPED_TRACE("a download lost on the way");
        b.pipes.FailWriteAt(b.pipes.Exchanges() + 1);
        EXPECT_EQ(b.Write(0x00000000, {0x11, 0x22, 0x33, 0x44}, 3), 5u);
        EXPECT_EQ(b.model.Code(0), kProgram[0]);
        tslink::TUvOptionsBlock block{};
        ASSERT_EQ(b.driver->EnumUv351(&block, 2), 8051);
        ASSERT_EQ(b.Connect(), 0u);
        EXPECT_EQ(b.Read(0xFF000000, code), 0u);
        EXPECT_EQ(code, held);
    }
    {
        SCOPED_TRACE("a code read lost on the way");
        b.pipes.FailExchangeAt(b.pipes.Exchanges() + 1);
        Bytes lost(2, kUntouched);
        EXPECT_EQ(b.Read(0xFF000300, lost), 2u);
        EXPECT_EQ(b.window.LinkLostPosts(), 2);
    }
}

// An enumeration within a session identifies the emulator again, which sets its CPU up anew (to
// resume at 0): the pc the host is shown, and where the next step goes from, are the emulator's.
TEST_F(RqDriverTest, AnEnumerationWithinASessionIsFollowed) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    ASSERT_EQ(b.Write(0x00000000, kProgram, 3), 0u);
    b.Breakpoint(0xFF000000 | 0x0008);
    ASSERT_EQ(b.driver->AG_GoStep(tslink::kGoRun, 0, nullptr), 0u);
    ASSERT_EQ(b.Reg(0x500), 0x0008u);
    tslink::TUvOptionsBlock block{};
    ASSERT_EQ(b.driver->EnumUv351(&block, 2), 8051);
    EXPECT_EQ(b.Reg(0x500), uint32_t(b.model.TrueRegisters().pc));
    EXPECT_EQ(b.driver->AG_GoStep(tslink::kGoStep, 1, nullptr), 0u);
    EXPECT_EQ(b.Reg(0x500), uint32_t(b.model.TrueRegisters().pc));
    EXPECT_EQ(b.window.LinkLostPosts(), 0);
}

// A register edit waits in the driver for the next run (R0 is the monitor's saved byte); a
// disconnect drops it, and the next session shows the registers the CPU holds.
TEST_F(RqDriverTest, AnEditLeftBeforeADisconnectIsNotShownAfterTheConnect) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    for (uint32_t r : {0u, 1u}) ASSERT_EQ(b.SetReg(r, 0x33), 0u);
    b.driver->AG_Init(tslink::kAgDisconnect, nullptr);
    ASSERT_EQ(b.Connect(), 0u);
    for (uint8_t r : {0, 1}) EXPECT_EQ(b.Reg(r), b.model.TrueIram(r)) << int(r);
    EXPECT_EQ(b.Reg(1), 0x33u);  // R1 was written to the CPU at once
}

TEST_F(RqDriverTest, RegisterAccessAndTheRegisterBlock) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    // Register 24 goes into DPL and DPH of the snapshot, which reaches the CPU with the next run.
    EXPECT_EQ(b.SetReg(24, 0x1234), 0u);
    EXPECT_EQ(b.driver->Rq().Commands().Snapshot().dpl, 0x34);
    EXPECT_EQ(b.driver->Rq().Commands().Snapshot().dph, 0x12);
    EXPECT_EQ(b.Reg(24), 0x1234u);
    // A register and memory written before a go reach the running program: R0 of bank 0 and
    // DATA 0x30, which the loop increments.
    EXPECT_EQ(b.SetReg(0, 0x77), 0u);
    EXPECT_EQ(b.Write(0xF0000030, {0x40}), 0u);
    EXPECT_EQ(b.SetReg(0x500, kLoop), 0u);
    EXPECT_EQ(b.driver->AG_GoStep(tslink::kGoStep, 3, nullptr), 0u);
    EXPECT_EQ(b.Reg(0x500), uint32_t(kLoop + 5));  // INC, MOV, MOVX
    EXPECT_EQ(b.Reg(0), 0x77u);
    EXPECT_EQ(b.model.TrueRegisters().acc, 0x41);
    // The go started past MOV DPTR: MOVX went to the DPTR written before it.
    EXPECT_EQ(b.model.Xdata(0x1234), 0x41);
}

// While the CPU is stopped its monitor works in the bytes it saved (R0 of the standard POD,
// DATA 0x00-0x03 of the LPC-small POD, 0x00-0x05 of the LPC-flash POD): reads and writes of DATA
// and IDATA there, and the register bank's registers, are the saved CPU's. Checked on the
// emulator across a step over instructions that touch none of them.
TEST_F(RqDriverTest, TheBytesTheMonitorSavedAreTheCpusAndRegisterWritesReachIt) {
    for (int row : {3, 9, 10}) {
        SCOPED_TRACE(row);
        PutSettings(row);
        Bench b(files, Y3WithPod(row));
        ASSERT_EQ(b.Start(), 8051);
        ASSERT_EQ(b.Connect(), 0u);
        ASSERT_EQ(b.Write(0x00000000, kProgram, 3), 0u);
        auto step = [&] { ASSERT_EQ(b.driver->AG_GoStep(tslink::kGoStep, 1, nullptr), 0u); };
        auto holds = [&](uint8_t address, const Bytes& expected) {
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(b.model.TrueIram(uint8_t(address + i)), expected[i]) << address + i;
            for (uint32_t space : {0xF0000000u, 0xF3000000u}) {
                Bytes bytes(expected.size());
                EXPECT_EQ(b.Read(space | address, bytes), 0u);
                EXPECT_EQ(bytes, expected) << std::hex << space;
            }
        };
        step();
        Bytes truth(8);
        for (uint8_t i = 0; i < 8; ++i) truth[i] = b.model.TrueIram(i);
        holds(0, truth);
        // DATA and IDATA writes over the bank survive the next step.
        ASSERT_EQ(b.Write(0xF0000000, {0x71, 0x72, 0x73, 0x74}), 0u);
        ASSERT_EQ(b.Write(0xF3000004, {0x75, 0x76, 0x77, 0x78}), 0u);
        step();
        holds(0, {0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78});
        EXPECT_EQ(b.Reg(0), 0x71u);
        EXPECT_EQ(b.Reg(5), 0x76u);
        // Register writes of bank 0, then of bank 1 (the PSW written through the view), and SP.
        for (uint32_t r = 0; r < 8; ++r) ASSERT_EQ(b.SetReg(r, 0x30 + r), 0u);
        step();
        holds(0, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37});
        for (uint32_t r = 0; r < 8; ++r) EXPECT_EQ(b.Reg(r), 0x30 + r) << r;
        ASSERT_EQ(b.ViewSet(1, 0x104, 1), 0);
        ASSERT_EQ(b.ViewSet(1, 0x12, 0x3F), 0);
        ASSERT_EQ(b.SetReg(2, 0x44), 0u);
        step();
        EXPECT_EQ(b.model.TrueRegisters().psw & 0x18, 0x08);
        EXPECT_EQ(b.model.TrueRegisters().sp, 0x3F);
        EXPECT_EQ(b.model.TrueIram(0x0A), 0x44);
        EXPECT_EQ(b.Reg(2), 0x44u);
        holds(0, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37});
        EXPECT_EQ(b.model.Faults(), std::vector<std::string>{});
        EXPECT_EQ(b.window.LinkLostPosts(), 0);
    }
}

// uVision's reset: the registers the host reads afterwards are the reset CPU's, and the CPU on
// the emulator holds them (not only from the next run on).
TEST_F(RqDriverTest, AResetShowsAndLeavesTheResetRegisters) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    ASSERT_EQ(b.Write(0x00000000, kProgram, 3), 0u);
    ASSERT_EQ(b.driver->AG_GoStep(tslink::kGoStep, 4, nullptr), 0u);
    ASSERT_EQ(b.Reg(24), 0xF010u);
    ASSERT_NE(b.Reg(20), 0u);
    EXPECT_EQ(b.driver->AG_Init(tslink::kAgReset, nullptr), 0u);
    EXPECT_EQ(b.Reg(20), 0u);
    EXPECT_EQ(b.Reg(24), 0u);
    EXPECT_EQ(b.Reg(0x500), 0u);
    Bytes sfr(1);
    EXPECT_EQ(b.Read(0xF00000E0, sfr), 0u);
    EXPECT_EQ(sfr[0], 0);
    const sim::mcs51::Registers truth = b.model.TrueRegisters();
    EXPECT_EQ(truth.pc, 0);
    EXPECT_EQ(truth.acc, 0);
    EXPECT_EQ(truth.dptr, 0);
    EXPECT_EQ(truth.sp, 7);
    EXPECT_EQ(b.model.Faults(), std::vector<std::string>{});
}

TEST_F(RqDriverTest, RegisterViewEditsGoThroughTheRegisterBlock) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.viewRegistrations, 0);
    ASSERT_EQ(b.Connect(), 0u);
    ASSERT_EQ(b.viewRegistrations, 1);
    ASSERT_EQ(b.view.itemCount, 22);
    rq::RqEngine& engine = b.driver->Rq();
    const rq::TRegisterSnapshot& snap = engine.Commands().Snapshot();
    const std::array<uint8_t, 256>& data = engine.Commands().DataMirror();
    b.model.Cpu().WriteDirect(0x13, 0x31);  // R3 of bank 2, which the edits below must leave alone
    // Every edit answers 0. The PSW fields change only their own bits; a new bank's R0-R7 are the
    // emulator's bytes there (bank 0 keeps the edit of R3).
    struct Case {
        const char* what;
        uint16_t group, code;
        uint64_t value;
        std::function<bool()> took;
    };
    const Case cases[] = {
        {"r3", 0, 3, 0x5A, [&] { return data[3] == 0x5A && b.Reg(3) == 0x5A; }},
        {"a", 1, 0x10, 0x41, [&] { return snap.acc == 0x41 && b.Reg(20) == 0x41; }},
        {"b", 1, 0x11, 0x22, [&] { return snap.b == 0x22; }},
        {"sp", 1, 0x12, 0x3F, [&] { return data[0x81] == 0x3F; }},
        {"dptr", 1, 0x13, 0x1234, [&] { return snap.dpl == 0x34 && snap.dph == 0x12 && b.Reg(24) == 0x1234; }},
        {"pc, 16 bits kept", 1, 0x14, 0xFF000123,
         [&] {
             b.view.get(b.ViewItem(1, 0x14), 0x80000000u);  // the host's refresh after the edit
             return b.Reg(0x500) == 0x123 && b.pcVariable == 0x123;
         }},
        {"cy", 1, 0x107, 1, [&] { return snap.psw == 0x80; }},
        {"rs", 1, 0x104, 2,
         [&] {
             return snap.psw == 0x90 && data[0x13] == 0x31 && b.Reg(3) == 0x31 && b.model.TrueIram(0x13) == 0x31 &&
                    b.model.TrueIram(0x03) == 0x5A;
         }},
        {"psw", 1, 0x100, 0x00, [&] { return snap.psw == 0x00; }},
        {"rs cut to its field", 1, 0x104, 7, [&] { return snap.psw == 0x18; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(b.ViewSet(c.group, c.code, c.value), 0);
        EXPECT_TRUE(c.took());
    }
    // Items outside the table and the empty row change nothing.
    const rq::TRegisterSnapshot before = snap;
    for (uint16_t code : {uint16_t(0x15), uint16_t(0x16), uint16_t(0x108), uint16_t(0x200)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(b.ViewSet(1, code, 0x99), 0);
        EXPECT_EQ(std::memcmp(&before, &snap, sizeof snap), 0);
    }
    // The edits reach the program: a go from the loop with the DPTR written through the view.
    ASSERT_EQ(b.ViewSet(1, 0x13, 0x2000), 0);
    ASSERT_EQ(b.ViewSet(1, 0x100, 0x00), 0);
    ASSERT_EQ(b.ViewSet(1, 0x14, kLoop), 0);
    EXPECT_EQ(b.driver->AG_GoStep(tslink::kGoStep, 3, nullptr), 0u);
    EXPECT_EQ(b.Reg(0x500), uint32_t(kLoop + 5));
    EXPECT_EQ(b.model.Xdata(0x2000), b.model.TrueRegisters().acc);
    EXPECT_TRUE(b.ui.Boxes().empty());
}

TEST_F(RqDriverTest, ARegisterViewEditMeetingALostLinkPostsTheLossOnce) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    // The refresh's exchange fails; the edit that follows finds the loss and posts it.
    b.pipes.FailExchangeAt(b.pipes.Requests().size() + 1);
    EXPECT_EQ(b.ViewSet(1, 0x10, 0x41), 0);
    EXPECT_EQ(b.window.LinkLostPosts(), 1);
    const rq::TRegisterSnapshot before = b.driver->Rq().Commands().Snapshot();
    EXPECT_EQ(b.ViewSet(1, 0x11, 0x22), 0);
    EXPECT_EQ(std::memcmp(&before, &b.driver->Rq().Commands().Snapshot(), sizeof before), 0);
    EXPECT_EQ(b.window.LinkLostPosts(), 1);
    EXPECT_TRUE(b.ui.Boxes().empty());
}

TEST_F(RqDriverTest, EdgeCasesOfMemoryAndRuns) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    rq::RqEngine& engine = b.driver->Rq();
    {
        SCOPED_TRACE("code reads after download writes");
        EXPECT_EQ(b.Write(0x00000100, {0xDE, 0xAD, 0xBE, 0xEF}, 3), 0u);
        Bytes code(4);
        tslink::TAgMemAccRecord record{0x00000100, 0};
        EXPECT_EQ(b.driver->AG_MemAcc(4, code.data(), &record, 4), 0u);
        EXPECT_EQ(code, Bytes({0xDE, 0xAD, 0xBE, 0xEF}));
        EXPECT_EQ(b.model.Code(0x100), 0xDE);
    }
    {
        SCOPED_TRACE("DATA writes below 0x20 make the register block stale");
        struct Case {
            uint32_t address;
            bool stale;
        };
        for (const Case& c : {Case{0xF0000005, true}, Case{0xF300001F, true}, Case{0xF0000020, false},
                              Case{0xF3000040, false}, Case{0x01000005, false}}) {
            SCOPED_TRACE(c.address);
            b.Reg(0);
            ASSERT_TRUE(engine.CoreStateValid());
            EXPECT_EQ(b.Write(c.address, {0x99}), 0u);
            EXPECT_EQ(engine.CoreStateValid(), !c.stale);
        }
        EXPECT_EQ(b.Reg(5), 0x99u);
    }
    {
        SCOPED_TRACE("the invalidation after a run");
        Bytes d(4), x(4);
        b.Read(0xF0000030, d);
        b.Read(0x01000010, x);
        uint16_t* data = engine.Cache().AttributeWordOf(0xF0000030);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(*data & 0x8000);
        b.SetReg(0x500, kLoop);
        b.driver->AG_GoStep(tslink::kGoStep, 1, nullptr);
        EXPECT_FALSE(*engine.Cache().AttributeWordOf(0xF0000030) & 0x8000);
        EXPECT_FALSE(*engine.Cache().AttributeWordOf(0x01000010) & 0x8000);
    }
}

TEST_F(RqDriverTest, AGoFromABreakpointStepsFirstAndTheListHasItsLimit) {
    Bench b(files, Y3WithStandardPod());
    ASSERT_EQ(b.Start(), 8051);
    ASSERT_EQ(b.Connect(), 0u);
    b.Breakpoint(0xFF000000 | kLoop);
    EXPECT_EQ(b.driver->AG_GoStep(tslink::kGoRun, 0, nullptr), 0u);
    EXPECT_EQ(b.Reg(0x500), kLoop);
    EXPECT_EQ(b.pcVariable, kLoop);
    // From the breakpoint: the step goes past it, the go comes round to it again (DATA 0x30 counts).
    Bytes before(1), after(1);
    b.Read(0xF0000030, before);
    EXPECT_EQ(b.driver->AG_GoStep(tslink::kGoRun, 0, nullptr), 0u);
    EXPECT_EQ(b.Reg(0x500), kLoop);
    b.Read(0xF0000030, after);
    EXPECT_EQ(uint8_t(after[0] - before[0]), 1);
    // The list takes 500 addresses; the 501st is not armed.
    rq::RqEngine& engine = b.driver->Rq();
    for (uint32_t a = 0x1000; a < 0x1000 + 600; ++a) engine.ChangeBreakpoint(true, a);
    EXPECT_EQ(engine.Breakpoints().Count(), rq::kBreakAddressLimit);
    EXPECT_FALSE(engine.Breakpoints().Contains(0x1000 + 550));
}

// A breakpoint counted 3 stops on its third pass whether or not the chip matches a breakpoint at
// the address a go resumes from: between the passes the go steps off it from the PC it stopped at.
TEST_F(RqDriverTest, ACountedBreakpointStopsOnItsThirdPass) {
    for (bool match : {true, false}) {
        SCOPED_TRACE(match);
        sim::RqSetup setup = Y3WithStandardPod();
        setup.resumeMatch = match;
        Bench b(files, setup);
        ASSERT_EQ(b.Start(), 8051);
        ASSERT_EQ(b.Connect(), 0u);
        ASSERT_EQ(b.Write(0x00000000, kProgram, 3), 0u);
        ASSERT_EQ(b.Write(0xF0000030, {0x00}), 0u);
        // 0005 follows INC 30h: the third pass has counted three.
        b.Breakpoint(0xFF000005, 3);
        EXPECT_EQ(b.driver->AG_GoStep(tslink::kGoRun, 0, nullptr), 0u);
        EXPECT_EQ(b.Reg(0x500), 0x0005u);
        EXPECT_EQ(b.model.TrueRegisters().pc, 0x0005);
        EXPECT_EQ(b.model.TrueIram(0x30), 3);
    }
}

// Without RQ.MDB or RQ.FMD at start-up (message 1680 then) the driver is not ready: it cannot be
// enumerated, a connect answers 1, the memory, register and run exports answer 1 and the others as
// after a lost link; none of them reaches the emulator or tells the host of a lost link.
TEST_F(RqDriverTest, ADriverThatIsNotReadyReachesNoEmulator) {
    struct Call {
        const char* what;
        std::function<uint32_t(Bench&)> call;
        uint32_t result;
    };
    const Call calls[] = {
        {"connect", [](Bench& b) { return b.Connect(); }, 1},
        {"feature query", [](Bench& b) { return b.driver->AG_Init(0x201, nullptr); }, 0},
        {"host window", [](Bench& b) { return b.driver->AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(kWindow)); }, 0},
        {"DATA read", [](Bench& b) { Bytes d(4); return b.Read(0xF0000030, d); }, 1},
        {"code read (code 4)",
         [](Bench& b) {
             Bytes c(4);
             tslink::TAgMemAccRecord record{0x0123, 0};
             return b.driver->AG_MemAcc(4, c.data(), &record, 4);
         },
         1},
        {"code write", [](Bench& b) { return b.Write(0x00000000, {0x02, 0x01, 0x23}, 3); }, 1},
        {"XDATA write", [](Bench& b) { return b.Write(0x01000010, {0x11}); }, 1},
        {"attributes", [](Bench& b) {
             tslink::TAgMemAttRecord record{};
             record.address = 0xFF000000;
             record.length = 4;
             return b.driver->AG_MemAtt(1, 7, &record);
         }, 1},
        {"register read", [](Bench& b) { uint32_t v = 0; return b.driver->AG_RegAcc(1, 0x500, &v); }, 1},
        {"register write", [](Bench& b) { return b.SetReg(5, 0x42); }, 1},
        {"all registers", [](Bench& b) { return b.driver->AG_AllReg(1, nullptr); }, 1},
        {"step", [](Bench& b) { return b.driver->AG_GoStep(tslink::kGoStep, 1, nullptr); }, 1},
        {"go until 0x0005",
         [](Bench& b) {
             uint32_t until = 0xFF000005;
             return b.driver->AG_GoStep(tslink::kGoUntil, 0, &until);
         },
         1},
        {"stop", [](Bench& b) { return b.driver->AG_GoStep(tslink::kGoStop, 0, nullptr); }, 1},
        {"breakpoint query", [](Bench& b) { uint32_t a = 0xFF000123; return b.driver->AG_BpInfo(1, &a); }, 0},
        {"history", [](Bench& b) { return b.driver->AG_HistFunc(3, 0, 0, nullptr); }, 0},
        {"reset", [](Bench& b) { return b.driver->AG_Init(tslink::kAgReset, nullptr); }, 0},
        {"disconnect", [](Bench& b) { return b.driver->AG_Init(tslink::kAgDisconnect, nullptr); }, 0},
        {"enumeration", [](Bench& b) { tslink::TUvOptionsBlock block{}; return uint32_t(b.driver->EnumUv351(&block, 2)); }, 0},
        {"settings", [](Bench& b) { return uint32_t(b.driver->DllUv3Cap(2, nullptr)); }, 0},
    };
    for (const char* missing : {"RQ.MDB", "RQ.FMD"}) {
        SCOPED_TRACE(missing);
        const Bytes kept = Get(missing);
        ASSERT_TRUE(files.Remove(Path(missing)));
        Bench b(files, Y3WithStandardPod());
        ASSERT_EQ(b.ui.Boxes().size(), 1u);  // message 1680 with the file's path, at start-up
        EXPECT_EQ(b.Start(), 0);
        const size_t sent = b.pipes.Requests().size();
        for (const Call& c : calls) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.call(b), c.result);
            EXPECT_EQ(b.pipes.Requests().size(), sent);
        }
        EXPECT_EQ(b.window.LinkLostPosts(), 0);
        EXPECT_EQ(b.ui.Boxes().size(), 1u);
        EXPECT_TRUE(b.commands.empty());
        EXPECT_EQ(b.model.Code(0), kProgram[0]);
        Put(missing, kept);
    }
}

// Code bytes come from the emulator once and then from the driver's image, across runs and the
// driver's own writes; a new session, an enumeration within one and a lost link fetch them again.
TEST_F(RqDriverTest, CodeIsFetchedOnceAndStaysKnownAcrossRuns) {
    struct Case {
        const char* what;
        std::function<void(Bench&)> between;
        bool fetchedAgain;
    };
    const Case cases[] = {
        {"a second read", [](Bench&) {}, false},
        {"steps and a go to a breakpoint",
         [](Bench& b) {
             b.driver->AG_GoStep(tslink::kGoStep, 3, nullptr);
             b.Breakpoint(0xFF000008);
             b.driver->AG_GoStep(tslink::kGoRun, 0, nullptr);
         },
         false},
        {"DATA and XDATA writes",
         [](Bench& b) {
             b.Write(0xF0000030, {0x01});
             b.Write(0x01000010, {0x02});
         },
         false},
        {"a code write into the window", [](Bench& b) { b.Write(0xFF000040, {0x12, 0x34}); }, false},
        {"a download into the window", [](Bench& b) { b.Write(0x00000050, {0x56, 0x78}, 3); }, false},
        {"an enumeration within the session",
         [](Bench& b) {
             tslink::TUvOptionsBlock block{};
             b.driver->EnumUv351(&block, 2);
         },
         true},
        {"a disconnect and a connect",
         [](Bench& b) {
             b.driver->AG_Init(tslink::kAgDisconnect, nullptr);
             b.Connect();
         },
         true},
        {"a lost link, the enumeration and a connect",
         [](Bench& b) {
             b.pipes.FailExchangeAt(b.pipes.Exchanges() + 1);
             Bytes d(1);
             b.Read(0xF0000030, d);
             tslink::TUvOptionsBlock block{};
             b.driver->EnumUv351(&block, 2);
             b.Connect();
         },
         true},
    };
    constexpr uint32_t kWindowBytes = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(files, Y3WithStandardPod());
        ASSERT_EQ(b.Start(), 8051);
        ASSERT_EQ(b.Connect(), 0u);
        Bytes code(kWindowBytes);
        size_t before = b.pipes.Exchanges();
        ASSERT_EQ(b.Read(0xFF000000, code), 0u);
        const size_t fetch = b.pipes.Exchanges() - before;
        EXPECT_EQ(fetch, (kWindowBytes + 55) / 56);
        c.between(b);
        before = b.pipes.Exchanges();
        ASSERT_EQ(b.Read(0xFF000000, code), 0u);
        EXPECT_EQ(b.pipes.Exchanges() - before, c.fetchedAgain ? fetch : 0u);
        for (uint16_t a = 0; a < kWindowBytes; ++a) ASSERT_EQ(code[a], b.model.Code(a)) << a;
        EXPECT_EQ(b.model.Faults(), std::vector<std::string>{});
    }
}

// A register that lives in internal RAM is one value: R0-R7 are the emulator's bytes of the bank
// the PSW selects, in the register export and in DATA alike; an edit changes exactly the bytes the
// host wrote, and a switch of bank changes which bytes the registers are and writes none. The
// emulator's banks 1-3 and R1-R7 of bank 0 hold bytes of their own before each case; the host has
// read the registers and DATA 0x00-0x07.
TEST_F(RqDriverTest, ARegisterThatLivesInMemoryIsOneValue) {
    struct Case {
        const char* what;
        std::function<void(Bench&)> act;
        std::map<uint8_t, uint8_t> written;  // the internal RAM bytes the host wrote
        uint8_t bank;                        // the bank the PSW selects afterwards
    };
    const Case cases[] = {
        {"bank 1 chosen through the view's rs field", [](Bench& b) { b.ViewSet(1, 0x104, 1); }, {}, 1},
        {"bank 2 chosen through the view's psw", [](Bench& b) { b.ViewSet(1, 0x100, 0x10); }, {}, 2},
        {"bank 3 chosen by a DATA write of PSW", [](Bench& b) { b.Write(0xF00000D0, {0x18}); }, {}, 3},
        {"r5 written, DATA 0x05 read before", [](Bench& b) { b.SetReg(5, 0x42); }, {{0x05, 0x42}}, 0},
        {"r2 written after a DATA write into the bank",
         [](Bench& b) {
             b.Write(0xF0000006, {0x66});
             b.SetReg(2, 0x22);
         },
         {{0x06, 0x66}, {0x02, 0x22}},
         0},
        {"r3 edited in the view after a switch to bank 1",
         [](Bench& b) {
             b.ViewSet(1, 0x104, 1);
             b.ViewSet(0, 3, 0x5A);
         },
         {{0x0B, 0x5A}},
         1},
        {"bank 1 chosen after an IDATA write into it",
         [](Bench& b) {
             b.Write(0xF300000C, {0x77});
             b.ViewSet(1, 0x104, 1);
         },
         {{0x0C, 0x77}},
         1},
        {"the whole block handed back (AG_AllReg 2) after a DATA write into the bank",
         [](Bench& b) {
             b.Write(0xF0000003, {0x99});
             b.driver->AG_AllReg(2, nullptr);
         },
         {{0x03, 0x99}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(files, Y3WithStandardPod());
        ASSERT_EQ(b.Start(), 8051);
        ASSERT_EQ(b.Connect(), 0u);
        for (uint8_t a = 1; a < 0x20; ++a) b.model.Cpu().WriteDirect(a, uint8_t(0x80 + a));
        b.Reg(0);
        Bytes shown(8);
        ASSERT_EQ(b.Read(0xF0000000, shown), 0u);
        Bytes before(0x20);
        for (uint8_t a = 0; a < 0x20; ++a) before[a] = b.model.TrueIram(a);
        c.act(b);
        auto holds = [&](const char* when) {
            SCOPED_TRACE(when);
            for (uint8_t a = 0; a < 0x20; ++a) {
                const auto w = c.written.find(a);
                EXPECT_EQ(b.model.TrueIram(a), w == c.written.end() ? before[a] : w->second) << int(a);
            }
            const uint8_t base = uint8_t(c.bank * 8);
            for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(b.Reg(i), b.model.TrueIram(uint8_t(base + i))) << int(i);
            for (uint32_t space : {0xF0000000u, 0xF3000000u}) {
                Bytes bytes(8);
                EXPECT_EQ(b.Read(space | base, bytes), 0u);
                for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], b.model.TrueIram(uint8_t(base + i))) << int(i);
            }
        };
        holds("stopped");
        // The next run starts with the PSW the host chose; it touches no register bank.
        ASSERT_EQ(b.driver->AG_GoStep(tslink::kGoStep, 1, nullptr), 0u);
        EXPECT_EQ(b.model.TrueRegisters().psw & 0x18, c.bank * 8);
        holds("after a step");
        EXPECT_EQ(b.model.Faults(), std::vector<std::string>{});
        EXPECT_EQ(b.window.LinkLostPosts(), 0);
    }
}

// The session after the start: connect, memory, a download, a breakpoint, steps and a go.
void Session(RqDriverTest::Bench& b) {
    b.Connect();
    Bytes bytes(300);
    b.Read(0x01000000, bytes);
    b.Write(0x00000000, kProgram, 3);
    b.Breakpoint(0xFF000000 | 0x0008);
    b.driver->AG_GoStep(tslink::kGoStep, 2, nullptr);
    b.driver->AG_GoStep(tslink::kGoRun, 0, nullptr);
    b.Read(0xF0000000, bytes);
}

TEST_F(RqDriverTest, ALostLinkIsPostedOnceAndTheNextEnumerationIdentifiesAgain) {
    size_t exchanges = 0;
    {
        Bench b(files, Y3WithStandardPod());
        ASSERT_EQ(b.Start(), 8051);
        const size_t base = b.pipes.Requests().size();
        Session(b);
        exchanges = b.pipes.Requests().size() - base;
        EXPECT_EQ(b.window.LinkLostPosts(), 0);
    }
    for (size_t failAt = 1; failAt <= exchanges; failAt += 1 + exchanges / 16) {
        SCOPED_TRACE(failAt);
        Bench b(files, Y3WithStandardPod());
        ASSERT_EQ(b.Start(), 8051);
        b.pipes.FailExchangeAt(b.pipes.Requests().size() + failAt);
        Session(b);
        EXPECT_EQ(b.window.LinkLostPosts(), 1);
        // The exports now refuse; the next enumeration finds the emulator again.
        Bytes bytes(4);
        EXPECT_EQ(b.Read(0xF0000000, bytes), 1u);
        tslink::TUvOptionsBlock block{};
        EXPECT_EQ(b.driver->EnumUv351(&block, 2), 8051);
        EXPECT_EQ(b.Connect(), 0u);
        EXPECT_EQ(b.Read(0xF0000030, bytes), 0u);
        EXPECT_EQ(b.window.LinkLostPosts(), 1);
    }
}

}  // namespace
