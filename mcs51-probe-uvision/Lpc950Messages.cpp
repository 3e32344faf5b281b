/*
 * Builds TS_LPC950's message table: six LPC95x texts in English and Chinese, placed over the XC800
 * table.
 */
#include "mcs51-probe-uvision/Lpc950Messages.h"

#include "mcs51-probe-uvision/Xc800Messages.h"

namespace lpc950 {

namespace {
// Number 6 is the shared kMsgWrongFamily, 8 kMsgLinkError.
const tslink::MessageEntry kLpc950Messages[] = {
    {6, "No LPC95x found", "未找到 LPC95x"},
    {8, "TWDI Communcation error", "TWDI 通信错误"},
    {100, "NXP LPC95x Target Driver Setup", "NXP LPC95x 目标驱动设置"},
    {107, "TWDI Volt", "TWDI 电压"},
    {108, "TWDI SCLK", "TWDI 时钟"},
    {114, "TWDI Configuration", "TWDI 配置"},
};
}  // namespace

const tslink::MessageTable kLpc950MessageTable =
    tslink::TableOver(kLpc950Messages, "undefined error", "未定义的错误", xc800::kXc800MessageTable);

}  // namespace lpc950
