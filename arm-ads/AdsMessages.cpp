/*
 * Builds the driver's message table from two sources: its own entries, each a number with an
 * English and a Chinese text, and, for the listed number ranges, the entries of the ARM message
 * table. The result is a single table, so code looking up a message number does not need to know
 * which source holds it.
 */
#include "arm-ads/AdsMessages.h"

#include "link/probe/ArmMessageTable.h"

namespace ads {

namespace {
// Several texts end in a space or ": " so that an address or count can follow them, and 701
// carries a %H placeholder. 700 and 702 are the texts for the link and target error statuses.
const tslink::MessageEntry kAdsMessages[] = {
    {179, "*** ERROR: ", "*** 错误: "},
    {200, "Tarq Tessel ARM Driver", "Tarq Tessel ARM 驱动"},
    {201, "Tessel RDI driver version 1.00", "Tessel RDI 驱动 版本 1.00"},
    {202, "Driver supplied by Tarq", "驱动提供者: Tarq"},
    {658, "Reset and Run", "复位并运行"},
    {659, "Algorithm run fail", "算法运行失败"},
    {660, "Overlapping of Algorithms at address: ", "算法地址重叠, 地址: "},
    {661, "No Algorithm found for address: ", "没有找到该地址的算法: "},
    {662, "Programming failed. Device in programming socket does not response.", "编程失败. 编程座中的器件没有响应."},
    {663, "Programming failed. This device is not supported", "编程失败. 不支持该器件"},
    {664, "Flash Erase failed.", "Flash 擦除失败."},
    {665, "Flash Erase Done.", "Flash 擦除完成."},
    {666, "Algorithm file error: ", "算法文件错误: "},
    {667, "Algorithm type error", "算法类型错误"},
    {668, "Programing...", "正在编程..."},
    {669, "Flash Write Failed at ", "Flash 写入失败, 地址 "},
    {670, "Flash Write Done: ", "Flash 写入完成: "},
    {671, " bytes programmed.", " 字节已编程."},
    {672, "Verifying...", "正在校验..."},
    {673, "Flash Verify Failed at ", "Flash 校验失败, 地址 "},
    {674, "Flash Verify Done: ", "Flash 校验完成: "},
    {675, " bytes verified.", " 字节已校验."},
    {676, "Error Loading Algorithm to RAM", "算法载入 RAM 出错"},
    {677, "Erasing...", "正在擦除..."},
    {679, "Program Flash Error", "Flash 编程错误"},
    {680, "Finished", "完成"},
    {700, "Tessel connect error", "Tessel 连接错误"},
    {701, "Memory verfiy error, Address: %H", "存储器校验错误, 地址: %H"},
    {702, "Target board error", "目标板错误"},
};

// The numbers whose texts are TS_ARM's.
const tslink::MessageRange kSharedWithArm[] = {
    {1, 8}, {100, 118}, {120, 128}, {130, 138}, {140, 154}, {178, 178}, {180, 183}, {190, 191}, {260, 262},
};
}  // namespace

// The shared ranges appear to have inclusive ends, since {178, 178} names a single number. For
// example, 179 falls between {178, 178} and {180, 183}, so its text comes from this driver's own
// entries rather than the ARM table.
const tslink::MessageTable kAdsMessageTable = tslink::TableOver(kAdsMessages, "undefined error", "内部错误: 未定义错误",
                                                                tslink::kArmMessageTable, kSharedWithArm);

}  // namespace ads
