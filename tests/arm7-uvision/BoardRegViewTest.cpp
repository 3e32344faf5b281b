// The register views as uVision gets them after a connect, on the simulated board.

#include <gtest/gtest.h>

#include "tests/arm7-uvision/BoardFixture.h"

namespace {

tslink::TUvRegItem* Find(tslink::TRegViewDesc* d, uint16_t group, uint16_t code) {
    for (int i = 0; i < d->itemCount; ++i)
        if (d->items[i].group == group && d->items[i].item == code) return &d->items[i];
    return nullptr;
}

// An edit of r13 in Supervisor mode reaches the core at the next run.
TEST(BoardRegViews, SupervisorStackPointerEditReachesTheCore) {
    flashtest::BoardFixture f;
    f.LoadProgram();
    ASSERT_TRUE(f.Connect());
    ASSERT_EQ(f.driver.AG_Init(0x313, nullptr), 0u);
    ASSERT_EQ(f.driver.AG_Init(0x314, nullptr), 0u);
    f.driver.AG_Init(0x40D, nullptr);  // reset: pc 0, Supervisor mode
    ASSERT_NE(f.description, nullptr);
    tslink::TRegViewDesc* d = f.description;
    EXPECT_EQ(d->groupCount, 8);
    EXPECT_EQ(d->itemCount, 110);
    tslink::TUvRegItem* sp = Find(d, 0, 13);
    tslink::TUvRegItem* mode = Find(d, 7, 37);
    ASSERT_TRUE(sp && mode);
    d->get(sp, 0x80000000);
    d->get(mode, 0x10000000);
    EXPECT_STREQ(mode->text, "Supervisor");
    const uint64_t value = 0x4000C000;
    EXPECT_EQ(d->set(sp, &value), 1);
    d->get(sp, 0x10000000);
    EXPECT_STREQ(sp->text, "0x4000C000");
    // One step: the vector at 0 branches without touching the stack.
    uint32_t pc = 0;
    EXPECT_EQ(f.driver.AG_GoStep(2, 1, &pc), 0u);
    EXPECT_EQ(f.board.CoreRegister(13), 0x4000C000u);
    EXPECT_EQ(f.board.CoreRegister(16) & 0x1F, 0x13u);
    // The refresh after the step shows the core's value again, unchanged, and the new pc.
    d->get(sp, 0x80000000);
    d->get(sp, 0x10000000);
    EXPECT_STREQ(sp->text, "0x4000C000");
    tslink::TUvRegItem* r15 = Find(d, 0, 15);
    d->get(r15, 0x10000000);
    EXPECT_STREQ(r15->text, "0x00000020");
    EXPECT_EQ(f.hostPc, 0x20u);
}

}  // namespace
