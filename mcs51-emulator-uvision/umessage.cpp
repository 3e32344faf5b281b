// The RQ emulator driver's texts. The table keeps every number of the emulator's message set (101
// to 1705), but the driver shows only the rows written out below; each other number holds the
// name of its group and the number, in both languages.
#include "mcs51-emulator-uvision/umessage.h"

#include <algorithm>
#include <string>
#include <vector>

namespace rq {

namespace {

// The texts the driver shows.
const tslink::MessageEntry kShown[] = {
    // Project option dialog
    {132, "Emulator option", "仿真器选项"},
    {138, "OK", "确定"},
    {139, "Cancel", "取消"},
    {140, "Help", "帮助"},
    {660, "Emulator", "仿真器"},
    {664, "Oscillator(Hz)", "晶振频率(Hz)"},
    {868, "Select Emulator", "选择仿真器"},
    {869, "Select POD", "选择POD"},
    {870, "Select CPU", "选择CPU"},
    {871, "POD Setting", "POD设置"},
    {1681, "Select Vendor", "选择厂商"},
    // Dialog titles after a lost link or a failed emulator check
    {1661, "Can not connect USB", "无法连接USB"},
    {1663, "No POD found", "未找到POD"},
    {1664, "POD not match", "POD不匹配"},
    {1665, "No MCU on POD", "POD上没有MCU"},
    {1666, "Can not reset MCU on POD", "无法复位POD上的MCU"},
    {1667, "Can not found FPGA board", "未找到FPGA板"},
    {1668, "Undefine error", "未定义错误"},
    {1674, "Driver: USBLNK.DLL not installed", "驱动程序: USBLNK.DLL未安装"},
    // CPU option dialogs
    {874, "CODE memory", "程序存储器"},
    {875, "CODE on emulator", "使用仿真器上的程序存储器"},
    {876, "CODE on target board (ROM on target board)", "使用目标板上的程序存储器(目标板上的ROM)"},
    {877, "XDATA memory", "外部数据存储器"},
    {878, "XDATA on emulator", "使用仿真器上的外部数据存储器"},
    {879, "XDATA on target board", "使用目标板上的外部数据存储器"},
    {881, "WDTE: WatchDog Timer Enable", "WDTE: 看门狗定时器使能"},
    {882, "WDT disabled", "禁止看门狗"},
    {883, "WDT enabled", "允许看门狗"},
    {884, "PRHI: Port Reset High", "PRHI: 端口复位为高"},
    {885, "Enable ports to reset low", "端口复位为低电平"},
    {886, "Enable ports to reset high", "端口复位为高电平"},
    {887, "CLKR: Clock Rate select", "CLKR: 时钟速率选择"},
    {890, "RPD: Reset Pin Disable", "RPD: 复位引脚禁止"},
    {891, "Reset pin function enabled", "允许复位引脚功能"},
    {892, "Reset pin function disabled", "禁止复位引脚功能"},
    {893, "BO2.5: Brown out at 2.5V", "BO2.5: 2.5V掉电检测"},
    {894, "Enable brown out at 3.8V", "3.8V掉电检测"},
    {895, "Enable brown out at 2.5V", "2.5V掉电检测"},
    {896, "FOSC: Frequency Oscillator", "FOSC: 振荡器频率"},
    {897, "High frequency crystall 4M-20M", "高频晶体 4M-20M"},
    {898, "Med frequency crystall 100K-4M", "中频晶体 100K-4M"},
    {899, "Low frequency crystall 20K-200K", "低频晶体 20K-200K"},
    {900, "Internal RC clock  6M, 5%", "内部RC时钟 6M, 5%"},
    {901, "External clock", "外部时钟"},
    {902, "Security bits", "加密位"},
    {903, "Both bits enabled", "两位均有效"},
    {904, "not allowed", "不允许"},
    {905, "Bit 2 disabled; bit 1 enabled", "位2无效; 位1有效"},
    {906, "Security bits disabled", "加密位无效"},
    {907, "32byte customer programmer bytes", "32字节用户编程字节"},
    {908, "Enable divide by 2 of clock", "时钟2分频"},
    {909, "Enable divide by 1 of clock", "时钟不分频"},
    {910, "UCFG", "UCFG"},
    {915, "Power down enable", "允许掉电"},
    {916, "Write strobe", "写选通"},
    {917, "Bus width control", "总线宽度控制"},
    {918, "bits mode", "位模式"},
    {919, "Bus width", "总线宽度"},
    {920, "Ready control", "就绪控制"},
    {921, "wait states", "等待周期"},
    {922, "None", "无"},
    {923, "Address valid strobe", "地址有效选通"},
    {924, "Watch dog enable", "允许看门狗"},
    {925, "Lock bits", "锁定位"},
    {926, "Read and Write", "可读可写"},
    {927, "Read only", "只读"},
    {928, "Write only", "只写"},
    {929, "use INST", "使用INST"},
    {930, "Disable", "禁止"},
    {931, "Enable", "允许"},
    {934, "LP - Low Frequency Crystal", "LP - 低频晶体"},
    {935, "XT - Standard Crystal", "XT - 标准晶体"},
    {936, "HS - High Speed Crystal", "HS - 高速晶体"},
    {937, "RC - RC Oscillator", "RC - RC振荡器"},
    {938, "Security bits enable", "加密位有效"},
    {939, "Security bits disable", "加密位无效"},
    {1160, "Use internal EE RAM", "使用内部EE RAM"},
    {1161, "Use external EE RAM(AT28C256)", "使用外部EE RAM(AT28C256)"},
    {1210, "clocks of CPU", "CPU时钟数"},
    {1211, "12 clocks", "12时钟"},
    {1212, "6  clocks", "6时钟"},
    {1213, "P0, P2 function select", "P0, P2功能选择"},
    {1214, "P0, P2 used as BUS or I/O", "P0, P2用作总线或I/O"},
    {1215, "P0, P2 used as I/O only", "P0, P2仅用作I/O"},
    {1400, "WDTE: WatchDog Timer Enable", "WDTE: 看门狗定时器使能"},
    {1401, "WDT disabled", "禁止看门狗"},
    {1402, "WDT enabled", "允许看门狗"},
    {1403, "RPE: Reset Pin Disable", "RPE: 复位引脚禁止"},
    {1404, "Reset pin function disabled", "禁止复位引脚功能"},
    {1405, "Reset pin function enabled", "允许复位引脚功能"},
    {1406, "BOE: Browout enable", "BOE: 掉电检测使能"},
    {1407, "Browout disabled", "禁止掉电检测"},
    {1408, "Browout enabled", "允许掉电检测"},
    {1409, "FOSC: Frequency oscillator", "FOSC: 振荡器频率"},
    {1410, "External clock(XTAL1)", "外部时钟(XTAL1)"},
    {1411, "Watchdog oscillator", "看门狗振荡器"},
    {1412, "Internal RC clock", "内部RC时钟"},
    {1413, "Low frequency crystall 20K-100K", "低频晶体 20K-100K"},
    {1414, "Med frequency crystall 100K-4M", "中频晶体 100K-4M"},
    {1415, "High frequency crystall 4M-12M", "高频晶体 4M-12M"},
    {1416, "Secotor security bits", "扇区加密位"},
    {1417, "WDSE: Watchdog safety bit", "WDSE: 看门狗安全位"},
    {1418, "Watchdog safety disabled", "看门狗安全位无效"},
    {1419, "Watchdog safety enabled", "看门狗安全位有效"},
    {1420, "Monitor clock select", "监控程序时钟选择"},
    {1421, "use RC clock", "使用RC时钟"},
    {1422, "use user define clock", "使用用户时钟"},
    {1423, "CCU in monitor", "监控程序中的CCU"},
    {1424, "running", "运行"},
    {1425, "stop", "停止"},
    {1426, "Boot Status", "引导状态"},
    {1427, "Boot Vector", "引导向量"},
    {1428, "T0 in monitor", "监控程序中的T0"},
    {1429, "T1 in monitor", "监控程序中的T1"},
    {1460, "Use low volt (2.5V - 3.3V)", "使用低电压 (2.5V - 3.3V)"},
    {1641, "PORT XTAL2 select", "XTAL2端口选择"},
    {1642, "XTAL2 output low", "XTAL2输出低电平"},
    {1643, "XTAL2 output clock", "XTAL2输出时钟"},
    {1644, "Watch Dog function select", "看门狗功能选择"},
    {1645, "Disable Watch Dog", "禁止看门狗"},
    {1646, "Breakpoint when watchdog overflow", "看门狗溢出时断点"},
    {1647, "Reset CPU when watchdog overflow", "看门狗溢出时复位CPU"},
    {1683, "Target reset function select", "目标复位功能选择"},
    {1684, "Disable target reset", "禁止目标复位"},
    {1685, "Breakpoint when target reset", "目标复位时断点"},
    {1686, "Reset CPU when target reset", "目标复位时复位CPU"},
    {1687, "Emulator reset function select", "仿真器复位功能选择"},
    {1688, "Emulator reset CPU only", "仿真器只复位CPU"},
    {1689, "Emulator reset CPU + target board", "仿真器复位CPU和目标板"},
    {1690, "Disable T0", "禁止T0"},
    {1691, "Disable T1", "禁止T1"},
    {1692, "Disable T2", "禁止T2"},
    {1693, "Disable UART", "禁止UART"},
    {1694, "Disable PCA", "禁止PCA"},
    {1695, "Disable SPI", "禁止SPI"},
    {1696, "Disable IIC", "禁止IIC"},
    {1698, "In Monitor", "监控程序中"},
    // Emulator link, engine, firmware container and start-up
    {831, "Hardware configration file not found or file format error", "未找到硬件配置文件或文件格式错误"},
    {832, "the development mode will be changed to TARQ simulator", "开发方式将改为TARQ模拟器"},
    {851, "Downloading program...", "正在下载程序..."},
    {852, "Uploading program...", "正在上载程序..."},
    {853, "Downloading data...", "正在下载数据..."},
    {854, "Uploading data...", "正在上载数据..."},
    {856, "Initial emulator...", "正在初始化仿真器..."},
    {1600, "Test CPU ...", "正在测试CPU ..."},
    {1654, "Check EMULATOR", "检查仿真器"},
    {1655, "Check POD", "检查POD"},
    {1658, "POD ID Error", "POD标识错误"},
    {1671, "Test Clock: ", "测试时钟: "},
    {1673, "Configure FPGA ...", "正在配置FPGA ..."},
    {1678, "Test USB ...", "正在测试USB ..."},
    {1680, "Can not found file or file format error. Please reinstall TARQ IDE",
     "找不到文件或文件格式错误, 请重新安装TARQ IDE"},
};

// Entries missing in one language, and entries empty in both.
const tslink::MessageEntry kOneLanguage[] = {
    {302, nullptr, "内部错误: 表达式错误"},
    {1007, nullptr, "波形文件|*|*.*|*.*"},
    {1247, nullptr, "T1脚"},
    {1248, nullptr, "T2脚"},
    {1155, "", nullptr},
    {1156, "", nullptr},
    {1157, "", nullptr},
    {1158, "", nullptr},
    {1159, "", nullptr},
};
// Add checks this list only after kShown and kOneLanguage, so each number here gets "" in both
// languages. Each must also lie inside a kPresent run, or Add is never called for it.
const uint16_t kEmptyInBoth[] = {374,  396,  1309, 1461, 1462, 1463, 1465, 1476,
                                 1608, 1609, 1610, 1611, 1612, 1615, 1697};

// Every number with an entry, as runs.
struct Run {
    // Both bounds are inclusive, so {200, 200} holds the single number 200 and {101, 147} holds
    // 47.
    uint16_t first, last;
};
// BuiltTable walks these runs in this order, and they ascend without overlap, which is what keeps
// the built entries sorted by number. A number in a gap, such as 1464 or 1682, gets no entry at
// all.
const Run kPresent[] = {
    {101, 147},   {200, 200},   {300, 396},   {401, 406},   {500, 504},   {600, 616},   {620, 636},   {640, 671},
    {700, 1007},  {1010, 1058}, {1060, 1077}, {1080, 1096}, {1100, 1115}, {1120, 1135}, {1140, 1165}, {1170, 1183},
    {1190, 1204}, {1210, 1215}, {1220, 1248}, {1250, 1294}, {1300, 1332}, {1340, 1344}, {1350, 1380}, {1400, 1429},
    {1450, 1463}, {1465, 1468}, {1470, 1479}, {1500, 1500}, {1600, 1681}, {1683, 1698}, {1700, 1705},
};

// The groups the numbers belong to; a number the driver never shows reads "<group> <number>".
struct Group {
    // Inclusive bounds, as in Run. One group may span several runs: 200 to 406 covers {200, 200},
    // {300, 396} and {401, 406}.
    uint16_t first, last;
    const char* name;
};
// The ranges do not overlap, and every number of every kPresent run falls inside one of them, so
// GroupName finds a name for each number Add passes it.
const Group kGroups[] = {
    {101, 147, "Project and file handling"},
    {200, 406, "Expression, assembler and object-file texts"},
    {500, 504, "Symbol and list processing"},
    {600, 671, "Menu commands, watch and memory windows, tool and emulator settings"},
    {700, 1007, "Menus, windows, debug and download texts"},
    {1010, 1058, "Signal generator and serial settings"},
    {1060, 1077, "Stack check and disassembler"},
    {1080, 1135, "Programmer, logic pen, fill and move"},
    {1140, 1165, "Find in files and compiler errors"},
    {1170, 1204, "Tool installation hints"},
    {1210, 1215, "8051 POD options"},
    {1220, 1294, "Peripheral views"},
    {1300, 1380, "Editor options and tool bars"},
    {1400, 1429, "Option texts of the kind-11 CPU option dialog"},
    {1450, 1479, "Data generation and command parsing"},
    {1500, 1500, "Target reset"},
    {1600, 1681, "Trigger, logic-analyzer and emulator start-up texts"},
    {1683, 1698, "8051 POD reset and monitor options"},
    {1700, 1705, "Stop reasons"},
};

// A linear scan in which the first group containing the number wins. For example, 1105 lies in
// 1080 to 1135 and gives "Programmer, logic pen, fill and move".
const char* GroupName(uint16_t number) {
    for (const Group& g : kGroups)
        if (number >= g.first && number <= g.last) return g.name;
    // Reached only for a number outside every group. Its built text would then start with the
    // space that Add puts before the number.
    return "";
}

// N is deduced from the array reference, so the scan covers the whole static array. The returned
// pointer points into that array and stays valid, and nullptr means no entry has the number.
template <size_t N>
const tslink::MessageEntry* Find(const tslink::MessageEntry (&entries)[N], uint16_t number) {
    for (const tslink::MessageEntry& e : entries)
        if (e.number == number) return &e;
    return nullptr;
}

// Owns every piece of storage the MessageTable points into. RqMessageTable keeps one instance as a
// function-local static, so those pointers stay valid for the rest of the program.
struct BuiltTable {
    std::vector<std::string> groupTexts;  // storage of the texts of the never-shown numbers
    // Filled in ascending number order by the constructor; the table is handed this vector's
    // data().
    std::vector<tslink::MessageEntry> entries;
    // Left empty until the constructor's last step, when entries will no longer change.
    tslink::MessageTable table{};

    BuiltTable() {
        size_t count = 0;
        // Sums the run lengths, so each number gets exactly one slot; for example, {1683, 1698}
        // adds 16.
        for (const Run& r : kPresent) count += static_cast<size_t>(r.last - r.first + 1);
        groupTexts.reserve(count);  // the entries point into it: it never grows past this
        entries.reserve(count);
        for (const Run& r : kPresent) {
            // n is 32-bit so that n <= r.last can still end if a run reached 65535; a 16-bit
            // counter would wrap to 0 there and never stop.
            for (uint32_t n = r.first; n <= r.last; ++n) Add(static_cast<uint16_t>(n));
        }
        // Set only after every Add, so data() and size() are final. The two texts are given in the
        // same English-then-Chinese order as the entries.
        table = {entries.data(), entries.size(), "undefined error", "内部错误: 未定义错误"};
    }

    // Tries the sources in a fixed order: kShown, then kOneLanguage, then kEmptyInBoth, then the
    // group text. For example, 132 copies "Emulator option"; 302 keeps a null English text with
    // its Chinese one; 374 gets "" twice; and 101 gets "Project and file handling 101" in both
    // languages.
    void Add(uint16_t n) {
        if (const tslink::MessageEntry* e = Find(kShown, n)) {
            entries.push_back(*e);
        } else if (const tslink::MessageEntry* e = Find(kOneLanguage, n)) {
            // The null and empty fields are copied exactly as written, so a caller can see a null
            // text for one language.
            entries.push_back(*e);
        } else if (std::find(std::begin(kEmptyInBoth), std::end(kEmptyInBoth), n) != std::end(kEmptyInBoth)) {
            entries.push_back({n, "", ""});
        } else {
            // Each call pushes at most one string. The reserve of count means this vector never
            // reallocates, so the c_str pointers taken earlier are never moved out from under the
            // entries.
            groupTexts.push_back(std::string(GroupName(n)) + " " + std::to_string(n));
            const char* text = groupTexts.back().c_str();
            // The same pointer serves both languages, because these numbers have no translated
            // text.
            entries.push_back({n, text, text});
        }
    }
};

}  // namespace

// Built on the first call; C++ runs a function-local static's initialisation once, even when
// several threads make that first call together.
const tslink::MessageTable& RqMessageTable() {
    static const BuiltTable built;
    return built.table;
}

}  // namespace rq
