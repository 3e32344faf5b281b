// The host records as the export layer reads them: nil pointers, bounded texts, list walks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "link/agdi/AgdiHost.h"

namespace {

using namespace tslink;

TEST(AgdiHost, HostTextIsBoundedAndNilSafe) {
    EXPECT_EQ(HostText(nullptr, 10), "");
    EXPECT_EQ(HostText("abc", 10), "abc");
    const char noNul[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(HostText(noNul, 4), "wxyz");
    EXPECT_EQ(HostText("abcdef", 3), "abc");
}

TEST(AgdiHost, OptionsBlockTextsByEntryPoint) {
    auto block = std::make_unique<TUvOptionsBlock>();
    std::memset(block.get(), 0, sizeof *block);
    std::string path = "C:\\Keil\\ARM\\BIN";
    std::vector<char> buffer(kOptionBufferSize, 'o');  // no NUL: read up to 1023 characters
    block->toolPath = path.c_str();
    block->optionBuffer = buffer.data();
    std::strcpy(block->pathText, "D:\\K\\ARM\\BIN");
    std::strcpy(block->optionText, "-O1");
    block->crystal = 4000000;

    UvOptions setup = ReadSetupOptions(*block);
    EXPECT_EQ(setup.pathText, path);
    EXPECT_EQ(setup.optionText.size(), 1023u);
    EXPECT_EQ(setup.crystal, 4000000);

    UvOptions en = ReadEnumOptions(*block);
    EXPECT_EQ(en.pathText, "D:\\K\\ARM\\BIN");
    EXPECT_EQ(en.optionText, "-O1");

    block->toolPath = nullptr;
    block->optionBuffer = nullptr;
    setup = ReadSetupOptions(*block);
    EXPECT_EQ(setup.pathText, "");
    EXPECT_EQ(setup.optionText, "");
}

TEST(AgdiHost, CallbackMayBeNil) {
    EXPECT_EQ(CallHost(nullptr, kHostCommand, nullptr), nullptr);
    static int calls;
    calls = 0;
    THostCallback cb = [](int32_t code, void* arg) -> void* {
        ++calls;
        return code == kHostNextDownloadRecord ? arg : nullptr;
    };
    int marker = 0;
    EXPECT_EQ(CallHost(cb, kHostNextDownloadRecord, &marker), &marker);
    EXPECT_EQ(calls, 1);
}

TEST(AgdiHost, BreakpointWalkCopiesNodesAndSurvivesLoops) {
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
    EXPECT_EQ(WalkBreakpoints(nodes, [&](TUvBreakpoint&, const UvBreakpoint& b) { seen.push_back(b); }), 3u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].Enabled());
    EXPECT_EQ(seen[0].command, "printf");
    EXPECT_EQ(seen[1].Kind(), kBpAccessWrite);
    EXPECT_EQ(seen[1].command, "");  // nil command
    EXPECT_EQ(seen[2].address, 0x200u);

    EXPECT_EQ(WalkBreakpoints(nullptr, [](TUvBreakpoint&, const UvBreakpoint&) {}), 0u);
    nodes[2].next = &nodes[0];  // a looping list ends after the bound
    EXPECT_EQ(WalkBreakpoints(nodes, [](TUvBreakpoint&, const UvBreakpoint&) {}), kMaxBreakpointNodes);
}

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
