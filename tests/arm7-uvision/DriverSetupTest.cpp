// TS_ARM's DllUv3Cap as uVision calls it: a project's option string with values the settings
// cannot take is named to the user before the setup dialog opens.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/arm7-uvision/DriverRig.h"

namespace {

using arm7test::DriverRig;

struct SetupBlock {
    tslink::TUvOptionsBlock block{};
    std::vector<char> buffer = std::vector<char>(tslink::kOptionBufferSize, '\0');
    std::string path = "C:\\Keil\\ARM\\BIN";

    explicit SetupBlock(const std::string& options) {
        block.toolPath = path.c_str();
        block.optionBuffer = buffer.data();
        std::memcpy(buffer.data(), options.data(), options.size());
    }
};

TEST(Arm7DllUv3Cap, NamesRefusedSwitchesBeforeTheDialog) {
    struct Case {
        std::string options;
        std::vector<std::string> refused;  // empty: no box
    };
    const Case cases[] = {
        {"-O1 -WD3", {}},
        {"-O1 -H0C(4F1F0F0F) -WD3", {"-H0C(4F1F0F0F)"}},
        {"-Q0\"..\\..\\evil\" -U model -WD3", {"-Q0\"..\\..\\evil\"", "-U"}},
    };
    for (const Case& c : cases) {
        DriverRig rig;
        SetupBlock host(c.options);
        EXPECT_EQ(rig.driver.DllUv3Cap(1, &host.block), 1) << c.options;
        std::vector<std::string> expected;
        if (!c.refused.empty()) {
            std::string text = rig.Text(arm7::kMsgOptionsIgnored);
            for (size_t i = 0; i < c.refused.size(); ++i) text += (i ? " " : "") + c.refused[i];
            expected.push_back(text);
        }
        EXPECT_EQ(rig.ui.Boxes(), expected) << c.options;
        // the values the record could take are kept and written back
        EXPECT_EQ(rig.driver.Settings().settings.probe.jtagClockIndex, 3u) << c.options;
        EXPECT_NE(std::string(host.buffer.data()).find(" -WD3 "), std::string::npos) << c.options;
    }
}

}  // namespace
