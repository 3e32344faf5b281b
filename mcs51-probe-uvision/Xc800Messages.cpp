// The texts of TS_XC800, English as the driver shows them, and Chinese: TS_ARM's table with the
// texts this driver words its own way.
#include "mcs51-probe-uvision/Xc800Messages.h"

#include "link/probe/ArmMessageTable.h"

namespace xc800 {

namespace {
const tslink::MessageEntry kXc800Messages[] = {
    {4, "Only 4 hardware breakpoint supported", "仅支持 4 个硬件断点"},
    {6, "No Infineon XC800 found", "未找到 Infineon XC800"},
    {100, "Infineon XC800 Target Driver Setup", "Infineon XC800 目标驱动设置"},
    {121, "Cache CODE", "缓存 CODE"},
    {122, "Cache XDATA", "缓存 XDATA"},
    {123, "Cache DATA", "缓存 DATA"},
    {166, "Flash Erase Failed.", "Flash 擦除失败。"},
    {167, "Download record outside the code space at ", "下载记录超出代码空间，地址 "},
    {169, "Flash Write Failed at ", "Flash 写入失败，地址 "},
    {170, "Flash Write Done: ", "Flash 写入完成："},
    {173, "Flash Verify Failed at ", "Flash 校验失败，地址 "},
    {174, "Flash Verify Done: ", "Flash 校验完成："},
};

// The numbers whose texts are TS_ARM's.
const tslink::MessageRange kSharedWithArm[] = {{1, 120}, {130, 134}, {142, 144}, {165, 175}, {190, 191}};
}  // namespace

const tslink::MessageTable kXc800MessageTable =
    tslink::TableOver(kXc800Messages, "undefined error", "未定义的错误", tslink::kArmMessageTable, kSharedWithArm);

}  // namespace xc800
