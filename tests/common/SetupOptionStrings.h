// The project option strings every uVision probe driver meets in DllUv3Cap (setup code 1, the
// dialog answering OK), played on a driver rig (members driver and ui, the boxes recorded in
// English): switches whose values are no number or do not fit are named in the ignored-switches
// box and keep their defaults, and a project string longer than the host's buffer is never
// replaced by one rebuilt from its cut start.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"

namespace hosttest {

inline const std::string kIgnoredLead = "Settings ignored in the option string: ";
inline const std::string kTooLongBox = "The settings are too long for the project's option string and were not saved";

// The host's buffer as uVision fills it from the project: a string longer than the buffer fills it
// to its last byte without a NUL.
inline std::vector<char> HostBuffer(const std::string& project) {
    std::vector<char> buffer(tslink::kOptionBufferSize, 0);
    std::copy_n(project.begin(), std::min(project.size(), buffer.size()), buffer.begin());
    return buffer;
}

struct SetupOptionCase {
    const char* what;
    std::string project;
    int32_t answer;                  // DllUv3Cap's answer
    std::vector<std::string> boxes;  // in order
    // In the rebuilt string (answer 1): these are there and the others not.
    std::vector<std::string> rebuiltHas, rebuiltHasNot;
};

inline std::vector<SetupOptionCase> SetupOptionCases() {
    // The flash row 0 and -F past the first 1023 characters.
    const std::string longProject = " -O0" + std::string(1100, ' ') + "-F1792 -Q0\"ROW\" -J01 -L000000000 -N000040000";
    return {
        {"numbers too big for their field",
         " -O99999999999999999999 -F99999999999 -WD3",
         1,
         {kIgnoredLead + "-O99999999999999999999 -F99999999999"},
         {" -O0 ", " -F9 ", " -WD3"},
         {"1661992959", "1215752191"}},
        {"values that are no number",
         " -H00(ZZZZZZZZ) -H99(4F1F0F0F) -Fabc -O0x8000 -WD",
         1,
         {kIgnoredLead + "-H00(ZZZZZZZZ) -H99(4F1F0F0F) -Fabc -O0x8000 -WD"},
         {" -O0 ", " -F9 "},
         {"-H00", "-G00"}},
        {"a project string longer than the buffer", longProject, 0, {kTooLongBox}, {}, {}},
    };
}

// Each case on a fresh rig from makeRig.
template <class MakeRig>
void CheckSetupOptionStrings(MakeRig makeRig, const char* toolPath) {
    for (const SetupOptionCase& c : SetupOptionCases()) {
        SCOPED_TRACE(c.what);
        auto rig = makeRig();
        std::vector<char> buffer = HostBuffer(c.project);
        const std::vector<char> before = buffer;
        tslink::TUvOptionsBlock block{};
        std::string path = toolPath;
        block.toolPath = path.c_str();
        block.optionBuffer = buffer.data();
        rig->ui.Clear();
        EXPECT_EQ(rig->driver.DllUv3Cap(1, &block), c.answer);
        EXPECT_EQ(rig->ui.Boxes(), c.boxes);
        if (c.answer != 1) {
            EXPECT_EQ(buffer, before) << "the project's string stays";
            continue;
        }
        const std::string rebuilt(buffer.data());
        for (const std::string& s : c.rebuiltHas)
            EXPECT_NE(rebuilt.find(s), std::string::npos) << s << " in " << rebuilt;
        for (const std::string& s : c.rebuiltHasNot)
            EXPECT_EQ(rebuilt.find(s), std::string::npos) << s << " in " << rebuilt;
    }
}

}  // namespace hosttest
