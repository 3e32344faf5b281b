// The AGDI host layer with the values of the drivers whose attribute words are 16 bits wide
// (breakpoint marks 0x08 and 0x40, AG_BpInfo mask 0x58), over a target that keeps a few attribute
// words and can lose its link: the marks, the walk of the host's list, refusals and the
// lost-link tail.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "tests/link/agdi/AgdiRig.h"

namespace {

using namespace linktest;
using tslink::AttributeRef;
using tslink::TUvBreakpoint;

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
    for (const Case& c : cases) {
        HostRig rig;
        rig.target.words[0xC00010] = c.before;
        EXPECT_EQ(rig.Info(c.code, 0xC00010), c.result) << c.what;
        EXPECT_EQ(rig.target.words[0xC00010], c.after) << c.what;
    }
    HostRig rig;
    EXPECT_EQ(rig.Info(1, 0xC00012), tslink::kAgNoPage);
}

TEST(AgdiHostLayer, BreakFuncMarksFollowTheRecordsFlags) {
    HostRig rig;
    rig.target.words[0xE00100] = 0x8000 | kDisabled;
    uint32_t address = 0xE00100;
    TUvBreakpoint bp{};
    bp.flags = tslink::kBpEnabled;
    EXPECT_EQ(rig.driver.AG_BreakFunc(1, 0, &address, &bp), &bp);
    EXPECT_EQ(rig.target.words[0xE00100], 0x8000 | kEnabled);
    bp.flags = 0;
    EXPECT_EQ(rig.driver.AG_BreakFunc(4, 0, &address, &bp), &bp);
    EXPECT_EQ(rig.target.words[0xE00100], 0x8000 | kDisabled);
    EXPECT_EQ(rig.driver.AG_BreakFunc(2, 0, &address, &bp), &bp);
    EXPECT_EQ(rig.target.words[0xE00100], 0x8000);
    uint32_t nowhere = 0xE00200;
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
    EXPECT_EQ(rig.driver.AG_BpInfo(5, nullptr), 1u);
    EXPECT_EQ(rig.target.words[0xC00000], kDisabled | 0x07);
    EXPECT_EQ(rig.target.words[0xC00004], kEnabled | 0x07);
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
    rig.target.executing = true;
    EXPECT_EQ(rig.driver.AG_MemAcc(1, buffer, &record, 4), tslink::kAgRefused);
    EXPECT_EQ(rig.target.memAccCalls, 0);
    rig.target.executing = false;
    EXPECT_EQ(rig.driver.AG_MemAcc(1, buffer, &record, 4), tslink::kAgOk);
    EXPECT_EQ(rig.target.memAccCalls, 1);

    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgDisconnect, nullptr), 0u);
    EXPECT_EQ(rig.window.posts, 1);
    EXPECT_TRUE(rig.ui.Boxes().empty());  // AG_Init shows no box
    uint32_t address = 0;
    EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoRun, 0, &address), 0u);
    EXPECT_EQ(rig.driver.AG_MemAcc(1, buffer, &record, 4), tslink::kAgRefused);
    EXPECT_EQ(rig.window.posts, 1);
    EXPECT_EQ(rig.target.cacheClears, 2);
    EXPECT_EQ(rig.Info(1, 0), 0u);

    // A new connect starts a new loss.
    rig.target.lost = false;
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgConnectGroup, nullptr), 0u);
    rig.target.lost = true;
    EXPECT_EQ(rig.driver.AG_GoStep(tslink::kGoStep, 1, nullptr), 0u);
    EXPECT_EQ(rig.window.posts, 2);
    ASSERT_EQ(rig.ui.Boxes().size(), 1u);
    EXPECT_EQ(rig.ui.Boxes()[0].text, "JTAG Communcation error");
}

TEST(AgdiHostLayer, TheLossIsShownFromEveryExportOrOnlyFromTheRuns) {
    // The 8051 probe drivers show the link error only from the run exports and do not tell the
    // host of a disconnect; the others show it from every export but AG_Init and post at a
    // disconnect. One box and one post per loss either way.
    struct Case {
        bool fromRunsOnly;
        bool postOnDisconnect;
        size_t boxesAfterMemory;
        int postsAfterDisconnect;
    } cases[] = {{false, true, 1, 1}, {true, false, 0, 0}};
    for (const Case& c : cases) {
        tslink::AgdiParams params = NarrowParams();
        params.linkBoxFromRunsOnly = c.fromRunsOnly;
        params.postOnDisconnect = c.postOnDisconnect;
        {
            HostRig rig(params);
            rig.target.loseInMemAcc = true;
            tslink::TAgMemAccRecord record{0x100, 0};
            uint8_t buffer[4] = {};
            rig.driver.AG_MemAcc(1, buffer, &record, 4);
            uint32_t value = 0;
            rig.driver.AG_RegAcc(1, 0, &value);
            rig.Info(1, 0);
            EXPECT_EQ(rig.ui.Boxes().size(), c.boxesAfterMemory) << c.fromRunsOnly;
            EXPECT_EQ(rig.window.posts, 1) << c.fromRunsOnly;
        }
        {
            HostRig rig(params);
            rig.target.lost = true;
            rig.driver.AG_GoStep(tslink::kGoStep, 1, nullptr);
            rig.driver.AG_GoStep(tslink::kGoStep, 1, nullptr);
            EXPECT_EQ(rig.ui.Boxes().size(), 1u) << c.fromRunsOnly;
            EXPECT_EQ(rig.window.posts, 1) << c.fromRunsOnly;
        }
        {
            HostRig rig(params);
            rig.driver.AG_Init(tslink::kAgDisconnect, nullptr);
            tslink::TAgMemAccRecord record{0x100, 0};
            uint8_t buffer[4] = {};
            EXPECT_EQ(rig.driver.AG_MemAcc(1, buffer, &record, 4), tslink::kAgRefused);
            EXPECT_EQ(rig.window.posts, c.postsAfterDisconnect) << c.postOnDisconnect;
        }
    }
}

TEST(AgdiHostLayer, HandOverCodesTheLayerDoesNotKeepReachTheTarget) {
    HostRig rig;
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr), 9u);
    uint32_t pc = 0;
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgPcVariable, &pc), 0u);
    EXPECT_EQ(rig.driver.HostPcVariable(), &pc);
    void* slot = &pc;
    EXPECT_EQ(rig.driver.AG_Init(tslink::kAgStoreNil1, &slot), 0u);
    EXPECT_EQ(slot, nullptr);
}

// A request that runs past the top of its space is served up to the top only, whatever the
// space: the target never sees the rest, the bytes beyond stay as the host gave them, and the
// answer is the read or write error with the first address not served.
TEST(AgdiHostLayer, RequestsStopAtTheTopOfTheirSpace) {
    const tslink::AddressSpace kArm{0xFFFFFFFF, 0}, kXc166{0xFFFFFF, 0}, k8051{0xFFFF, 0xFFFF0000};
    struct Case {
        const char* what;
        tslink::AddressSpace space;
        uint32_t code, address, length;
        int calls;             // of the target
        uint32_t served;       // the length the target got
        uint32_t result, error;
    } cases[] = {
        {"24-bit read up to the top", kXc166, 1, 0xFFFFF0, 16, 1, 16, 0, 0x55},
        {"24-bit read one byte past", kXc166, 1, 0xFFFFF0, 17, 1, 16, 2, 0x1000000},
        {"24-bit read wholly past", kXc166, 1, 0x1000000, 8, 0, 0, 2, 0x1000000},
        {"24-bit write past", kXc166, 2, 0xFFFFFE, 4, 1, 2, 5, 0x1000000},
        {"24-bit write wholly past", kXc166, 2, 0xFFFFFFFF, 1, 0, 0, 5, 0xFFFFFFFF},
        {"length 0 past the top", kXc166, 1, 0x2000000, 0, 1, 0, 0, 0x55},
        {"8051 bank ends at 64 KB", k8051, 1, 0x0102FFF8, 16, 1, 8, 2, 0x01030000},
        {"8051 inside its bank", k8051, 2, 0xFF00FFF0, 16, 1, 16, 0, 0x55},
        {"32-bit read past the top", kArm, 1, 0xFFFFFFF0, 17, 1, 16, 2, 0},
        {"a code of no range passes", kXc166, 7, 0xFFFFFF, 64, 1, 64, 0, 0x55},
    };
    for (const Case& c : cases) {
        tslink::AgdiParams params = NarrowParams();
        params.memorySpace = c.space;
        params.memReadCodes = 1u << 1;
        params.memWriteCodes = 1u << 2;
        HostRig rig(params);
        std::vector<uint8_t> buffer(c.length + 1, 0x11);
        tslink::TAgMemAccRecord record{c.address, 0x55};
        EXPECT_EQ(rig.driver.AG_MemAcc(c.code, buffer.data(), &record, c.length), c.result) << c.what;
        EXPECT_EQ(rig.target.memAccCalls, c.calls) << c.what;
        if (c.calls) {
            EXPECT_EQ(rig.target.lastLength, c.served) << c.what;
        }
        EXPECT_EQ(record.error, c.error) << c.what;
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x11), long(buffer.size() - c.served)) << c.what;
    }
}

}  // namespace
