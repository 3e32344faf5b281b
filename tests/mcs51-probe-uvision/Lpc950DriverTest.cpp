// TS_LPC950 through its exports on the simulated EZ-USB probe and LPC950: the connect and its
// checks, the memory spaces, steps, breakpoints with the true pc, register reads and writes, the
// flash download through AG_Init 0x313 and 0x314, and lost links.
#include <gtest/gtest.h>

#include <algorithm>

#include "mcs51-probe-uvision/Lpc950Messages.h"
#include "tests/mcs51-probe-uvision/Lpc950Rig.h"

namespace {

using namespace lpc950test;
using Bytes = std::vector<uint8_t>;

// mov a,#11h; mov 30h,#22h; inc a; inc a; mov dptr,#0010h; movx @dptr,a; sjmp $
const Program kProgram{0x0000, {0x74, 0x11, 0x75, 0x30, 0x22, 0x04, 0x04, 0x90, 0x00, 0x10, 0xF0, 0x80, 0xFE}};
constexpr uint32_t kIncA1 = 0x05, kIncA2 = 0x06, kMovx = 0x0A, kLoop = 0x0B;

const char* const kNoProbe = "No Tessel found";
const char* const kLinkError = "TWDI Communcation error";

TEST(Lpc950Connect, ChecksTheTargetAsConfigured) {
    struct Case {
        const char* what;
        std::string options;
        const char* ini;  // nullptr: the rig's JTAG.INI
        uint32_t result;
        const char* box;
    } cases[] = {
        {"manual, matching", "-O0 -H00(0015E083)", nullptr, 0, nullptr},
        {"manual, no JTAG.INI needed", "-O0 -H00(0015E083)", "", 0, nullptr},
        {"manual, another id", "-O0 -H00(10122083)", nullptr, 1, "JTAG IDCODE not match"},
        {"automatic, chip 16", "-O32768", nullptr, 0, nullptr},
        {"automatic, found by the masked id", "-O32768", "0x00000083, LPC95X, LPC95X, 8\n", 0, nullptr},
        {"automatic, not listed", "-O32768", "", 1, "UNKONW CHIP"},
        {"automatic, an XC800 chip", "-O32768", "0x0015E083, XC886, XC886, 8\n", 1, "No LPC95x found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lpc950Rig rig(c.options);
        rig.Load(kProgram);
        if (c.ini) rig.files.Put(kJtagIni, c.ini);
        EXPECT_EQ(rig.Connect(), c.result);
        const auto boxes = rig.ui.Boxes();
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(rig.commands, std::vector<std::string>{"U $\r"});
            // The firmware went in through the EZ-USB front; the core is at its reset state.
            EXPECT_EQ(rig.probe.LoadedFirmware().size(), 7905u);
            EXPECT_EQ(rig.Reg(kPc), kCode);
            EXPECT_EQ(rig.Read(kData | 0x81, 1), Bytes{0x07});
        }
        EXPECT_EQ(rig.window.LinkLostPosts(), 0);
    }
}

TEST(Lpc950Connect, NoProbeIsMessage5AndAFailedExchangeToo) {
    Lpc950Rig rig;
    rig.probe.SetDevicePresent(false);
    EXPECT_EQ(rig.Connect(), 1u);
    EXPECT_EQ(rig.ui.Boxes(), std::vector<std::string>{kNoProbe});
    rig.probe.SetDevicePresent(true);
    rig.ui.Clear();
    EXPECT_EQ(rig.Connect(), 0u);

    // Exchanges of the connect in turn, the firmware download among them (a failed descriptor
    // poll is only polled again): every failed connect is message 5 once, never "No chip found",
    // and the next connect works.
    Lpc950Rig counter;
    counter.Connect();
    const size_t calls = counter.probe.ControlCalls();
    size_t failed = 0;
    for (size_t failAt = 1; failAt <= calls; failAt += 5) {
        SCOPED_TRACE(failAt);
        Lpc950Rig failing;
        failing.probe.FailExchangeAt(failAt);
        if (failing.Connect() == 0) continue;
        ++failed;
        EXPECT_EQ(failing.ui.Boxes(), std::vector<std::string>{kNoProbe});
        EXPECT_LE(failing.window.LinkLostPosts(), 1);
        failing.ui.Clear();
        EXPECT_EQ(failing.Connect(), 0u);
    }
    EXPECT_GT(failed, calls / 10);
}

TEST(Lpc950Messages, SixTextsOfItsOwnAndTheRestFromTheXc800Table) {
    platform::FixedCodePage western(1252), chinese(936);
    tslink::Messages en(lpc950::kLpc950MessageTable, western), zh(lpc950::kLpc950MessageTable, chinese);
    const struct {
        uint16_t number;
        const char* english;
    } cases[] = {
        {6, "No LPC95x found"},
        {8, "TWDI Communcation error"},
        {100, "NXP LPC95x Target Driver Setup"},
        {107, "TWDI Volt"},
        {108, "TWDI SCLK"},
        {114, "TWDI Configuration"},
        {5, "No Tessel found"},
        {106, "Target Volt"},
        {168, "Programing..."},
        {999, "undefined error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(en.MessageText(c.number), c.english) << c.number;
        EXPECT_NE(zh.MessageText(c.number), c.english) << c.number;
    }
    EXPECT_EQ(zh.MessageText(8), "TWDI 通信错误");
}

struct Connected : Lpc950Rig {
    explicit Connected(const std::string& options = "-O0 -H00(0015E083)") : Lpc950Rig(options) {
        Load(kProgram);
        EXPECT_EQ(Connect(), 0u);
        probe.ResetRecord();
    }
};

TEST(Lpc950Memory, CodeWritesAreReadBack) { xc800test::ExpectCodeWritesToBeReadBack<Lpc950Rig>(); }

TEST(Lpc950Memory, EverySpace) {
    Connected rig;
    // DATA (RAM and SFRs) written at once, read back from the target.
    EXPECT_EQ(rig.Write(kData | 0x40, {0x12, 0x34}), 0u);
    EXPECT_EQ(rig.target.PeekIram(0x41), 0x34);
    EXPECT_EQ(rig.Write(kData | 0xF0, {0x5A}), 0u);
    EXPECT_EQ(rig.target.Registers().b, 0x5A);
    EXPECT_EQ(rig.Read(kData | 0x40, 2), (Bytes{0x12, 0x34}));
    // IDATA: below 0x80 direct data; the upper half cannot be read (written, it reaches the RAM).
    EXPECT_EQ(rig.Write(kIdata | 0x90, {0x77}), 0u);
    EXPECT_EQ(rig.target.PeekIram(0x90), 0x77);
    EXPECT_EQ(rig.Read(kIdata | 0x41, 1), Bytes{0x34});
    Bytes upper(2, 0x5A);
    EXPECT_EQ(rig.Read(kIdata | 0x7F, upper), 2u);
    EXPECT_EQ(upper, (Bytes{rig.target.PeekIram(0x7F), 0x5A}));
    // XDATA over its whole range: inside the 512 bytes, and 0xFF beyond.
    EXPECT_EQ(rig.Write(kXdata | 0x01FF, {0xAB, 0xCD}), 0u);
    EXPECT_EQ(rig.Read(kXdata | 0x01FE, 3), (Bytes{0x00, 0xAB, 0xFF}));
    // Code.
    EXPECT_EQ(rig.Read(kCode | 0x0000, 3), (Bytes{0x74, 0x11, 0x75}));
    // The chip has one code bank: code of bank 1 is memory the host cannot reach, the buffer
    // untouched (it was once bank 0's bytes).
    Bytes bank1(3, 0x5A);
    EXPECT_EQ(rig.Read(kCode | 0x10000, bank1), 2u);
    EXPECT_EQ(bank1, Bytes(3, 0x5A));
    EXPECT_TRUE(rig.target.Faults().empty());
}

// DATA and IDATA end at offset 0xFF, one exchange a byte: a write of 64 KB from offset 0 writes
// the 256 bytes once and stops there (it once went on through every SFR page of the address).
TEST(Lpc950Memory, AWriteRunningPastTheSpaceStopsAtItsTop) {
    for (uint32_t space : {kData, kIdata}) {
        Connected rig;
        Bytes bytes(0x10000);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
        const size_t before = rig.probe.ControlCalls();
        rig.Write(space | 0x00, bytes);
        EXPECT_EQ(rig.target.PeekIram(0x30), bytes[0x30]) << space;
        EXPECT_EQ(rig.target.PeekIram(0x7F), bytes[0x7F]) << space;
        EXPECT_LE(rig.probe.ControlCalls() - before, 0x100u * 4) << space;
    }
}

TEST(Lpc950Memory, XdataReadWithTheCacheOffInFivePieces) {
    Connected rig;
    Bytes bytes(0x101);
    EXPECT_EQ(rig.Read(kXdata | 0x0000, bytes), 0u);
    std::vector<size_t> pieces;
    for (const Bytes& r : rig.Requests(34)) pieces.push_back(r[3]);
    EXPECT_EQ(pieces, (std::vector<size_t>{64, 64, 64, 64, 1}));
}

TEST(Lpc950Run, StepsAndBreakpointsStopWithTheTruePc) {
    Connected rig;
    const uint64_t before = rig.target.InstructionCount();
    rig.Step(3);
    EXPECT_EQ(rig.target.InstructionCount() - before, 3u);
    EXPECT_EQ(rig.Reg(kPc), kCode | kIncA2);
    EXPECT_EQ(rig.pcVariable, kCode | kIncA2);
    EXPECT_EQ(rig.Reg(kAcc), 0x12u);
    // Back to the start: adjacent breakpoints stop one after the other, each at its true pc.
    rig.driver.AG_Init(tslink::kAgReset, nullptr);
    rig.AddBreakpoint(kCode | kIncA1);
    rig.AddBreakpoint(kCode | kIncA2);
    rig.AddBreakpoint(kMovx);
    const struct {
        uint32_t pc;
        uint8_t acc;
    } stops[] = {{kIncA1, 0x11}, {kIncA2, 0x12}, {kMovx, 0x13}};
    for (const auto& s : stops) {
        const uint64_t at = rig.target.InstructionCount();
        rig.Go();
        EXPECT_EQ(rig.Reg(kPc), kCode | s.pc);
        EXPECT_EQ(rig.target.Pc(), s.pc);
        EXPECT_EQ(rig.Reg(kAcc), s.acc);
        EXPECT_GT(rig.target.InstructionCount(), at);
    }
    EXPECT_EQ(rig.target.PeekIram(0x30), 0x22);
    // The next go runs on from the breakpoint, one instruction at a time.
    rig.ClearBreakpoints();
    rig.AddBreakpoint(kLoop);
    rig.Go();
    EXPECT_EQ(rig.Reg(kPc), kCode | kLoop);
    EXPECT_EQ(rig.target.PeekXdata(0x0010), 0x13);
    EXPECT_TRUE(rig.target.Faults().empty());
}

TEST(Lpc950Run, ACountedBreakpointStopsOnItsThirdPass) {
    xc800test::ExpectACountedBreakpointToStopOnItsThirdPass<Lpc950Rig>();
}

TEST(Lpc950Run, RegisterWritesReachTheTargetWithTheNextRun) {
    Connected rig;
    rig.Step(1);
    // Right after a run: the block is read first, so the pc and the bank stay as the run left them.
    EXPECT_EQ(rig.SetReg(kAcc, 0x40), 0u);
    EXPECT_EQ(rig.Reg(kPc), kCode | 0x0002);
    EXPECT_TRUE(rig.Requests(36).empty());  // nothing sent at once
    // R3 while PSW selects bank 2.
    EXPECT_EQ(rig.Write(kData | 0xD0, {0x10}), 0u);
    EXPECT_EQ(rig.SetReg(3, 0x77), 0u);
    EXPECT_EQ(rig.SetReg(kDptr, 0x1234), 0u);
    rig.Step(1);  // mov 30h,#22h
    EXPECT_EQ(rig.target.PeekIram(0x13), 0x77);
    EXPECT_EQ(rig.target.Registers().dptr, 0x1234);
    EXPECT_EQ(rig.Reg(kAcc), 0x40u);
    // AG_AllReg: 1 fills the block, 2 stores it back; 3 for other codes.
    EXPECT_EQ(rig.driver.AG_AllReg(1, nullptr), 0u);
    EXPECT_EQ(rig.driver.AG_AllReg(2, nullptr), 0u);
    EXPECT_EQ(rig.driver.AG_AllReg(7, nullptr), 3u);
    // A host pc write moves the next step.
    EXPECT_EQ(rig.SetReg(kPc, kCode | kIncA1), 0u);
    rig.Step(1);
    EXPECT_EQ(rig.Reg(kPc), kCode | kIncA2);
    EXPECT_EQ(rig.Reg(kAcc), 0x41u);
    // A stop with nothing running answers 1 without traffic.
    rig.probe.ResetRecord();
    EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr), 1u);
    EXPECT_TRUE(rig.probe.Requests().empty());
}

TEST(Lpc950Run, RegisterViewEditsReachTheTargetWithTheNextRun) {
    Connected rig;
    auto& view = rig.deliverable.RegView().View();
    auto& items = view.Items();
    auto item = [&](uint16_t code) -> tslink::TUvRegItem& {
        return *std::find_if(items.begin(), items.end(), [&](auto& it) { return it.item == code; });
    };
    // R0-R7 of bank 0 and 2 told apart; PSW 0x81 (cy, and bit 0 from ACC's parity).
    for (uint8_t i = 0; i < 8; ++i) {
        ASSERT_EQ(rig.Write(kData | i, {uint8_t(0xA0 + i)}), 0u);
        ASSERT_EQ(rig.Write(kData | (0x10 + i), {uint8_t(0xB0 + i)}), 0u);
    }
    ASSERT_EQ(rig.Write(kData | 0xD0, {0x81}), 0u);
    view.RegViewGet(nullptr, 0x80000000u);
    // rs (mask 0x18, shift 3) := 2: PSW 0x91, sent with the next run with bank 2's registers.
    EXPECT_EQ(view.RegViewSet(item(0x104), 2), 1);
    EXPECT_EQ(rig.Read(kData | 0xD0, 1), Bytes{0x91});
    rig.probe.ResetRecord();
    rig.Step(1);
    const auto writes = rig.Requests(41);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0][13], 0x91);
    EXPECT_EQ(Bytes(writes[0].begin() + 2, writes[0].begin() + 10),
              (Bytes{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7}));
    EXPECT_EQ(rig.target.Registers().psw & 0x18, 0x10);
    // R3 through the view: the bank the PSW selects; codes 0x15 and 0x16 answer 1 unchanged.
    view.RegViewGet(nullptr, 0x80000000u);
    EXPECT_EQ(view.RegViewSet(item(3), 0x77), 1);
    rig.Step(1);
    EXPECT_EQ(rig.target.PeekIram(0x13), 0x77);
    tslink::TUvRegItem extra{};
    extra.item = 0x15;
    EXPECT_EQ(view.RegViewSet(extra, 1), 1);
    extra.item = 0x16;
    EXPECT_EQ(view.RegViewSet(extra, 1), 1);
    extra.item = 0x17;
    EXPECT_EQ(view.RegViewSet(extra, 1), 0);
}

TEST(Lpc950Flash, LoadProgramsVerifiesAndEveryByteReadsBack) {
    Connected rig("-O0 -H00(0015E083) -F1792");
    Bytes image(300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + 1);
    rig.records = {{0x0100, 200, image.data(), 300}, {0x01C8, 100, image.data() + 200, 300}, {0, 0, nullptr, 0}};
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr), 0u);
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDownload, nullptr), 0u);
    const auto lines = rig.window.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Flash Write Done: 300 bytes programmed.\r\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Flash Verify Done: 300 bytes verified.\r\n"), lines.end());
    for (size_t i = 0; i < image.size(); ++i) EXPECT_EQ(rig.target.PeekCode(uint16_t(0x100 + i)), image[i]);
    EXPECT_EQ(rig.Read(kCode | 0x0100, 4), Bytes(image.begin(), image.begin() + 4));
    // Pages only: no piece crosses a 64-byte boundary.
    for (const Bytes& r : rig.Requests(39)) EXPECT_LE((r[1] & 0x3F) + r[3], 64);
}

// After a download that ends with reset and run, the core runs (nothing polls it): the next
// memory or register access, and a second download, halt it first. Reads answer what the target
// holds where the program stopped; the second download programs and verifies the halted core and
// runs it again.
TEST(Lpc950Flash, AccessesAfterAResetAndRunHaltTheCoreFirst) {
    // mov dptr,#0010h; mov a,#5Ah; movx @dptr,a; loop: inc 30h; sjmp loop
    Bytes program = {0x90, 0x00, 0x10, 0x74, 0x5A, 0xF0, 0x05, 0x30, 0x80, 0xFC};
    enum Access { kRegisterRead, kCodeRead, kXdataRead, kSecondDownload };
    for (Access access : {kRegisterRead, kCodeRead, kXdataRead, kSecondDownload}) {
        SCOPED_TRACE(access);
        Connected rig("-O0 -H00(0015E083) -F3840");
        rig.records = {{0x0000, uint32_t(program.size()), program.data(), uint32_t(program.size())},
                       {0, 0, nullptr, 0}};
        auto load = [&] {
            EXPECT_EQ(rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr), 0u);
            return rig.driver.AG_Init(tslink::kAgDownload, nullptr);
        };
        ASSERT_EQ(load(), 0u);
        ASSERT_FALSE(rig.target.Halted());
        // Time passes: the program runs into its loop.
        for (int i = 0; i < 3; ++i) rig.target.HandleCommand(std::vector<uint8_t>{45}.data(), 1);
        const size_t linesBefore = rig.window.Lines().size();
        switch (access) {
            case kRegisterRead:
                EXPECT_EQ(rig.Reg(kPc), kCode | rig.target.Pc());
                EXPECT_GE(rig.target.Pc(), 0x0006);
                break;
            case kCodeRead: EXPECT_EQ(rig.Read(kCode, 4), Bytes(program.begin(), program.begin() + 4)); break;
            case kXdataRead: EXPECT_EQ(rig.Read(kXdata | 0x0010, 1), Bytes{0x5A}); break;
            case kSecondDownload: {
                EXPECT_EQ(load(), 0u);
                const auto lines = rig.window.Lines();
                EXPECT_EQ(
                    std::vector<std::string>(lines.begin() + linesBefore, lines.end()),
                    (std::vector<std::string>{"Flash Erase Done.\r\n", "Flash Write Done: 10 bytes programmed.\r\n",
                                              "Flash Verify Done: 10 bytes verified.\r\n", "Reset and Run"}));
                EXPECT_FALSE(rig.target.Halted());
                EXPECT_EQ(rig.Reg(kPc), kCode | rig.target.Pc());
                break;
            }
        }
        EXPECT_TRUE(rig.target.Halted());
        EXPECT_EQ(rig.target.PeekXdata(0x0010), 0x5A);
        EXPECT_TRUE(rig.target.Faults().empty());
        EXPECT_TRUE(rig.probe.Faults().empty());
    }
}

TEST(Lpc950LostLink, OneBoxOnePostNoDoneLineAndTheNextConnectWorks) {
    struct Case {
        const char* what;
        int action;  // 0 memory, 1 step, 2 download
        bool box;
    } cases[] = {{"memory", 0, false}, {"run", 1, true}, {"programming", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connected rig("-O0 -H00(0015E083) -F1536");
        Bytes image(100, 0x42);
        rig.records = {{0x0200, 100, image.data(), 100}, {0, 0, nullptr, 0}};
        rig.probe.FailExchangeAt(rig.probe.ControlCalls() + 1);
        if (c.action == 0) {
            std::vector<uint8_t> bytes(16);
            EXPECT_EQ(rig.Read(kXdata | 0x0100, bytes), 2u);
        } else if (c.action == 1) {
            rig.Step(1);
        } else {
            rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr);
            EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDownload, nullptr), 1u);
        }
        rig.Read(kXdata | 0x0100, 16);
        rig.Step(1);
        const auto boxes = rig.ui.Boxes();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kLinkError), c.box ? 1 : 0);
        EXPECT_EQ(rig.window.LinkLostPosts(), 1);
        for (const std::string& line : rig.window.Lines()) {
            EXPECT_EQ(line.find("Flash Write Done"), std::string::npos);
            EXPECT_EQ(line.find("Flash Verify Done"), std::string::npos);
        }
        rig.driver.AG_Init(tslink::kAgDisconnect, nullptr);
        EXPECT_EQ(rig.Connect(), 0u);
        EXPECT_EQ(rig.Read(kCode, 2), (Bytes{0x74, 0x11}));
    }
}

}  // namespace
