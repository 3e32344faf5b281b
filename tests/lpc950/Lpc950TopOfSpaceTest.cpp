// TS_LPC950's memory requests at the top of each 8051 space: nothing wraps round to offset 0. The
// part up to 0xFFFF (XDATA, code) is served and the rest answers as memory the host cannot reach;
// DATA ends at 0xFF and leaves the bytes beyond untouched; upper IDATA cannot be read.
#include <gtest/gtest.h>

#include "tests/mcs51-probe/TopOfSpaceCases.h"

#include "tests/lpc950/Lpc950Rig.h"

namespace {

using namespace lpc950test;

constexpr uint8_t kUntouched = 0x5A;

TEST(Lpc950TopOfSpace, RequestsEndAtTheTopOfTheirSpaceAndNeverWrap) {
    std::vector<mcs51test::TopOfSpaceCase> cases = mcs51test::TopOfSpaceCases();
    cases.push_back({"IDATA read into the upper half: a read error", 1, 0xF300007C, 8, 4, 2, 2});
    for (const mcs51test::TopOfSpaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Lpc950Rig rig;
        ASSERT_EQ(rig.Connect(), 0u);
        rig.probe.ResetRecord();
        std::vector<uint8_t> buffer(size_t(c.length) + 1, kUntouched);
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(rig.driver.AG_MemAcc(c.code, buffer.data(), &record, c.length), c.result);
        EXPECT_EQ(record.error, c.error);
        if (c.code == 1 || c.code == 4) {
            for (size_t i = c.inside; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << " +" << i;
        }
        // Nothing the probe was asked to move lies past 0xFFFF.
        for (const auto& r : rig.probe.Requests()) {
            if (r.size() < 4 || r[0] < 34 || r[0] > 39 || r[0] == 36 || r[0] == 37) continue;
            EXPECT_LE(uint32_t(r[1] | r[2] << 8) + r[3], 0x10000u);
        }
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

}  // namespace
