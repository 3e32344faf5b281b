// What TS_XC800 shows is what the simulated XC800 holds: SFRs never come from the cache and keep
// their pages apart; register edits, DATA writes to a register's address and IDATA writes reach
// the target and the driver's views alike; DATA and IDATA end at offset 0xFF; addresses of banks,
// pages or RAM forms the chip does not have reach nothing; a download leaves no cached byte the
// target does not hold. Each row is checked against the simulator's own state.
#include <gtest/gtest.h>

#include <functional>

#include "tests/mcs51-probe-uvision/Mcs51ViewRows.h"
#include "tests/mcs51-probe-uvision/Xc800Rig.h"

namespace {

using namespace xc800test;
using mcs51test::Access;
using mcs51test::MemAcc;
using Bytes = std::vector<uint8_t>;

// Space tags sit in each address's top byte (code, DATA, IDATA); the lower bytes carry the offset
// and, for a paged SFR such as 0xF00105B3, its page, here page 5 as checked against
// PeekPagedSfr(0xB3, 5).
constexpr uint32_t kCode = 0xFF000000, kData = 0xF0000000, kIdata = 0xF3000000;
// The register number SetReg and Reg take for the accumulator, checked below against the target's
// saved ACC and DATA offset 0xE0.
constexpr uint32_t kAcc = 20;

// mov a,#11h; mov 30h,#22h; inc a; inc a; mov dptr,#0F010h; movx @dptr,a; sjmp $
const Program kProgram{0x0000, {0x74, 0x11, 0x75, 0x30, 0x22, 0x04, 0x04, 0x90, 0xF0, 0x10, 0xF0, 0x80, 0xFE}};

// Each row builds its own rig on the Flash24k variant with the program loaded and the driver
// connected, so no row sees another row's cache or target state; a failed connect is reported, but
// the row still runs.
struct Connected : Xc800Rig {
    explicit Connected(const std::string& options) : Xc800Rig(sim::Xc800Variant::Flash24k, options) {
        Load(kProgram);
        EXPECT_EQ(Connect(), 0u);
    }
    // Reads the whole 256-byte DATA space: offsets from 0x80 up are SFRs and those below are
    // internal RAM, as the rows compare them.
    Bytes Window() { return Read(kData, 256); }
};

TEST(Xc800TargetView, WhatTheDriverShowsIsWhatTheTargetHolds) {
    struct Row {
        const char* what;
        const char* options;
        std::function<void(Connected&)> run;
    };
    const Row rows[] = {
        {"an SFR in a DATA window from below 0x80 comes from the target, in its page", "-O7 -H00(10122083)",
         [](Connected& rig) {
             // This first read fills whatever the driver caches, so a later read served from the
             // cache would show the old byte.
             rig.Window();
             // Writes 0x3C to SFR 0xB3 in page 5; it must land in that page only.
             ASSERT_EQ(rig.Write(0xF00105B3, {0x3C}), 0u);
             ASSERT_EQ(rig.target.PeekPagedSfr(0xB3, 5), 0x3C);
             const Bytes window = rig.Window();
             // The window's 0xB3 is the unpaged SFR and differs from 0x3C, so the DATA read
             // neither picked up the paged write nor reused a cached byte.
             EXPECT_EQ(window[0xB3], rig.target.PeekSfr(0xB3));
             EXPECT_NE(window[0xB3], 0x3C);
             EXPECT_EQ(rig.Read(0xF00105B3, 1), Bytes{0x3C});
         }},
        {"reg a=0x42: the DATA window shows it, the target holds it", "-O7 -H00(10122083)",
         [](Connected& rig) {
             rig.Window();
             // SetReg writes ACC into the target's save area, so the DATA window at 0xE0 must
             // follow it even though that window was read before the edit.
             ASSERT_EQ(rig.SetReg(kAcc, 0x42), 0u);
             EXPECT_EQ(rig.target.PeekSaveArea(xc800::kSaveAcc), 0x42);
             EXPECT_EQ(rig.Window()[0xE0], 0x42);
         }},
        {"reg r3=0x77: the DATA and IDATA windows show it, the RAM holds it", "-O7 -H00(10122083)",
         [](Connected& rig) {
             // Both windows are read before the edit, so a stale cached copy of R3 would show in
             // either one.
             rig.Window();
             rig.Read(kIdata, 0x20);
             ASSERT_EQ(rig.SetReg(3, 0x77), 0u);
             // R3 of the active bank is internal RAM 0x03 here.
             EXPECT_EQ(rig.target.PeekIram(0x03), 0x77);
             EXPECT_EQ(rig.Window()[0x03], 0x77);
             EXPECT_EQ(rig.Read(kIdata | 0x03, 1), Bytes{0x77});
         }},
        {"reg r4=0x5C the target refuses: the register and the DATA window keep the RAM's byte", "-O7 -H00(10122083)",
         [](Connected& rig) {
             rig.Window();
             const uint8_t held = rig.target.PeekIram(0x04);
             // The target refuses one command, so the register write never lands; the number 37 is
             // passed as given.
             rig.target.FailCommandAt(37, 1);
             // SetReg still answers 0, so only the views tell whether the edit landed; each view
             // must keep the held byte.
             EXPECT_EQ(rig.SetReg(4, 0x5C), 0u);
             EXPECT_EQ(rig.target.PeekIram(0x04), held);
             EXPECT_EQ(rig.Reg(4), uint32_t(held));
             EXPECT_EQ(rig.Window()[0x04], held);
         }},
        {"reg a=0x5C the target refuses: the register and the DATA window keep the target's ACC",
         "-O7 -H00(10122083)",
         [](Connected& rig) {
             rig.Window();
             const uint8_t held = rig.target.PeekSaveArea(xc800::kSaveAcc);
             rig.target.FailCommandAt(37, 1);
             EXPECT_EQ(rig.SetReg(kAcc, 0x5C), 0u);
             EXPECT_EQ(rig.target.PeekSaveArea(xc800::kSaveAcc), held);
             EXPECT_EQ(rig.Reg(kAcc), uint32_t(held));
             EXPECT_EQ(rig.Window()[0xE0], held);
         }},
        {"write D:0xE0 55: reg a answers 0x55", "-O0 -H00(10122083)",
         [](Connected& rig) {
             // Under -O0, ACC reads 0 before the DATA write.
             EXPECT_EQ(rig.Reg(kAcc), 0u);
             // A DATA write at ACC's SFR address must reach both the save area and the register
             // view.
             ASSERT_EQ(rig.Write(kData | 0xE0, {0x55}), 0u);
             EXPECT_EQ(rig.target.PeekSaveArea(xc800::kSaveAcc), 0x55);
             EXPECT_EQ(rig.Reg(kAcc), 0x55u);
         }},
        {"DATA and IDATA below 0x80 are one RAM in the cache", "-O1 -H00(10122083)",
         [](Connected& rig) {
             // before + 1 wraps as uint8_t (0xFF becomes 0x00), so the new byte always differs
             // from the old one.
             const uint8_t before = rig.Read(kIdata | 0x10, 1)[0];
             // A DATA write below 0x80 must show in an IDATA read of the same offset, and the
             // reverse; the last two checks show that both writes reached the RAM.
             ASSERT_EQ(rig.Write(kData | 0x10, {uint8_t(before + 1)}), 0u);
             EXPECT_EQ(rig.Read(kIdata | 0x10, 1), Bytes{uint8_t(before + 1)});
             ASSERT_EQ(rig.Write(kIdata | 0x11, {0x99}), 0u);
             EXPECT_EQ(rig.Read(kData | 0x11, 1), Bytes{0x99});
             EXPECT_EQ(rig.target.PeekIram(0x10), uint8_t(before + 1));
             EXPECT_EQ(rig.target.PeekIram(0x11), 0x99);
         }},
        {"an IDATA write is in the RAM when it answers", "-O0 -H00(10122083)",
         [](Connected& rig) {
             // 0x40 and 0xC0 cover lower and upper IDATA; the RAM is checked as soon as each write
             // answers.
             ASSERT_EQ(rig.Write(kIdata | 0x40, {0x42}), 0u);
             ASSERT_EQ(rig.Write(kIdata | 0xC0, {0x43}), 0u);
             EXPECT_EQ(rig.target.PeekIram(0x40), 0x42);
             EXPECT_EQ(rig.target.PeekIram(0xC0), 0x43);
         }},
        {"D:0xFF and I:0xFF take one byte, D:0x100 and I:0x100 none", "-O0 -H00(10122083)",
         [](Connected& rig) {
             mcs51test::ExpectByteSpacesEndAt0xFF(rig.driver, [&](uint32_t space, uint8_t offset) {
                 // Which target byte each offset is: DATA from 0x80 up is the SFR, and every other
                 // DATA or IDATA offset is internal RAM.
                 return space == kData && offset >= 0x80 ? rig.target.PeekSfr(offset) : rig.target.PeekIram(offset);
             });
         }},
        {"an SFR page form without a mapping reaches nothing", "-O0 -H00(10122083)",
         [](Connected& rig) {
             const uint8_t live = rig.target.PeekSfr(0xB3), paged = rig.target.PeekPagedSfr(0xB3, 5);
             // 0xF00005B3 lacks the 0x01 that the paged form 0xF00105B3 carries: the write answers
             // 5 and the read 2, the same answers TopOfSpaceCases gives for writes and reads the
             // host cannot reach.
             EXPECT_EQ(MemAcc(rig.driver, 2, 0xF00005B3, {0x3C}).result, 5u);
             EXPECT_EQ(MemAcc(rig.driver, 1, 0xF00005B3, Bytes(1, 0x5A)).result, 2u);
             // Neither the live copy nor the page-5 copy of SFR 0xB3 may change.
             EXPECT_EQ(rig.target.PeekSfr(0xB3), live);
             EXPECT_EQ(rig.target.PeekPagedSfr(0xB3, 5), paged);
         }},
        {"XDATA and code bank 1 reach nothing", "-O7 -H00(10122083)",
         [](Connected& rig) {
             mcs51test::ExpectOneBankEach(rig.driver, 0xF100, [&](uint16_t a) { return rig.target.PeekXdata(a); });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Connected rig(row.options);
        row.run(rig);
        // Any fault the simulated target recorded fails the row, even when every check passed.
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

// Every download, done or failed, leaves no cached byte the target does not hold; a record
// outside the code space fails with its message and changes nothing.
TEST(Xc800TargetView, DownloadsLeaveNoCachedByteTheTargetDoesNotHold) {
    // Eight distinct bytes, so a partly programmed or stale code byte shows up.
    const Bytes image = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // check and download are the answers the two AG_Init calls must give; the download runs only
    // when check is 0.
    struct Row {
        const char* what;
        uint32_t start;
        size_t failFlashAt;  // 0: none
        uint32_t check, download;
        const char* line;  // the last output line (nullptr: any)
    } rows[] = {
        {"programmed and verified", 0x0000, 0, 0, 0, "Flash Verify Done: 8 bytes verified.\r\n"},
        {"the programming fails", 0x0000, 2, 0, 1, "*** Error: Flash Write Failed at 00000001"},
        {"the erase fails", 0x0000, 1, 1, 0, "*** Error: Flash Erase Failed."},
        {"a record outside the code space", 0x10000, 0, 1, 0,
         "*** Error: Download record outside the code space at 00010000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Connected rig("-O32775 -F1792");
        // Caching 16 code bytes first leaves bytes that the download must refresh or drop.
        rig.Read(kCode, 16);
        if (row.failFlashAt) rig.target.FailFlashOperationAt(row.failFlashAt);
        // The host's download writes, then the flash check and download over the same records.
        const Access write = MemAcc(rig.driver, 3, row.start, image);
        // Inside the 64 KB code space the download write answers 0; at 0x10000 it answers 5, like
        // any write past the top.
        EXPECT_EQ(write.result, row.start < 0x10000 ? 0u : 5u);
        // SetRecords takes a 16-bit start, which turns 0x10000 into 0; the next line restores the
        // full start so the check sees a record outside the code space.
        rig.SetRecords({{uint16_t(row.start), image}});
        rig.records[0].start = row.start;
        // The check runs over the same records; a failing erase or an outside record makes it
        // answer 1, and the download is skipped.
        EXPECT_EQ(rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr), row.check);
        if (row.check == 0) {
            EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDownload, nullptr), row.download);
        }
        ASSERT_FALSE(rig.window.Lines().empty());
        EXPECT_EQ(rig.window.Lines().back(), row.line);
        // Only bytes the cache still marks valid are compared, so a dropped byte passes and a
        // stale one fails.
        mcs51test::ExpectCacheHoldsTarget(rig.driver.Xc800().Cache(), kCode, 0x20,
                                          [&](uint16_t a) { return rig.target.PeekCode(a); });
        // A fresh read after the download, whether served by the cache or the target, must match
        // the target's code byte 0.
        EXPECT_EQ(rig.Read(kCode, 8)[0], rig.target.PeekCode(0));
    }
}

}  // namespace
