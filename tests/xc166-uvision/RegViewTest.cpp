// TS_XC166's register view on the simulated board: every item in order, the formats and the
// repaint rules, and each edit landing at the register the view's table names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/xc166-uvision/XcRig.h"
#include "xc166-uvision/Xc166RegViews.h"

namespace {

using namespace xc166test;
using tslink::TUvRegItem;

// Installs the view and connects before any test step. A failed connect throws in the constructor,
// so no case runs on an unconnected driver.
struct ViewRig : XcRig {
    xc166::Xc166RegViews views{driver};
    ViewRig() {
        views.Install(nullptr, nullptr);
        if (Connect() != 0) throw std::runtime_error("connect failed");
        Forget();
    }
    // Item names are fixed-width arrays padded with spaces (as in "r0   ") and need not be
    // terminated. Each name is read up to the array's size, and trailing spaces are dropped before
    // comparing. An unknown name throws rather than returning a wrong item.
    TUvRegItem& Item(const std::string& name) {
        for (TUvRegItem& it : views.View().Items()) {
            std::string n(it.name, strnlen(it.name, sizeof it.name));
            while (!n.empty() && n.back() == ' ') n.pop_back();
            if (n == name) return it;
        }
        throw std::runtime_error("no item " + name);
    }
    // RegViewGet with no item and 0x80000000 refreshes the view's copy first. The second call
    // formats just this item into its text field, which is read up to the array's size.
    std::string Show(const std::string& name) {
        views.RegViewGet(nullptr, 0x80000000u);
        TUvRegItem& it = Item(name);
        views.RegViewGet(&it, 0);
        return std::string(it.text, strnlen(it.text, sizeof it.text));
    }
    // Refreshes before the edit so that RegViewSet works on current values. The tests expect its
    // result to be 1 on success and 0 while running or after a loss.
    int32_t Set(const std::string& name, uint64_t value) {
        views.RegViewGet(nullptr, 0x80000000u);
        return views.RegViewSet(Item(name), value);
    }
};

// Checks the layout the host sees. The counts match the module's constants, and no item is flagged
// as the pc, not even "PC $". Named items are changeable and unnamed ones are not.
TEST(Xc166RegView, ItemsInTheirOrderWithGroupAndCode) {
    ViewRig rig;
    const auto& items = rig.views.View().Items();
    ASSERT_EQ(items.size(), xc166::kXcRegViewItems);
    ASSERT_EQ(rig.views.View().Groups().size(), xc166::kXcRegViewGroups);
    std::vector<std::string> names;
    std::vector<uint16_t> codes;
    for (const TUvRegItem& it : items) {
        names.push_back(std::string(it.name, strnlen(it.name, sizeof it.name)));
        uint16_t code;
        // The item's two-byte code sits at byte offset 3. memcpy reads it without assuming
        // alignment.
        std::memcpy(&code, reinterpret_cast<const uint8_t*>(&it) + 3, 2);
        codes.push_back(code);
        EXPECT_EQ(it.isPc, 0);
        EXPECT_EQ(it.changeable, names.back().empty() ? 0 : 1) << names.back();
    }
    EXPECT_EQ(names[0], "r0   ");
    EXPECT_EQ(names[16], "rl0  ");
    EXPECT_EQ(names[31], "rh7  ");
    EXPECT_EQ(names[32], "mac  ");
    EXPECT_EQ(names[42], "msw  ");
    EXPECT_EQ(names[51], "");
    EXPECT_EQ(names[52], "mcw  ");
    EXPECT_EQ(names[60], "");
    EXPECT_EQ(names[61], "mrw  ");
    EXPECT_EQ(names[64], "");
    EXPECT_EQ(names[65], "cp   ");
    EXPECT_EQ(names[73], "PC $ ");
    EXPECT_EQ(names[74], "psw  ");
    EXPECT_EQ(names[86], "ilvl ");
    EXPECT_EQ(names[87], "");
    // Codes follow the index for items 0-41, then restart at 0x100, 0x200, 0x300 and 0x400 for
    // later runs. For example, msw at 42 is 0x100 and the blank item at 51 is 0x109. cp through
    // "PC $" are numbered 0x30 to 0x38.
    const std::vector<std::pair<size_t, uint16_t>> someCodes = {{0, 0},       {15, 15},     {16, 16},     {31, 31},
                                                               {41, 41},     {42, 0x100},  {51, 0x109},  {52, 0x200},
                                                               {60, 0x208},  {61, 0x300},  {64, 0x303},  {65, 0x30},
                                                               {73, 0x38},   {74, 0x400},  {87, 0x40D}};
    for (auto& [index, code] : someCodes) EXPECT_EQ(codes[index], code) << index;
}

// Each case starts on a fresh rig with R3 = 0xAB34 and PSW = 0x0800, so byte and field edits show
// what they keep. rh3 0x12 gives 0x1234 and rl3 0x99 gives 0xAB99. ilvl 5 gives 0x0800 | 5 << 12 =
// 0x5800, and ilvl 0x15 gives the same because only four bits are kept. bank 7 adds 3 << 8 to give
// 0x0B00. R registers sit at 0xFC00 + 2n.
TEST(Xc166RegView, EditsLandAtTheirRegisters) {
    struct Case {
        const char* name;
        uint64_t value;
        uint32_t address;  // the word written on the board
        uint16_t expected;
    } cases[] = {
        {"r5", 0x1234, 0xFC0A, 0x1234},   {"rh3", 0x12, 0xFC06, 0x1234}, {"rl3", 0x99, 0xFC06, 0xAB99},
        {"mah", 0x5555, 0xFE5E, 0x5555}, {"mal", 0x4444, 0xFE5C, 0x4444}, {"idx1", 7, 0xFF0A, 7},
        {"qr1", 8, 0xF006, 8},           {"qx0", 9, 0xF000, 9},          {"msw", 0x1111, 0xFFDE, 0x1111},
        {"mcw", 0x0600, 0xFFDC, 0x0600}, {"mrw", 0x0A0A, 0xFFDA, 0x0A0A}, {"cp", 0xFC20, 0xFE10, 0xFC20},
        {"mdl", 3, 0xFE0E, 3},           {"mdh", 4, 0xFE0C, 4},          {"dpp2", 7, 0xFE04, 7},
        {"psw", 0x0800, 0xFF10, 0x0800}, {"ilvl", 5, 0xFF10, 0x5800},    {"ilvl", 0x15, 0xFF10, 0x5800},
        {"bank", 7, 0xFF10, 0x0B00},     {"cm", 1, 0xFFDC, 0x0000},      {"cnt", 0x77, 0xFFDA, 0x0077},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.board.SetR(3, 0xAB34);
        rig.board.LoadImage(0xFF10, {0x00, 0x08});  // PSW 0x0800 (ien)
        // Marks the core state stale so that the values put straight on the board after the
        // connect are read again.
        rig.driver.Engine().SetCoreStateValid(false);
        EXPECT_EQ(rig.Set(c.name, c.value), 1) << c.name;
        EXPECT_EQ(rig.board.PeekWord(c.address), c.expected) << c.name;
    }
}

// sp shows as eight hex digits: the word at 0xFF0C (2) above SP's 0xFC00. Writing 0x0001FB00
// splits the same way, sending 0xFB00 to 0xFE12 and 0x0001 to 0xFF0C.
TEST(Xc166RegView, StackPointerAndPcAreLongItems) {
    ViewRig rig;
    rig.board.LoadImage(0xFF0C, {0x02, 0x00});
    rig.driver.Engine().SetCoreStateValid(false);
    EXPECT_EQ(rig.Show("sp"), "0x0002FC00");
    EXPECT_EQ(rig.Set("sp", 0x0001FB00), 1);
    EXPECT_EQ(rig.board.PeekWord(0xFE12), 0xFB00);
    EXPECT_EQ(rig.board.PeekWord(0xFF0C), 0x0001);
    // An edit of "PC $" moves both the board's pc and the host's pc variable.
    EXPECT_EQ(rig.Set("PC $", 0xE00010), 1);
    EXPECT_EQ(rig.board.Pc(), 0xE00010u);
    EXPECT_EQ(rig.pcVariable, 0xE00010u);
    // mac and mas change only the copy.
    rig.Forget();
    EXPECT_EQ(rig.Set("mac", 3), 1);
    EXPECT_EQ(rig.Show("mac"), "0x03");
    // No request recorded since Forget may start with 33.
    for (auto& r : rig.TargetRequests()) EXPECT_NE(r[0], 33) << Describe(r);
}

// An unchanged short item is neither repainted nor highlighted, while the long pc item is
// repainted on every get. After a reset makes r4 read 0x4444, the first get highlights and
// repaints it. The next get drops the highlight but still repaints.
TEST(Xc166RegView, RepaintsChangedItemsAndLongOnesAlways) {
    ViewRig rig;
    TUvRegItem& r4 = rig.Item("r4");
    TUvRegItem& pc = rig.Item("PC $");
    rig.Show("r4");
    rig.views.RegViewGet(&r4, 0);
    EXPECT_EQ(r4.repaint, 0);
    EXPECT_EQ(r4.highlight, 0);
    rig.views.RegViewGet(&pc, 0);
    EXPECT_EQ(pc.repaint, 1);
    rig.board.SetR(4, 0x4444);
    // The reset makes the view read the board again, which is how the new R4 reaches it.
    rig.driver.AG_Init(tslink::kAgReset, nullptr);
    EXPECT_EQ(rig.Show("r4"), "0x4444");
    EXPECT_EQ(r4.highlight, 1);
    EXPECT_EQ(r4.repaint, 1);
    rig.views.RegViewGet(&r4, 0);
    EXPECT_EQ(r4.highlight, 0);
    EXPECT_EQ(r4.repaint, 1);
    // The pc never shows as changed.
    rig.SetReg(xc166::kRegPc, 0xE00000);
    rig.Show("PC $");
    EXPECT_EQ(pc.highlight, 0);
}

// A register that lives in target memory (R0-R15 at CP, the SFRs the block takes) is one value:
// after a write through either window, or through the memory window, both register windows show
// the target's word, a write changes only the bytes written, and a switch of the register file
// (CP) shows the new bank's registers. Register edits held only in the view (mac) stay.
TEST(Xc166RegView, ARegisterInMemoryIsOneValueInEveryWindow) {
    // truth reads the board word that each window must show afterwards. A null item means the
    // view's name is "r" followed by the register's index.
    struct Shown {
        uint32_t number;   // AG_RegAcc's register number, 0 for one the view alone shows
        const char* item;  // the view's item
        std::function<uint16_t(Xc166Board&)> truth;
    };
    auto r = [](int n) { return Shown{xc166::kRegR0 + uint32_t(n), nullptr, [n](Xc166Board& b) { return b.R(n); }}; };
    auto sfr = [](uint32_t number, const char* item, uint32_t address) {
        return Shown{number, item, [address](Xc166Board& b) { return b.PeekWord(address); }};
    };
    struct Case {
        const char* what;
        std::function<void(ViewRig&)> act;
        std::vector<Shown> shown;
        std::string mac;                                  // what the view's mac shows afterwards
        std::vector<std::pair<uint32_t, uint16_t>> held;  // words the board holds afterwards
    } cases[] = {
        {"write 0xFC0C 78 56: R6",
         [](ViewRig& rig) {
             rig.Write(0xFC0C, {0x78, 0x56});
         },
         {r(6), r(5), r(7)},
         "0x00",
         {}},
        {"write 0xFE06 02 00: DPP3",
         [](ViewRig& rig) {
             rig.Write(0xFE06, {0x02, 0x00});
         },
         {sfr(xc166::kRegDpp0 + 3, "dpp3", 0xFE06)},
         "0x00",
         {}},
        {"write of one byte: R6's high half", [](ViewRig& rig) { rig.Write(0xFC0D, {0x99}); }, {r(6)}, "0x00", {}},
        {"write of PSW",
         [](ViewRig& rig) {
             rig.Write(0xFF10, {0x03, 0x08});
         },
         {sfr(0, "psw", 0xFF10)},
         "0x00",
         {}},
        {"CP written as memory: the new bank",
         [](ViewRig& rig) {
             // With CP at 0xFC20 the bank moves, so R0 must read the word at 0xFC20, which holds
             // the bytes 0x30 and 0x31, that is 0x3130.
             rig.Write(0xFE10, {0x20, 0xFC});
         },
         {sfr(0, "cp", 0xFE10), r(0), r(6), r(15)},
         "0x00",
         {}},
        {"CP edited in the view: the new bank",
         [](ViewRig& rig) { rig.views.RegViewSet(rig.Item("cp"), 0xFC20); },
         {sfr(0, "cp", 0xFE10), r(0), r(6), r(15)},
         "0x00",
         {}},
        {"an edit in the view after one through AG_RegAcc keeps it",
         [](ViewRig& rig) {
             rig.SetReg(xc166::kRegR0 + 6, 0x1111);
             rig.views.RegViewSet(rig.Item("r5"), 0x2222);
         },
         {r(6), r(5)},
         "0x00",
         {{0xFC0C, 0x1111}, {0xFC0A, 0x2222}}},
        {"a byte edited in the view after a memory write changes only its byte",
         [](ViewRig& rig) {
             rig.Write(0xFC0D, {0xAB});
             // The memory write puts 0xAB in R6's high byte. The rl6 edit then changes only the
             // low byte, which leaves 0xAB12.
             rig.views.RegViewSet(rig.Item("rl6"), 0x12);
         },
         {r(6)},
         "0x00",
         {{0xFC0C, 0xAB12}}},
        {"mac held in the view survives a memory write",
         [](ViewRig& rig) {
             rig.views.RegViewSet(rig.Item("mac"), 3);
             rig.Write(0xFC0C, {0x78, 0x56});
         },
         {r(6)},
         "0x03",
         {}},
        {"CP at the SFRs: R2 is DPP2",
         [](ViewRig& rig) {
             // With CP at 0xFE00, R2 is the word at 0xFE04, so setting R2 through AG_RegAcc must
             // show as DPP2 in both windows.
             rig.views.RegViewSet(rig.Item("cp"), 0xFE00);
             rig.SetReg(xc166::kRegR0 + 2, 0x0033);
         },
         {r(2), sfr(xc166::kRegDpp0 + 2, "dpp2", 0xFE04)},
         "0x00",
         {}},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        std::vector<uint8_t> banks(0x40);
        // Every byte differs, so each register word is distinct: R0 reads 0x1110 and R6 reads
        // 0x1D1C.
        for (size_t i = 0; i < banks.size(); ++i) banks[i] = uint8_t(0x10 + i);
        rig.board.LoadImage(0xFC00, banks);
        rig.driver.AG_Init(tslink::kAgReset, nullptr);  // both windows take the banks
        // Both windows read R6 before the action, so each holds a copy that the action must bring
        // up to date.
        rig.Show("r6");
        (void)rig.Reg(xc166::kRegR0 + 6);
        c.act(rig);
        for (const Shown& s : c.shown) {
            const uint16_t truth = s.truth(rig.board);
            if (s.number) {
                EXPECT_EQ(rig.Reg(s.number), truth) << c.what << ": register " << std::hex << s.number;
            }
            // Only R registers leave the item null, and their number gives the index, so R6 gives
            // "r6".
            const std::string item = s.item ? s.item : "r" + std::to_string(s.number - xc166::kRegR0);
            char text[8];
            // The expected text is the view's short format: 0x followed by four upper-case hex
            // digits.
            std::snprintf(text, sizeof text, "0x%04X", truth);
            EXPECT_EQ(rig.Show(item), text) << c.what << ": the view's " << item;
        }
        EXPECT_EQ(rig.Show("mac"), c.mac) << c.what;
        // held checks the board itself, for edits that go through the view alone.
        for (const auto& [address, word] : c.held) EXPECT_EQ(rig.board.PeekWord(address), word) << c.what;
        // None of these accesses may count as a lost link.
        EXPECT_FALSE(rig.driver.Engine().LostConnection()) << c.what;
    }
}

// A set during a run returns 0 and leaves R0 on the board at 0. A bad status on PSW's two bytes
// during the refresh counts as a lost link, giving one post and one box. After that, sets are
// refused and a further refresh posts nothing more.
TEST(Xc166RegView, NothingWhileRunningOrLost) {
    ViewRig rig;
    rig.driver.Engine().BeginRun();
    EXPECT_EQ(rig.views.RegViewSet(rig.Item("r0"), 5), 0);
    rig.views.RegViewGet(nullptr, 0x80000000u);  // the copy stays as it was
    rig.driver.Engine().EndRun();
    EXPECT_EQ(rig.board.R(0), 0);
    rig.board.SetAccessStatus(0xFF10, 0xFF11, 4);
    rig.driver.Engine().SetCoreStateValid(false);
    rig.views.RegViewGet(nullptr, 0x80000000u);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);
    EXPECT_EQ(rig.ui.Boxes(), std::vector<std::string>{"JTAG Communcation error"});
    EXPECT_EQ(rig.views.RegViewSet(rig.Item("r0"), 5), 0);
    rig.views.RegViewGet(nullptr, 0x80000000u);
    EXPECT_EQ(rig.window.LinkLostPosts(), 1);  // once per loss
}

}  // namespace
