// The flash download through AG_Init 0x313 and 0x314 on the simulated board with the gcc-built
// algorithm and its failing variants.

#include <gtest/gtest.h>

#include "tests/arm7-uvision/BoardFixture.h"
#include "link/probe/USBArm7.h"

namespace {

using flashtest::BoardFixture;

// kCheck checks the records against the flash rows; kDownload erases, programs and verifies them
// as the flags say.
constexpr uint32_t kCheck = 0x313, kDownload = 0x314;

// Each test gets a connected simulated board along with the driver, probe, window and progress
// recorders of BoardFixture.
struct DownloadFixture : ::testing::Test {
    BoardFixture f;
    void SetUp() override { ASSERT_TRUE(f.Connect()); }
    void SetFlags(int32_t flags) { f.driver.Settings().settings.flashFlags = flags; }
    uint32_t Init(uint32_t code) { return f.driver.AG_Init(code, nullptr); }
    std::vector<uint8_t> Flash() { return f.board.Peek(0, sim::Arm7Board::kFlashSize); }
    // A fully erased flash image, the base every expected image here starts from.
    std::vector<uint8_t> Erased() { return std::vector<uint8_t>(sim::Arm7Board::kFlashSize, 0xFF); }
};

TEST_F(DownloadFixture, GccProgramLandsInFlashWithEveryOtherByteErased) {
    // Written before the download and kept in the expected image: the sector at 0x30000 is not
    // erased, since no segment reaches it.
    f.board.LoadImage(0x30000, {0x12, 0x34});  // left by an earlier program, in an untouched sector
    const sim::HexImage image = f.LoadProgram();
    ASSERT_GE(image.segments.size(), 2u);  // code and the table apart from it
    std::vector<uint8_t> expected = Erased();
    for (const auto& s : image.segments) std::copy(s.bytes.begin(), s.bytes.end(), expected.begin() + s.address);
    expected[0x30000] = 0x12;
    expected[0x30001] = 0x34;

    EXPECT_EQ(Init(kCheck), 0u);
    EXPECT_EQ(Init(kDownload), 0u);
    EXPECT_EQ(Flash(), expected);
    // The same byte count appears in both the write line and the verify line.
    const std::string n = std::to_string(image.ByteCount());
    EXPECT_EQ(f.window.lines, (std::vector<std::string>{"Flash Erase Done.\r\n",
                                                        "Flash Write Done: " + n + " bytes programmed.\r\n",
                                                        "Flash Verify Done: " + n + " bytes verified.\r\n"}));
    EXPECT_EQ(f.BoxTexts(), std::vector<std::string>{});
    // Progress: erase, program up to 100 %, verify up to 100 %, closed.
    ASSERT_GE(f.progress.size(), 6u);
    EXPECT_EQ(f.progress.front(), "open Erasing...");
    EXPECT_EQ(f.progress[1], "open Programing...");
    EXPECT_EQ(f.progress.back(), "close");
    // The verify progress opens only after the programming progress reached 100% and was closed.
    auto verifyAt = std::find(f.progress.begin(), f.progress.end(), "open Verifying...");
    ASSERT_NE(verifyAt, f.progress.end());
    EXPECT_EQ(*(verifyAt - 1), "close");
    EXPECT_EQ(*(verifyAt - 2), "100%");
    EXPECT_EQ(*(f.progress.end() - 2), "100%");
    // The download ranges are freed after the download.
    for (const auto& r : f.flash.Download().Ranges()) EXPECT_FALSE(r.allocated);
}

// Both erase flags set: the byte at 0x30000, outside the record's sector, comes out 0xFF too, so
// the whole chip was erased.
TEST_F(DownloadFixture, FullChipEraseWinsOverSectors) {
    f.board.LoadImage(0x30000, {0x12});
    f.AddRecord(0x100, {1, 2, 3, 4});
    SetFlags(arm7::kFlashEraseFull | arm7::kFlashEraseSectors | arm7::kFlashProgram);
    EXPECT_EQ(Init(kCheck), 0u);
    EXPECT_EQ(Init(kDownload), 0u);
    std::vector<uint8_t> expected = Erased();
    std::copy_n(f.recordData[0].begin(), 4, expected.begin() + 0x100);
    EXPECT_EQ(Flash(), expected);
}

// The page buffer of a half page holds the empty value around the bytes; a gap keeps its bytes.
TEST_F(DownloadFixture, PartialPagesAndGapsProgramOnlyTheirBytes) {
    // The first two records share the 512-byte page at 0; the bytes between them, 0x20..0x2F, stay
    // erased.
    f.AddRecord(0x10, std::vector<uint8_t>(0x10, 0x11));
    f.AddRecord(0x30, std::vector<uint8_t>(0x08, 0x22));
    f.AddRecord(0x3FF00, std::vector<uint8_t>(0x100, 0x33));  // half of the last page
    EXPECT_EQ(Init(kCheck), 0u);
    EXPECT_EQ(Init(kDownload), 0u);
    std::vector<uint8_t> expected = Erased();
    std::fill_n(expected.begin() + 0x10, 0x10, 0x11);
    std::fill_n(expected.begin() + 0x30, 0x08, 0x22);
    std::fill_n(expected.begin() + 0x3FF00, 0x100, 0x33);
    EXPECT_EQ(Flash(), expected);
    // After the download the page buffer still holds the last page sent, 0x3FE00..0x3FFFF: 0xFF
    // for the half without data, then the record.
    const uint32_t buffer = f.flash.Algo().PageBufferAddress();
    std::vector<uint8_t> lastPage(512, 0xFF);
    std::fill(lastPage.begin() + 0x100, lastPage.end(), 0x33);
    EXPECT_EQ(f.board.Peek(buffer, 512), lastPage);
    // 0x10 + 0x08 + 0x100 = 280: only record bytes count, not the padding of their pages.
    EXPECT_EQ(f.window.lines[1], "Flash Write Done: 280 bytes programmed.\r\n");
}

struct CheckCase {
    const char* what;
    std::vector<std::array<uint32_t, 3>> rows;  // start, size, offset
    std::vector<std::pair<uint32_t, uint32_t>> records;  // address, length
    uint32_t code;
    const char* box;
};

// Code 1 reports overlapping rows and code 2 a byte with no row, each naming the first address at
// fault. A row holds start plus offset for size bytes, so 0..0x1000 with offset 0x1000 holds
// 0x1000..0x1FFF and not 0x800; a record of 0x20 from 0xFFFFFFF0 wraps, and its byte at 0 finds no
// row.
TEST_F(DownloadFixture, RangeCheckFindsOverlapsAndStrayBytes) {
    const CheckCase cases[] = {
        {"no row", {}, {{0x40, 4}}, 2, "No Algorithm found for address: 0x00000040"},
        {"rows overlap", {{0, 0x10000, 0}, {0x8000, 0x10000, 0}}, {{0, 4}}, 1,
         "Overlapping of Algorithms at address: 0x00008000"},
        {"row inside an earlier row", {{0, 0x10000, 0}, {0x2000, 0x100, 0}}, {{0, 4}}, 1,
         "Overlapping of Algorithms at address: 0x00002000"},
        {"later row ends inside", {{0x8000, 0x10000, 0}, {0, 0x9000, 0}}, {{0, 4}}, 1,
         "Overlapping of Algorithms at address: 0x00008000"},
        {"byte past the row", {{0, 0x1000, 0}}, {{0xFF0, 0x20}}, 2, "No Algorithm found for address: 0x00001000"},
        {"offset moves the window", {{0, 0x1000, 0x1000}}, {{0x1000, 0x1000}, {0x800, 1}}, 2,
         "No Algorithm found for address: 0x00000800"},
        {"a row of size 0 holds nothing", {{0x40, 0, 0}}, {{0x40, 1}}, 2, "No Algorithm found for address: 0x00000040"},
        {"record wraps the address space", {{0xFFFFF000, 0x1000, 0}}, {{0xFFFFFFF0, 0x20}}, 2,
         "No Algorithm found for address: 0x00000000"},
        {"two rows side by side", {{0, 0x1000, 0}, {0x1000, 0x1000, 0}}, {{0xF00, 0x200}}, 0, ""},
        // A row that runs past 0xFFFFFFFF ends there: it holds the top and nothing at 0.
        {"row past the top holds its bytes below it", {{0xFFFFF000, 0x2000, 0}}, {{0xFFFFFFF0, 0x10}}, 0, ""},
        {"row past the top holds nothing at 0", {{0xFFFFF000, 0x2000, 0}}, {{0, 4}}, 2,
         "No Algorithm found for address: 0x00000000"},
        {"row past the top overlaps no row at 0", {{0xFFFFF000, 0x2000, 0}, {0, 0x1000, 0}}, {{0, 4}}, 0, ""},
    };
    for (const CheckCase& c : cases) {
        BoardFixture g;
        // Every row is cleared first, so only the case's rows count; the check runs here without
        // Connect.
        for (auto& r : g.driver.Settings().settings.ranges) r = arm7::TFlashRange{};
        for (size_t i = 0; i < c.rows.size(); ++i) g.SetRow(i, "BOARD256", c.rows[i][0], c.rows[i][1], c.rows[i][2]);
        for (auto [address, length] : c.records) g.AddRecord(address, std::vector<uint8_t>(length, 0x5A));
        EXPECT_EQ(g.driver.AG_Init(kCheck, nullptr), c.code) << c.what;
        // An empty box text means the case expects no box.
        if (*c.box) {
            ASSERT_EQ(g.ui.Boxes().size(), 1u) << c.what;
            EXPECT_EQ(g.ui.Boxes()[0].text, c.box) << c.what;
            EXPECT_EQ(g.ui.Boxes()[0].kind, ui::BoxKind::Error) << c.what;
        } else {
            EXPECT_TRUE(g.ui.Boxes().empty()) << c.what;
        }
    }
}

struct FailCase {
    const char* what;
    const char* algorithm;
    int32_t flags;
    std::vector<std::string> boxes;
    std::vector<std::string> lines;
    uint32_t runs;  // algorithm runs made
};

TEST_F(DownloadFixture, FailuresShowTheirMessagesAndStopTheDownload) {
    const int32_t all = arm7::kFlashEraseSectors | arm7::kFlashProgram | arm7::kFlashVerify;
    // HANG and INITFAIL fail the first algorithm call after its five runs, and a missing or
    // foreign file fails before any run; BADPROG gets through erase and programming of the 1024
    // bytes and fails the verify at 0x1FC.
    const FailCase cases[] = {
        {"algorithm never returns", "HANG", all, {"Algorithm run fail"}, {"*** Error: Flash Erase failed."}, 5},
        {"Init returns 1", "INITFAIL", all, {"Algorithm run fail"}, {"*** Error: Flash Erase failed."}, 5},
        {"Init returns 1 when programming", "INITFAIL", arm7::kFlashProgram, {"Algorithm run fail"},
         {"*** Error: Flash Write Failed at 00000000"}, 5},
        {"programmed bytes differ", "BADPROG", all, {},
         {"Flash Erase Done.\r\n", "Flash Write Done: 1024 bytes programmed.\r\n",
          "*** Error: Flash Verify Failed at 000001FC"}, 3 + 4},
        {"file missing", "NOPE", all, {"Algorithm file error: C:\\Flash\\NOPE.FLX"}, {"*** Error: Flash Erase failed."}, 0},
        {"wrong machine", "X86", arm7::kFlashProgram, {"Algorithm file error: C:\\Flash\\X86.FLX"},
         {"*** Error: Flash Write Failed at 00000000"}, 0},
    };
    for (const FailCase& c : cases) {
        BoardFixture g;
        ASSERT_TRUE(g.Connect());
        g.SetRow(0, c.algorithm, 0, 0x40000);
        g.driver.Settings().settings.flashFlags = c.flags;
        // 0x400 bytes at 0, well inside the row 0..0x40000.
        g.AddRecord(0, std::vector<uint8_t>(0x400, 0xFF));
        ASSERT_EQ(g.driver.AG_Init(kCheck, nullptr), 0u) << c.what;
        EXPECT_NE(g.driver.AG_Init(kDownload, nullptr), 0u) << c.what;
        EXPECT_EQ(g.BoxTexts(), c.boxes) << c.what;
        EXPECT_EQ(g.window.lines, c.lines) << c.what;
        EXPECT_EQ(g.flash.Algo().Runs(), c.runs) << c.what;
        // Whatever fails, the progress is closed and the download ranges are freed.
        EXPECT_EQ(g.progress.back(), "close") << c.what;
        for (const auto& r : g.flash.Download().Ranges()) EXPECT_FALSE(r.allocated) << c.what;
    }
}

// A device of 1024 sectors does not fit the sector list an erase builds; programming alone needs
// no sector list and goes ahead.
TEST_F(DownloadFixture, SectorListLimitBindsOnlyTheErase) {
    struct Case {
        int32_t flags;
        uint32_t result;
        std::vector<std::string> boxes;
        std::vector<std::string> lines;
    } cases[] = {
        {arm7::kFlashEraseSectors | arm7::kFlashProgram, 1, {"Algorithm type error"}, {"*** Error: Flash Erase failed."}},
        {arm7::kFlashProgram, 0, {}, {"Flash Write Done: 4 bytes programmed.\r\n"}},
    };
    // With an erase, the 1024-sector list fails with a type error box before any erase line;
    // programming alone writes the 4 bytes.
    for (const Case& c : cases) {
        BoardFixture g;
        ASSERT_TRUE(g.Connect());
        g.SetRow(0, "SECT1024", 0, 0x40000);
        g.driver.Settings().settings.flashFlags = c.flags;
        g.AddRecord(0x100, {0x12, 0x34, 0x56, 0x78});
        ASSERT_EQ(g.driver.AG_Init(kCheck, nullptr), 0u);
        EXPECT_EQ(g.driver.AG_Init(kDownload, nullptr), c.result) << c.flags;
        EXPECT_EQ(g.BoxTexts(), c.boxes) << c.flags;
        EXPECT_EQ(g.window.lines, c.lines) << c.flags;
        if (c.result == 0) {
            EXPECT_EQ(g.board.Peek(0x100, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
        }
    }
}

// Under code page 936 the messages are Chinese and the host's GBK path is shown as it is meant.
TEST(ChineseDownload, FileErrorShowsTheHostsPath) {
    // The fixture runs under code page 936; box texts compare as UTF-8, while window lines are in
    // the code page, hence Utf8ToAnsi on the expected line.
    BoardFixture g(936);
    ASSERT_TRUE(g.Connect());
    g.driver.Settings().settings.algorithmDir = "C:\\\xC9\xC1\xB4\xE6";  // C:\闪存 in GBK
    g.AddRecord(0, {1, 2, 3, 4});
    ASSERT_EQ(g.driver.AG_Init(kCheck, nullptr), 0u);
    // Loading BOARD256.FLX from the new directory fails with a file error, so the download returns
    // 1.
    EXPECT_EQ(g.driver.AG_Init(kDownload, nullptr), 1u);
    EXPECT_EQ(g.BoxTexts(), (std::vector<std::string>{"算法文件错误: C:\\闪存\\BOARD256.FLX"}));
    ASSERT_EQ(g.window.lines.size(), 1u);
    EXPECT_EQ(g.window.lines[0], platform::Utf8ToAnsi("*** Error: Flash 擦除失败。", 936));
}

TEST_F(DownloadFixture, NeverReturningAlgorithmSpendsItsPollLimit) {
    f.SetRow(0, "HANG", 0, 0x40000);
    f.AddRecord(0, {1, 2, 3, 4});
    ASSERT_EQ(Init(kCheck), 0u);
    EXPECT_EQ(Init(kDownload), 1u);
    EXPECT_EQ(f.flash.Algo().Polls(), 5u * 3u * 100u);  // five runs of 3 x the program timeout
    // Each of the five runs spends its full limit and is stopped, so the core stays halted after
    // the last.
    EXPECT_TRUE(f.board.Halted());
}

TEST_F(DownloadFixture, TooLittleRamForTheAlgorithmIsALoadError) {
    // With 512-byte pages, 0x200 bytes cannot hold the algorithm, its page buffer and its stack,
    // so loading fails before any run.
    f.driver.Settings().settings.algoRamSize = 0x200;
    f.AddRecord(0, {1, 2, 3, 4});
    ASSERT_EQ(Init(kCheck), 0u);
    EXPECT_EQ(Init(kDownload), 1u);
    EXPECT_EQ(f.BoxTexts(), (std::vector<std::string>{"Error Loading Algorithm to RAM"}));
}

// A link lost in the middle of the download: the copy of the algorithm cannot be written and the
// driver reports the loss to uVision.
TEST_F(DownloadFixture, LinkLostDuringTheDownload) {
    f.AddRecord(0, std::vector<uint8_t>(0x400, 0x5A));
    ASSERT_EQ(Init(kCheck), 0u);
    // ResetRecord restarts the exchange count, so FailExchangeAt(3) hits the download's third USB
    // exchange, while the algorithm is still being written to RAM.
    f.probe.ResetRecord();
    f.probe.FailExchangeAt(3);
    EXPECT_EQ(Init(kDownload), 1u);
    // The failed transfer's own box (the system's text), then the download's.
    ASSERT_EQ(f.BoxTexts().size(), 2u);
    EXPECT_EQ(f.BoxTexts()[1], "Error Loading Algorithm to RAM");
    EXPECT_EQ(f.window.lines, (std::vector<std::string>{"*** Error: Flash Erase failed."}));
    EXPECT_EQ(f.flash.Algo().Runs(), 0u);
    EXPECT_EQ(f.window.posts, 1);
    // The failed exchange leaves the engine marking the connection as lost.
    EXPECT_TRUE(f.driver.Engine().LostConnection());
}

// A verify read that does not reach the target compares nothing: the verify fails at that
// block, even where the bytes left in the buffer would have matched.
TEST_F(DownloadFixture, VerifyReadsLostOnTheLinkFailTheVerify) {
    struct Case {
        size_t failExchange;  // of the download's USB exchanges
        const char* line;
    } cases[] = {
        {1, "*** Error: Flash Verify Failed at 00000000"},
        {3, "*** Error: Flash Verify Failed at 000000E0"},  // the second 224-byte block
    };
    for (const Case& c : cases) {
        BoardFixture g;
        ASSERT_TRUE(g.Connect());
        // Only the first 224 bytes match the record; the verify compares in blocks of that size.
        g.board.LoadImage(0, std::vector<uint8_t>(0xE0, 0x00));  // the first block holds the data
        // Verify alone: the download only reads the flash back.
        g.driver.Settings().settings.flashFlags = arm7::kFlashVerify;
        g.AddRecord(0, std::vector<uint8_t>(0x400, 0x00));
        ASSERT_EQ(g.driver.AG_Init(kCheck, nullptr), 0u);
        g.probe.ResetRecord();
        g.probe.FailExchangeAt(c.failExchange);
        // With exchange 1 failing, the first block fails at 0 although its bytes match; with
        // exchange 3 the first block passes and the second fails at 0xE0.
        EXPECT_EQ(g.driver.AG_Init(kDownload, nullptr), 1u) << c.failExchange;
        EXPECT_EQ(g.window.lines, std::vector<std::string>{c.line}) << c.failExchange;
        EXPECT_EQ(g.window.posts, 1) << c.failExchange;
        EXPECT_EQ(g.progress.back(), "close") << c.failExchange;
    }
}

// The reserved vector word 0x14..0x17 is never compared; 0x18 is.
TEST_F(DownloadFixture, VerifySkipsTheReservedVector) {
    // 227 bytes are one 224-byte block plus three, so byte 226 sits in a second block.
    std::vector<uint8_t> bytes(227);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    f.AddRecord(0, bytes);
    ASSERT_EQ(Init(kCheck), 0u);
    ASSERT_EQ(Init(kDownload), 0u);
    f.board.LoadImage(227, {0x00});  // beyond the record: never looked at
    struct Case {
        uint32_t address;
        const char* line;
    } cases[] = {
        {0x14, "Flash Verify Done: 227 bytes verified.\r\n"},
        {0x17, "Flash Verify Done: 227 bytes verified.\r\n"},
        {0x18, "*** Error: Flash Verify Failed at 00000018"},
        {226, "*** Error: Flash Verify Failed at 000000E2"},
    };
    for (const Case& c : cases) {
        BoardFixture g;
        ASSERT_TRUE(g.Connect());
        std::vector<uint8_t> changed = bytes;
        // Flipping the top bit makes exactly one byte differ per case.
        changed[c.address] ^= 0x80;
        g.board.LoadImage(0, changed);
        g.driver.Settings().settings.flashFlags = arm7::kFlashVerify;
        g.AddRecord(0, bytes);
        ASSERT_EQ(g.driver.AG_Init(kCheck, nullptr), 0u);
        // The result is not checked; the single window line tells pass or fail.
        g.driver.AG_Init(kDownload, nullptr);
        ASSERT_EQ(g.window.lines.size(), 1u);
        EXPECT_EQ(g.window.lines[0], c.line) << c.address;
        EXPECT_EQ(g.flash.Algo().Runs(), 0u);  // verify alone runs no algorithm
    }
}

// The windows' own verify (the RDI download has no records): only marked bytes count.
TEST_F(DownloadFixture, WindowVerifyComparesTheMarkedBytes) {
    arm7::FlashDownload& d = f.flash.Download();
    uint32_t address = 0;
    // StoreBytes marks 0x10..0x3F and 0x1F0..0x4EF, 0x330 bytes in all; the address argument is
    // passed by reference.
    ASSERT_EQ(d.PrepareRanges(address), arm7::kRangesOk);
    std::vector<uint8_t> a(0x30, 0x11), b(0x300, 0x22);
    ASSERT_EQ(d.StoreBytes(0x10, a.data(), uint32_t(a.size()), address), arm7::kRangesOk);
    ASSERT_EQ(d.StoreBytes(0x1F0, b.data(), uint32_t(b.size()), address), arm7::kRangesOk);
    f.board.LoadImage(0x10, a);
    f.board.LoadImage(0x1F0, b);
    f.board.LoadImage(0x40, {0x99});  // not marked: never compared
    // A pageSize of 0 verifies in 224-byte pages, as the expected page count shows.
    struct Case {
        uint32_t pageSize;
        uint32_t changed;  // 0: nothing changed
        tslink::FlashStatus result;
        uint32_t failure;
    } cases[] = {{512, 0, tslink::FlashStatus::kDone, 0},
                 {0, 0, tslink::FlashStatus::kDone, 0},
                 {512, 0x14, tslink::FlashStatus::kDone, 0},
                 {512, 0x18, tslink::FlashStatus::kFailed, 0x18},
                 {256, 0x4EF, tslink::FlashStatus::kFailed, 0x4EF}};
    for (const Case& c : cases) {
        // The changed byte is zeroed for one case and restored at the end of the loop, so no case
        // carries over into the next.
        if (c.changed) f.board.LoadImage(c.changed, {0x00});
        int pages = 0;
        uint32_t failure = 0;
        // The callback counts pages that hold marked bytes; a change at 0x14 in the reserved
        // vector passes, one at 0x18 fails there.
        EXPECT_EQ(d.VerifyDownloadRanges(c.pageSize, failure, [&] { ++pages; }), c.result) << c.changed;
        EXPECT_EQ(failure, c.failure) << c.changed;
        if (c.result == tslink::FlashStatus::kDone) {
            EXPECT_EQ(d.RunningTotal(), 0x330u);
            // Pages with marked bytes: 512-byte pages 0..2; 224-byte pages all but 0xE0..0x1BF.
            EXPECT_EQ(pages, c.pageSize == 512 ? 3 : 5) << c.pageSize;
        }
        // Restored to the value stored for its range: 0x11 below 0x40, 0x22 above.
        if (c.changed) f.board.LoadImage(c.changed, {c.changed < 0x40 ? uint8_t(0x11) : uint8_t(0x22)});
    }
}

TEST_F(DownloadFixture, ResetAndRunStartsTheProgramFromZero) {
    f.LoadProgram();
    SetFlags(arm7::kFlashEraseSectors | arm7::kFlashProgram | arm7::kFlashResetRun);
    ASSERT_EQ(Init(kCheck), 0u);
    ASSERT_EQ(Init(kDownload), 0u);
    // With kFlashResetRun the last window line announces the start, and the core is left running.
    EXPECT_EQ(f.window.lines.back(), "Reset and Run...");
    EXPECT_FALSE(f.board.Halted());
    // The program runs on: a status poll lets the core execute, and it reaches its result.
    tslink::USBArm7 arm(f.driver.Probe());
    // Fifty status polls give the program time to reach its result before memory is read.
    for (int i = 0; i < 50; ++i) (void)arm.ReadHaltStatus();
    EXPECT_EQ(f.board.Peek(0x40000104, 4), (std::vector<uint8_t>{0x0D, 0x60, 0x0D, 0x60}));
}

}  // namespace
