// The download windows every probe driver's flash download sorts its bytes into: the windows of
// the settings rows, their overlap, bytes outside every window, and the check's box in each
// family's message numbers and address form.

#include "link/probe/DownloadWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "arm-ads/RdiFlashDownload.h"
#include "arm7/FlashDownload.h"
#include "mcs51-probe-uvision/Lpc950Flash.h"
#include "mcs51-probe-uvision/Xc800FlashDownload.h"
#include "xc166-uvision/Xc166FlashDownload.h"

namespace {

using tslink::DownloadWindowParams;
using tslink::DownloadWindows;
using tslink::WindowRows;

// A settings row of any driver: what the windows read of it.
struct Row {
    // A row written in a case is in use unless its first field says false; RowsOf switches off
    // every row that no case fills.
    bool on = true;
    // Signed like the settings fields, so rows at or above 2 GB are written as int32_t casts, e.g.
    // int32_t(0xFFFFF000), and the windows must read them back as unsigned.
    int32_t start = 0, size = 0, offset = 0;
    // Only on decides use here; a row in use with size 0 is left for the windows to judge, and the
    // size 0 cases expect no window from it.
    bool Used() const { return on; }
};

// Fills a table of exactly kDownloadWindows rows with the given rows at indexes 0, 1, … in order,
// so a case's second row is always window 1; at most kDownloadWindows rows may be passed.
WindowRows RowsOf(std::vector<Row> rows) {
    std::array<Row, tslink::kDownloadWindows> table{};
    // The table is built with on = true from the member default, so every row is switched off
    // first, leaving unfilled rows out of use.
    for (Row& r : table) r.on = false;
    std::copy(rows.begin(), rows.end(), table.begin());
    return tslink::WindowRowsOf(table);
}

// Host that records each error box in order and turns a message number into "<n>", so an expected
// box such as "<161>0x00000040" shows both the number used and the formatted address.
struct RecordingHost : tslink::DownloadHost {
    std::vector<std::string> boxes;
    std::string MessageText(uint16_t number) override { return "<" + std::to_string(number) + ">"; }
    void ErrorBox(const std::string& text) override { boxes.push_back(text); }
    void OutputLine(const std::string&) override {}
    void ProgressStart(const std::string&) override {}
    void ProgressSet(uint32_t) override {}
    void ProgressEnd() override {}
};

// The default parameters; the cases show that they give the 32-bit top, eight hex digits after 0x
// and message numbers 160 (overlap) and 161 (outside).
DownloadWindowParams Arm7() { return {}; }
// 24-bit space with six hex digits after 0x, so the first byte past window 0xC00000..0xC3FFFF is
// shown as 0xC40000.
DownloadWindowParams Xc166() {
    DownloadWindowParams p;
    p.space.top = 0xFFFFFF;
    p.addressForm = tslink::FormatHex0x24;
    return p;
}
// Message numbers move up by 500: overlap 160 becomes 660 and outside 161 becomes 661.
DownloadWindowParams Rdi() {
    DownloadWindowParams p;
    p.messageOffset = 500;
    return p;
}

// Windows are inclusive: start 0x1000, size 0x800 and offset 0x400 give first 0x1400 and last
// 0x1400 + 0x800 − 1 = 0x1BFF; a size of int32_t(0x90000000) is read as unsigned, giving last
// 0x100 + 0x90000000 − 1 = 0x900000FF.
TEST(DownloadWindows, WindowsOfTheRows) {
    struct Case {
        const char* what;
        DownloadWindowParams params;
        Row row;
        bool used;
        uint32_t first, last;
    } cases[] = {
        {"start and size", Arm7(), {true, 0x1000, 0x800, 0}, true, 0x1000, 0x17FF},
        {"offset moves the window", Arm7(), {true, 0x1000, 0x800, 0x400}, true, 0x1400, 0x1BFF},
        {"negative offset", Arm7(), {true, 0x1000, 0x800, -0x1000}, true, 0, 0x7FF},
        {"a row not in use", Arm7(), {false, 0x1000, 0x800, 0}, false, 0, 0},
        {"size 0", Arm7(), {true, 0x40, 0, 0}, false, 0, 0},
        {"size 0 at 0 is no whole space", Arm7(), {true, 0, 0, 0}, false, 0, 0},
        {"ends at the 32-bit top", Arm7(), {true, int32_t(0xFFFFF000), 0x2000, 0}, true, 0xFFFFF000, 0xFFFFFFFF},
        {"a size above 2 GB", Arm7(), {true, 0x100, int32_t(0x90000000), 0}, true, 0x100, 0x900000FF},
        {"24-bit row", Xc166(), {true, 0xC00000, 0x40000, 0}, true, 0xC00000, 0xC3FFFF},
        {"ends at the 24-bit top", Xc166(), {true, 0xFFF000, 0x2000, 0}, true, 0xFFF000, 0xFFFFFF},
        {"starts past the 24-bit top", Xc166(), {true, 0x1000000, 0x100, 0}, false, 0, 0},
        {"offset carries it past the 24-bit top", Xc166(), {true, 0xFFFF00, 0x100, 0x100}, false, 0, 0},
    };
    for (const Case& c : cases) {
        DownloadWindows windows(c.params);
        uint32_t address = 0;
        // Preparing succeeds even for a row that yields no window, such as one with size 0 or one
        // past the 24-bit top; address is only an out parameter here and is not checked.
        ASSERT_EQ(windows.PrepareRanges(RowsOf({c.row}), address), tslink::kRangesOk) << c.what;
        const tslink::TDownloadRange& w = windows.Ranges()[0];
        EXPECT_EQ(w.used, c.used) << c.what;
        // Preparing sets only the bounds; a window gets storage when StoreBytes first puts a byte
        // in it.
        EXPECT_FALSE(w.allocated) << c.what;
        // The bounds of an unused window carry no meaning, so they are not compared.
        if (!c.used) continue;
        EXPECT_EQ(w.first, c.first) << c.what;
        EXPECT_EQ(w.last, c.last) << c.what;
    }
}

// A piece of the download: its start address and a byte count, read from the shared 0x200-byte
// buffer, so the count must stay within 0x200.
struct Span {
    uint32_t start, count;
};

// The check of a download against the windows, with its box in the family's message and form.
TEST(DownloadWindows, CheckCodesAndTheirBoxes) {
    struct Case {
        const char* what;
        DownloadWindowParams params;
        std::vector<Row> rows;
        std::vector<Span> spans;
        int code;
        // An empty box string means that no box is expected.
        const char* box;
    } cases[] = {
        {"fits", Arm7(), {{true, 0, 0x1000, 0}}, {{0x10, 0x20}}, tslink::kRangesOk, ""},
        {"across two windows side by side", Arm7(), {{true, 0, 0x1000, 0}, {true, 0x1000, 0x1000, 0}},
         {{0xF00, 0x200}}, tslink::kRangesOk, ""},
        {"no row", Arm7(), {}, {{0x40, 4}}, tslink::kOutsideRanges, "<161>0x00000040"},
        {"the later row starts inside", Arm7(), {{true, 0, 0x10000, 0}, {true, 0x8000, 0x10000, 0}}, {},
         tslink::kRangesOverlap, "<160>0x00008000"},
        {"the later row ends inside", Arm7(), {{true, 0x8000, 0x10000, 0}, {true, 0, 0x9000, 0}}, {},
         tslink::kRangesOverlap, "<160>0x00008000"},
        {"a row inside an earlier one", Arm7(), {{true, 0, 0x10000, 0}, {true, 0x2000, 0x100, 0}}, {},
         tslink::kRangesOverlap, "<160>0x00002000"},
        {"rows in use only", Arm7(), {{true, 0, 0x10000, 0}, {false, 0x2000, 0x100, 0}}, {{0x2000, 1}},
         tslink::kRangesOk, ""},
        {"a byte past the row", Arm7(), {{true, 0, 0x1000, 0}}, {{0xFF0, 0x20}}, tslink::kOutsideRanges,
         "<161>0x00001000"},
        {"the second span outside", Arm7(), {{true, 0x1000, 0x1000, 0}}, {{0x1000, 0x10}, {0x800, 1}},
         tslink::kOutsideRanges, "<161>0x00000800"},
        {"a span wrapping the 32-bit top", Arm7(), {{true, int32_t(0xFFFFF000), 0x1000, 0}}, {{0xFFFFFFF0, 0x20}},
         tslink::kOutsideRanges, "<161>0x00000000"},
        {"a window ending at the top overlaps nothing at 0", Arm7(),
         {{true, int32_t(0xFFFFF000), 0x2000, 0}, {true, 0, 0x1000, 0}}, {{0xFFFFFFF0, 0x10}, {0, 4}},
         tslink::kRangesOk, ""},
        {"24-bit address form", Xc166(), {{true, 0xC00000, 0x40000, 0}}, {{0xC3FFF0, 0x20}},
         tslink::kOutsideRanges, "<161>0xC40000"},
        {"24-bit overlap", Xc166(), {{true, 0xC00000, 0x40000, 0}, {true, 0xC20000, 0x10000, 0}}, {},
         tslink::kRangesOverlap, "<160>0xC20000"},
        {"past the 24-bit top", Xc166(), {{true, 0xFFF000, 0x2000, 0}}, {{0xFFFFF0, 0x20}},
         tslink::kOutsideRanges, "<161>0x000000"},
        {"RDI numbers", Rdi(), {{true, 0, 0x10000, 0}, {true, 0x8000, 0x10000, 0}}, {}, tslink::kRangesOverlap,
         "<660>0x00008000"},
        {"RDI outside", Rdi(), {}, {{0x14, 1}}, tslink::kOutsideRanges, "<661>0x00000014"},
    };
    // Every span points into this buffer; its contents do not matter, because the check looks only
    // at addresses.
    const std::vector<uint8_t> bytes(0x200, 0x5A);
    for (const Case& c : cases) {
        DownloadWindows windows(c.params);
        RecordingHost host;
        tslink::DownloadSpans spans;
        for (const Span& s : c.spans) spans.push_back({s.start, bytes.data(), s.count});
        // In the overlap cases the box holds the address where the overlap begins: rows 0..0xFFFF
        // and 0x8000..0x17FFF give 0x8000 in either order. A span of 0x20 bytes from 0xFFFFFFF0
        // wraps after 0xFFFFFFFF, so its first byte outside the window is address 0.
        EXPECT_EQ(windows.CheckDownloadRanges(RowsOf(c.rows), spans, host), c.code) << c.what;
        // Testing the first character tells an empty box string from a real one; boxes are
        // compared as a whole, so an extra box or a missing one fails the case.
        EXPECT_EQ(host.boxes, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.what;
    }
}

// Bytes land at their offsets in the first window that holds them; a byte outside ends the store
// with its address and the bytes before it stay stored.
TEST(DownloadWindows, StoredBytesKeepTheirPlaces) {
    DownloadWindows windows;
    uint32_t address = 0;
    // Two windows with a gap between them at 0x1100..0x11FF.
    ASSERT_EQ(windows.PrepareRanges(RowsOf({{true, 0x1000, 0x100, 0}, {true, 0x1200, 0x100, 0}}), address),
              tslink::kRangesOk);
    const std::vector<uint8_t> a = {1, 2, 3, 4}, b(0x20, 7);
    uint32_t failure = 0;
    // Bytes 0x10FE and 0x10FF fit the first window (0x1000..0x10FF), but 0x1100 lies in the gap,
    // so the store stops there, and failure gets 0x1100.
    EXPECT_EQ(windows.StoreBytes(0x10FE, a.data(), 4, failure), tslink::kOutsideRanges);
    EXPECT_EQ(failure, 0x1100u);
    // All 0x20 bytes fall in the second window at offsets 0x10..0x2F.
    EXPECT_EQ(windows.StoreBytes(0x1210, b.data(), uint32_t(b.size()), failure), tslink::kRangesOk);

    const tslink::TDownloadRange& first = windows.Ranges()[0];
    const tslink::TDownloadRange& second = windows.Ranges()[1];
    ASSERT_TRUE(first.allocated);
    // written holds one flag per byte of the window, 0x100 flags for a 0x100-byte window, and only
    // stored bytes are set.
    ASSERT_EQ(first.written.size(), 0x100u);
    // Only offsets 0xFE and 0xFF were stored before the failure, so the byte values 3 and 4 never
    // arrived.
    EXPECT_EQ(std::count(first.written.begin(), first.written.end(), 1), 2);
    EXPECT_EQ(first.data[0xFE], 1);
    EXPECT_EQ(first.data[0xFF], 2);
    ASSERT_TRUE(second.allocated);
    EXPECT_EQ(std::count(second.written.begin(), second.written.end(), 1), 0x20);
    EXPECT_EQ(second.written[0x10], 1);
    EXPECT_EQ(second.written[0x0F], 0);
    // No byte fell in window 2, so it never got storage.
    EXPECT_FALSE(windows.Ranges()[2].allocated);

    // The next preparation starts afresh.
    ASSERT_EQ(windows.PrepareRanges(RowsOf({{true, 0x1000, 0x100, 0}}), address), tslink::kRangesOk);
    for (const auto& r : windows.Ranges()) {
        EXPECT_FALSE(r.allocated);
        EXPECT_TRUE(r.written.empty());
    }
}

// A window larger than the family allows is never allocated: its bytes count as outside.
TEST(DownloadWindows, OversizedWindowHoldsNoByte) {
    // The first window is exactly 0x1000 bytes and so is allowed; the second is 0x1001, one byte
    // too many, which preparation does not refuse.
    DownloadWindowParams p;
    p.maxWindowBytes = 0x1000;
    DownloadWindows windows(p);
    uint32_t address = 0;
    const uint8_t byte = 0;
    ASSERT_EQ(windows.PrepareRanges(RowsOf({{true, 0, 0x1000, 0}, {true, 0x1000, 0x1001, 0}}), address),
              tslink::kRangesOk);
    EXPECT_EQ(windows.StoreBytes(0xFFF, &byte, 1, address), tslink::kRangesOk);
    // 0x1000 lies only in the oversized window, so it counts as outside and is reported through
    // address.
    EXPECT_EQ(windows.StoreBytes(0x1000, &byte, 1, address), tslink::kOutsideRanges);
    EXPECT_EQ(address, 0x1000u);
    EXPECT_FALSE(windows.Ranges()[1].allocated);
}

// Percent rounds down and tops out at 100: 199 of 200 gives 99, 300 of 200 gives 100, a total of 0
// always gives 100, and 0x7FFFFFFF of 0xFFFFFFFF gives 49 with no overflow at full 32-bit values.
TEST(DownloadWindows, ProgressPercent) {
    struct Case {
        uint64_t done;
        uint32_t total;
        uint32_t percent;
    } cases[] = {{0, 0, 100}, {5, 0, 100}, {0, 200, 0}, {199, 200, 99}, {300, 200, 100},
                 {0xFFFFFFFFu, 0xFFFFFFFFu, 100}, {0x7FFFFFFFu, 0xFFFFFFFFu, 49}};
    for (const Case& c : cases) EXPECT_EQ(tslink::DownloadPercent(c.done, c.total), c.percent) << c.done;
}

// Every flash download answers how it ended as a named status (the window check's code, or done
// and failed), which the uVision layer turns into the host's number at the hook, never as a bare
// number a caller may mistake for a count or an address.
template <class Result>
constexpr bool kNamedStatus =
    std::is_same_v<Result, tslink::FlashStatus> || std::is_same_v<Result, tslink::DownloadCheck>;

// Checked through decltype of std::declval calls, so nothing is constructed or run; each row only
// asks for the result type of one download step.
TEST(DownloadResults, EveryFlashDownloadAnswersANamedStatus) {
    using tslink::DownloadSpans;
    // An lvalue for the parameters that take a uint32_t by reference; the calls are never
    // evaluated, so it is never written.
    uint32_t at = 0;
    const struct {
        const char* what;
        bool named;
    } rows[] = {
        {"the windows' check", kNamedStatus<decltype(std::declval<DownloadWindows&>().CheckDownloadRanges(
                                   {}, DownloadSpans{}, std::declval<tslink::DownloadHost&>()))>},
        {"the windows' store", kNamedStatus<decltype(std::declval<DownloadWindows&>().StoreBytes(0, nullptr, 0, at))>},
        {"ARM7 check (TS_ARM, TS_ADS, Y6M_ADS)",
         kNamedStatus<decltype(std::declval<arm7::FlashDownload&>().CheckDownloadRanges(DownloadSpans{}))>},
        {"ARM7 download (TS_ARM)",
         kNamedStatus<decltype(std::declval<arm7::FlashDownload&>().DownloadToFlash(DownloadSpans{}, 0))>},
        {"ARM7 erase step", kNamedStatus<decltype(std::declval<arm7::FlashDownload&>().EraseFlash(0))>},
        {"ARM7 program step", kNamedStatus<decltype(std::declval<arm7::FlashDownload&>().ProgramFlash(at))>},
        {"ARM7 verify step",
         kNamedStatus<decltype(std::declval<arm7::FlashDownload&>().VerifyFlashRange(0, nullptr, 0, at))>},
        {"RDI download (TS_ADS, Y6M_ADS)", kNamedStatus<decltype(std::declval<ads::RdiFlashDownload&>().DownloadToFlash())>},
        {"TS_XC166 check",
         kNamedStatus<decltype(std::declval<xc166::Xc166FlashDownload&>().CheckDownloadRanges(DownloadSpans{}))>},
        {"TS_XC166 download",
         kNamedStatus<decltype(std::declval<xc166::Xc166FlashDownload&>().DownloadToFlash(DownloadSpans{}, 0))>},
        {"TS_XC166 mailbox step",
         kNamedStatus<decltype(std::declval<xc166::Xc166FlashDownload&>().CallMailbox(0, 0, nullptr, 0))>},
        {"TS_XC800 check and erase", kNamedStatus<decltype(std::declval<xc800::Xc800FlashDownload&>().BeginAndPrepare())>},
        {"TS_XC800 download", kNamedStatus<decltype(std::declval<xc800::Xc800FlashDownload&>().DownloadToFlash())>},
        {"TS_LPC950 begin", kNamedStatus<decltype(std::declval<lpc950::Lpc950Flash&>().BeginFlashDownload(0))>},
        {"TS_LPC950 download", kNamedStatus<decltype(std::declval<lpc950::Lpc950Flash&>().DownloadToFlash(0))>},
        {"TS_LPC950 verify step",
         kNamedStatus<decltype(std::declval<lpc950::Lpc950Flash&>().VerifyFlashRange(0, nullptr, 0, at))>},
    };
    // Each row's flag was fixed when compiled; the test names each step whose result type is
    // neither FlashStatus nor DownloadCheck.
    for (const auto& r : rows) EXPECT_TRUE(r.named) << r.what;
}

}  // namespace
