// Y6M_ADS against TS_ADS: the same RDI layer, with the Y6 emulator's type name, product texts,
// 56-byte memory blocks, the algorithm poll budget of the timeout itself and the emulator's link
// flag behind the link check.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arm-ads/RdiSettings.h"
#include "arm-ads/TsAdsDriver.h"
#include "arm-ads/Y6mAdsDriver.h"
#include "tests/arm-ads/AdsFindings.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"
#include "ui/ScriptedBackend.h"

namespace {

using namespace ads;

struct Y6mRig;
Y6mRig* g_y6m = nullptr;

struct Y6mRig {
    sim::Arm7Board board;
    adsfindings::ResetReplyTarget target{board};
    sim::Y6Model model;
    sim::EmulatorSimulator emulator{model};
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    platform::MemoryToolConf toolConf;
    ui::ScriptedBackend ui;
    Y6mAdsDriver driver{Y6mAdsSeams{emulator, clock, codePage, files, toolConf, ui}};
    TRdiHostInterface host{};

    Y6mRig() {
        g_y6m = this;
        model.Attach(&target);
        toolConf.tags[kTagOption] = "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)";
    }
    ~Y6mRig() { g_y6m = nullptr; }
    int Connect() {
        RdiAgentHandle agent = nullptr;
        int r = driver.Layer().OpenAgent(&agent, 0, &toolConf, &host, nullptr);
        return r ? r : driver.Layer().Open(nullptr, 0, &toolConf, &host, nullptr);
    }
    RdiLayer& Layer() { return driver.Layer(); }
    void SetOptions(const std::string& options) { toolConf.tags[kTagOption] = options; }
    size_t Exchanges() const { return emulator.RoundTrips(); }
};

}  // namespace

namespace ads {
Y6mAdsDriver& TheY6mAds() { return g_y6m->driver; }
}  // namespace ads

TEST(Y6mDriver, TheVariantRecordOverTsAdsLayer) {
    Y6mRig rig;
    ASSERT_EQ(rig.Connect(), 0);
    RdiLayer& layer = rig.driver.Layer();
    EXPECT_STREQ(layer.AgentVector()->typeName, "Y6/ADPARM");
    EXPECT_STREQ(layer.ModuleVector()->typeName, "Y6/ADPARM");
    EXPECT_STREQ(layer.Description(), "Tarq Y6 + ADPARM ARM Driver");
    // The engine's blocks are the emulator's 56 bytes; a 100-byte read takes two exchanges.
    EXPECT_EQ(rig.driver.Arm().Engine().Cache().BlockSize(), 56u);
    rig.emulator.ResetRecord();
    std::vector<uint8_t> bytes(100);
    unsigned count = 100;
    EXPECT_EQ(layer.Read(sim::Arm7Board::kRamBase, bytes.data(), &count, 0), 0);
    EXPECT_EQ(rig.emulator.Exchanges(), 2u);
    // An algorithm's poll budget is its timeout (TS_ADS's three times it), with the same cap.
    for (auto [timeout, polls] : {std::pair<uint32_t, uint32_t>{500, 500}, {100000, 100000}, {100001, 10000}})
        EXPECT_EQ(rig.driver.Download().Algo().PollLimit(timeout), polls) << timeout;
}

TEST(Y6mDriver, AFailedExchangeAnswers700WithTheEmulatorsText) {
    Y6mRig rig;
    ASSERT_EQ(rig.Connect(), 0);
    EXPECT_EQ(rig.driver.Arm().LinkStatus(), 0);
    rig.emulator.FailExchangeAt(rig.emulator.Exchanges() + 1);
    std::vector<uint8_t> bytes(4);
    unsigned count = 4;
    EXPECT_EQ(rig.driver.Layer().Read(0x40000100, bytes.data(), &count, 0), 700);
    EXPECT_EQ(rig.driver.Arm().LinkStatus(), 700);
    char text[64] = {};
    rig.driver.Layer().ErrMess(text, sizeof text, 700);
    EXPECT_STREQ(text, "Y6 + ADPARM connect error");
    // A new open connects again.
    EXPECT_EQ(rig.Connect(), 0);
    EXPECT_EQ(rig.driver.Arm().LinkStatus(), 0);
}

TEST(Y6mAdsFindings, WritesStepsResetsAndModeChanges) {
    adsfindings::RunFindings<Y6mRig>([] { return std::make_unique<Y6mRig>(); }, 13);
}
