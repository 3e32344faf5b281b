// The register-view engine over a small table of every format and a fake register port: the
// records built from the table, the texts, highlight and repaint over refreshes, the set policies
// and field writes, and the lost-link report, also through the host layer's tail.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/link/agdi/AgdiRig.h"
#include "link/agdi/RegView.h"

namespace {

using tslink::RegFormat;
using tslink::RegSetPolicy;
using tslink::RegView;
using tslink::RegViewTable;
using tslink::TUvRegItem;

constexpr uint32_t kRefresh = 0x80000000, kFormat = 0x00000000, kNothing = 0x40000000;
constexpr uint16_t kMissing = 9;  // a source the port does not have

// Two groups; in "Core" one item of each whole-register format, the pc, a register the port does
// not have and a text; in "Flags" a status word with fields of every width class.
RegViewTable SmallTable() {
    RegViewTable t;
    t.groups = {{"Core", 1}, {"Flags", 0}};
    t.rows = {
        {0, 0, "a", RegFormat::kByte, 0},
        {0, 1, "dptr", RegFormat::kWord, 1},
        {0, 2, "pc", RegFormat::kWord, 2, 0, 0, tslink::kRowIsPc | tslink::kRowPcValue},
        {0, 3, "sp", RegFormat::kLong, 3},
        {0, 4, "gone", RegFormat::kLong, kMissing},
        {0, 5, "mode", RegFormat::kText, 5},
        {1, 0x100, "st", RegFormat::kWord, 4},
        {1, 0x101, "lo", RegFormat::kField, 4, 0, 3},
        {1, 0x102, "mid", RegFormat::kField, 4, 3, 2},
        {1, 0x103, "hi", RegFormat::kField, 4, 8, 6},
        {1, 0x104, "ilvl", RegFormat::kField, 4, 12, 4},
        {1, 0x105, "cnt", RegFormat::kField, 3, 0, 16},
        {1, 0x106, "big", RegFormat::kField, 3, 4, 20},
        {1, 0x107, "cm", RegFormat::kField, 4, 0, 0},
        {1, 0x108, "gf", RegFormat::kField, kMissing, 0, 1},
        {1, 0x109, "", RegFormat::kEmpty},
    };
    t.namePad = 5;
    t.rewriteUnchangedText = false;
    return t;
}

// The driver's registers and its view copy, which a refresh takes from them.
template <class Base>
struct Registers : Base {
    using Base::Base;
    std::map<uint16_t, uint32_t> block{{0, 0x1A5}, {1, 0x12345}, {2, 0xFF000123}, {3, 0x8765ABCD}, {4, 0x0B9D}};
    std::map<uint16_t, uint32_t> copy;
    bool lost = false, refused = false, throwOnRead = false;
    int refreshes = 0;
    std::vector<std::pair<uint16_t, uint32_t>> writes;
    std::string mode = "Run";
    // What else happens during a refresh or a write (a lost link, an edit).
    std::function<void()> duringRefresh, duringWrite;

    bool LinkLost() override { return lost; }
    bool EditsRefused() override { return refused; }
    void Refresh() override {
        ++refreshes;
        copy = block;
        if (duringRefresh) duringRefresh();
    }
    std::optional<uint32_t> Read(uint16_t source) override {
        if (throwOnRead) throw std::runtime_error("port");
        auto it = copy.find(source);
        if (it == copy.end()) return std::nullopt;
        return it->second;
    }
    void Write(uint16_t source, uint32_t value) override {
        copy[source] = block[source] = value;
        writes.push_back({source, value});
        if (duringWrite) duringWrite();
    }
    std::string Text(uint16_t) override { return mode; }
};

struct CountingRegisters : Registers<tslink::RegViewPort> {
    int reports = 0;
    void ReportLinkLost() override { ++reports; }
};

struct ViewFixture {
    CountingRegisters port;
    RegView view;
    explicit ViewFixture(RegViewTable table = SmallTable()) : view(std::move(table), port) {}

    TUvRegItem& Item(uint16_t code) {
        for (TUvRegItem& it : view.Items())
            if (it.item == code) return it;
        ADD_FAILURE() << "no item " << code;
        return view.Items()[0];
    }
    void Refresh() { view.RegViewGet(&view.Items()[0], kRefresh); }
    void FormatAll() {
        for (TUvRegItem& it : view.Items()) view.RegViewGet(&it, kFormat);
    }
    static uint64_t Value(const TUvRegItem& it) {
        uint64_t v;
        std::memcpy(&v, &it.value, sizeof v);
        return v;
    }
};

TEST(RegViewEngine, TheHostsRecordsComeFromTheTable) {
    ViewFixture f;
    tslink::TRegViewGet get = [](TUvRegItem*, uint32_t) {};
    tslink::TRegViewSet set = [](TUvRegItem*, const uint64_t*) { return int32_t(0); };
    const tslink::TRegViewDesc& d = f.view.Description(get, set);
    EXPECT_EQ(d.groupCount, 2);
    EXPECT_EQ(d.itemCount, 16);
    EXPECT_EQ(d.groups, f.view.Groups().data());
    EXPECT_EQ(d.items, f.view.Items().data());
    EXPECT_EQ(d.get, get);
    EXPECT_EQ(d.set, set);
    EXPECT_EQ(d.groups[0].kind, 0);
    EXPECT_EQ(d.groups[0].display, 1);
    EXPECT_STREQ(d.groups[0].name, "Core");
    EXPECT_EQ(d.groups[1].display, 0);
    EXPECT_STREQ(d.groups[1].name, "Flags");

    struct Row {
        size_t index;
        uint16_t group, code;
        const char* name;
        int isPc, changeable;
    } rows[] = {
        {0, 0, 0, "a    ", 0, 1},  {2, 0, 2, "pc   ", 1, 1},    {3, 0, 3, "sp   ", 0, 1},
        {4, 0, 4, "gone ", 0, 1},  {5, 0, 5, "mode ", 0, 0},    {6, 1, 0x100, "st   ", 0, 1},
        {13, 1, 0x107, "cm   ", 0, 1}, {15, 1, 0x109, "", 0, 0},
    };
    for (const Row& r : rows) {
        const TUvRegItem& it = d.items[r.index];
        SCOPED_TRACE(r.index);
        EXPECT_EQ(+it.kind, 1);
        EXPECT_EQ(+it.group, r.group);
        EXPECT_EQ(+it.item, r.code);
        EXPECT_STREQ(it.name, r.name);
        EXPECT_EQ(+it.isPc, r.isPc);
        EXPECT_EQ(+it.changeable, r.changeable);
        EXPECT_EQ(+it.highlight, 0);
        EXPECT_STREQ(it.text, "");
    }
}

TEST(RegViewEngine, NamesAreKeptAsGivenWithoutAPadAndCutToTheHostsField) {
    RegViewTable t = SmallTable();
    t.namePad = 0;
    t.rows[0].name = "psw";
    t.rows[1].name = "p  ";
    t.rows[3].name = "a-name-of-twenty-chars";
    ViewFixture f(t);
    EXPECT_STREQ(f.view.Items()[0].name, "psw");
    EXPECT_STREQ(f.view.Items()[1].name, "p  ");
    EXPECT_STREQ(f.view.Items()[3].name, "a-name-of-twent");
}

TEST(RegViewEngine, EachFormatShowsItsText) {
    ViewFixture f;
    f.Refresh();
    f.FormatAll();
    struct Case {
        uint16_t code;
        const char* text;
        uint64_t value;
    } cases[] = {
        {0, "0xA5", 0x1A5},           // low 8 bits shown, the register's value kept
        {1, "0x2345", 0x12345},
        {2, "0x0123", 0xFF000123},
        {3, "0x8765ABCD", 0x8765ABCD},
        {4, "--------", 0},           // no such register at the moment
        {5, "Run", 0},
        {0x100, "0x0B9D", 0x0B9D},
        {0x101, "5  ", 5},            // width 1..4: one digit and two blanks
        {0x102, "3  ", 3},
        {0x103, "0x0B", 0x0B},        // 5..8: two digits
        {0x104, "0  ", 0},
        {0x105, "0xABCD", 0xABCD},    // 9..16: four
        {0x106, "0x00065ABC", 0x65ABC},   // wider: eight
        {0x107, "?", 0},              // no field
        {0x108, "-", 0},              // the field's register does not exist
        {0x109, "", 0},               // an empty row keeps its text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(f.Item(c.code).text, c.text);
        EXPECT_EQ(ViewFixture::Value(f.Item(c.code)), c.value);
    }
    EXPECT_EQ(f.port.refreshes, 1);
}

TEST(RegViewEngine, FormatsReadTheCopyTakenAtTheLastRefresh) {
    ViewFixture f;
    f.Refresh();
    f.port.block[1] = 0x7777;
    f.view.RegViewGet(&f.Item(1), kFormat);
    EXPECT_STREQ(f.Item(1).text, "0x2345");
    f.view.RegViewGet(&f.Item(1), kNothing);
    f.view.RegViewGet(nullptr, kFormat);
    f.view.RegViewGet(nullptr, kNothing);
    EXPECT_EQ(f.port.refreshes, 1);
    f.view.RegViewGet(nullptr, kRefresh);  // a refresh needs no item
    f.view.RegViewGet(&f.Item(1), kFormat);
    EXPECT_STREQ(f.Item(1).text, "0x7777");
    EXPECT_EQ(f.port.refreshes, 2);
}

// A changed register is highlighted and repainted once; the refresh after that clears the mark
// and repaints again. The pc shows new without the mark; eight-digit items repaint every time.
TEST(RegViewEngine, HighlightAndRepaintOverRefreshes) {
    ViewFixture f;
    for (int settle = 0; settle < 2; ++settle) {
        f.Refresh();
        f.FormatAll();
    }
    f.port.block[0] = 0x1B0;
    f.port.block[2] = 0xFF000200;
    f.port.block[4] = 0x0B95;  // bit 3 cleared: "mid" changes, "lo" keeps 5
    f.Refresh();
    f.FormatAll();
    struct Case {
        uint16_t code;
        const char* text;
        int highlight, repaint;  // after the change
        int highlightNext, repaintNext;  // after the next refresh without a change
    } cases[] = {
        {0, "0xB0", 1, 1, 0, 1},
        {2, "0x0200", 0, 1, 0, 0},
        {0x100, "0x0B95", 1, 1, 0, 1},
        {0x102, "2  ", 1, 1, 0, 1},
        {0x101, "5  ", 0, 0, 0, 0},
        {1, "0x2345", 0, 0, 0, 0},
        {3, "0x8765ABCD", 0, 1, 0, 1},
        {0x106, "0x00065ABC", 0, 0, 0, 0},
        {4, "--------", 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(f.Item(c.code).text, c.text);
        EXPECT_EQ(f.Item(c.code).highlight, c.highlight);
        EXPECT_EQ(f.Item(c.code).repaint, c.repaint);
    }
    EXPECT_EQ(ViewFixture::Value(f.Item(2)), 0xFF000200u);
    f.Refresh();
    f.FormatAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(f.Item(c.code).highlight, c.highlightNext);
        EXPECT_EQ(f.Item(c.code).repaint, c.repaintNext);
    }
}

// An unchanged value keeps the text the host holds unless the table rewrites every text, which a
// text whose value is always 0 needs; an empty text is always written.
TEST(RegViewEngine, UnchangedTextsAreRewrittenOnlyWhenTheTableSaysSo) {
    struct Case {
        bool rewrite;
        uint16_t code;
        const char* held;
        const char* shown;
    } cases[] = {
        {false, 1, "edit", "edit"}, {true, 1, "edit", "0x2345"}, {false, 1, "", "0x2345"},
        {false, 5, "Run", "Run"},   {true, 5, "Run", "Halt"},
        {false, 2, "edit", "edit"}, {true, 2, "edit", "0x0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << (c.rewrite ? " rewrite" : " keep"));
        RegViewTable t = SmallTable();
        t.rewriteUnchangedText = c.rewrite;
        ViewFixture f(t);
        f.Refresh();
        f.FormatAll();
        std::snprintf(f.Item(c.code).text, sizeof f.Item(c.code).text, "%s", c.held);
        f.port.mode = "Halt";
        f.view.RegViewGet(&f.Item(c.code), kFormat);
        EXPECT_STREQ(f.Item(c.code).text, c.shown);
        // The pc is repainted exactly when its text is rewritten.
        if (c.code == 2) {
            EXPECT_EQ(f.Item(2).repaint, c.rewrite ? 1 : 0);
        }
    }
}

TEST(RegViewEngine, SetPoliciesAndFieldWrites) {
    using Write = std::optional<std::pair<uint16_t, uint32_t>>;
    struct Case {
        const char* what;
        RegSetPolicy policy;
        int32_t accepted;
        uint16_t group, code;
        uint64_t value;
        int32_t result;
        Write write;
    } cases[] = {
        {"a whole register", RegSetPolicy::kAccept, 1, 0, 0, 0x12, 1, Write({0, 0x12})},
        {"only the low word", RegSetPolicy::kAccept, 1, 0, 3, 0xABCD00000000FFFFull, 1, Write({3, 0xFFFF})},
        {"a field keeps the other bits", RegSetPolicy::kAccept, 1, 1, 0x101, 2, 1, Write({4, 0x0B9A})},
        {"a value too wide for a middle field", RegSetPolicy::kAccept, 1, 1, 0x102, 6, 1, Write({4, 0x0B95})},
        {"a value too wide for the top field", RegSetPolicy::kAccept, 1, 1, 0x104, 0x15, 1, Write({4, 0x5B9D})},
        {"a six-bit field", RegSetPolicy::kAccept, 1, 1, 0x103, 0xFF, 1, Write({4, 0x3F9D})},
        {"no field rewrites the register", RegSetPolicy::kAccept, 1, 1, 0x107, 0xF, 1, Write({4, 0x0B9D})},
        {"a register that is not there", RegSetPolicy::kAccept, 1, 0, 4, 5, 1, Write()},
        {"a field of one that is not there", RegSetPolicy::kAccept, 1, 1, 0x108, 1, 1, Write()},
        {"a text", RegSetPolicy::kAccept, 1, 0, 5, 5, 1, Write()},
        {"an empty row", RegSetPolicy::kAccept, 1, 1, 0x109, 5, 0, Write()},
        {"a code outside the table", RegSetPolicy::kAccept, 1, 1, 0x77, 5, 0, Write()},
        {"a code accepted outside the table", RegSetPolicy::kAccept, 1, 0, 0x15, 5, 1, Write()},
        {"a group the table does not pair", RegSetPolicy::kAccept, 1, 7, 1, 0x66, 1, Write({1, 0x66})},
        {"the refusing policy", RegSetPolicy::kRefuse, 1, 0, 0, 0x12, 0, Write()},
        {"an accepting policy that answers 0", RegSetPolicy::kAccept, 0, 0, 0, 0x12, 0, Write({0, 0x12})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegViewTable t = SmallTable();
        t.setPolicy = c.policy;
        t.acceptedResult = c.accepted;
        t.acceptedWithoutChange = {0x15, 0x16};
        ViewFixture f(t);
        f.Refresh();
        TUvRegItem item{};
        item.group = c.group;
        item.item = c.code;
        EXPECT_EQ(f.view.RegViewSet(item, c.value), c.result);
        ASSERT_EQ(f.port.writes.size(), c.write ? 1u : 0u);
        if (c.write) {
            EXPECT_EQ(f.port.writes[0], *c.write);
        }
    }
}

TEST(RegViewEngine, EditsAreRefusedWhileRunningLostOrRefreshing) {
    ViewFixture f;
    f.Refresh();
    f.port.refused = true;
    EXPECT_EQ(f.view.RegViewSet(f.Item(0), 1), 0);
    f.port.refused = false;
    f.port.lost = true;
    EXPECT_EQ(f.view.RegViewSet(f.Item(0), 1), 0);
    f.port.lost = false;
    int32_t during = -1;
    f.port.duringRefresh = [&] { during = f.view.RegViewSet(f.Item(0), 1); };
    f.Refresh();
    EXPECT_EQ(during, 0);
    EXPECT_TRUE(f.port.writes.empty());
    EXPECT_EQ(f.view.RegViewSet(f.Item(0), 1), 1);  // after the refresh
}

// A loss met by a callback is reported once; from then on the callbacks do nothing at all.
TEST(RegViewEngine, ALostLinkIsReportedOnceAndStopsTheCallbacks) {
    ViewFixture f;
    f.Refresh();
    f.FormatAll();
    f.port.duringRefresh = [&] { f.port.lost = true; };
    f.Refresh();
    EXPECT_EQ(f.port.reports, 1);
    f.port.block[1] = 0x4444;
    f.Refresh();
    f.view.RegViewGet(&f.Item(1), kFormat);
    f.Item(0).repaint = 7;
    f.view.RegViewGet(&f.Item(0), kFormat);
    EXPECT_EQ(f.view.RegViewSet(f.Item(1), 5), 0);
    EXPECT_EQ(f.port.refreshes, 2);
    EXPECT_STREQ(f.Item(1).text, "0x2345");
    EXPECT_EQ(f.Item(0).repaint, 7);
    EXPECT_TRUE(f.port.writes.empty());
    EXPECT_EQ(f.port.reports, 1);

    ViewFixture g;
    g.Refresh();
    g.port.duringWrite = [&] { g.port.lost = true; };
    EXPECT_EQ(g.view.RegViewSet(g.Item(0), 5), 1);  // the edit was made
    EXPECT_EQ(g.port.reports, 1);
    EXPECT_EQ(g.view.RegViewSet(g.Item(0), 6), 0);
    EXPECT_EQ(g.port.reports, 1);
}

// Through the host layer: the view's loss and the exports' share one box and one post per loss.
struct HostRegisters : Registers<tslink::AgdiRegViewPort> {
    linktest::WordTarget& target;
    HostRegisters(tslink::AgdiDriver& host, linktest::WordTarget& t, bool showBox)
        : Registers<tslink::AgdiRegViewPort>(host, showBox), target(t) {}
    bool LinkLost() override { return target.lost; }
};

TEST(RegViewEngine, TheHostLayerReportsEachLossOnce) {
    for (bool showBox : {true, false}) {
        SCOPED_TRACE(showBox ? "with the box" : "post only");
        linktest::HostRig rig;
        HostRegisters port(rig.driver, rig.target, showBox);
        RegView view(SmallTable(), port);
        port.duringRefresh = [&] { rig.target.lost = true; };
        view.RegViewGet(nullptr, kRefresh);
        EXPECT_EQ(rig.window.posts, 1);
        EXPECT_EQ(rig.ui.Boxes().size(), showBox ? 1u : 0u);
        EXPECT_GE(rig.target.cacheClears, 1);
        // The exports meet the same loss: nothing more reaches the user or the host.
        EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoRun, 0, nullptr), 0u);
        view.RegViewGet(nullptr, kRefresh);
        EXPECT_EQ(rig.window.posts, 1);
        EXPECT_EQ(rig.ui.Boxes().size(), showBox ? 1u : 0u);
        // A new connect, then a loss during an edit: a second report.
        rig.target.lost = false;
        port.duringRefresh = nullptr;
        ASSERT_EQ(rig.driver.AG_Init(tslink::kAgConnectGroup, nullptr), 0u);
        view.RegViewGet(nullptr, kRefresh);
        EXPECT_EQ(rig.window.posts, 1);
        port.duringWrite = [&] { rig.target.lost = true; };
        EXPECT_EQ(view.RegViewSet(view.Items()[0], 1), 1);
        EXPECT_EQ(rig.window.posts, 2);
        EXPECT_EQ(rig.ui.Boxes().size(), showBox ? 2u : 0u);
    }
}

tslink::TUvRegItem* gRegistered = nullptr;
int32_t gRegisteredItems = 0;
void* AGDI_CDECL RecordRegistration(int32_t code, void* argument) {
    if (code == tslink::kHostRegisterView) {
        auto* d = static_cast<tslink::TRegViewDesc*>(argument);
        gRegistered = d->items;
        gRegisteredItems = d->itemCount;
    }
    return nullptr;
}

TEST(RegViewEngine, RegisterHandsTheDescriptionToTheHost) {
    linktest::HostRig rig;
    CountingRegisters port;
    RegView view(SmallTable(), port);
    rig.driver.AG_Init(tslink::kAgHostCallback, reinterpret_cast<void*>(&RecordRegistration));
    view.Register(rig.driver, nullptr, nullptr);
    EXPECT_EQ(gRegistered, view.Items().data());
    EXPECT_EQ(gRegisteredItems, 16);
}

// The C-convention callbacks reach the view through the accessor; nil records and exceptions stop
// at them.
ViewFixture* gFixture = nullptr;
RegView& TheView() { return gFixture->view; }
using Callbacks = tslink::RegViewCallbacks<RegView, &TheView>;

TEST(RegViewEngine, TheCallbacksReachTheViewAndLetNothingEscape) {
    ViewFixture f;
    gFixture = &f;
    Callbacks::Get(nullptr, kRefresh);
    Callbacks::Get(&f.Item(1), kFormat);
    EXPECT_STREQ(f.Item(1).text, "0x2345");
    const uint64_t value = 0x55;
    EXPECT_EQ(Callbacks::Set(&f.Item(0), &value), 1);
    EXPECT_EQ(Callbacks::Set(nullptr, &value), 0);
    EXPECT_EQ(Callbacks::Set(&f.Item(0), nullptr), 0);
    f.port.throwOnRead = true;
    EXPECT_EQ(Callbacks::Set(&f.Item(0), &value), 0);
    EXPECT_NO_THROW(Callbacks::Get(&f.Item(1), kFormat));
    gFixture = nullptr;
}

}  // namespace
