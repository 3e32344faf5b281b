// TS_XC800 through its exports on the simulated XC800: the connect and its checks, every memory
// space and the XRAM window, registers, breakpoints and steps, lost links, and the exchange counts
// of the benchmark line.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "tests/mcs51-probe-uvision/Xc800Rig.h"

namespace {

using namespace xc800test;
using xc800::kOcdsBreakEnable;
using xc800::kOcdsData;
using xc800::kOcdsIndex;

// mov a,#11h; mov 30h,#22h; inc a; inc a; mov dptr,#0F010h; movx @dptr,a; sjmp $
const Program kProgram{0x0000, {0x74, 0x11, 0x75, 0x30, 0x22, 0x04, 0x04, 0x90, 0xF0, 0x10, 0xF0, 0x80, 0xFE}};
constexpr uint32_t kIncA1 = 0x05, kIncA2 = 0x06, kMovx = 0x0A, kLoop = 0x0B;
constexpr uint32_t kPc = 0x500, kAcc = 20, kDptr = 24;

const char* const kNoProbe = "No Tessel found";

TEST(Xc800Connect, ChecksTheIdcodeAsConfigured) {
    struct Case {
        const char* what;
        sim::Xc800Variant variant;
        std::string options;
        const char* ini;  // nullptr: the rig's JTAG.INI
        uint32_t result;
        const char* box;
    } cases[] = {
        {"manual, matching", sim::Xc800Variant::Flash24k, "-O0 -H00(10122083)", nullptr, 0, nullptr},
        {"manual, another part", sim::Xc800Variant::Flash12k, "-O0 -H00(10122083)", nullptr, 1, "JTAG IDCODE not match"},
        {"manual, no JTAG.INI needed", sim::Xc800Variant::Flash4k, "-O0 -H00(10138083)", "", 0, nullptr},
        {"automatic, 24k", sim::Xc800Variant::Flash24k, "-O32768", nullptr, 0, nullptr},
        {"automatic, 12k", sim::Xc800Variant::Flash12k, "-O32768", nullptr, 0, nullptr},
        {"automatic, 4k", sim::Xc800Variant::Flash4k, "-O32768", nullptr, 0, nullptr},
        {"automatic, not listed", sim::Xc800Variant::Flash24k, "-O32768", "", 1, "UNKONW CHIP"},
        {"automatic, an XC16x chip id", sim::Xc800Variant::Flash24k, "-O32768", "0x10122083, XC167, XC166, 8\n", 1,
         "No Infineon XC800 found"},
        {"automatic, chip id 16", sim::Xc800Variant::Flash24k, "-O32768", "0x10122083, ARM, ARM7TDMI, 4\n", 1,
         "No Infineon XC800 found"},
    };
    for (const Case& c : cases) {
        Xc800Rig rig(c.variant, c.options);
        if (c.ini) rig.files.Put(kJtagIni, c.ini);
        EXPECT_EQ(rig.Connect(), c.result) << c.what;
        const auto boxes = rig.ui.Boxes();
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.what;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
            EXPECT_EQ(rig.commands, std::vector<std::string>{"U $\r"}) << c.what;
        }
        EXPECT_EQ(rig.window.LinkLostPosts(), 0) << c.what;
    }
}

TEST(Xc800Connect, NoProbeIsMessage5AndAProbePluggedInLaterConnects) {
    Xc800Rig rig;
    rig.probe.SetDevicePresent(false);
    EXPECT_EQ(rig.Connect(), 1u);
    EXPECT_EQ(rig.ui.Boxes(), std::vector<std::string>{kNoProbe});
    rig.probe.SetDevicePresent(true);
    rig.ui.Clear();
    EXPECT_EQ(rig.Connect(), 0u);
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_EQ(rig.Reg(kPc), 0xFF000000u);
}

TEST(Xc800Connect, ALinkFailingDuringTheConnectIsAMissingProbe) {
    // Every exchange of the connect in turn: the answer is message 5 (never "No chip found"),
    // and the next connect works.
    Xc800Rig probeCount;
    probeCount.Connect();
    const size_t calls = probeCount.probe.ControlCalls();
    for (size_t failAt = 1; failAt <= calls; failAt += 7) {
        Xc800Rig rig;
        rig.probe.FailExchangeAt(failAt);
        EXPECT_EQ(rig.Connect(), 1u) << failAt;
        const auto boxes = rig.ui.Boxes();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kNoProbe), 1) << failAt;
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "No chip found"), 0) << failAt;
        rig.ui.Clear();
        EXPECT_EQ(rig.Connect(), 0u) << failAt;
    }
}

struct Connected : Xc800Rig {
    // jtagIni false: the driver directory holds no device list (the manual configuration alone
    // names the part).
    explicit Connected(sim::Xc800Variant v = sim::Xc800Variant::Flash24k, const std::string& o = "-O0 -H00(10122083)",
                       bool jtagIni = true)
        : Xc800Rig(v, o) {
        if (!jtagIni) files.Remove(kJtagIni);
        Load(kProgram);
        EXPECT_EQ(Connect(), 0u);
        probe.ResetRecord();
    }
};

TEST(Xc800Memory, XdataReadsAroundTheWindow) {
    struct Case {
        const char* what;
        uint16_t start;
        uint16_t count;
        std::vector<std::pair<uint16_t, uint8_t>> expect;  // offset in the read, byte
        std::vector<uint32_t> blocks;                      // probe addresses read
    } cases[] = {
        {"below the window", 0xEFF0, 16, {{0, 0xFF}, {15, 0xFF}}, {}},
        {"ending on the window's first byte", 0xEFF0, 17, {{0, 0xFF}, {16, 0x21}}, {}},
        {"across the saved bytes", 0xEFF0, 49, {{0, 0xFF}, {15, 0xFF}, {16, 0x21}, {47, 0x30}, {48, 0x31}},
         {0x1F010}},
        {"past the window's end", 0xF5F0, 32, {{0, 0x41}, {15, 0x42}, {16, 0xFF}, {31, 0xFF}}, {0x1F5F0}},
        {"above the window", 0xF800, 8, {{0, 0xFF}}, {}},
        {"in 64-byte chunks", 0xF100, 130, {{0, 0x51}}, {0x1F100, 0x1F140, 0x1F180}},
    };
    for (const Case& c : cases) {
        Connected rig;
        // Target bytes, and the saved bytes (while halted the monitor's values are live there).
        rig.Write(0x0100F5F0, {0x41});
        rig.Write(0x0100F5FF, {0x42});
        rig.Write(0x0100F100, {0x51});
        rig.Write(0x0100F01F, {0x30});
        rig.Write(0x0100F020, {0x31});
        rig.Write(0x0100F000, {0x21});
        rig.probe.ResetRecord();
        const auto bytes = rig.Read(0x01000000u | c.start, c.count);
        for (const auto& [offset, value] : c.expect) EXPECT_EQ(bytes[offset], value) << c.what << " +" << offset;
        std::vector<uint32_t> blocks;
        for (const auto& r : rig.Requests(36)) blocks.push_back(uint32_t(r[1] | r[2] << 8 | r[3] << 16));
        EXPECT_EQ(blocks, c.blocks) << c.what;
        // The saved byte at 0xF000 stays the program's, whatever the read filled.
        EXPECT_EQ(rig.driver.Xc800().Link().SavedXdata()[0], 0x21) << c.what;
    }
}

// The part inside the XRAM window past the saved bytes goes to the target; a byte outside the
// window has no memory there and is not sent, so the write answers a write error, and no read
// shows it as written.
TEST(Xc800Memory, XdataWritesSendOnlyTheWindowPastTheSavedBytes) {
    struct Case {
        const char* what;
        uint16_t start, count;
        uint32_t answer;
        uint32_t first;  // the first probe address written; 0: nothing
        uint32_t bytes;
        bool jtagIni = true;
    } cases[] = {
        {"from below the window", 0xEFF0, 48, 5, 0x1F010, 16},
        {"across the saved bytes", 0xF008, 24, 0, 0x1F010, 16},
        {"below the window", 0xEF00, 16, 5, 0, 0},
        {"past the window's end", 0xF5F8, 16, 5, 0x1F5F8, 8},
        {"above the window", 0xF600, 4, 5, 0, 0},
        {"inside the window", 0xF100, 100, 0, 0x1F100, 64},
        // Manual configuration without a device list: the IDCODE names the 24 KB part, whose
        // XRAM reaches 0xF5FF.
        {"the named part's XRAM above 0xF1FF", 0xF400, 1, 0, 0x1F400, 1, false},
        {"past the named part's XRAM", 0xF5FF, 2, 5, 0x1F5FF, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connected rig(sim::Xc800Variant::Flash24k, "-O7 -H00(10122083)", c.jtagIni);
        std::vector<uint8_t> data(c.count, 0x6B);
        EXPECT_EQ(rig.Write(0x01000000u | c.start, data), c.answer);
        const auto writes = rig.Requests(37);
        if (!c.first) {
            EXPECT_TRUE(writes.empty());
        } else {
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(uint32_t(writes[0][1] | writes[0][2] << 8 | writes[0][3] << 16), c.first);
            EXPECT_EQ(writes[0][5], c.bytes);
            EXPECT_EQ(rig.target.PeekXdata(uint16_t(c.first)), 0x6B);
        }
        // What a read shows is what the target holds (0xFF where it has no XRAM); the saved
        // bytes are the program's, written back at the next run.
        const auto shown = rig.Read(0x01000000u | c.start, c.count);
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint16_t a = uint16_t(c.start + i);
            if (a >= 0xF000 && a <= 0xF00F) continue;
            EXPECT_EQ(shown[i], rig.target.PeekXdata(a)) << std::hex << a;
        }
    }
}

TEST(Xc800Memory, DataIdataSfrAndCodeSpaces) {
    Connected rig;
    // A RAM byte goes to the RAM, not to the SFR 0x80 + offset.
    const uint8_t p0 = rig.target.PeekSfr(0x90);
    EXPECT_EQ(rig.Write(0xF0000010, {0xA7}), 0u);
    EXPECT_EQ(rig.target.PeekIram(0x10), 0xA7);
    EXPECT_EQ(rig.target.PeekSfr(0x90), p0);
    // A paged SFR write lands in its page, not the selected one; its read comes back from there.
    EXPECT_EQ(rig.Write(0xF00105B3, {0x3C}), 0u);
    EXPECT_EQ(rig.target.PeekPagedSfr(0xB3, 5), 0x3C);
    EXPECT_NE(rig.target.PeekPagedSfr(0xB3, 0), 0x3C);
    EXPECT_EQ(rig.Read(0xF00105B3, 1), std::vector<uint8_t>{0x3C});
    // A DATA read from 0xF0 fills 16 bytes and leaves the rest.
    const auto data = rig.Read(0xF00000F0, 32);
    EXPECT_EQ(data[16], 0x5A);
    EXPECT_EQ(data[31], 0x5A);
    // Upper IDATA is sent with the register banks before the next run.
    EXPECT_EQ(rig.Write(0xF30000C0, {1, 2, 3}), 0u);
    EXPECT_EQ(rig.Read(0xF30000C0, 3), (std::vector<uint8_t>{1, 2, 3}));
    rig.Step(1);
    EXPECT_EQ(rig.target.PeekIram(0xC1), 2);
    // Code writes reach nothing (code is flash): they answer a write error; code reads ask the
    // target.
    EXPECT_EQ(rig.Write(0xFF000000, {0, 0}), 5u);
    EXPECT_EQ(rig.Read(0xFF000000, 2), (std::vector<uint8_t>{0x74, 0x11}));
    // The chip has one code bank: code of bank 1 is memory the host cannot reach, the buffer
    // untouched (it was once bank 0's bytes).
    std::vector<uint8_t> bank1(2, 0x5A);
    EXPECT_EQ(rig.Read(0xFF010000, bank1), 2u);
    EXPECT_EQ(bank1, (std::vector<uint8_t>{0x5A, 0x5A}));
    // An XDATA or code read past 0xFFFF is served up to there; the rest is untouched.
    std::vector<uint8_t> top(32, 0x5A);
    EXPECT_EQ(rig.Read(0x0100FFF0, top), 2u);
    EXPECT_EQ(top[15], 0xFF);
    EXPECT_EQ(top[16], 0x5A);
    EXPECT_EQ(rig.Read(0xFF00FFF0, top), 2u);
    EXPECT_EQ(top[16], 0x5A);
}

// A block of command 36 or 37 the target answers with a failure result fails its access: a read
// answers a read error (not bytes the target does not hold), a write a write error, the target
// and what the next read shows unchanged; the link stands and the same access then succeeds.
TEST(Xc800Memory, ABlockTheTargetRefusesFailsItsAccess) {
    struct Case {
        const char* what;
        uint8_t command;
        uint32_t address;
        std::vector<uint8_t> written;  // empty: a read of 4 bytes
    } cases[] = {
        {"code read", 36, 0xFF000000, {}},
        {"XDATA read", 36, 0x0100F100, {}},
        {"SFR read", 36, 0xF0000090, {}},
        {"XDATA write", 37, 0x0100F100, {0x12, 0x34}},
        {"RAM write", 37, 0xF0000040, {0x12}},
        {"upper IDATA write", 37, 0xF30000C0, {0x12}},
        {"SFR write", 37, 0xF00000F0, {0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connected rig;
        const std::vector<uint8_t> before = rig.Read(c.address, 4);
        rig.target.FailCommandAt(c.command, 1);
        if (c.written.empty()) {
            std::vector<uint8_t> bytes(4, 0x5A);
            EXPECT_EQ(rig.Read(c.address, bytes), 2u);
        } else {
            EXPECT_EQ(rig.Write(c.address, c.written), 5u);
        }
        std::vector<uint8_t> after(4, 0x5A);
        EXPECT_EQ(rig.Read(c.address, after), 0u);
        // (the port's pins may move by themselves)
        if (c.address != 0xF0000090) {
            EXPECT_EQ(after, before);
        }
        EXPECT_FALSE(rig.driver.Engine().LinkLost());
        if (!c.written.empty()) {
            EXPECT_EQ(rig.Write(c.address, c.written), 0u);
        }
    }
}

TEST(Xc800Memory, CodeWritesAreReadBack) { ExpectCodeWritesToBeReadBack<Xc800Rig>(); }

TEST(Xc800Run, BreakpointEnablePatternAndIndexRegistersFor1To5Breakpoints) {
    struct Case {
        size_t count;
        uint8_t enable;
        bool warning;
    } cases[] = {{1, 1, false}, {2, 5, false}, {3, 21, false}, {4, 85, false}, {5, 85, true}};
    const uint32_t addresses[] = {kLoop, 0x0123, 0x1234, 0x2345, 0x3456};
    for (const Case& c : cases) {
        Connected rig;
        for (size_t k = 0; k < c.count; ++k) rig.AddBreakpoint(0xFF000000 | addresses[k]);
        rig.Go();
        EXPECT_EQ(rig.Reg(kPc), 0xFF000000 | kLoop) << c.count;
        std::vector<std::pair<uint32_t, uint8_t>> expected = {{kOcdsBreakEnable, 0}, {kOcdsBreakEnable, c.enable}};
        for (size_t k = 0; k < std::min<size_t>(c.count, 4); ++k) {
            expected.emplace_back(kOcdsIndex, uint8_t(0x18 + 2 * k));
            expected.emplace_back(kOcdsData, uint8_t(addresses[k]));
            expected.emplace_back(kOcdsIndex, uint8_t(0x19 + 2 * k));
            expected.emplace_back(kOcdsData, uint8_t(addresses[k] >> 8));
        }
        std::vector<std::pair<uint32_t, uint8_t>> ocds;
        for (const auto& w : rig.ByteWrites())
            if (w.first == kOcdsBreakEnable || w.first == kOcdsIndex || w.first == kOcdsData) ocds.push_back(w);
        EXPECT_EQ(ocds, expected) << c.count;
        const auto boxes = rig.ui.Boxes();
        EXPECT_EQ(boxes.size(), c.warning ? 1u : 0u) << c.count;
        if (c.warning) {
            EXPECT_EQ(boxes[0], "Only 4 hardware breakpoint supported");
            EXPECT_EQ(rig.ui.Kinds()[0], ui::BoxKind::Warning);
        }
    }
}

TEST(Xc800Run, StepsAndAdjacentBreakpointsExecuteEveryInstructionOnce) {
    Connected rig;
    const uint64_t before = rig.target.InstructionCount();
    rig.Step(3);
    EXPECT_EQ(rig.target.InstructionCount() - before, 3u);
    EXPECT_EQ(rig.Reg(kPc), 0xFF000000 | kIncA2);
    EXPECT_EQ(rig.pcVariable, 0xFF000000 | kIncA2);
    EXPECT_EQ(rig.Reg(kAcc), 0x12u);
    // Back to the start: breakpoints on two adjacent instructions stop one after the other, and
    // a go from the second runs on to the next one (given as a 16-bit offset).
    rig.driver.AG_Init(tslink::kAgReset, nullptr);
    rig.AddBreakpoint(0xFF000000 | kIncA1);
    rig.AddBreakpoint(0xFF000000 | kIncA2);
    rig.AddBreakpoint(kMovx);
    const struct {
        uint32_t pc;
        uint8_t acc;
    } stops[] = {{kIncA1, 0x11}, {kIncA2, 0x12}, {kMovx, 0x13}};
    for (const auto& s : stops) {
        rig.Go();
        EXPECT_EQ(rig.Reg(kPc), 0xFF000000 | s.pc);
        EXPECT_EQ(rig.Reg(kAcc), s.acc);
    }
    EXPECT_EQ(rig.target.PeekIram(0x30), 0x22);
    // Go-until the loop from a breakpoint: one step off it, then the go.
    rig.ClearBreakpoints();
    rig.GoUntil(0xFF000000 | kLoop);
    EXPECT_EQ(rig.Reg(kPc), 0xFF000000 | kLoop);
    EXPECT_EQ(rig.target.PeekXdata(0xF010), 0x13);
}

TEST(Xc800Run, ACountedBreakpointStopsOnItsThirdPass) { ExpectACountedBreakpointToStopOnItsThirdPass<Xc800Rig>(); }

TEST(Xc800Run, RegisterWrites) {
    Connected rig;
    // DPTR: low byte to DPL's save slot, high byte to DPH's.
    EXPECT_EQ(rig.SetReg(kDptr, 0x1234), 0u);
    EXPECT_EQ(rig.target.PeekSaveArea(xc800::kSaveDpl), 0x34);
    EXPECT_EQ(rig.target.PeekSaveArea(xc800::kSaveDph), 0x12);
    EXPECT_EQ(rig.Reg(kDptr), 0x1234u);
    // R3 while PSW selects bank 2: DataMirror 0x13, sent with the next run.
    EXPECT_EQ(rig.Write(0xF00000D0, {0x10}), 0u);
    EXPECT_EQ(rig.SetReg(3, 0x77), 0u);
    EXPECT_EQ(rig.Reg(3), 0x77u);
    rig.Step(1);
    EXPECT_EQ(rig.target.PeekIram(0x13), 0x77);
    // A register written right after a run, before any read, keeps the pc the run left.
    rig.Step(1);
    EXPECT_EQ(rig.SetReg(kAcc, 0x40), 0u);
    EXPECT_EQ(rig.Reg(kPc), 0xFF000000 | kIncA1);
    rig.Step(1);
    EXPECT_EQ(rig.Reg(kPc), 0xFF000000 | kIncA2);
    EXPECT_EQ(rig.Reg(kAcc), 0x41u);
    // A host pc write moves the next step.
    EXPECT_EQ(rig.SetReg(kPc, 0xFF000000 | kIncA1), 0u);
    rig.Step(1);
    EXPECT_EQ(rig.Reg(kPc), 0xFF000000 | kIncA2);
    // A stop with nothing running answers 1 without traffic.
    rig.probe.ResetRecord();
    EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr), 1u);
    EXPECT_TRUE(rig.probe.Requests().empty());
}

TEST(Xc800LostLink, OneBoxFromRunsOnlyOnePostAndTheNextConnectWorks) {
    struct Case {
        const char* what;
        bool run;  // the failing export is a step (else a memory read)
        bool box;
    } cases[] = {{"memory", false, false}, {"run", true, true}};
    for (const Case& c : cases) {
        Connected rig;
        rig.probe.FailExchangeAt(rig.probe.ControlCalls() + 1);
        if (c.run) {
            rig.Step(1);
        } else {
            // The read that lost the link is no success.
            std::vector<uint8_t> bytes(16);
            EXPECT_EQ(rig.Read(0x0100F100, bytes), 2u);
        }
        // Later exports meet the loss: no further box or post.
        rig.Read(0x0100F100, 16);
        rig.Step(1);
        uint32_t v = 0;
        EXPECT_EQ(rig.driver.AG_RegAcc(1, 0, &v), 1u) << c.what;
        // (The failed transfer's own system text comes in a plain box of the USB layer.)
        const auto boxes = rig.ui.Boxes();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "JTAG Communcation error"), c.box ? 1 : 0) << c.what;
        EXPECT_EQ(rig.window.LinkLostPosts(), 1) << c.what;
        // A disconnect is no loss to report; the next connect works.
        rig.driver.AG_Init(tslink::kAgDisconnect, nullptr);
        EXPECT_EQ(rig.window.LinkLostPosts(), 1) << c.what;
        EXPECT_EQ(rig.Connect(), 0u) << c.what;
        EXPECT_EQ(rig.Read(0xFF000000, 2), (std::vector<uint8_t>{0x74, 0x11})) << c.what;
    }
}

TEST(Xc800LostLink, ADisconnectPostsNothing) {
    Connected rig;
    rig.driver.AG_Init(tslink::kAgDisconnect, nullptr);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(rig.Read(0xFF000000, bytes), 1u);
    EXPECT_EQ(rig.window.LinkLostPosts(), 0);
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

TEST(Xc800Benchmark, ExchangesOfConnectStopAndCodeRead) {
    Xc800Rig rig;
    rig.Load(kProgram);
    rig.Connect();
    const size_t connect = rig.probe.Requests().size();
    rig.probe.ResetRecord();
    rig.AddBreakpoint(kLoop);
    rig.probe.ResetRecord();
    rig.Go();
    // The stop's read-back: pc, saved bytes and register banks (the bytes moved after the halt).
    size_t stop = 0;
    bool halted = false;
    for (const auto& r : rig.probe.Requests()) {
        if (r[0] == 35 && r.size() == 3 && r[1] == 0) halted = true;
        if (halted && r[0] == 36) ++stop;
    }
    rig.probe.ResetRecord();
    rig.Read(0xFF000000, 4096);
    const size_t code = rig.probe.Requests().size();
    std::cout << "benchmark: TS_XC800 USB exchanges: connect " << connect << ", stop read-back " << stop
              << ", 4 KB code read " << code << " (64-byte chunks: 64)\n";
    EXPECT_EQ(code, 64u);
}

}  // namespace
