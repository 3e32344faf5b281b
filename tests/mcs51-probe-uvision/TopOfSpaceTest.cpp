// TS_XC800's memory requests at the top of each 8051 space: nothing wraps round to offset 0. The
// part up to 0xFFFF (XDATA, code) or 0xFF (DATA, IDATA) is served and the rest answers as memory
// the host cannot reach, the bytes beyond untouched.
#include <gtest/gtest.h>

#include "tests/mcs51-probe-uvision/TopOfSpaceCases.h"

#include "tests/mcs51-probe-uvision/Xc800Rig.h"

namespace {

using namespace xc800test;

TEST(Xc800TopOfSpace, RequestsEndAtTheTopOfTheirSpaceAndNeverWrap) {
    std::vector<mcs51test::TopOfSpaceCase> cases = mcs51test::TopOfSpaceCases();
    // XDATA 0xFFFF lies outside the part's on-chip XRAM: the byte served there is not written
    // either, and the write fails as a whole.
    for (mcs51test::TopOfSpaceCase& c : cases)
        if (c.code == 2 && (c.address >> 24) == 0x01) c.error = mcs51::kAccessError;
    cases.push_back({"IDATA read past 0xFF: served up to there", 1, 0xF30000FC, 8, 4, 2, 0xF3000100});
    mcs51test::CheckTopOfSpace<Xc800Rig>(cases, [](Xc800Rig& rig) {
        // Nothing the probe was asked to move lies past 0xFFFF of its area.
        for (const auto& r : rig.probe.Requests()) {
            if (r.size() < 6 || (r[0] != 36 && r[0] != 37)) continue;
            const uint32_t address = uint32_t(r[1] | r[2] << 8 | r[3] << 16 | uint32_t(r[4]) << 24);
            if (address >= 0x20000) continue;
            EXPECT_LE((address & 0xFFFF) + r[5], 0x10000u);
        }
    });
}

}  // namespace
