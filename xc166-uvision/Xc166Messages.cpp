// The texts of TS_XC166, English as the driver has always shown them, and Chinese: TS_ARM's table
// with the texts this driver words its own way.
#include "xc166-uvision/Xc166Messages.h"

#include "link/probe/ArmMessageTable.h"

namespace xc166 {

namespace {
const tslink::MessageEntry kXcMessages[] = {
    {4, "Only 4 hardware breakpoint supported", "仅支持 4 个硬件断点"},
    {6, "No XC16x found", "未找到 XC16x 芯片"},
    {100, "Infineon XC16x Target Driver Setup", "Infineon XC16x 目标驱动设置"},
    {113, "IR Length", "IR 长度"},
    {123, "Cache SFR", "缓存 SFR"},
    {152, "Ext. Flash 8-bit Demux", "外部 Flash 8 位非复用"},
    {153, "Ext. Flash 16-bit Demux", "外部 Flash 16 位非复用"},
    {154, "Ext. Flash 8-bit Mux", "外部 Flash 8 位复用"},
    {155, "Ext. Flash 16-bit Mux", "外部 Flash 16 位复用"},
    {166, "Algorithm file not found: ", "未找到算法文件: "},
};

// The numbers whose texts are TS_ARM's.
const tslink::MessageRange kSharedWithArm[] = {{1, 117}, {120, 122}, {130, 175}, {190, 191}};
}  // namespace

const tslink::MessageTable kXcMessageTable =
    tslink::TableOver(kXcMessages, "undefined error", "未定义的错误", tslink::kArmMessageTable, kSharedWithArm);

}  // namespace xc166
