#include "mcs51-probe-uvision/Xc800Messages.h"

namespace xc800 {

namespace {
const tslink::MessageEntry kXc800Messages[] = {
    {1, "Tessel not found", "未找到 Tessel"},
    {2, "No chip found", "未找到芯片"},
    {3, "UNKONW CHIP", "未知芯片"},
    {4, "Only 4 hardware breakpoint supported", "仅支持 4 个硬件断点"},
    {5, "No Tessel found", "没有找到 Tessel"},
    {6, "No Infineon XC800 found", "未找到 Infineon XC800"},
    {7, "JTAG IDCODE not match", "JTAG IDCODE 不匹配"},
    {8, "JTAG Communcation error", "JTAG 通信错误"},
    {100, "Infineon XC800 Target Driver Setup", "Infineon XC800 目标驱动设置"},
    {101, "Tarq Tessel", "Tarq Tessel"},
    {102, "Model", "型号"},
    {103, "Serial No", "序列号"},
    {104, "Firmware", "固件"},
    {105, "Software", "软件"},
    {106, "Target Volt", "目标电压"},
    {107, "JTAG Volt", "JTAG 电压"},
    {108, "JTAG TCK", "JTAG 时钟"},
    {109, "Target Voltage", "目标电压"},
    {110, "JTAG Device", "JTAG 器件"},
    {111, "ID CODE", "ID 代码"},
    {112, "Device Name", "器件名称"},
    {113, "Device Type", "器件类型"},
    {114, "JTAG Configuration", "JTAG 配置"},
    {115, "Automatic Detect", "自动检测"},
    {116, "Manual Configuration", "手动配置"},
    {117, "Read ID CODE", "读取 ID 代码"},
    {118, "Advanced", "高级"},
    {120, "Cache Option", "缓存选项"},
    {121, "Cache CODE", "缓存 CODE"},
    {122, "Cache XDATA", "缓存 XDATA"},
    {123, "Cache DATA", "缓存 DATA"},
    {130, "Flash Download Option", "Flash 下载选项"},
    {131, "Erase", "擦除"},
    {132, "Program", "编程"},
    {133, "Verify", "校验"},
    {134, "Reset and Run", "复位并运行"},
    {142, "OK", "确定"},
    {143, "Cancel", "取消"},
    {144, "Help", "帮助"},
    {165, "Flash Erase Done.\r\n", "Flash 擦除完成。\r\n"},
    {166, "Flash Erase Failed.", "Flash 擦除失败。"},
    {167, "Download record outside the code space at ", "下载记录超出代码空间，地址 "},
    {168, "Programing...", "正在编程..."},
    {169, "Flash Write Failed at ", "Flash 写入失败，地址 "},
    {170, "Flash Write Done: ", "Flash 写入完成："},
    {171, " bytes programmed.\r\n", " 字节已编程。\r\n"},
    {172, "Verifying...", "正在校验..."},
    {173, "Flash Verify Failed at ", "Flash 校验失败，地址 "},
    {174, "Flash Verify Done: ", "Flash 校验完成："},
    {175, " bytes verified.\r\n", " 字节已校验。\r\n"},
};
}  // namespace

const tslink::MessageTable kXc800MessageTable{kXc800Messages, sizeof kXc800Messages / sizeof kXc800Messages[0],
                                              "undefined error", "未定义的错误"};

}  // namespace xc800
