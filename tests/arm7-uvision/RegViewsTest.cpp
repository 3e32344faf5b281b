
/*
 * Tests the register views against a fake backend. The fixture gives every register a value that
 * can be recognised, then runs a refresh through RegViewGet with kRefresh, which copies the core
 * into the backend's view image and stores the pc. Single items are then formatted with kFormat
 * and their text is compared. Writes go through RegViewSet into WriteRegisterSlot. The tests cover
 * the group and item tables, banked registers per mode, status flags, highlighting, refused
 * writes, link-lost reporting, and a full dump checked against stored text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "arm7-uvision/RegViews.h"

namespace {

using arm7::RegViews;
using arm7::TArmRegisters;
using tslink::TUvRegItem;

// Stands in for the core link and counts calls: EnsureCoreState in ensureCalls, CheckLinkLost in
// checks, ReportLinkLost in reports. With loseOnRead set, the next EnsureCoreState drops the link,
// which simulates a failure in the middle of a refresh. storedPc starts as all ones, so a test can
// see whether StorePc ran.
struct FakeBackend : arm7::RegViewBackend {
    TArmRegisters regs;
    // The view image, indexed by register slot and zero at start; refresh fills it, and formatting
    // reads it instead of regs.
    int32_t image[64] = {};
    bool lost = false, executing = false, loseOnRead = false;
    int ensureCalls = 0, reports = 0, checks = 0;
    uint32_t storedPc = 0xFFFFFFFF;
    bool LostConnection() override { return lost; }
    bool Executing() override { return executing; }
    void EnsureCoreState() override {
        ++ensureCalls;
        if (loseOnRead) lost = true;
    }
    const TArmRegisters& Registers() override { return regs; }
    arm7::TUserBank bank;
    // Writes go through arm7::HostWriteSlot with a bank kept in the fake, so the write tests check
    // what that function does to regs for each slot.
    void WriteRegisterSlot(uint8_t slot, int32_t value) override { arm7::HostWriteSlot(regs, bank, slot, value); }
    int32_t* ViewImage() override { return image; }
    void StorePc(uint32_t pc) override { storedPc = pc; }
    bool CheckLinkLost() override {
        ++checks;
        return lost;
    }
    void ReportLinkLost() override { ++reports; }
};

// Mode flags for RegViewGet. kRefresh pulls the core, kFormat fills one item's text, and kNothing
// does neither: it causes no EnsureCoreState call.
constexpr uint32_t kRefresh = 0x80000000, kFormat = 0x10000000, kNothing = 0x40000000;

struct RegViewFixture : ::testing::Test {
    FakeBackend backend;
    // views takes the backend by reference, so it must be declared after backend; members are
    // built in declaration order.
    RegViews views{backend};

    // Registers hold 0x1000 + their slot; cpsr and the saved status registers as given.
    void LoadCore(uint32_t cpsr, uint32_t spsr = 0xF00000DF) {
        for (size_t i = 0; i < TArmRegisters::kSlots; ++i) backend.regs[i] = int32_t(0x1000 + i);
        backend.regs[TArmRegisters::CPSR] = int32_t(cpsr);
        // Each bank's saved status register differs in bits 12..14.
        for (size_t i = TArmRegisters::SPSR_FIQ; i <= TArmRegisters::SPSR_UND; ++i)
            backend.regs[i] = int32_t(spsr + ((i - TArmRegisters::SPSR_FIQ) << 12));
        // The closing refresh makes the image match the new registers before any Show. Items()[0]
        // only fills the argument, since a refresh needs no item.
        views.RegViewGet(views.Items()[0], kRefresh);
    }
    TUvRegItem& Item(uint16_t group, uint16_t code) {
        for (TUvRegItem& it : views.Items())
            if (it.group == group && it.item == code) return it;
        // A missing item fails the test but returns the first item, so the caller still gets a
        // valid reference and the test carries on.
        ADD_FAILURE() << "no item " << group << "/" << code;
        return views.Items()[0];
    }
    std::string Show(uint16_t group, uint16_t code) {
        TUvRegItem& it = Item(group, code);
        // Formatting uses the image from the last refresh, so register changes made after it are
        // not seen here.
        views.RegViewGet(it, kFormat);
        return it.text;
    }
    uint32_t Value(const TUvRegItem& it) {
        uint64_t v;
        // Copies eight bytes of the item's value field and keeps the low word, which is the part
        // the tests check.
        std::memcpy(&v, &it.value, sizeof v);
        return uint32_t(v);
    }
};

TEST_F(RegViewFixture, GroupsAndItemsAreTheHostsTables) {
    const char* names[] = {"Current", "User/System", "Fast Interrupt", "Interrupt",
                           "Supervisor", "About", "Undefined", "Internal"};
    for (size_t g = 0; g < 8; ++g) {
        EXPECT_STREQ(views.Groups()[g].name, names[g]);
        EXPECT_EQ(views.Groups()[g].kind, 0);
        // Only the first and last groups are displayed.
        EXPECT_EQ(views.Groups()[g].display, g == 0 || g == 7 ? 1 : 0);
    }
    std::map<int, int> perGroup;
    for (const TUvRegItem& it : views.Items()) {
        ++perGroup[it.group];
        EXPECT_EQ(it.kind, 1);
        const size_t len = std::strlen(it.name);
        // Names are either empty rows or padded to eight characters.
        EXPECT_TRUE(len == 0 || len == 8) << "'" << it.name << "'";
        EXPECT_EQ(it.isPc, it.item == 15 ? 1 : 0);
        // Every named item can be changed except code 37, the Mode item of the last group.
        EXPECT_EQ(it.changeable, len != 0 && it.item != 37 ? 1 : 0) << it.name;
    }
    // The counts add up to 36+7+17+4×12+2 = 110, which matches the itemCount checked below.
    EXPECT_EQ(perGroup, (std::map<int, int>{{0, 36}, {1, 7}, {2, 17}, {3, 12}, {4, 12}, {5, 12}, {6, 12}, {7, 2}}));
    // Banked register items use their slot number as code, for example 0x10 for FIQ R8 and 0x17
    // for IRQ R13. Status register rows use 0x100 for CPSR, 0x200 for the current SPSR, and 0x300
    // to 0x700 for each bank's SPSR, with the field in the low digit.
    struct Row { size_t index; uint16_t group, code; const char* name; } rows[] = {
        {0, 0, 0, "R0      "},     {13, 0, 13, "R13 (SP)"},  {15, 0, 15, "R15 (PC)"},
        {16, 0, 0x100, "CPSR    "}, {24, 0, 0x108, "M       "}, {25, 0, 0x109, ""},
        {26, 0, 0x200, "SPSR    "}, {35, 0, 0x209, ""},       {36, 1, 8, "R8      "},
        {43, 2, 0x10, "R8      "},  {48, 2, 0x15, "R13 (SP)"},  {50, 2, 0x300, "SPSR    "},
        {60, 3, 0x17, "R13 (SP)"},  {62, 3, 0x400, "SPSR    "}, {84, 5, 0x1B, "R13 (SP)"},
        {96, 6, 0x1D, "R13 (SP)"},  {107, 6, 0x709, ""},      {108, 7, 15, "PC $    "},
        {109, 7, 37, "Mode    "},
    };
    auto desc = views.Description(nullptr, nullptr);
    EXPECT_EQ(desc.groupCount, 8);
    EXPECT_EQ(desc.itemCount, 110);
    for (const Row& r : rows) {
        const TUvRegItem& it = desc.items[r.index];
        EXPECT_EQ(int(it.group), int(r.group)) << r.index;
        EXPECT_EQ(int(it.item), int(r.code)) << r.index;
        EXPECT_STREQ(it.name, r.name) << r.index;
    }
}

// Which register each mode-dependent item shows, per processor mode.
TEST_F(RegViewFixture, ItemsFollowTheProcessorMode) {
    struct ModeCase {
        uint32_t mode;
        const char* name;
        int r8, r13, r14, spsr;  // slots shown by Current R8, R13, R14 and SPSR (-1: dashes)
    } modes[] = {
        {0x10, "User", 8, 13, 14, -1},        {0x11, "FIQ", 16, 21, 22, 32},
        {0x12, "IRQ", 8, 23, 24, 33},         {0x13, "Supervisor", 8, 25, 26, 34},
        {0x17, "Abort", 8, 27, 28, 35},       {0x1B, "Undefined", 8, 29, 30, 36},
        {0x1F, "System", 8, 13, 14, -1},      {0x00, "UNKNOW", 8, 13, 14, -1},
    };
    auto slotText = [](int slot) {
        char t[16];
        // Slots from 32 up are saved status registers: slot 33 shows 0x800000D1 + (1<<12) =
        // 0x800010D1. Other slots show 0x1000 + slot, so slot 25 shows 0x00001019.
        std::snprintf(t, sizeof t, "0x%08X", slot >= 32 ? 0x800000D1 + ((slot - 32) << 12) : 0x1000 + slot);
        return slot < 0 ? std::string("--------") : std::string(t);
    };
    for (const ModeCase& m : modes) {
        SCOPED_TRACE(m.name);
        LoadCore(0x600000C0 | m.mode, 0x800000D1);
        EXPECT_EQ(Show(7, 37), m.name);
        EXPECT_EQ(Show(0, 8), slotText(m.r8));
        // R12 follows R8's bank, four slots on, so in FIQ mode it is slot 16 + 4 = 20.
        EXPECT_EQ(Show(0, 12), slotText(m.r8 + 4));
        EXPECT_EQ(Show(1, 8), slotText(m.r8));  // User/System follows the current mode too
        EXPECT_EQ(Show(0, 13), slotText(m.r13));
        EXPECT_EQ(Show(1, 13), slotText(m.r13));
        EXPECT_EQ(Show(0, 14), slotText(m.r14));
        EXPECT_EQ(Show(0, 0x200), slotText(m.spsr));
        // The SPSR's first flag is bit 31, which is set in 0x800000D1. Its mode field is 0x11.
        EXPECT_EQ(Show(0, 0x201), m.spsr < 0 ? "-" : "1  ");
        EXPECT_EQ(Show(0, 0x208), m.spsr < 0 ? "-" : "0x11");
        // Fixed items do not depend on the mode.
        EXPECT_EQ(Show(0, 3), slotText(3));
        EXPECT_EQ(Show(0, 15), slotText(15));
        EXPECT_EQ(Show(7, 15), slotText(15));
        EXPECT_EQ(Show(2, 0x10), slotText(16));
        EXPECT_EQ(Show(4, 0x19), slotText(25));
        EXPECT_EQ(Show(6, 0x1E), slotText(30));
        EXPECT_EQ(Show(2, 0x300), "0x800000D1");
        EXPECT_EQ(Show(5, 0x601), "1  ");
        char cpsr[16];
        std::snprintf(cpsr, sizeof cpsr, "0x%08X", 0x600000C0 | m.mode);
        EXPECT_EQ(Show(0, 0x100), cpsr);
        EXPECT_EQ(Show(0, 0x102), "1  ");
        EXPECT_EQ(Show(0, 0x101), "0  ");
    }
}

TEST_F(RegViewFixture, StatusFlagsOfD3) {
    // In 0xD3, I (bit 7) and F (bit 6) are set, T (bit 5) is clear, and the mode field is 0x13.
    // The expected rows follow from that.
    LoadCore(0xD3);
    const std::pair<uint16_t, const char*> flags[] = {
        {0x100, "0x000000D3"}, {0x101, "0  "}, {0x102, "0  "}, {0x103, "0  "}, {0x104, "0  "},
        {0x105, "1  "}, {0x106, "1  "}, {0x107, "0  "}, {0x108, "0x13"},
    };
    for (auto [code, text] : flags) EXPECT_EQ(Show(0, code), text) << std::hex << code;
    EXPECT_EQ(Show(7, 37), "Supervisor");
    EXPECT_EQ(Value(Item(0, 0x108)), 0x13u);
    // The Mode item shows its name as text but its value stays 0.
    EXPECT_EQ(Value(Item(7, 37)), 0u);
    // An empty row keeps its text and value.
    EXPECT_EQ(Show(0, 0x109), "");
    EXPECT_EQ(Value(Item(0, 0x109)), 0u);
}

TEST_F(RegViewFixture, RefreshCopiesTheCoreAndTheHostPc) {
    LoadCore(0x13);
    EXPECT_EQ(backend.ensureCalls, 1);
    // The stored pc is slot 15's 0x1000 + 15 = 0x100F, and image[25] holds 0x1019, so the image is
    // indexed by slot.
    EXPECT_EQ(backend.storedPc, 0x100Fu);
    EXPECT_EQ(backend.image[25], 0x1019);
    backend.regs[0] = 7;
    EXPECT_EQ(Show(0, 0), "0x00001000");  // formatting reads the image, not the core
    // kNothing starts no refresh, so the count stays at one.
    views.RegViewGet(views.Items()[0], kNothing);
    EXPECT_EQ(backend.ensureCalls, 1);
}

TEST_F(RegViewFixture, ARefreshNeedsNoItemAndANilItemIsNotFormatted) {
    LoadCore(0x13);
    backend.regs[TArmRegisters::PC] = 0x2468;
    // A refresh with no item still reads the core and stores the new pc. Format and nothing with
    // no item do no work.
    views.RegViewGet(nullptr, kRefresh);
    EXPECT_EQ(backend.ensureCalls, 2);
    EXPECT_EQ(backend.storedPc, 0x2468u);
    views.RegViewGet(nullptr, kFormat);
    views.RegViewGet(nullptr, kNothing);
    EXPECT_EQ(backend.ensureCalls, 2);
}

TEST_F(RegViewFixture, ChangedValuesAreHighlightedUntilARefreshKeepsThem) {
    LoadCore(0x13);
    // The first pass records the shown values. The second pass at 202 finds no change, so the
    // highlights settle to 0.
    for (TUvRegItem& it : views.Items()) views.RegViewGet(it, kFormat);
    TUvRegItem& r0 = Item(0, 0);
    TUvRegItem& pc = Item(0, 15);
    TUvRegItem& r1 = Item(0, 1);
    for (TUvRegItem& it : views.Items()) views.RegViewGet(it, kFormat);  // settled
    EXPECT_EQ(r0.highlight, 0);
    backend.regs[0] = 0x55;
    backend.regs[15] = 0x2000;
    // r0 now differs from what was last shown, so it is highlighted and repainted. The pc is
    // repainted but not highlighted, and r1 is unchanged.
    views.RegViewGet(r0, kRefresh);
    views.RegViewGet(r0, kFormat);
    views.RegViewGet(pc, kFormat);
    views.RegViewGet(r1, kFormat);
    EXPECT_EQ(r0.highlight, 1);
    EXPECT_EQ(r0.repaint, 1);
    EXPECT_EQ(Value(r0), 0x55u);
    EXPECT_EQ(pc.highlight, 0);  // the pc shows new but is never highlighted
    EXPECT_EQ(pc.repaint, 1);
    EXPECT_STREQ(pc.text, "0x00002000");
    EXPECT_EQ(r1.highlight, 0);
    // A refresh with no new change clears the highlight, while repaint is still reported.
    views.RegViewGet(r0, kRefresh);
    views.RegViewGet(r0, kFormat);
    EXPECT_EQ(r0.highlight, 0);
    EXPECT_EQ(r0.repaint, 1);
    // A flag follows its register.
    TUvRegItem& z = Item(0, 0x102);
    views.RegViewGet(z, kFormat);
    // Setting bit 30 turns Z on, so the flag item reads "1  " and is highlighted like its
    // register.
    backend.regs[TArmRegisters::CPSR] = 0x40000013;
    views.RegViewGet(z, kRefresh);
    views.RegViewGet(z, kFormat);
    EXPECT_EQ(z.highlight, 1);
    EXPECT_STREQ(z.text, "1  ");
}

struct WriteCase {
    uint32_t cpsr;
    uint16_t group, code;
    uint32_t value;
    int32_t result;
    size_t slot;        // slot that changes (or checked unchanged when result is refused)
    uint32_t expected;  // its value afterwards
};

TEST_F(RegViewFixture, WritesReachTheRegisterBlock) {
    // In SVC, writing Current R13 changes both R13_SVC and R13. Writing IRQ's R13 leaves R13 at
    // 0x1000+13 = 0x100D. T gives 0xD3|0x20 = 0xF3. M 0x3F is cut to 0x1F, giving 0xDF. In User
    // there is no SPSR, so SPSR_SVC keeps 0xF00000DF + (2<<12). Clearing the UND bank's N gives
    // 0x700040DF.
    const WriteCase cases[] = {
        {0x13, 0, 13, 0x4000F000, 1, TArmRegisters::R13_SVC, 0x4000F000},  // SVC stack pointer
        {0x13, 0, 13, 0x4000F000, 1, TArmRegisters::R13, 0x4000F000},      // and the core's r13
        {0x13, 4, 0x1A, 0x123, 1, TArmRegisters::R14, 0x123},
        {0x13, 3, 0x17, 0x77, 1, TArmRegisters::R13, 0x100D},               // IRQ bank: not current
        {0x11, 2, 0x12, 0x55, 1, TArmRegisters::R10, 0x55},
        {0x10, 0, 13, 0x4000E000, 1, TArmRegisters::R13, 0x4000E000},
        {0x11, 1, 9, 0x99, 1, TArmRegisters::R9_FIQ, 0x99},
        {0x13, 0, 0x107, 1, 1, TArmRegisters::CPSR, 0xF3},                   // T sets bit 5
        {0x13, 0, 0x108, 0x3F, 1, TArmRegisters::CPSR, 0xDF},                // M is cut to 5 bits
        {0x13, 0, 0x101, 3, 1, TArmRegisters::CPSR, 0x800000D3},             // N is cut to 1 bit
        {0x13, 0, 0x200, 0x1F, 1, TArmRegisters::SPSR_SVC, 0x1F},
        {0x10, 0, 0x200, 0x1F, 1, TArmRegisters::SPSR_SVC, 0xF00020DF},      // no SPSR in User
        {0x10, 0, 0x201, 0, 1, TArmRegisters::SPSR_SVC, 0xF00020DF},
        {0x13, 6, 0x701, 0, 1, TArmRegisters::SPSR_UND, 0x700040DF},
        {0x13, 7, 37, 0x10, 1, TArmRegisters::CPSR, 0xD3},                   // Mode is not written
        {0x13, 0, 0x109, 5, 0, TArmRegisters::CPSR, 0xD3},                   // empty row refused
        {0x13, 7, 15, 0x100, 1, TArmRegisters::PC, 0x100},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.code << " in mode " << c.cpsr);
        LoadCore(c.cpsr == 0x13 ? 0xD3 : c.cpsr);
        // The upper word 0xABCD is set to show that it is ignored.
        uint64_t v = c.value | 0xABCD00000000ull;  // only the low word is used
        EXPECT_EQ(views.RegViewSet(Item(c.group, c.code), v), c.result);
        EXPECT_EQ(uint32_t(backend.regs[c.slot]), c.expected);
    }
}

TEST_F(RegViewFixture, WritesAreRefusedWhileRunningOrLost) {
    LoadCore(0xD3);
    backend.executing = true;
    EXPECT_EQ(views.RegViewSet(Item(0, 0), 9), 0);
    backend.executing = false;
    backend.lost = true;
    EXPECT_EQ(views.RegViewSet(Item(0, 0), 9), 0);
    EXPECT_EQ(backend.regs[0], 0x1000);
    // Lost: formatting and refresh do nothing either.
    Item(0, 0).text[0] = 'x';
    views.RegViewGet(Item(0, 0), kFormat);
    views.RegViewGet(Item(0, 0), kRefresh);
    EXPECT_EQ(Item(0, 0).text[0], 'x');
    // The count stays at 1 from LoadCore, and no report is made, because the link was already lost
    // before this refresh.
    EXPECT_EQ(backend.ensureCalls, 1);
    EXPECT_EQ(backend.reports, 0);
}

TEST_F(RegViewFixture, LinkLostDuringARefreshIsReportedOnce) {
    LoadCore(0xD3);
    backend.loseOnRead = true;
    // EnsureCoreState drops the link during this refresh, which is reported once. The next refresh
    // finds it already lost and does not report it again.
    views.RegViewGet(Item(0, 0), kRefresh);
    EXPECT_EQ(backend.reports, 1);
    views.RegViewGet(Item(0, 0), kRefresh);
    EXPECT_EQ(backend.reports, 1);
}

TEST(RegisterSlot, UnknownCodesHaveNoRegister) {
    // 37, a flag code, 0x800 and 0x250 map to no register. FlagField marks the empty row 0x109
    // with width 0.
    for (uint16_t code : {uint16_t(37), uint16_t(0x101), uint16_t(0x800), uint16_t(0x250)})
        EXPECT_EQ(arm7::RegisterSlot(code, 0x13), arm7::kNoRegister) << code;
    EXPECT_EQ(arm7::FlagField(0x109).width, 0);
}

}  // namespace

namespace {

// Every item of every group, formatted in each processor mode, as uVision shows them.
std::string ShowAll(RegViewFixture& f, uint32_t cpsr) {
    // Each output line is "group | name | text", in table order.
    f.LoadCore(cpsr, 0x800000D1);
    std::string out;
    for (TUvRegItem& it : f.views.Items()) {
        f.views.RegViewGet(it, kFormat);
        out += std::string(f.views.Groups()[it.group].name) + " | " + it.name + " | " + it.text + "\n";
    }
    return out;
}

const char* const kAllItems =
#include "tests/arm7-uvision/AllItems.inc"
    ;

TEST_F(RegViewFixture, EveryItemInEveryMode) {
    std::string all;
    // The eight modes include 0, which shows as the unknown mode.
    for (uint32_t mode : {0x10u, 0x11u, 0x12u, 0x13u, 0x17u, 0x1Bu, 0x1Fu, 0x00u}) {
        char head[32];
        std::snprintf(head, sizeof head, "cpsr 0x%08X\n", 0x600000C0 | mode);
        all += head + ShowAll(*this, 0x600000C0 | mode);
    }
    EXPECT_EQ(all, kAllItems);
}

}  // namespace
