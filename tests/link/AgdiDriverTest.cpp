// The AGDI host layer with the values of the drivers whose attribute words are 16 bits wide
// (breakpoint marks 0x08 and 0x40, AG_BpInfo mask 0x58), over a target that keeps a few attribute
// words and can lose its link: the marks, the walk of the host's list, refusals and the
// lost-link tail.

#include <gtest/gtest.h>

#include <map>

#include "link/AgdiDriver.h"
#include "platform/CodePage.h"
#include "ui/ScriptedBackend.h"

namespace {

using tslink::AttributeRef;
using tslink::TUvBreakpoint;

// The mask is the two marks plus 0x10: an attribute word of 0x8000|0x08|0x10|0x07 (0x801F) comes
// back from info code 1 as 0x18, the bits under the mask, and the word itself is left as it was.
constexpr uint32_t kEnabled = 0x08, kDisabled = 0x40, kInfoMask = 0x58;
constexpr uintptr_t kWindow = 0x77;
constexpr uint32_t kMessageNumber = 0x470;

// Code 8 is the entry the lost-link test expects in its box, and the box carries the entry's first
// text.
const tslink::MessageEntry kEntries[] = {{8, "JTAG Communcation error", "JTAG 通信错误"}};
const tslink::MessageTable kTable{kEntries, 1, "undefined error", "未定义错误"};

// A target with 16-bit attribute words at the addresses it was given; every call is counted.
struct WordTarget : tslink::AgdiTarget, tslink::RunControl {
    // Only addresses put here have an attribute word; any other address gives an empty
    // AttributeRef, which the driver answers with kAgNoPage.
    std::map<uint32_t, uint16_t> words;
    // Disconnect sets lost and both link queries report it, so a test can also lose the link by
    // setting it directly; executing follows BeginRun and EndRun or is set by the test.
    bool lost = false, executing = false;
    // Counters the tests read to see whether the driver reached the target: cache clears on a lost
    // link, MemAcc calls on refusals.
    int cacheClears = 0, memAccCalls = 0;

    uint32_t Connect() override { return 0; }
    void Disconnect() override { lost = true; }
    void Reset() override {}
    bool LinkLost() override { return lost; }
    bool CheckLinkLost() override { return lost; }
    void ClearMemoryCache() override { ++cacheClears; }
    uint32_t MemAcc(uint32_t, uint8_t*, tslink::TAgMemAccRecord&, uint32_t) override {
        ++memAccCalls;
        return 0;
    }
    void MemAtt(uint32_t, uint32_t, tslink::TAgMemAttRecord&) override {}
    AttributeRef AttributeAt(uint32_t address) override {
        auto it = words.find(address);
        return it == words.end() ? AttributeRef() : AttributeRef(&it->second);
    }
    uint32_t AllReg(uint32_t, void*) override { return 0; }
    uint32_t RegAcc(uint32_t, uint32_t, uint32_t*) override { return 0; }
    void BeginRun() override { executing = true; }
    void EndRun() override { executing = false; }
    bool Executing() override { return executing; }
    bool StopPending() override { return false; }
    uint32_t Stop() override { return 0; }
    uint32_t ReadPcForHost() override { return 0; }
    void BreakpointsChanged() override {}
    // Only kAgCheckDownload gives a value other than zero, so a 9 from AG_Init shows that the code
    // was handed through to the target.
    uint32_t HandOver(uint32_t code, void*) override { return code == tslink::kAgCheckDownload ? 9 : 0; }
    void HistoryRecord() override {}
    // RunControl
    bool TakeStopBeforeGo() override { return false; }
    bool StopRequested() override { return false; }
    void StepOnce() override {}
    void GoOnce() override {}
    uint32_t ReadStopAddress() override { return 0; }
    void InvalidateCache() override {}
    void ChangeBreakpoint(bool, uint32_t) override {}
};

// Counts only posts to kWindow with kMessageNumber and the kHostLinkLost parameter, so a post with
// any other values leaves the count unchanged.
struct CountingWindow : platform::HostWindow {
    int posts = 0;
    void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t) override {
        if (window == kWindow && message == kMessageNumber && wParam == tslink::kHostLinkLost) ++posts;
    }
    intptr_t Send(uintptr_t, uint32_t, uintptr_t, intptr_t) override { return 0; }
};

// Parameters for the family with 16-bit attribute words: the message table, the two marks, the
// info mask and a 24-bit breakpoint key mask.
tslink::AgdiParams NarrowParams() {
    tslink::AgdiParams p;
    p.messages = &kTable;
    p.markEnabled = kEnabled;
    p.markDisabled = kDisabled;
    p.markInfoMask = kInfoMask;
    p.breakpointKeyMask = 0xFFFFFF;
    return p;
}

struct HostRig {
    WordTarget target;
    CountingWindow window;
    ui::ScriptedBackend ui;
    platform::FixedCodePage codePage{1252};
    // Declared after target, window, ui and codePage, so those are built before the driver; the
    // one target object serves both as the AGDI target and as the run control.
    tslink::AgdiDriver driver{target, target, tslink::AgdiSeams{window, ui, codePage}, NarrowParams()};
    // The driver is given the address of this pointer, so a list hung here after construction is
    // the one codes 5 and 6 walk.
    TUvBreakpoint* head = nullptr;

    HostRig() {
        // The window and message number handed over here are the values CountingWindow checks
        // before it counts a post.
        driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(kWindow));
        driver.AG_Init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(kMessageNumber)));
        driver.AG_Init(tslink::kAgBreakpointList, &head);
    }
    // Copies the address into a local so callers can pass a plain number where AG_BpInfo takes a
    // pointer.
    uint32_t Info(uint32_t code, uint32_t address) { return driver.AG_BpInfo(code, &address); }
};

TEST(AgdiHostLayer, BreakpointMarksAreTheFamilysBits) {
    struct Case {
        const char* what;
        uint32_t code;
        uint16_t before;
        uint32_t result;
        uint16_t after;
    } cases[] = {
        {"info keeps the word", 1, 0x8000 | kEnabled | 0x10 | 0x07, kEnabled | 0x10, 0x8000 | kEnabled | 0x10 | 0x07},
        {"info 7", 7, kDisabled | 0x20, kDisabled, kDisabled | 0x20},
        {"8 enables a disabled mark", 8, kDisabled | 0x07, 0, kEnabled | 0x07},
        {"8 leaves an unmarked word", 8, 0x07, 0, 0x07},
        {"9 disables an enabled mark", 9, 0x8000 | kEnabled, 0, 0x8000 | kDisabled},
        {"10 clears both", 10, 0x8000 | kEnabled | kDisabled | 0x07, 0, 0x8000 | 0x07},
        {"11 sets the enabled mark", 11, kDisabled, 0, kEnabled},
    };
    // A fresh rig for each case, so a word changed by one code never carries into the next case.
    for (const Case& c : cases) {
        HostRig rig;
        rig.target.words[0xC00010] = c.before;
        EXPECT_EQ(rig.Info(c.code, 0xC00010), c.result) << c.what;
        EXPECT_EQ(rig.target.words[0xC00010], c.after) << c.what;
    }
    HostRig rig;
    // 0xC00012 has no attribute word in the map, so even the read-only info code reports
    // kAgNoPage.
    EXPECT_EQ(rig.Info(1, 0xC00012), tslink::kAgNoPage);
}

TEST(AgdiHostLayer, BreakFuncMarksFollowTheRecordsFlags) {
    HostRig rig;
    rig.target.words[0xE00100] = 0x8000 | kDisabled;
    uint32_t address = 0xE00100;
    TUvBreakpoint bp{};
    bp.flags = tslink::kBpEnabled;
    // Code 1 with an enabled record swaps the disabled mark for the enabled one and keeps bit
    // 0x8000; code 4 with flags 0 sets the disabled mark, and code 2 clears both marks.
    EXPECT_EQ(rig.driver.AG_BreakFunc(1, 0, &address, &bp), &bp);
    EXPECT_EQ(rig.target.words[0xE00100], 0x8000 | kEnabled);
    bp.flags = 0;
    EXPECT_EQ(rig.driver.AG_BreakFunc(4, 0, &address, &bp), &bp);
    EXPECT_EQ(rig.target.words[0xE00100], 0x8000 | kDisabled);
    EXPECT_EQ(rig.driver.AG_BreakFunc(2, 0, &address, &bp), &bp);
    EXPECT_EQ(rig.target.words[0xE00100], 0x8000);
    uint32_t nowhere = 0xE00200;
    // An address without an attribute word, and a write-access record with no address, both give
    // nullptr instead of the record.
    EXPECT_EQ(rig.driver.AG_BreakFunc(1, 0, &nowhere, &bp), nullptr);
    TUvBreakpoint write{};
    write.flags = tslink::kBpEnabled | tslink::kBpAccessWrite;
    EXPECT_EQ(rig.driver.AG_BreakFunc(5, 0, nullptr, &write), nullptr);
}

// Codes 5 and 6 walk the host's list: 5 turns the enabled marks of enabled execution breakpoints
// into disabled marks, 6 clears the marks of every execution breakpoint; both count them.
TEST(AgdiHostLayer, InfoCodes5And6WalkTheHostsList) {
    HostRig rig;
    TUvBreakpoint nodes[3] = {};
    nodes[0] = {&nodes[1], 0, tslink::kBpEnabled | tslink::kBpExecution, 0xC00000, {}, 1, {}, nullptr};
    nodes[1] = {&nodes[2], 0, tslink::kBpExecution, 0xC00004, {}, 1, {}, nullptr};
    nodes[2] = {nullptr, 0, tslink::kBpEnabled | tslink::kBpAccessRead, 0xC00008, {}, 1, {}, nullptr};
    rig.head = &nodes[0];
    for (uint32_t a : {0xC00000u, 0xC00004u, 0xC00008u}) rig.target.words[a] = kEnabled | 0x07;
    // Only node 0 is both enabled and an execution breakpoint, hence 1; node 1 keeps its enabled
    // mark because its record is disabled.
    EXPECT_EQ(rig.driver.AG_BpInfo(5, nullptr), 1u);
    EXPECT_EQ(rig.target.words[0xC00000], kDisabled | 0x07);
    EXPECT_EQ(rig.target.words[0xC00004], kEnabled | 0x07);
    // Both execution breakpoints count here, enabled or not, so 2; node 2 is a read-access
    // breakpoint and its word keeps its mark.
    EXPECT_EQ(rig.driver.AG_BpInfo(6, nullptr), 2u);
    EXPECT_EQ(rig.target.words[0xC00000], 0x07);
    EXPECT_EQ(rig.target.words[0xC00004], 0x07);
    EXPECT_EQ(rig.target.words[0xC00008], kEnabled | 0x07);
}

// A lost link: every export that meets it frees the cache; the box and the post come once per
// loss. While the target executes, memory calls are refused without reaching it.
TEST(AgdiHostLayer, RefusalsAndTheLostLinkTail) {
    HostRig rig;
    tslink::TAgMemAccRecord record{0x100, 0};
    uint8_t buffer[4] = {};
    // While the target executes, MemAcc is refused and the target's MemAcc count stays 0; once it
    // has stopped, the same call gets through.
    rig.target.executing = true;
    EXPECT_EQ(rig.driver.AG_MemAcc(1, buffer, &record, 4), tslink::kAgRefused);
    EXPECT_EQ(rig.target.memAccCalls, 0);
    rig.target.executing = false;
    EXPECT_EQ(rig.driver.AG_MemAcc(1, buffer, &record, 4), tslink::kAgOk);
    EXPECT_EQ(rig.target.memAccCalls, 1);

    // The disconnect sets lost through the target and posts once, without showing a box.
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDisconnect, nullptr), 0u);
    EXPECT_EQ(rig.window.posts, 1);
    EXPECT_TRUE(rig.ui.Boxes().empty());  // AG_Init shows no box
    uint32_t address = 0;
    EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoRun, 0, &address), 0u);
    EXPECT_EQ(rig.driver.AG_MemAcc(1, buffer, &record, 4), tslink::kAgRefused);
    EXPECT_EQ(rig.window.posts, 1);
    // Neither the run nor the refused memory call posts again, though two cache clears have been
    // counted by this point.
    EXPECT_EQ(rig.target.cacheClears, 2);
    EXPECT_EQ(rig.Info(1, 0), 0u);

    // A new connect starts a new loss.
    rig.target.lost = false;
    // Connecting again rearms the tail: the next loss, met in a step, posts a second time and
    // shows the first box, with entry 8's text.
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgConnectGroup, nullptr), 0u);
    rig.target.lost = true;
    EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoStep, 1, nullptr), 0u);
    EXPECT_EQ(rig.window.posts, 2);
    ASSERT_EQ(rig.ui.Boxes().size(), 1u);
    EXPECT_EQ(rig.ui.Boxes()[0].text, "JTAG Communcation error");
}

TEST(AgdiHostLayer, HandOverCodesTheLayerDoesNotKeepReachTheTarget) {
    HostRig rig;
    // The 9 comes from WordTarget::HandOver; the PC variable is kept by the driver, and
    // kAgStoreNil1 writes nullptr into the slot it is given.
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr), 9u);
    uint32_t pc = 0;
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgPcVariable, &pc), 0u);
    EXPECT_EQ(rig.driver.HostPcVariable(), &pc);
    void* slot = &pc;
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgStoreNil1, &slot), 0u);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
