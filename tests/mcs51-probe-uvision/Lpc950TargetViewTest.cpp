// What TS_LPC950 shows is what the simulated LPC950 holds: SFRs never come from the cache; a reset,
// a register edit and a DATA write to a register's address bring the register block and the
// cached DATA bytes into step; a bank switch reads the new bank before any context write; DATA and
// IDATA end at offset 0xFF; addresses of banks, pages or RAM forms the chip does not have reach
// nothing; a download leaves no cached byte the target does not hold. Each row is checked
// against the simulator's own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/mcs51-probe-uvision/Lpc950Rig.h"
#include "tests/mcs51-probe-uvision/Mcs51ViewRows.h"

namespace {

using namespace lpc950test;
using mcs51test::Access;
using mcs51test::MemAcc;
using Bytes = std::vector<uint8_t>;

// mov sp,#0Bh; mov 10h,#55h; mov 11h,#66h; sjmp $
const Program kProgram{0x0000, {0x75, 0x81, 0x0B, 0x75, 0x10, 0x55, 0x75, 0x11, 0x66, 0x80, 0xFE}};

// Each row gets a fresh rig that has kProgram loaded and is connected. Connect must answer 0, so
// every row starts from the program's first instruction with the driver attached.
struct Connected : Lpc950Rig {
    explicit Connected(const std::string& options) : Lpc950Rig(options) {
        Load(kProgram);
        EXPECT_EQ(Connect(), 0u);
    }
    // This reads all 256 DATA offsets through the driver. Some rows call it only for its effect
    // before an edit, so that a later Window shows whether the driver updated the bytes it had
    // already read.
    Bytes Window() { return Read(kData, 256); }
    // The register view's rs field (bank) edited as the host edits it.
    void ViewBank(uint32_t bank) {
        auto& view = deliverable.RegView().View();
        auto& items = view.Items();
        // The view is queried before the search, so the item list searched is the one this call
        // leaves.
        view.RegViewGet(nullptr, 0x80000000u);
        // The rs item is found by its item number. The ASSERT below ends the row if the view has
        // no such item.
        auto rs = std::find_if(items.begin(), items.end(), [](auto& it) { return it.item == 0x104; });
        ASSERT_NE(rs, items.end());
        EXPECT_EQ(view.RegViewSet(*rs, bank), 1);
    }
};

// After each row, the target must report no faults, so a row that passes while upsetting the
// simulator still fails.
TEST(Lpc950TargetView, WhatTheDriverShowsIsWhatTheTargetHolds) {
    struct Row {
        const char* what;
        const char* options;
        std::function<void(Connected&)> run;
    };
    const Row rows[] = {
        {"reset: the DATA window shows the SP the target has", "-O7 -H00(0015E083)",
         [](Connected& rig) {
             // This step runs mov sp,#0Bh, so SP (D:0x81) is 0x0B before the reset.
             rig.Step(1);
             EXPECT_EQ(rig.Window()[0x81], 0x0B);
             // The 8051 reset sets SP to 0x07. The window must show that value, so an SFR read
             // that served the earlier 0x0B would fail here.
             rig.driver.AG_Init(tslink::kAgReset, nullptr);
             EXPECT_EQ(rig.target.Registers().sp, 0x07);
             EXPECT_EQ(rig.Window()[0x81], 0x07);
         }},
        {"reg a=0x42: the DATA window shows it, the next step takes it", "-O7 -H00(0015E083)",
         [](Connected& rig) {
             // The DATA window is read before the edit.
             rig.Window();
             ASSERT_EQ(rig.SetReg(kAcc, 0x42), 0u);
             // ACC sits at D:0xE0, so the window must show the edit without a new step.
             EXPECT_EQ(rig.Window()[0xE0], 0x42);
             // The step shows that the edit reached the simulated chip, not only the driver's
             // copy.
             rig.Step(1);
             EXPECT_EQ(rig.target.Registers().acc, 0x42);
         }},
        {"reg r3=0x77: the DATA and IDATA windows show it, the next step takes it", "-O7 -H00(0015E083)",
         [](Connected& rig) {
             // Both the DATA and IDATA images are filled before the edit, so either one left
             // behind would show the old R3.
             rig.Window();
             rig.Read(kIdata, 0x20);
             ASSERT_EQ(rig.SetReg(3, 0x77), 0u);
             // PSW is still at its reset value here, so R3 is internal RAM 0x03.
             EXPECT_EQ(rig.Window()[0x03], 0x77);
             EXPECT_EQ(rig.Read(kIdata | 0x03, 1), Bytes{0x77});
             rig.Step(1);
             EXPECT_EQ(rig.target.PeekIram(0x03), 0x77);
         }},
        {"write D:0xE0 55: reg a answers 0x55", "-O0 -H00(0015E083)",
         [](Connected& rig) {
             EXPECT_EQ(rig.Reg(kAcc), 0u);
             // A DATA write to 0xE0 is an ACC write; the register read below must follow it.
             ASSERT_EQ(rig.Write(kData | 0xE0, {0x55}), 0u);
             EXPECT_EQ(rig.target.Registers().acc, 0x55);
             EXPECT_EQ(rig.Reg(kAcc), 0x55u);
         }},
        {"view rs=2: the block shows bank 2, the step keeps what the program left there", "-O0 -H00(0015E083)",
         [](Connected& rig) {
             // Three steps run mov sp, mov 10h,#55h and mov 11h,#66h. Bytes 0x10 and 0x11 are R0
             // and R1 of bank 2, which spans 0x10 to 0x17.
             rig.Step(3);
             ASSERT_EQ(rig.target.PeekIram(0x10), 0x55);
             // After the switch, R0 and R1 must be the bank-2 bytes the program wrote. If the
             // driver wrote its register context before reading the new bank, the step would
             // overwrite 0x10 and 0x11 with stale values.
             rig.ViewBank(2);
             EXPECT_EQ(rig.Reg(0), 0x55u);
             EXPECT_EQ(rig.Reg(1), 0x66u);
             rig.Step(1);
             // PSW bits 0x18 select the bank, and 0x10 is bank 2.
             EXPECT_EQ(rig.target.Registers().psw & 0x18, 0x10);
             EXPECT_EQ(rig.target.PeekIram(0x10), 0x55);
             EXPECT_EQ(rig.target.PeekIram(0x11), 0x66);
         }},
        {"write D:0xD0 10, then a step: bank 2 stays as the program left it", "-O0 -H00(0015E083)",
         [](Connected& rig) {
             rig.Step(3);
             // Writing 0x10 to PSW (D:0xD0) selects bank 2 directly, without the register view.
             ASSERT_EQ(rig.Write(kData | 0xD0, {0x10}), 0u);
             rig.Step(1);
             EXPECT_EQ(rig.target.PeekIram(0x10), 0x55);
             EXPECT_EQ(rig.target.PeekIram(0x11), 0x66);
             EXPECT_EQ(rig.Reg(0), 0x55u);
         }},
        {"a refused write into the register bank: the windows and the registers show the target's byte, "
         "the next step does not take it",
         "-O0 -H00(0015E083)",
         [](Connected& rig) {
             rig.Step(3);
             for (uint32_t space : {kData, kIdata}) {
                 SCOPED_TRACE(space);
                 // RefuseWriteAt refuses the first write of the named command, so each space's
                 // write is refused once. The write answers 5.
                 rig.target.RefuseWriteAt(space == kData ? lpc950::kCmdLpcWriteDirect : lpc950::kCmdLpcWriteIndirect, 1);
                 EXPECT_EQ(rig.Write(space | 0x05, {0xA7}), 5u);
                 // Neither the window nor R5 may show the refused 0xA7; both must equal the
                 // target's byte.
                 EXPECT_EQ(rig.Window()[0x05], rig.target.PeekIram(0x05));
                 EXPECT_EQ(rig.Reg(5), uint32_t(rig.target.PeekIram(0x05)));
             }
             // The next step must not carry 0xA7 into the target from a copy the driver kept.
             const uint8_t before = rig.target.PeekIram(0x05);
             rig.Step(1);
             EXPECT_EQ(rig.target.PeekIram(0x05), before);
         }},
        {"a write into the register bank answered with a bad link, which the target took: the register and "
         "the DATA window show the target's byte",
         "-O0 -H00(0015E083)",
         [](Connected& rig) {
             EXPECT_EQ(rig.Reg(2), uint32_t(rig.target.PeekIram(0x02)));
             // SetLinkBits(2) gives this write the bad-link answer named in the row's title.
             // SetLinkBits(1) follows it, and the target still holds 0xB4.
             rig.target.SetLinkBits(2);
             EXPECT_EQ(rig.Write(kData | 0x02, {0xB4}), 5u);
             rig.target.SetLinkBits(1);
             // The target took 0xB4 even though the driver got an error, so the driver must not go
             // on showing its older byte.
             EXPECT_EQ(rig.target.PeekIram(0x02), 0xB4);
             EXPECT_EQ(rig.Reg(2), 0xB4u);
             EXPECT_EQ(rig.Window()[0x02], 0xB4);
         }},
        {"a PSW write answered with a bad link, which the target took: the registers show the bank the "
         "target's PSW selects",
         "-O0 -H00(0015E083)",
         [](Connected& rig) {
             rig.Step(3);
             EXPECT_EQ(rig.Reg(0), uint32_t(rig.target.PeekIram(0x00)));
             rig.target.SetLinkBits(2);
             EXPECT_EQ(rig.Write(kData | 0xD0, {0x10}), 5u);
             rig.target.SetLinkBits(1);
             // The target's PSW now selects bank 2, so R0 and R1 must read internal RAM 0x10 and
             // 0x11, not bank 0.
             ASSERT_EQ(rig.target.Registers().psw & 0x18, 0x10);
             EXPECT_EQ(rig.Reg(0), uint32_t(rig.target.PeekIram(0x10)));
             EXPECT_EQ(rig.Reg(1), uint32_t(rig.target.PeekIram(0x11)));
             EXPECT_EQ(rig.Window()[0xD0] & 0x18, 0x10);
         }},
        {"a refused write over a register edit: the edit stands, the next step takes it", "-O0 -H00(0015E083)",
         [](Connected& rig) {
             ASSERT_EQ(rig.SetReg(6, 0x3C), 0u);
             // The refused write of 0xA7 to R6 (D:0x06 in bank 0) must not undo the 0x3C edit made
             // before it.
             rig.target.RefuseWriteAt(lpc950::kCmdLpcWriteDirect, 1);
             EXPECT_EQ(rig.Write(kData | 0x06, {0xA7}), 5u);
             EXPECT_EQ(rig.Window()[0x06], 0x3C);
             EXPECT_EQ(rig.Reg(6), 0x3Cu);
             rig.Step(1);
             EXPECT_EQ(rig.target.PeekIram(0x06), 0x3C);
         }},
        {"DATA and IDATA below 0x80 are one RAM in the cache", "-O1 -H00(0015E083)",
         [](Connected& rig) {
             // Offset 0x20 is below 0x80, where DATA and IDATA are the same RAM. Adding 1 ensures
             // the written byte differs from the old one, wrapping 0xFF to 0x00.
             const uint8_t before = rig.Read(kIdata | 0x20, 1)[0];
             ASSERT_EQ(rig.Write(kData | 0x20, {uint8_t(before + 1)}), 0u);
             EXPECT_EQ(rig.Read(kIdata | 0x20, 1), Bytes{uint8_t(before + 1)});
             EXPECT_EQ(rig.target.PeekIram(0x20), uint8_t(before + 1));
         }},
        {"D:0xFF and I:0xFF take one byte, D:0x100 and I:0x100 none", "-O0 -H00(0015E083)",
         [](Connected& rig) {
             // DATA bytes come from PeekDirect, so offsets above 0x7F are SFRs. IDATA bytes come
             // from PeekIram.
             mcs51test::ExpectByteSpacesEndAt0xFF(rig.driver, [&](uint32_t space, uint8_t offset) {
                 return space == kData ? rig.target.PeekDirect(offset) : rig.target.PeekIram(offset);
             });
         }},
        {"an SFR page form reaches nothing (the chip has no pages)", "-O0 -H00(0015E083)",
         [](Connected& rig) {
             // The paged form of D:0xF0 must leave the target's byte as it was. The write answers
             // 5 and the read answers 2.
             const uint8_t b = rig.target.PeekDirect(0xF0);
             EXPECT_EQ(MemAcc(rig.driver, 2, 0xF00105F0, {0x3C}).result, 5u);
             EXPECT_EQ(MemAcc(rig.driver, 1, 0xF00105F0, Bytes(1, 0x5A)).result, 2u);
             EXPECT_EQ(rig.target.PeekDirect(0xF0), b);
         }},
        {"XDATA and code bank 1 reach nothing", "-O7 -H00(0015E083)",
         [](Connected& rig) {
             mcs51test::ExpectOneBankEach(rig.driver, 0x0010, [&](uint16_t a) { return rig.target.PeekXdata(a); });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Connected rig(row.options);
        row.run(rig);
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

// Every download, done or failed, leaves no cached byte the target does not hold (the code cache
// is on here, so code reads are served from it).
TEST(Lpc950TargetView, DownloadsLeaveNoCachedByteTheTargetDoesNotHold) {
    // This eight-byte image is what every row downloads to code address 0.
    const Bytes image = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    struct Row {
        const char* what;
        const char* options;
        size_t refuseProgram;  // the nth program write refused (0: none)
        // This is what AG_Init(kAgDownload) must answer: 0 in the first and last rows, 1 when
        // programming is refused or the row only verifies.
        uint32_t download;
    } rows[] = {
        {"programmed and verified", "-O7 -H00(0015E083) -F1536", 0, 0},
        {"the programming refused", "-O7 -H00(0015E083) -F1536", 1, 1},
        {"verified only: nothing programmed", "-O7 -H00(0015E083) -F1024", 0, 1},
        {"neither programmed nor verified", "-O7 -H00(0015E083) -F0", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Connected rig(row.options);
        // Code bytes are read into the cache before the download. A stale cached byte left after a
        // failed or skipped programming would then show in the checks below.
        rig.Read(kCode, 16);
        if (row.refuseProgram) rig.target.RefuseWriteAt(39, row.refuseProgram);
        // The host's download writes, then the flash check and download over the same records.
        EXPECT_EQ(MemAcc(rig.driver, 3, 0x0000, image).result, 0u);
        // One record covers the image, and the all-zero record after it ends the list.
        rig.records = {{0x0000, uint32_t(image.size()), image.data(), uint32_t(image.size())}, {0, 0, nullptr, 0}};
        EXPECT_EQ(rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr), 0u);
        EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDownload, nullptr), row.download);
        // The range checked is 0x20 bytes, beyond the eight-byte image, so cached bytes next to
        // the download are checked as well.
        mcs51test::ExpectCacheHoldsTarget(rig.driver.Lpc950().Cache(), kCode, 0x20,
                                          [&](uint16_t a) { return rig.target.PeekCode(a); });
        const Bytes shown = rig.Read(kCode, 8);
        for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(shown[i], rig.target.PeekCode(i)) << i;
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

}  // namespace
