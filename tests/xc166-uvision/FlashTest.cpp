// TS_XC166's flash download on the simulated board with the board's record-format algorithms:
// the mailbox, the sectors erased and pages programmed, each algorithm variant's outcome, and the
// failure paths of the loader and the verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/xc166-uvision/XcRig.h"
#include "xc166-uvision/Xc166FlashDownload.h"

namespace {

using namespace xc166test;
using Op = sim::Xc166FlashLoader::Operation;
using Kind = sim::Xc166FlashLoader::Kind;
using Result = sim::Xc166FlashLoader::Result;

// The fixtures' uVision path as the host hands it over (drive C maps onto this machine's root).
std::string UvPath() {
    std::string path = std::string("C:") + TS_XC166_UV_PATH;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string Options(const std::string& algorithm, int flags, const std::string& size = "040000") {
    return "-O0 -H00(2018B083) -F" + std::to_string(flags) + " -Q0\"" + algorithm + "\" -L0C00000 -N" + size +
           " -M000000";
}

struct FlashRig : XcRig {
    xc166::Xc166FlashDownload flash{driver};
    std::vector<std::vector<uint8_t>> blocks;
    tslink::DownloadSpans spans;
    uint32_t total = 0;

    explicit FlashRig(const std::string& options) : XcRig(options, UvPath()) {
        flash.Install();
        if (Connect() != 0) throw std::runtime_error("connect failed");
        Forget();
    }
    void Add(uint32_t address, std::vector<uint8_t> bytes) {
        blocks.push_back(std::move(bytes));
        spans.push_back({address, blocks.back().data(), uint32_t(blocks.back().size())});
        total += uint32_t(blocks.back().size());
    }
    // 0x313 then, when it passes, 0x314.
    int Download() {
        for (size_t i = 0; i < spans.size(); ++i) spans[i].data = blocks[i].data();
        int check = flash.CheckDownloadRanges(spans);
        if (check != 0) return 10 + check;
        return int(tslink::HostAnswer(flash.DownloadToFlash(spans, total)));
    }
    void Clear() {
        blocks.clear();
        spans.clear();
        total = 0;
    }
    std::vector<Op> Operations() const { return board.LoaderOperations(); }
    std::vector<std::string> Output() { return window.Lines(); }
};

std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = uint8_t(seed + 3 * i);
    return v;
}

TEST(Xc166Flash, TheChecksumMakesTheByteSumZero) {
    uint16_t words[5] = {0x1234, 0x0001, 0x0007, 0x0001, 0x0000};
    xc166::SetMailboxChecksum(words, 0x0104, 5);
    EXPECT_EQ(words[1] >> 8, 0xAC);
    EXPECT_EQ(words[1] & 0xFF, 0x01);
}

TEST(Xc166Flash, OneMailboxOperationInOrder) {
    FlashRig rig(Options("XC256", 0x200));
    rig.flash.Reader().SetToolFolder(UvPath());
    ASSERT_FALSE(rig.flash.Reader().LoadFlxAlgorithm("XC256.FLX"));
    ASSERT_EQ(rig.flash.LoadFlashLoader(), tslink::FlashStatus::kDone);
    rig.Forget();
    const uint16_t data[2] = {0x1111, 0x2222};
    ASSERT_EQ(rig.flash.CallMailbox(0x5A03, 0xC00100, data, 2), tslink::FlashStatus::kDone);
    std::vector<std::string> trace = Trace(rig.TargetRequests());
    ASSERT_GE(trace.size(), 5u);
    EXPECT_EQ(trace[0], "wblk FBF8 x6");
    EXPECT_EQ(trace[1], "wr FBF6=C004");  // the operation word before the flag
    EXPECT_EQ(trace[2], "wr FBF4=0001");
    EXPECT_EQ(trace[3], "rd FBF4");
    // The flag reads 0 at once; the state until the program's two exchanges have passed.
    EXPECT_EQ(std::vector<std::string>(trace.begin() + 4, trace.end()),
              std::vector<std::string>(trace.size() - 4, "rd FBF2"));
    std::vector<Op> ops = rig.Operations();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, Kind::Program);
    EXPECT_EQ(ops[0].address, 0xC00100u);
    EXPECT_EQ(ops[0].result, Result::Done);
    EXPECT_EQ(ops[0].parameters, (std::vector<uint16_t>{0x0100, uint16_t(ops[0].parameters[1]), 0x5A03, 1, 0x1111,
                                                        0x2222}));
    EXPECT_EQ(rig.board.PeekWord(0xC00102), 0x2222);
}

TEST(Xc166Flash, EachTouchedSectorIsErasedByItsOwnOperationAndWait) {
    FlashRig rig(Options("XC256", 0x100 | 0x200 | 0x400));
    rig.board.LoadImage(0xC04000, {0x12, 0x34});     // an untouched sector keeps its bytes
    rig.board.LoadImage(0xC00100, {0x00, 0x00});     // a touched one is erased first
    rig.Add(0xC00001, Bytes(5, 0x40));               // odd start and length, page at 0xC00000
    rig.Add(0xC10080, Bytes(130, 0x90));             // two pages of the 64 KB sector, the last partly
    ASSERT_EQ(rig.Download(), 0);
    std::vector<Op> ops = rig.Operations();
    std::vector<std::pair<Kind, uint32_t>> kinds;
    for (const Op& op : ops) kinds.push_back({op.kind, op.kind == Kind::Start || op.kind == Kind::Finish ? 0 : op.address});
    const std::vector<std::pair<Kind, uint32_t>> expected = {
        {Kind::Start, 0},         {Kind::Erase, 0xC00000},   {Kind::Erase, 0xC10000},
        {Kind::Start, 0},         {Kind::Program, 0xC00000}, {Kind::Program, 0xC10080},
        {Kind::Program, 0xC10100}, {Kind::Finish, 0},
    };
    // Pages start at the window's first address (the row's start) and advance by the page size.
    EXPECT_EQ(kinds, expected);
    for (const Op& op : ops) EXPECT_EQ(op.result, Result::Done);
    EXPECT_EQ(std::count(rig.clock.Waits().begin(), rig.clock.Waits().end(), 200u), 2);
    EXPECT_EQ(rig.board.Peek(0xC04000, 2), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(rig.board.Peek(0xC00100, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(rig.board.Peek(0xC00000, 8), (std::vector<uint8_t>{0xFF, 0x40, 0x43, 0x46, 0x49, 0x4C, 0xFF, 0xFF}));
    EXPECT_EQ(rig.board.Peek(0xC10080, 130), Bytes(130, 0x90));
    EXPECT_EQ(rig.board.Peek(0xC10102, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(rig.Output(), (std::vector<std::string>{"Flash Erase Done.\r\n", "Flash Write Done: 135 bytes programmed.\r\n",
                                                      "Flash Verify Done: 135 bytes verified.\r\n"}));
}

TEST(Xc166Flash, EachAlgorithmVariantLoadsOrIsRefusedBeforeAnythingIsErased) {
    struct Case {
        const char* file;
        uint16_t message;  // 0: the download succeeds
    } cases[] = {
        {"XC256", 0},
        {"XC256_EMPTY_SEGMENT", 0},
        {"XC256_ODD_SEGMENT", 0},
        {"XC256_CHECKSUM", 166},
        {"XC256_PAST_END", 166},
        {"XC256_ZERO_LENGTH", 166},
        {"XC256_SHORT_SEGMENT", 166},
        {"XC256_SHORT_IMAGE", 166},
        {"XC256_128_SEGMENTS", 166},
        {"XC256_33K_DATA", 166},
        {"XC256_TYPE2", 167},
        {"XC256_TYPE4", 167},
        {"XC256_PAGE0", 167},
        {"XC256_PAGE504", 167},
        {"XC256_NO_PAGE_END", 167},
        {"XC256_NO_SECTOR_END", 167},
        {"XC256_1024_SECTORS", 167},
    };
    for (const Case& c : cases) {
        FlashRig rig(Options(c.file, 0x700));
        rig.board.LoadImage(0xC00000, {0x11, 0x22});
        rig.Add(0xC00010, Bytes(4, 1));
        EXPECT_EQ(rig.Download(), c.message ? 1 : 0) << c.file;
        std::vector<std::string> boxes = rig.ui.Boxes();
        if (c.message == 0) {
            EXPECT_TRUE(boxes.empty()) << c.file;
            EXPECT_EQ(rig.board.Peek(0xC00010, 4), Bytes(4, 1)) << c.file;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.file;
        EXPECT_EQ(boxes[0].substr(0, 20), rig.driver.Messages().MessageText(c.message).substr(0, 20)) << c.file;
        if (c.message == 166) {
            EXPECT_NE(boxes[0].find(std::string("\\Flash\\") + c.file + ".FLX"), std::string::npos);
        }
        EXPECT_TRUE(rig.Operations().empty()) << c.file;
        EXPECT_EQ(rig.board.Peek(0xC00000, 2), (std::vector<uint8_t>{0x11, 0x22})) << c.file;
        EXPECT_EQ(rig.Output(), std::vector<std::string>{"*** Error: Flash Erase failed."}) << c.file;
    }
}

TEST(Xc166Flash, LoaderFailuresShowMessage159AndFailTheirStep) {
    struct Case {
        const char* what;
        int flags;
        void (*fault)(Xc166Board&);
        std::string output;
    } cases[] = {
        {"a loader that never reports 13", 0x300, [](Xc166Board& b) { b.SetLoaderNeverReady(true); },
         "*** Error: Flash Erase failed."},
        {"an erase refused", 0x300, [](Xc166Board& b) { b.SetLoaderRefuses(2); }, "*** Error: Flash Erase failed."},
        {"a program that never finishes", 0x200, [](Xc166Board& b) { b.SetLoaderNeverFinishes(2); },
         "*** Error: Flash Write Failed at 00C00000"},
        {"a finish refused", 0x200, [](Xc166Board& b) { b.SetLoaderRefuses(3); },
         "*** Error: Flash Write Failed at 00C00010"},
    };
    for (const Case& c : cases) {
        FlashRig rig(Options("XC256", c.flags));
        c.fault(rig.board);
        rig.Add(0xC00010, Bytes(4, 1));
        EXPECT_EQ(rig.Download(), 1) << c.what;
        EXPECT_EQ(rig.ui.Boxes(), std::vector<std::string>{"Algorithm run fail"}) << c.what;
        std::vector<std::string> out = rig.Output();
        ASSERT_FALSE(out.empty()) << c.what;
        EXPECT_EQ(out.back(), c.output) << c.what;
        // The failure stays: the next export finds the link lost.
        EXPECT_TRUE(rig.driver.Engine().CheckLinkLost()) << c.what;
    }
}

TEST(Xc166Flash, EraseOnlyLeavesTheTouchedSectorsErased) {
    FlashRig rig(Options("XC256", 0x100));
    rig.board.LoadImage(0xC02000, {1, 2, 3, 4});
    rig.board.LoadImage(0xC06000, {5, 6});
    // The bytes read (and cached) before the download are not trusted after it.
    EXPECT_EQ(rig.Read(0xC02000, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    rig.Add(0xC02002, Bytes(2, 9));
    ASSERT_EQ(rig.Download(), 0);
    EXPECT_EQ(rig.Read(0xC02000, 4), (std::vector<uint8_t>(4, 0xFF)));
    EXPECT_EQ(rig.Read(0xC06000, 2), (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(rig.Output(), std::vector<std::string>{"Flash Erase Done.\r\n"});
}

TEST(Xc166Flash, VerifyComparesEveryByteOfOddRecords) {
    FlashRig rig(Options("XC256", 0x400));
    rig.board.LoadImage(0xC00000, Bytes(16, 7));
    std::vector<uint8_t> same = Bytes(16, 7);
    uint32_t failure = 0;
    EXPECT_EQ(rig.flash.VerifyFlashRange(0xC00003, same.data() + 3, 9, failure), tslink::FlashStatus::kDone);
    same[11] ^= 1;
    EXPECT_EQ(rig.flash.VerifyFlashRange(0xC00003, same.data() + 3, 9, failure), tslink::FlashStatus::kFailed);
    EXPECT_EQ(failure, 0xC0000Bu);
    rig.board.SetAccessStatus(0xC00000, 0xC0000F, 2);
    EXPECT_EQ(rig.flash.VerifyFlashRange(0xC00003, same.data() + 3, 4, failure), tslink::FlashStatus::kFailed);
    EXPECT_EQ(failure, 0xC00002u);
}

// Programs in flash for the downloads that end with reset and run. kFill uses PSRAM, where the
// download's loader goes: it writes a counter into the loader's first word and into its block for
// ever. kDone stores 3 at 0xC012 and stays at done.
const char* kFill = R"(
        org 0xC00000
main:   mov dpp1, #0x380
        mov r0, #0
fill:   mov 0x4000, r0
        mov 0x43B0, r0
        add r0, #1
        jmpr cc_uc, fill
)";
const char* kDoneProgram = R"(
        org 0xC00000
main:   mov r1, #0
        mov r2, #7
        add r1, #3
        mov 0xC012, r1
done:   jmpr cc_uc, done
)";
constexpr uint32_t kDone = 0xC0000A;
constexpr int kAllSteps = 0xF00;  // erase, program, verify, reset and run

// The program's bytes as the host's download writes them (AG_MemAcc code 3), then its records.
void AddProgram(FlashRig& rig, const char* source) {
    for (const auto& chunk : asm166::AssembleOrThrow(source).chunks) {
        std::vector<uint8_t> bytes = chunk.bytes;
        tslink::TAgMemAccRecord record{chunk.address, 0};
        EXPECT_EQ(rig.driver.AG_MemAcc(xc166::kMemDownload, bytes.data(), &record, uint32_t(bytes.size())), 0u);
        rig.Add(chunk.address, chunk.bytes);
    }
}

// Every byte the driver's cache holds as valid in the range is what the target holds.
void ExpectCacheHoldsOnlyTheTargets(FlashRig& rig, uint32_t address, uint32_t length, const std::string& what) {
    const std::vector<uint8_t> target = rig.board.Peek(address, length);
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t cached = 0;
        if (rig.driver.Engine().Cache().CachedByte(address + i, cached)) {
            EXPECT_EQ(cached, target[i]) << what << " at " << std::hex << address + i;
        }
    }
}

TEST(Xc166Flash, ASecondDownloadAfterResetAndRunHaltsTheProgramBeforeItWritesItsLoader) {
    FlashRig rig(Options("XC256", kAllSteps));
    AddProgram(rig, kFill);
    ASSERT_EQ(rig.Download(), 0);
    ASSERT_TRUE(rig.board.Running());
    rig.Forget();
    // The second download's records straight to the download (no host write halts the core first).
    const asm166::Program done = asm166::AssembleOrThrow(kDoneProgram);
    rig.Clear();
    rig.Add(done.chunks[0].address, done.chunks[0].bytes);
    EXPECT_EQ(rig.Download(), 0);
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_EQ(rig.board.Peek(0xC00000, uint32_t(done.chunks[0].bytes.size())), done.chunks[0].bytes);
    // The core was halted before anything was written.
    const std::vector<std::string> trace = Trace(rig.TargetRequests());
    const auto halt = std::find(trace.begin(), trace.end(), "44");
    const auto write = std::find_if(trace.begin(), trace.end(), [](const std::string& t) {
        return t.rfind("wblk", 0) == 0 || t.rfind("wr", 0) == 0 || t.rfind("pc=", 0) == 0;
    });
    EXPECT_LT(halt - trace.begin(), write - trace.begin());
    // The second program runs; the next access halts it where it is.
    EXPECT_TRUE(rig.board.Running());
    EXPECT_EQ(rig.Pc(), kDone);
    EXPECT_EQ(rig.board.Pc(), kDone);
    EXPECT_FALSE(rig.board.Running());
}

// After a download that ended with reset and run the program runs: the next access of any kind
// halts it first and shows what the target holds, its pc read back. A core that does not halt is
// not read: the access fails rather than answer with made-up values.
TEST(Xc166Flash, AfterResetAndRunTheNextAccessHaltsTheCoreFirst) {
    struct Case {
        const char* what;
        std::function<void(FlashRig&)> access;
        uint32_t pc;  // where the core is afterwards
    } cases[] = {
        {"memory read",
         [](FlashRig& r) {
             EXPECT_EQ(r.Read(0xC012, 2), (std::vector<uint8_t>{3, 0}));
         },
         kDone},
        {"memory write", [](FlashRig& r) { EXPECT_EQ(r.Write(0xC014, {9}), 0u); }, kDone},
        {"register read", [](FlashRig& r) { EXPECT_EQ(r.Reg(xc166::kRegR0 + 1), 3u); }, kDone},
        {"register write", [](FlashRig& r) { EXPECT_EQ(r.SetReg(xc166::kRegR0 + 5, 0x55), 0u); }, kDone},
        {"step", [](FlashRig& r) { EXPECT_EQ(r.Step(), 0u); }, kDone},
        {"go until", [](FlashRig& r) { EXPECT_EQ(r.GoUntil(kDone), 0u); }, kDone},
        {"stop with no run", [](FlashRig& r) { EXPECT_EQ(r.driver.AG_GoStep(tslink::kGoStop, 0, nullptr), 1u); },
         kDone},
        {"reset", [](FlashRig& r) { EXPECT_EQ(r.driver.AG_Init(tslink::kAgReset, nullptr), 0u); }, 0xC00000},
    };
    for (const Case& c : cases) {
        FlashRig rig(Options("XC256", kAllSteps));
        AddProgram(rig, kDoneProgram);
        ASSERT_EQ(rig.Download(), 0) << c.what;
        ASSERT_TRUE(rig.board.Running()) << c.what;
        c.access(rig);
        EXPECT_FALSE(rig.board.Running()) << c.what;
        EXPECT_EQ(rig.board.Pc(), c.pc) << c.what;
        EXPECT_EQ(rig.Pc(), c.pc) << c.what;
        EXPECT_EQ(rig.pcVariable, c.pc) << c.what;
        EXPECT_EQ(rig.Reg(xc166::kRegR0 + 2), rig.board.R(2)) << c.what;
        EXPECT_EQ(rig.Read(0xC010, 8), rig.board.Peek(0xC010, 8)) << c.what;
        EXPECT_TRUE(rig.ui.Boxes().empty()) << c.what;
    }
    // A core that ignores the halt: memory and registers answer errors, the host's buffer untouched.
    FlashRig rig(Options("XC256", kAllSteps));
    AddProgram(rig, kDoneProgram);
    ASSERT_EQ(rig.Download(), 0);
    rig.board.SetIgnoreHaltRequests(true);
    std::vector<uint8_t> bytes(2, 0xEE);
    EXPECT_EQ(rig.Read(0xC012, bytes.data(), 2), tslink::kAgReadError);
    EXPECT_EQ(bytes, (std::vector<uint8_t>(2, 0xEE)));
    EXPECT_EQ(rig.Write(0xC012, {1, 2}), tslink::kAgWriteError);
    EXPECT_EQ(rig.board.Peek(0xC012, 2), (std::vector<uint8_t>{3, 0}));
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(rig.driver.AG_RegAcc(1, xc166::kRegR0 + 1, &value), tslink::kAgReadError);
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_TRUE(rig.board.Running());
}

// After a download without reset and run the loader is halted and the pc and registers are the
// target's: a register write lands at the target's CP (here moved behind the driver, as the
// loader's code may), not at the copy's from before the download.
TEST(Xc166Flash, AfterADownloadThePcAndRegistersComeFromTheTarget) {
    FlashRig rig(Options("XC256", 0x700));
    EXPECT_EQ(rig.Reg(xc166::kRegR0), rig.board.R(0));  // the block read and valid: CP 0xFC00
    ASSERT_TRUE(rig.board.LoadImage(0xFE10, {0x00, 0xFA}));
    AddProgram(rig, kDoneProgram);
    ASSERT_EQ(rig.Download(), 0);
    EXPECT_FALSE(rig.board.Running());
    EXPECT_EQ(rig.Pc(), rig.board.Pc());
    EXPECT_EQ(rig.pcVariable, rig.board.Pc());
    const uint16_t before = rig.board.PeekWord(0xFC04);
    EXPECT_EQ(rig.SetReg(xc166::kRegR0 + 2, 0x1234), 0u);
    EXPECT_EQ(rig.board.PeekWord(0xFA04), 0x1234);
    EXPECT_EQ(rig.board.PeekWord(0xFC04), before);
    rig.board.SetR(3, 0x4321);  // the block is the target's, read after the download
    rig.driver.Engine().SetCoreStateValid(false);
    EXPECT_EQ(rig.Reg(xc166::kRegR0 + 3), 0x4321u);
}

// A download leaves no byte in the cache that the target does not hold: the host's download
// writes reach flash only through the flash download, which may be refused by the check (no
// algorithm for an address), fail on the chip, or succeed.
TEST(Xc166Flash, NoDownloadLeavesCachedBytesTheTargetDoesNotHold) {
    struct Case {
        const char* what;
        std::string options;
        void (*fault)(Xc166Board&);
        int result;
    } cases[] = {
        {"no algorithm for 0xC10000", Options("XC256", 0x700, "010000"), nullptr, 12},
        {"an erase refused", Options("XC256", 0x700), [](Xc166Board& b) { b.SetLoaderRefuses(2); }, 1},
        {"a program refused", Options("XC256", 0x700), [](Xc166Board& b) { b.SetLoaderRefuses(4); }, 1},
        {"success", Options("XC256", 0x700), nullptr, 0},
    };
    const char* kTwoSectors = R"(
        org 0xC00010
        dw 0x1111, 0x2222
        org 0xC10000
        dw 0x3333
)";
    for (const Case& c : cases) {
        FlashRig rig(c.options);
        if (c.fault) c.fault(rig.board);
        AddProgram(rig, kTwoSectors);
        EXPECT_EQ(rig.Download(), c.result) << c.what;
        ExpectCacheHoldsOnlyTheTargets(rig, 0xC00000, 0x20, c.what);
        ExpectCacheHoldsOnlyTheTargets(rig, 0xC10000, 0x10, c.what);
        if (!rig.driver.Engine().LostConnection()) {
            EXPECT_EQ(rig.Read(0xC00010, 4), rig.board.Peek(0xC00010, 4)) << c.what;
            EXPECT_EQ(rig.Read(0xC10000, 2), rig.board.Peek(0xC10000, 2)) << c.what;
        }
    }
}

TEST(Xc166Flash, PageSizesComeFromTheRunAtTheAddress) {
    FlashRig rig(Options("XC256", 0));
    rig.flash.Reader().SetToolFolder(UvPath());
    ASSERT_FALSE(rig.flash.Reader().LoadFlxAlgorithm("XC256.FLX"));
    EXPECT_EQ(rig.flash.FindPageSize(0), 128u);
    EXPECT_EQ(rig.flash.FindPageSize(0x3FFFF), 128u);
    ASSERT_FALSE(rig.flash.Reader().LoadFlxAlgorithm("XC256_NO_PAGE_END.FLX"));
    EXPECT_EQ(rig.flash.FindPageSize(0), 0u);
}

}  // namespace
