// Y6M_ADS's message table: TS_ADS's table with the product texts naming the Y6 emulator, every
// other number (TS_ADS's own and those it takes from TS_ARM) and the default as TS_ADS gives them.

#include <gtest/gtest.h>

#include "arm-ads/AdsMessages.h"
#include "arm-ads/Y6mMessages.h"
#include "link/common/umessage.h"

namespace {

using tslink::Messages;

TEST(Y6mMessages, ProductTextsNameTheEmulatorAndTheRestIsTsAds) {
    platform::FixedCodePage chinese(936), western(1252);
    Messages zh(ads::kY6mMessageTable, chinese), en(ads::kY6mMessageTable, western);
    Messages adsZh(ads::kAdsMessageTable, chinese), adsEn(ads::kAdsMessageTable, western);
    const struct {
        uint16_t number;
        const char* english;
        const char* chinese;
    } products[] = {
        {1, "Y6 + ADPARM not found", "未找到 Y6 + ADPARM"},
        {5, "No Y6 + ADPARM found", "没有找到 Y6 + ADPARM"},
        {101, "Tarq Y6 + ADPARM", "Tarq Y6 + ADPARM"},
        {200, "Tarq Y6 + ADPARM ARM Driver", "Tarq Y6 ARM 驱动"},
        {201, "Y6 + ADPARM RDI driver version 1.00", "Y6 + ADPARM RDI 驱动 版本 1.00"},
        {700, "Y6 + ADPARM connect error", "Y6 + ADPARM 连接错误"},
    };
    for (const auto& p : products) {
        EXPECT_EQ(en.MessageText(p.number), p.english) << p.number;
        EXPECT_EQ(zh.MessageText(p.number), p.chinese) << p.number;
        EXPECT_EQ(zh.MessageTextAnsi(p.number).find('?'), std::string::npos) << "not in GBK: " << p.number;
        EXPECT_NE(en.MessageText(p.number), adsEn.MessageText(p.number)) << p.number;
    }
    // TS_ADS's own numbers, TS_ARM's through TS_ADS, and numbers neither has.
    for (uint16_t n : {2, 4, 8, 100, 102, 179, 202, 659, 680, 701, 702, 9, 203, 65535}) {
        EXPECT_EQ(en.MessageText(n), adsEn.MessageText(n)) << n;
        EXPECT_EQ(zh.MessageText(n), adsZh.MessageText(n)) << n;
    }
    EXPECT_EQ(en.MessageText(9), "undefined error");
}

}  // namespace
