// The host records as the export layer reads them: nil pointers, bounded texts, list walks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "link/agdi/AgdiHost.h"

namespace {

using namespace tslink;

// Each named host code against the number uVision passes: the drivers and the host layer compare
// and pass the names only, so a name that strays from the host's number misreads every call.
TEST(AgdiHost, TheNamedHostCodesAreTheHostsNumbers) {
    // Each case pairs a named constant with the number the host passes. Several families reuse
    // small numbers, and kMemReadUncached and kMemCodeRead are both 4, so the table checks each
    // name against its own number, not that numbers are unique.
    const struct {
        const char* name;
        uint32_t code;
        uint32_t host;
    } cases[] = {
        {"AG_Init group mask", kAgGroupMask, 0xFF00},
        {"AG_Init connect", kAgConnectGroup, 0x100},
        {"AG_Init feature query", kAgFeatureGroup, 0x200},
        {"AG_Init hand-over", kAgHandOverGroup, 0x300},
        {"AG_Init notice", kAgNoticeGroup, 0x400},
        {"AG_Init nil 1", kAgStoreNil1, 0x307},
        {"AG_Init nil 2", kAgStoreNil2, 0x308},
        {"AG_Init handle 1", kAgHandle1, 0x309},
        {"AG_Init host window", kAgHostWindow, 0x30A},
        {"AG_Init handle 3", kAgHandle3, 0x30B},
        {"AG_Init breakpoint list", kAgBreakpointList, 0x30E},
        {"AG_Init pc variable", kAgPcVariable, 0x30F},
        {"AG_Init message number", kAgMessageNumber, 0x311},
        {"AG_Init host callback", kAgHostCallback, 0x312},
        {"AG_Init check download", kAgCheckDownload, 0x313},
        {"AG_Init download", kAgDownload, 0x314},
        {"AG_Init disconnect", kAgDisconnect, 0x40C},
        {"AG_Init reset", kAgReset, 0x40D},
        {"AG_Init breakpoints changed 1", kAgBreakpointsChanged1, 0x410},
        {"AG_Init breakpoints changed 2", kAgBreakpointsChanged2, 0x411},
        {"AG_MemAcc read", kMemRead, 1},
        {"AG_MemAcc write", kMemWrite, 2},
        {"AG_MemAcc download", kMemDownload, 3},
        {"AG_MemAcc read uncached", kMemReadUncached, 4},
        {"AG_MemAcc code read", kMemCodeRead, 4},
        {"AG_MemAcc check", kMemCheck, 10},
        {"AG_MemAtt set", kMemAttSet, 1},
        {"AG_MemAtt word", kMemAttWord, 2},
        {"AG_MemAtt add", kMemAttAdd, 3},
        {"AG_RegAcc read", kRegRead, 1},
        {"AG_RegAcc write", kRegWrite, 2},
        {"AG_GoStep stop", kGoStop, 1},
        {"AG_GoStep step", kGoStep, 2},
        {"AG_GoStep go until", kGoUntil, 3},
        {"AG_GoStep go", kGoRun, 4},
        {"AG_BpInfo marks", kBpInfoMarks, 1},
        {"AG_BpInfo disable all", kBpInfoDisableAll, 5},
        {"AG_BpInfo clear all", kBpInfoClearAll, 6},
        {"AG_BpInfo marks again", kBpInfoMarksAgain, 7},
        {"AG_BpInfo enable", kBpInfoEnable, 8},
        {"AG_BpInfo disable", kBpInfoDisable, 9},
        {"AG_BpInfo clear", kBpInfoClear, 10},
        {"AG_BpInfo set enabled", kBpInfoSetEnabled, 11},
        {"AG_BreakFunc set", kBreakSet, 1},
        {"AG_BreakFunc clear", kBreakClear, 2},
        {"AG_BreakFunc nothing", kBreakNothing, 3},
        {"AG_BreakFunc change", kBreakChange, 4},
        {"AG_BreakFunc accept", kBreakAccept, 5},
        {"AG_HistFunc record", kHistRecord, 3},
        {"HostCallback progress", uint32_t(kHostProgress), 2},
        {"HostCallback register view", uint32_t(kHostRegisterView), 3},
        {"HostCallback command", uint32_t(kHostCommand), 4},
        {"HostCallback next download record", uint32_t(kHostNextDownloadRecord), 15},
        {"window message link lost", kHostLinkLost, 5},
        {"window message output line", kHostOutputLine, 6},
        {"DllUv3Cap setup", kUv3CapSetup, 1},
        {"DllUv3Cap family", kUv3CapFamily, 2},
        {"DllUv3Cap query 100", kUv3CapQuery100, 100},
        {"DllUv3Cap query 109", kUv3CapQuery109, 109},
        {"DllUv3Cap setup again", kUv3CapSetupAgain, 110},
        {"EnumUv parse", kEnumUvParse, 2},
    };
    // The name is streamed on mismatch, so a failure points at the one constant that strays.
    for (const auto& c : cases) EXPECT_EQ(c.code, c.host) << c.name;
}

// HostText turns nil into an empty string, and its bound always caps the read: a 4-byte array with
// no NUL reads exactly "wxyz", and "abcdef" with bound 3 gives "abc" even though a terminator
// follows.
TEST(AgdiHost, HostTextIsBoundedAndNilSafe) {
    EXPECT_EQ(HostText(nullptr, 10), "");
    EXPECT_EQ(HostText("abc", 10), "abc");
    const char noNul[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(HostText(noNul, 4), "wxyz");
    EXPECT_EQ(HostText("abcdef", 3), "abc");
}

// The two readers take their texts from different fields. ReadSetupOptions uses the pointer fields
// toolPath and optionBuffer, and ReadEnumOptions uses the inline arrays pathText and optionText.
TEST(AgdiHost, OptionsBlockTextsByEntryPoint) {
    auto block = std::make_unique<TUvOptionsBlock>();
    // Zeroing the whole block leaves every field not set below as nil or empty, so neither reader
    // picks up stray bytes.
    std::memset(block.get(), 0, sizeof *block);
    std::string path = "C:\\Keil\\ARM\\BIN";
    std::vector<char> buffer(kOptionBufferSize, 'o');  // no NUL: read up to 1023 characters
    block->toolPath = path.c_str();
    block->optionBuffer = buffer.data();
    std::strcpy(block->pathText, "D:\\K\\ARM\\BIN");
    std::strcpy(block->optionText, "-O1");
    block->crystal = 4000000;

    // The path comes from toolPath, not from pathText. The option text of 'o's stops at 1023
    // characters only because of the reader's bound.
    UvOptions setup = ReadSetupOptions(*block);
    EXPECT_EQ(setup.pathText, path);
    EXPECT_EQ(setup.optionText.size(), 1023u);
    EXPECT_EQ(setup.crystal, 4000000);

    // ReadEnumOptions ignores the pointer fields and returns what strcpy put in the arrays.
    UvOptions en = ReadEnumOptions(*block);
    EXPECT_EQ(en.pathText, "D:\\K\\ARM\\BIN");
    EXPECT_EQ(en.optionText, "-O1");

    // With both pointer fields nil, the setup reader yields empty texts rather than reading
    // through null.
    block->toolPath = nullptr;
    block->optionBuffer = nullptr;
    setup = ReadSetupOptions(*block);
    EXPECT_EQ(setup.pathText, "");
    EXPECT_EQ(setup.optionText, "");
}

TEST(AgdiHost, CallbackMayBeNil) {
    // A nil callback is not called, and the result is nullptr.
    EXPECT_EQ(CallHost(nullptr, kHostCommand, nullptr), nullptr);
    // The counter is static because a capture-less lambda is needed to convert to the plain
    // function pointer THostCallback. It is reset because statics keep their value across runs.
    static int calls;
    calls = 0;
    THostCallback cb = [](int32_t code, void* arg) -> void* {
        ++calls;
        return code == kHostNextDownloadRecord ? arg : nullptr;
    };
    int marker = 0;
    // CallHost passes the code and argument through and returns the callback's result. The
    // marker's address comes back, and calls stays at 1, so the callback ran exactly once.
    EXPECT_EQ(CallHost(cb, kHostNextDownloadRecord, &marker), &marker);
    EXPECT_EQ(calls, 1);
}

TEST(AgdiHost, BreakpointWalkCopiesNodesAndSurvivesLoops) {
    // The nodes are linked 0 to 1 to 2, and the value-initialised next of nodes[2] ends the list.
    TUvBreakpoint nodes[3] = {};
    nodes[0].next = &nodes[1];
    nodes[1].next = &nodes[2];
    nodes[0].flags = kBpEnabled | kBpExecution;
    nodes[0].address = 0x100;
    nodes[0].command = "printf";
    nodes[1].flags = kBpAccessWrite;
    nodes[1].count = 3;
    nodes[2].address = 0x200;

    std::vector<UvBreakpoint> seen;
    // WalkBreakpoints returns how many nodes it visited. It hands the visitor each raw node
    // together with a UvBreakpoint built from it.
    EXPECT_EQ(WalkBreakpoints(nodes, [&](TUvBreakpoint&, const UvBreakpoint& b) { seen.push_back(b); }), 3u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].Enabled());
    EXPECT_EQ(seen[0].command, "printf");
    EXPECT_EQ(seen[1].Kind(), kBpAccessWrite);
    EXPECT_EQ(seen[1].command, "");  // nil command
    EXPECT_EQ(seen[2].address, 0x200u);

    // A nil head visits nothing and returns 0.
    EXPECT_EQ(WalkBreakpoints(nullptr, [](TUvBreakpoint&, const UvBreakpoint&) {}), 0u);
    nodes[2].next = &nodes[0];  // a looping list ends after the bound
    // The cycle 0, 1, 2, 0 would never reach nil, so the count equals the walk's bound
    // kMaxBreakpointNodes.
    EXPECT_EQ(WalkBreakpoints(nodes, [](TUvBreakpoint&, const UvBreakpoint&) {}), kMaxBreakpointNodes);
}

// This pins byte offsets in the record shared with the host. The 64-bit value spans bytes 57 to
// 64, low byte first, and the 16-bit item sits at bytes 3 and 4, low byte first.
TEST(AgdiHost, RegisterItemLayout) {
    TUvRegItem item{};
    auto* bytes = reinterpret_cast<uint8_t*>(&item);
    item.value = 0x1122334455667788ull;
    EXPECT_EQ(bytes[57], 0x88);
    EXPECT_EQ(bytes[64], 0x11);
    item.item = 0x0201;
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[4], 0x02);
}

}  // namespace
