// TS_LPC950's memory requests at the top of each 8051 space: nothing wraps round to offset 0. The
// part up to 0xFFFF (XDATA, code) or 0xFF (DATA, IDATA) is served and the rest answers as memory
// the host cannot reach, the bytes beyond untouched; upper IDATA cannot be read.
#include <gtest/gtest.h>

#include "tests/mcs51-probe-uvision/TopOfSpaceCases.h"

#include "tests/mcs51-probe-uvision/Lpc950Rig.h"

namespace {

using namespace lpc950test;

TEST(Lpc950TopOfSpace, RequestsEndAtTheTopOfTheirSpaceAndNeverWrap) {
    std::vector<mcs51test::TopOfSpaceCase> cases = mcs51test::TopOfSpaceCases();
    cases.push_back({"IDATA read into the upper half: a read error", 1, 0xF300007C, 8, 4, 2, 2});
    mcs51test::CheckTopOfSpace<Lpc950Rig>(cases, [](Lpc950Rig& rig) {
        // Nothing the probe was asked to move lies past 0xFFFF.
        for (const auto& r : rig.probe.Requests()) {
            if (r.size() < 4 || r[0] < 34 || r[0] > 39 || r[0] == 36 || r[0] == 37) continue;
            EXPECT_LE(uint32_t(r[1] | r[2] << 8) + r[3], 0x10000u);
        }
        EXPECT_TRUE(rig.target.Faults().empty());
    });
}

}  // namespace
