// The LPC950 flash download on the simulated probe and target: what each -F bit does, the output
// lines and progress, the pages programmed, and every failure ending in one error line with the
// steps after it skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mcs51-probe-uvision/LpcLinkRig.h"
#include "mcs51-probe-uvision/Lpc950Flash.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// One host download record: a start address and its bytes, handed to the driver as a span that
// points into data, so the records must stay unchanged while a download runs.
struct Record {
    uint32_t start;
    Bytes data;
};

// The host: message n reads "<n>", output lines and progress are kept, the records handed out.
class FakeHost : public tslink::DownloadHost {
public:
    // Wraps the number in angle brackets so each expected line shows which message the driver
    // chose; message 170 reads "<170>".
    std::string MessageText(uint16_t number) override { return "<" + std::to_string(number) + ">"; }
    void ErrorBox(const std::string& text) override { lines.push_back("box " + text); }
    void OutputLine(const std::string& text) override { lines.push_back(text); }
    void ProgressStart(const std::string& text) override { lines.push_back("progress " + text); }
    void ProgressSet(uint32_t percent) override { progress.push_back(percent); }
    void ProgressEnd() override { lines.push_back("progress end"); }
    tslink::DownloadSpans DownloadRecords(uint32_t& total) override {
        total = 0;  // the driver must not need the host's total
        tslink::DownloadSpans spans;
        // Each span points straight into a record's vector, and the records are handed out in the
        // order they were stored.
        for (const Record& r : records) spans.push_back({r.start, r.data.data(), uint32_t(r.data.size())});
        return spans;
    }
    std::vector<Record> records;
    Lines lines;
    std::vector<uint32_t> progress;
};

// Connects in its constructor, so every test starts with the probe linked to the simulated target.
struct Rig : lpc950test::LpcLinkRig {
    FakeHost host;
    int resets = 0;
    // Members are built in declaration order, so host and resets exist before flash takes them;
    // the callback counts each reset the driver asks for.
    lpc950::Lpc950Flash flash{lpc, host, [this] { ++resets; }};

    Rig() { Connect(); }
    // Runs the two calls in the order the driver needs: BeginFlashDownload must report kDone and
    // enter download mode, and DownloadToFlash must leave it whatever the outcome; the host answer
    // is 0 on success and 1 on a failure in these tests.
    uint32_t Download(uint32_t flags) {
        EXPECT_EQ(flash.BeginFlashDownload(flags), tslink::FlashStatus::kDone);
        EXPECT_TRUE(flash.DownloadMode());
        const uint32_t answer = tslink::HostAnswer(flash.DownloadToFlash(flags));
        EXPECT_FALSE(flash.DownloadMode());
        return answer;
    }
};

// Byte i is seed + 7*i, cut to 8 bits; Pattern(3, 0x10) gives 0x10, 0x17, 0x1E.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + 7 * i);
    return b;
}

// 110 bytes in all, 10 at 0x0000 and 100 at 0x0050-0x00B3, which is where the "110" in the
// expected lines comes from.
const std::vector<Record> kProgram = {{0x0000, Pattern(10, 0x10)}, {0x0050, Pattern(100, 0x80)}};

// Going by these cases, 0x200 programs and 0x400 verifies; "<165>" and a reset with "<134>" show
// up only under 0xF00, so 0xA00 programs without a reset.
TEST(Lpc950Flash, WhatEachFlagDoes) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t answer;
        Lines lines;
        int resets;
        bool programmed;
    } cases[] = {
        {"program, verify, reset and run", 0xF00, 0,
         {"<165>", "progress <168>", "<170>110<171>", "progress end", "progress <172>", "<174>110<175>", "<134>",
          "progress end"},
         1, true},
        {"program only", 0x200, 0, {"progress <168>", "<170>110<171>", "progress end"}, 0, true},
        {"reset and run needs the verify", 0xA00, 0, {"progress <168>", "<170>110<171>", "progress end"}, 0, true},
        {"verify without program", 0x400, 1, {"progress <172>", "*** Error: <173>00000000", "progress end"}, 0, false},
        {"nothing", 0x000, 0, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.host.records = kProgram;
        EXPECT_EQ(rig.Download(c.flags), c.answer);
        EXPECT_EQ(rig.host.lines, c.lines);
        EXPECT_EQ(rig.resets, c.resets);
        // Unwritten flash reads 0xFF, so a case that programs nothing must leave every record byte
        // at 0xFF.
        for (const Record& r : kProgram)
            for (size_t i = 0; i < r.data.size(); ++i)
                EXPECT_EQ(rig.target.PeekCode(uint16_t(r.start + i)), c.programmed ? r.data[i] : 0xFF);
        // The case with no flags reports no progress at all, so the bound is checked only when
        // progress was reported.
        if (!rig.host.progress.empty()) {
            EXPECT_LE(rig.host.progress.back(), 100u);
        }
    }
}

// 0x600 programs and then verifies. In the progress check, programming reports 100 first; the
// verify then reports 10*100/110, which truncates to 9, followed by 100 twice.
TEST(Lpc950Flash, PagesAndVerifyReadBack) {
    Rig rig;
    rig.host.records = kProgram;
    EXPECT_EQ(rig.Download(0x600), 0u);
    // Programming: one page piece for the first record, then 0x50-0x7F and 0x80-0xB3; the verify
    // reads the same ranges back in 64-byte pieces.
    std::vector<Bytes> heads;
    // Keeps each request's first four bytes: the command (39 writes, 35 reads back), the address
    // low byte then high byte, and the length. 0x0050 therefore shows as 0x50, 0x00.
    for (const Bytes& r : rig.probe.Requests()) heads.push_back(Bytes(r.begin(), r.begin() + 4));
    EXPECT_EQ(heads, (std::vector<Bytes>{{39, 0x00, 0x00, 10},
                                         {39, 0x50, 0x00, 48},
                                         {39, 0x80, 0x00, 52},
                                         {35, 0x00, 0x00, 10},
                                         {35, 0x50, 0x00, 64},
                                         {35, 0x90, 0x00, 36}}));
    // Verify progress by the records' bytes: 10 of 110, then all.
    EXPECT_EQ(rig.host.progress, (std::vector<uint32_t>{100, 9, 100, 100}));
}

// Every case uses 0xF00 and must answer 1 with no reset; the lines stop at the error and "progress
// end", so the verify and the run never start.
TEST(Lpc950Flash, FailuresEndInOneErrorLine) {
    struct Case {
        const char* name;
        std::vector<Record> records;
        size_t refuseNthWrite;  // 0: none
        size_t failExchange;    // 0: none
        std::string error;
    } cases[] = {
        {"a refused page", kProgram, 2, 0, "*** Error: <169>00000050"},
        {"link lost while programming", kProgram, 0, 3, "*** Error: <169>00000050"},
        {"a record past 0xFFFF", {{0x0000, {1}}, {0xFFF0, Pattern(0x20, 1)}}, 0, 0, "*** Error: <169>0000FFF0"},
        {"a record above 0xFFFF", {{0x10000, {1}}}, 0, 0, "*** Error: <169>00010000"},
        {"beyond the flash", {{0x3FF0, Pattern(0x20, 1)}}, 0, 0, "*** Error: <169>00004000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.host.records = c.records;
        // Refuses the nth request with command 39. The second write is the piece at 0x50, so that
        // address is the one reported.
        if (c.refuseNthWrite) rig.target.RefuseWriteAt(39, c.refuseNthWrite);
        // Makes the nth exchange on the wire fail.
        if (c.failExchange) rig.probe.FailExchangeAt(c.failExchange);
        EXPECT_EQ(rig.Download(0xF00), 1u);
        EXPECT_EQ(rig.host.lines, (Lines{"<165>", "progress <168>", c.error, "progress end"}));
        EXPECT_EQ(rig.resets, 0);
    }
}

// Only 0x400 is set, so the flash holds what LoadImage put there and is never programmed. The
// flipped byte at index 0x45 is reported at 0x0100 + 0x45 = 0x0145.
TEST(Lpc950Flash, VerifyComparesOnlyWhatItReadBack) {
    struct Case {
        const char* name;
        Bytes inFlash;       // what the target's flash holds at 0x0100
        bool loseLink;       // the link fails before the verify
        bool running;        // the target counts as running
        std::string result;  // the verify's line
    } cases[] = {
        {"the same bytes", Pattern(70, 3), false, false, "<174>70<175>"},
        {"one byte differs", [] { Bytes b = Pattern(70, 3); b[0x45] ^= 1; return b; }(), false, false,
         "*** Error: <173>00000145"},
        // Nothing is read back: the verify fails.
        {"lost link", Pattern(70, 3), true, false, "*** Error: <173>00000100"},
        {"target running", Pattern(70, 3), false, true, "*** Error: <173>00000100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.target.LoadImage(0x0100, c.inFlash));
        rig.host.records = {{0x0100, Pattern(70, 3)}};
        if (c.loseLink) {
            // The failing first exchange is spent on this IDCODE read, so the link is already lost
            // when the download begins.
            rig.probe.FailExchangeAt(1);
            rig.lpc.ReadTargetIdcode();
        }
        rig.lpc.SetTargetRunning(c.running);
        // The answer is not checked here; the verify's line carries the result.
        rig.Download(0x400);
        EXPECT_EQ(rig.host.lines, (Lines{"progress <172>", c.result, "progress end"}));
    }
}

// With no records, both phases count 0 bytes, jump straight to 100 and send no request to the
// probe.
TEST(Lpc950Flash, AnEmptyDownloadIsWholeAtOnce) {
    Rig rig;
    EXPECT_EQ(rig.Download(0x600), 0u);
    EXPECT_EQ(rig.host.lines, (Lines{"progress <168>", "<170>0<171>", "progress end", "progress <172>", "<174>0<175>",
                                     "progress end"}));
    EXPECT_EQ(rig.host.progress, (std::vector<uint32_t>{100, 100}));
    EXPECT_TRUE(rig.probe.Requests().empty());
}

}  // namespace
