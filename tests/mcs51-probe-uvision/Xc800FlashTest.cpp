// TS_XC800's flash download on the simulated XC800's flash: erase masks and mailbox writes per load
// and part, chunks and programming addresses, the -F steps, the output lines, and the failures;
// and the 8051 register view's texts, highlight and repaint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/mcs51-probe-uvision/Xc800Rig.h"

namespace {

using namespace xc800test;
using sim::Xc800Variant;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 3);
    return bytes;
}

// Automatic detection (the rig's JTAG.INI names all three parts); erase, program and verify.
constexpr const char* kFlashOptions = "-O32768 -F1792";

struct Flashing : Xc800Rig {
    explicit Flashing(Xc800Variant v, const std::string& options = kFlashOptions) : Xc800Rig(v, options) {
        EXPECT_EQ(Connect(), 0u);
        probe.ResetRecord();
    }
    uint32_t Check() { return driver.AG_Init(tslink::kAgCheckDownload, nullptr); }
    uint32_t Download() { return driver.AG_Init(tslink::kAgDownload, nullptr); }
    uint32_t Load(const std::vector<Program>& load) {
        SetRecords(load);
        const uint32_t check = Check();
        return check != 0 ? 100 + check : Download();
    }
    // The mailbox writes (probe address, byte) and the programming writes (code address, length).
    std::vector<std::pair<uint32_t, uint8_t>> Mailbox() {
        std::vector<std::pair<uint32_t, uint8_t>> out;
        for (const auto& w : ByteWrites())
            if (w.first >= xc800::kMailboxGroups && w.first <= xc800::kMailboxCommand) out.push_back(w);
        return out;
    }
    std::vector<std::pair<uint32_t, uint32_t>> Chunks() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& r : Requests(37)) {
            const uint32_t a = uint32_t(r[1] | r[2] << 8 | r[3] << 16 | uint32_t(r[4]) << 24);
            if (a < 0x10000) out.emplace_back(a, r[5]);
        }
        return out;
    }
    std::vector<std::string> Lines() { return window.Lines(); }
};

TEST(Xc800Flash, EraseMasksMailboxWritesAndChunksPerLoadAndPart) {
    using MB = std::vector<std::pair<uint32_t, uint8_t>>;
    using CH = std::vector<std::pair<uint32_t, uint32_t>>;
    constexpr uint32_t G = xc800::kMailboxGroups, B = xc800::kMailboxBits, H = xc800::kMailboxBitsHigh,
                       C = xc800::kMailboxCommand;
    struct Case {
        const char* what;
        Xc800Variant variant;
        std::vector<Program> load;
        MB mailbox;
        CH chunks;
    } cases[] = {
        {"12k, 0x0000-0x0010", Xc800Variant::Flash12k, {{0x0000, Pattern(17, 1)}}, {{G, 1}, {B, 1}, {C, 2}}, {{0x0000, 32}}},
        {"24k, 0x0100 in the doubled first sector, 64-byte chunks", Xc800Variant::Flash24k, {{0x0100, Pattern(66, 2)}},
         {{G, 1}, {B, 1}, {C, 2}}, {{0x0100, 64}, {0x0140, 64}}},
        {"12k, 32-byte chunks", Xc800Variant::Flash12k, {{0x0100, Pattern(66, 2)}}, {{G, 1}, {B, 1}, {C, 2}},
         {{0x0100, 32}, {0x0120, 32}, {0x0140, 32}}},
        {"24k, the doubled second sector and group 2", Xc800Variant::Flash24k,
         {{0x1E00, Pattern(4, 3)}, {0x5FF0, Pattern(16, 4)}},
         {{G, 1}, {B, 2}, {C, 2}, {G, 4}, {B, 4}, {C, 2}}, {{0x1E00, 64}, {0x5FC0, 64}}},
        {"24k, groups 3 and 4 in one request, 32-byte chunks above 0xA000", Xc800Variant::Flash24k,
         {{0xA000, Pattern(8, 5)}, {0xAF80, Pattern(8, 6)}}, {{G, 8}, {H, 0x01}, {B, 0x02}, {C, 2}},
         {{0xA000, 32}, {0xAF80, 32}}},
        {"24k, groups 5 and 6", Xc800Variant::Flash24k, {{0xBFF0, Pattern(16, 7)}}, {{G, 0x10}, {H, 0}, {B, 2}, {C, 2}},
         {{0xBFE0, 32}}},
        {"4k, the image at 0x0040 lands at 0xA040", Xc800Variant::Flash4k, {{0x0040, Pattern(32, 8)}},
         {{G, 8}, {H, 0x01}, {B, 0}, {C, 2}}, {{0xA040, 32}}},
    };
    for (const Case& c : cases) {
        Flashing rig(c.variant);
        EXPECT_EQ(rig.Load(c.load), 0u) << c.what;
        EXPECT_EQ(rig.Mailbox(), c.mailbox) << c.what;
        EXPECT_EQ(rig.Chunks(), c.chunks) << c.what;
        // Every byte of the load reads back; the other bytes of the chunks are erased.
        for (const Program& p : c.load) {
            std::vector<uint8_t> back = rig.Read(0xFF000000 | p.address, p.bytes.size());
            EXPECT_EQ(back, p.bytes) << c.what;
        }
        EXPECT_EQ(rig.progress.back(), 100) << c.what;
    }
}

TEST(Xc800Flash, TheFlashStepsOfTheOptionsAndTheirLines) {
    struct Case {
        int flags;
        std::vector<std::string> lines;
        bool running;  // the target runs from 0 afterwards
    } cases[] = {
        {0x100, {"Flash Erase Done.\r\n"}, false},
        {0x300, {"Flash Erase Done.\r\n", "Flash Write Done: 40 bytes programmed.\r\n"}, false},
        {0x700,
         {"Flash Erase Done.\r\n", "Flash Write Done: 40 bytes programmed.\r\n", "Flash Verify Done: 40 bytes verified.\r\n"},
         false},
        {0xB00, {"Flash Erase Done.\r\n", "Flash Write Done: 40 bytes programmed.\r\n"}, false},
        {0xF00,
         {"Flash Erase Done.\r\n", "Flash Write Done: 40 bytes programmed.\r\n", "Flash Verify Done: 40 bytes verified.\r\n",
          "Reset and Run"},
         true},
    };
    // mov a,#11h; sjmp $ ... then 36 further bytes.
    std::vector<uint8_t> program = {0x74, 0x11, 0x80, 0xFE};
    const std::vector<uint8_t> tail = Pattern(36, 9);
    program.insert(program.end(), tail.begin(), tail.end());
    for (const Case& c : cases) {
        Flashing rig(Xc800Variant::Flash24k, "-O32768 -F" + std::to_string(c.flags));
        EXPECT_EQ(rig.Load({{0x0000, program}}), 0u) << c.flags;
        EXPECT_EQ(rig.Lines(), c.lines) << c.flags;
        EXPECT_EQ(!rig.target.Halted(), c.running) << c.flags;
        if (c.running) {
            // The next step halts the free-running core first and goes on from where it stopped.
            EXPECT_EQ(rig.Step(1), 0u);
            EXPECT_EQ(rig.Reg(0x500), 0xFF000002u);
            EXPECT_EQ(rig.Reg(20), 0x11u);
        }
    }
}

// After a download that ends with reset and run, the core runs (nothing polls it): the next
// memory or register access, and a second download, halt it first. Reads answer what the target
// holds where the program stopped; the second download erases, programs and verifies the halted
// core and runs it again.
TEST(Xc800Flash, AccessesAfterAResetAndRunHaltTheCoreFirst) {
    // mov dptr,#0F010h; mov a,#5Ah; movx @dptr,a; loop: inc 30h; sjmp loop
    const std::vector<uint8_t> program = {0x90, 0xF0, 0x10, 0x74, 0x5A, 0xF0, 0x05, 0x30, 0x80, 0xFC};
    enum Access { kRegisterRead, kRegisterView, kCodeRead, kXdataRead, kSecondDownload };
    for (Access access : {kRegisterRead, kRegisterView, kCodeRead, kXdataRead, kSecondDownload}) {
        SCOPED_TRACE(access);
        Flashing rig(Xc800Variant::Flash24k, "-O32768 -F3840");
        ASSERT_EQ(rig.Load({{0x0000, program}}), 0u);
        ASSERT_FALSE(rig.target.Halted());
        // Time passes: the program runs into its loop.
        for (int i = 0; i < 3; ++i) rig.target.HandleCommand(std::vector<uint8_t>{35, 0, 0}.data(), 3);
        const size_t linesBefore = rig.Lines().size();
        switch (access) {
            case kRegisterRead:
                EXPECT_EQ(rig.Reg(0x500), 0xFF000000u | rig.target.Pc());
                EXPECT_GE(rig.target.Pc(), 0x0006);
                break;
            case kRegisterView: {
                // The view's refresh reads the block itself: it halts the core first as well.
                auto& view = rig.deliverable.RegView().View();
                view.RegViewGet(nullptr, 0x80000000u);
                for (auto& it : view.Items())
                    if (it.item == 0x14) {
                        view.RegViewGet(&it, 0);
                        char pc[16];
                        std::snprintf(pc, sizeof pc, "0x%04X", unsigned(rig.target.Pc()));
                        EXPECT_STREQ(it.text, pc);
                    }
                EXPECT_GE(rig.target.Pc(), 0x0006);
                break;
            }
            case kCodeRead:
                EXPECT_EQ(rig.Read(0xFF000000, 4), std::vector<uint8_t>(program.begin(), program.begin() + 4));
                break;
            case kXdataRead: EXPECT_EQ(rig.Read(0x0100F010, 1), std::vector<uint8_t>{0x5A}); break;
            case kSecondDownload: {
                EXPECT_EQ(rig.Load({{0x0000, program}}), 0u);
                const std::vector<std::string> lines = rig.Lines();
                EXPECT_EQ(
                    std::vector<std::string>(lines.begin() + linesBefore, lines.end()),
                    (std::vector<std::string>{"Flash Erase Done.\r\n", "Flash Write Done: 10 bytes programmed.\r\n",
                                              "Flash Verify Done: 10 bytes verified.\r\n", "Reset and Run"}));
                EXPECT_FALSE(rig.target.Halted());
                EXPECT_EQ(rig.Reg(0x500), 0xFF000000u | rig.target.Pc());
                break;
            }
        }
        EXPECT_TRUE(rig.target.Halted());
        EXPECT_EQ(rig.target.PeekXdata(0xF010), 0x5A);
        EXPECT_TRUE(rig.target.Faults().empty());
        EXPECT_TRUE(rig.probe.Faults().empty());
    }
}

TEST(Xc800Flash, FailuresAreReportedAndStopTheDownload) {
    // A second, different program without an erase: the programming only clears bits, the verify
    // finds the first difference.
    {
        Flashing rig(Xc800Variant::Flash24k, "-O32768 -F1792");
        ASSERT_EQ(rig.Load({{0x0000, Pattern(64, 0x10)}}), 0u);
        rig.Options("-O32768 -F1536");
        EXPECT_EQ(rig.Load({{0x0000, Pattern(64, 0x31)}}), 1u);
        const auto lines = rig.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "*** Error: Flash Verify Failed at 00000000");
    }
    // A failing program operation: message 169 with the sector, no verify.
    {
        Flashing rig(Xc800Variant::Flash24k);
        rig.target.FailFlashOperationAt(2);  // the erase is the first
        EXPECT_EQ(rig.Load({{0xA000, Pattern(8, 1)}}), 1u);
        const auto lines = rig.Lines();
        EXPECT_EQ(lines.back(), "*** Error: Flash Write Failed at 0000000A");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Verify") != std::string::npos; }), 0);
    }
    // A failing erase: an error line instead of message 165, and 0x313 answers 1.
    {
        Flashing rig(Xc800Variant::Flash24k);
        rig.target.FailFlashOperationAt(1);
        EXPECT_EQ(rig.Load({{0x0000, Pattern(8, 1)}}), 101u);
        EXPECT_EQ(rig.Lines(), std::vector<std::string>{"*** Error: Flash Erase Failed."});
    }
    // A record past the code space: refused with an error line, 0x313 answers 1.
    {
        Flashing rig(Xc800Variant::Flash24k);
        EXPECT_EQ(rig.Load({{0xFFF0, Pattern(32, 1)}}), 101u);
        EXPECT_EQ(rig.Lines(), std::vector<std::string>{"*** Error: Download record outside the code space at 0000FFF0"});
        EXPECT_TRUE(rig.Chunks().empty());
    }
    // 0x314 without a 0x313 programs nothing.
    {
        Flashing rig(Xc800Variant::Flash24k);
        rig.SetRecords({{0x0000, Pattern(8, 1)}});
        EXPECT_EQ(rig.Download(), 1u);
        EXPECT_TRUE(rig.Chunks().empty());
    }
    // A link lost during the programming: message 169 where it stopped, 1, no verify.
    {
        Flashing rig(Xc800Variant::Flash24k);
        rig.SetRecords({{0x0000, Pattern(200, 1)}});
        ASSERT_EQ(rig.Check(), 0u);
        rig.probe.FailExchangeAt(rig.probe.ControlCalls() + 4);
        EXPECT_EQ(rig.Download(), 1u);
        const auto lines = rig.Lines();
        EXPECT_EQ(lines.back(), "*** Error: Flash Write Failed at 00000001");
    }
    // An empty download's verify progress is 100, not a division by 0.
    {
        Flashing rig(Xc800Variant::Flash24k);
        rig.SetRecords({});
        EXPECT_EQ(rig.Check(), 0u);
        EXPECT_EQ(rig.Download(), 0u);
        EXPECT_EQ(rig.progress, (std::vector<int32_t>{100, 100}));
    }
}

// A load with bytes that no flash sector of the part holds fails the check (0x313) with the first
// such address, before anything is erased; nothing is programmed, and a 0x314 after the failed
// check programs nothing either. Loads inside the sectors go through.
TEST(Xc800Flash, LoadBytesNoSectorHoldsFailTheCheck) {
    struct Case {
        const char* what;
        Xc800Variant variant;
        std::vector<Program> load;
        const char* line;  // nullptr: the load goes through
    } cases[] = {
        {"24k, a program and 4 bytes at 0x7FFE", Xc800Variant::Flash24k,
         {{0x0000, Pattern(371, 1)}, {0x7FFE, Pattern(4, 2)}}, "*** Error: Flash Write Failed at 00007FFE"},
        {"24k, a record over the end of the low flash", Xc800Variant::Flash24k, {{0x5FF0, Pattern(32, 3)}},
         "*** Error: Flash Write Failed at 00006000"},
        {"24k, above the last sector, listed first", Xc800Variant::Flash24k,
         {{0xC000, Pattern(8, 4)}, {0x9FF0, Pattern(8, 5)}}, "*** Error: Flash Write Failed at 00009FF0"},
        {"12k, past the undoubled low sectors", Xc800Variant::Flash12k, {{0x2FF8, Pattern(16, 6)}},
         "*** Error: Flash Write Failed at 00003000"},
        {"12k, the upper sectors end at 0xAFFF", Xc800Variant::Flash12k, {{0xB000, Pattern(4, 7)}},
         "*** Error: Flash Write Failed at 0000B000"},
        {"24k, the ends of the sectors", Xc800Variant::Flash24k,
         {{0x0000, Pattern(4, 8)}, {0x5FFC, Pattern(4, 9)}, {0xA000, Pattern(4, 10)}, {0xBFFC, Pattern(4, 11)}},
         nullptr},
    };
    for (const Case& c : cases) {
        Flashing rig(c.variant);
        rig.SetRecords(c.load);
        if (!c.line) {
            EXPECT_EQ(rig.Check(), 0u) << c.what;
            EXPECT_EQ(rig.Download(), 0u) << c.what;
            for (const Program& p : c.load)
                EXPECT_EQ(rig.Read(0xFF000000 | p.address, p.bytes.size()), p.bytes) << c.what;
            continue;
        }
        EXPECT_EQ(rig.Check(), 1u) << c.what;
        EXPECT_EQ(rig.Lines(), std::vector<std::string>{c.line}) << c.what;
        EXPECT_TRUE(rig.Mailbox().empty()) << c.what;
        EXPECT_EQ(rig.Download(), 1u) << c.what;
        EXPECT_TRUE(rig.Chunks().empty()) << c.what;
        EXPECT_EQ(rig.Lines().size(), 1u) << c.what;
    }
}

TEST(Xc800Flash, ExchangesToProgramAndVerify16K) {
    Flashing rig(Xc800Variant::Flash24k);
    rig.SetRecords({{0x0000, Pattern(0x4000, 1)}});
    ASSERT_EQ(rig.Check(), 0u);
    const size_t erase = rig.probe.Requests().size();
    rig.probe.ResetRecord();
    ASSERT_EQ(rig.Download(), 0u);
    const size_t download = rig.probe.Requests().size();
    // The least: 256 chunks of 64 bytes, 256 reads of 64 bytes, the mailbox writes.
    std::cout << "benchmark: TS_XC800 USB exchanges to program and verify 16 KB: " << erase + download
              << " (erase " << erase << ", program and verify " << download << "); least " << 256 + 256 + erase << "\n";
    EXPECT_EQ(download, 512u);
}

TEST(Xc800RegView, TextsForPswValuesAndTheHighlightOverTwoRefreshes) {
    struct Case {
        uint8_t psw;
        const char* pswText;
        const char* rs;
        const char* cy;
        const char* ov;
    } cases[] = {{0x99, "0x99", "3  ", "1  ", "0  "}, {0x04, "0x04", "0  ", "0  ", "1  "}, {0x18, "0x18", "3  ", "0  ", "0  "}};
    for (const Case& c : cases) {
        Flashing rig(Xc800Variant::Flash24k);
        rig.Load({{0x0000, {0x74, 0x11, 0x04, 0x80, 0xFD}}});  // mov a,#11h; loop: inc a; sjmp loop
        rig.driver.AG_Init(tslink::kAgReset, nullptr);
        ASSERT_EQ(rig.Write(0xF00000D0, {c.psw}), 0u);
        auto& view = rig.deliverable.RegView().View();
        auto& items = view.Items();
        auto text = [&](uint16_t code) {
            for (auto& it : items)
                if (it.item == code) {
                    view.RegViewGet(&it, 0);
                    return std::string(it.text);
                }
            return std::string("?");
        };
        auto item = [&](uint16_t code) -> tslink::TUvRegItem& {
            return *std::find_if(items.begin(), items.end(), [&](auto& it) { return it.item == code; });
        };
        view.RegViewGet(nullptr, 0x80000000u);
        EXPECT_EQ(text(0x100), c.pswText);
        EXPECT_EQ(text(0x104), c.rs);
        EXPECT_EQ(text(0x107), c.cy);
        EXPECT_EQ(text(0x103), c.ov);
        // A step changes ACC and the pc: a highlighted once, then not; the pc never highlighted.
        for (int i = 0; i < 2; ++i) {
            rig.Step(1);
            view.RegViewGet(nullptr, 0x80000000u);
            text(0x10);
            text(0x14);
        }
        rig.Step(2);  // sjmp loop; inc a
        view.RegViewGet(nullptr, 0x80000000u);
        EXPECT_EQ(text(0x10), "0x13");
        EXPECT_TRUE(item(0x10).highlight);
        EXPECT_TRUE(item(0x10).repaint);
        EXPECT_FALSE(item(0x14).highlight);
        view.RegViewGet(nullptr, 0x80000000u);
        text(0x10);
        EXPECT_FALSE(item(0x10).highlight);
        EXPECT_TRUE(item(0x10).repaint);
        text(0x10);
        EXPECT_FALSE(item(0x10).repaint);
        // The view refuses edits.
        uint64_t v = 0x55;
        EXPECT_EQ(view.RegViewSet(item(0x10), v), 0);
        EXPECT_EQ(rig.Reg(20), 0x13u);
    }
}

}  // namespace
