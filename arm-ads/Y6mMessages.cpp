/*
 * Defines the Y6M_ADS message table: six numbered entries, each with an English and a Chinese
 * text, built together with the ADS table's default texts and the ADS table itself.
 */
#include "arm-ads/Y6mMessages.h"

#include "arm-ads/AdsMessages.h"

namespace ads {

namespace {
const tslink::MessageEntry kY6mMessages[] = {
    {1, "Y6 + ADPARM not found", "未找到 Y6 + ADPARM"},
    {5, "No Y6 + ADPARM found", "没有找到 Y6 + ADPARM"},
    {101, "Tarq Y6 + ADPARM", "Tarq Y6 + ADPARM"},
    {200, "Tarq Y6 + ADPARM ARM Driver", "Tarq Y6 ARM 驱动"},
    {201, "Y6 + ADPARM RDI driver version 1.00", "Y6 + ADPARM RDI 驱动 版本 1.00"},
    {700, "Y6 + ADPARM connect error", "Y6 + ADPARM 连接错误"},
};
}  // namespace

const tslink::MessageTable kY6mMessageTable =
    tslink::TableOver(kY6mMessages, kAdsMessageTable.defaultEnglish, kAdsMessageTable.defaultChinese, kAdsMessageTable);

}  // namespace ads
