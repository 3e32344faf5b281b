/*
 * Holds the installer's texts as a fixed table of number, English text and Chinese text, and hands
 * it out as one MessageTable. The entry count is derived from the array, so adding a row needs no
 * other change; the header's enum names the numbers the installer shows.
 */
#include "installer/umessage.h"

namespace installer {

namespace {
// Rows are told apart by number, not by text: 137 and 144 share the English "Directory" but each
// has its own Chinese text.
const tslink::MessageEntry kEntries[] = {
    {137, "Directory", "路径"},
    {138, "Ok", "好"},
    {139, "Cancel", "取消"},
    {140, "Help", "帮助"},
    {141, "Source", "从"},
    {142, "Destination", "到"},
    {143, "Copy", "复制"},
    {144, "Directory", "目标路径"},
    {145, "Browse...", "浏览..."},
    {146, "as", "为"},
    {149, "Install Tarq emulator Driver", "安装Tarq仿真器驱动程序"},
    {150, "Install", "安装"},
    {151, "Can not modify KEIL\\TOOLS.INI, Install Driver failed", "不能写入 KEIL\\TOOLS.INI, 驱动安装失败"},
    {152, "Test USB ...", "正在测试USB接口..."},
    {153, "KEIL Driver installed", "KEIL 驱动已安装成功, 请重新启动 uVision , 在软件中选择相应的驱动程序"},
    {154, "ADS Devier installed", "ARM ADS 驱动已安装成功, 请重新启动 ARM ADS, 在软件中选择相应的驱动程序"},
    {160, "Install Keil C51 driver", "安装 Keil C51 驱动程序"},
    {161, "Install Keil C166 driver", "安装 Keil C166 驱动程序"},
    {162, "Install Keil ARM driver", "安装 Keil ARM 驱动程序"},
    {163, "Install ARM ADS driver", "安装 ARM ADS 驱动程序"},
    {164, "Install", "安装"},
    {165, "Install Keil software first", "请先安装 Keil 软件"},
    {166, "Install ARM ADS software first", "请先安装 ARM ADS 软件"},
    {167, "Keil software not found, Install Keil software first", "未找到 Keil 软件, 请先安装 Keil 软件"},
    {168, "ARM ADS software not found, Install ARM ADS software first", "未找到 ARM ADS 软件, 请先安装 ARM ADS 软件"},
    {169, "File not found: ", "文件未找到: "},
    {170, "Please select driver to be installed", "请选择要安装的驱动程序"},
    // A folder the installer will not use, a copy that failed, a step that failed for it.
    {171, "Invalid folder: ", "路径无效: "},
    {172, "Can not copy file: ", "不能复制文件: "},
    {173, "Install Driver failed", "驱动安装失败"},
};

// The last two texts are the English and Chinese "undefined error" pair given with the table.
const tslink::MessageTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0], "undefined error",
                                     "内部错误: 未定义错误"};
}  // namespace

// Returns a reference to the single static table, valid for the program's whole life.
const tslink::MessageTable& PlacerMessageTable() { return kTable; }

}  // namespace installer
