// TS_ADS's RDI layer on the simulated probe and ARM7 board: the info codes, the point table, the
// registers by processor mode, the error texts, the console boundary and the ToolConf settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "arm-ads/AdsMessages.h"
#include "tests/arm-ads/AdsFindings.h"
#include "arm-ads/RdiSettings.h"
#include "arm-ads/TsAdsDriver.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "ui/ScriptedBackend.h"

namespace {

using namespace ads;

// Option string stored in every Rig's ToolConf. The connect line shows that -H00 gives device 0's
// idcode, and the device-name test shows that -G00 gives its name.
constexpr const char* kManual = "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)";

struct Rig;
// Driver instance for TheTsAds. Each Rig's constructor sets it and its destructor clears it, so a
// Rig made while another lives replaces it, and the first Rig's destruction clears the pointer for
// both.
Rig* g_rig = nullptr;

// Wires the simulated ARM7 board behind the probe simulator, together with the fake clock, code
// page, file map, in-memory ToolConf and scripted UI, into one TsAdsDriver, and collects the
// host's console lines. Members initialize in declaration order, so target is built from board and
// driver from the seams above it.
struct Rig {
    sim::Arm7Board board;
    adsfindings::ResetReplyTarget target{board};
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage;
    platform::MappedFiles files;
    platform::MemoryToolConf toolConf;
    ui::ScriptedBackend ui;
    TsAdsDriver driver;
    std::vector<std::string> console;
    TRdiHostInterface host{};

    // cp is the host code page the fixed code page reports: 1252 by default, 936 in the tests of
    // Chinese text.
    explicit Rig(uint32_t cp = 1252)
        : codePage(cp), driver(TsAdsSeams{probe, clock, codePage, files, toolConf, ui}) {
        g_rig = this;
        probe.attach(&target);
        toolConf.tags[kTagOption] = kManual;
        host.dbgprint = &Rig::Print;
        host.dbgarg = this;
    }
    ~Rig() { g_rig = nullptr; }

    // Stores the format string as it is and ignores the argument pointer, so lines are checked in
    // their printf-ready form, with % already doubled.
    static int Print(void* self, const char* format, void*) {
        static_cast<Rig*>(self)->console.push_back(format);
        return 0;
    }
    RdiLayer& Layer() { return driver.Layer(); }
    // The ToolConf store itself serves as the handle that the layer's entry points receive.
    void* Handle() { return &toolConf; }
    void SetOptions(const std::string& options) { toolConf.tags[kTagOption] = options; }
    size_t Exchanges() const { return probe.RoundTrips(); }
    // Opens the agent, then the target only if the agent opened; it returns the first nonzero
    // result and clears the console, so each test sees only its own lines.
    int Connect() {
        RdiAgentHandle agent = nullptr;
        int r = Layer().OpenAgent(&agent, 0, Handle(), &host, nullptr);
        if (r == 0) r = Layer().Open(nullptr, 0, Handle(), &host, nullptr);
        console.clear();
        return r;
    }
};

}  // namespace

namespace ads {
// The layer reaches the driver through this accessor; it dereferences g_rig, so a Rig must be
// alive whenever the layer calls it.
TsAdsDriver& TheTsAds() { return g_rig->driver; }
}  // namespace ads

namespace {

// Each code is called twice: once with both out-arguments preset to kUntouched, which shows which
// ones it writes, and once with nulls, which must give the same result. The numbers in the table
// are taken from the layer's answers as they are.
TEST(RdiLayer, InfoCodesAnswerAsTheTableSays) {
    Rig rig;
    ASSERT_EQ(rig.Connect(), 0);
    constexpr RdiInfoWord kUntouched = 0xA5A5;
    struct Case {
        unsigned code;
        int result;
        RdiInfoWord arg1, arg2;  // kUntouched: not written
    } cases[] = {
        {0, 0, 0x809810, 0},          {1, 0, 0x11FF, kUntouched},    {2, 0, 4, kUntouched},
        {22, 240, kUntouched, kUntouched}, {386, 0, 1, kUntouched},   {388, 0, 8, kUntouched},
        {391, 0, 1024, kUntouched},   {401, 0, 0x123456, kUntouched}, {403, 0, 171, kUntouched},
        {412, 0, 0, kUntouched},      {1025, 135, kUntouched, 0},    {3, 0, kUntouched, kUntouched},
        {9, 0, kUntouched, kUntouched}, {43, 0, kUntouched, kUntouched}, {1799, 0, kUntouched, kUntouched},
        {33170, 0, kUntouched, kUntouched}, {35331, 0, kUntouched, kUntouched},
        {4, 254, kUntouched, kUntouched}, {40, 254, kUntouched, kUntouched}, {414, 254, kUntouched, kUntouched},
        {1800, 254, kUntouched, kUntouched}, {0xFFFFFFFF, 254, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        RdiInfoWord a1 = kUntouched, a2 = kUntouched;
        EXPECT_EQ(rig.Layer().SlotInfo(c.code, &a1, &a2), c.result) << c.code;
        EXPECT_EQ(a1, c.arg1) << c.code;
        EXPECT_EQ(a2, c.arg2) << c.code;
        // Null arguments are never written through.
        EXPECT_EQ(rig.Layer().SlotInfo(c.code, nullptr, nullptr), c.result) << c.code;
    }
    // The export's own codes.
    RdiInfoWord a1 = kUntouched, a2 = kUntouched;
    // Codes 4096 to 4098 belong to Info, the export's own entry, not to SlotInfo.
    EXPECT_EQ(rig.Layer().Info(4097, &a1, &a2), 0);
    EXPECT_EQ(a1, 67u);
    EXPECT_EQ(a2, 67u);
    EXPECT_EQ(rig.Layer().Info(4098, &a1, &a2), 254);
    EXPECT_EQ(rig.Layer().Info(4096, &a1, nullptr), 0);
    EXPECT_EQ(a1, 2u);
}

// AgentVector is complete before any validation call. The module vector from the modules info code
// has the same name and the same info and errmess slots, but its read, execute and openagent slots
// are null.
TEST(RdiLayer, TheModuleVectorCarriesOnlyThePointAndInfoSlots) {
    Rig rig;
    // Whole from the start, before any Valid_RDI_DLL.
    const TRDIProcVec* agent = rig.Layer().AgentVector();
    EXPECT_STREQ(agent->typeName, "Tessel");
    // Reads the vector as kRdiSlots consecutive pointers starting at openagent, which depends on
    // the struct's layout.
    const void* const* slots = reinterpret_cast<const void* const*>(&agent->openagent);
    for (size_t i = 0; i < kRdiSlots; ++i) EXPECT_NE(slots[i], nullptr) << i;
    RdiInfoWord module = 0;
    ASSERT_EQ(rig.Layer().SlotInfo(kInfoModules, &module, nullptr), 0);
    const auto* m = reinterpret_cast<const TRDIProcVec*>(module);
    EXPECT_STREQ(m->typeName, "Tessel");
    EXPECT_EQ(m->read, nullptr);
    EXPECT_EQ(m->execute, nullptr);
    EXPECT_EQ(m->openagent, nullptr);
    EXPECT_EQ(m->info, agent->info);
    EXPECT_EQ(m->errmess, agent->errmess);
    EXPECT_EQ(m->drivernames, m->cpunames);
}

// Only two points fit, and each add takes the lowest free handle; a third add fails and sets the
// handle to 0. The removes leave one point: 0, 3 and an already-removed 1 give 145, while 1001 and
// 0xFFFFFFFF give 0. The next add reuses handle 1, and point 2 keeps its type 0x10.
TEST(RdiLayer, PointTableHoldsTwoPointsInTheLowestFreeSlots) {
    Rig rig;
    RdiLayer& l = rig.Layer();
    RdiPointHandle h = 99;
    EXPECT_EQ(l.AddPoint(nullptr, 0x100, 0, 0, nullptr, &h), 0);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(l.AddPoint(nullptr, 0x200, 0x10, 0, nullptr, &h), 0);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(l.AddPoint(nullptr, 0x300, 0, 0, nullptr, &h), kRdiNoMorePoints);
    EXPECT_EQ(h, 0u);
    struct Case {
        RdiPointHandle handle;
        int result;
    } removes[] = {{0, 145}, {1001, 0}, {0xFFFFFFFF, 0}, {3, 145}, {1, 0}, {1, 145}};
    for (const Case& c : removes) EXPECT_EQ(l.RemovePoint(c.handle), c.result) << c.handle;
    EXPECT_EQ(l.PointCount(), 1u);
    EXPECT_EQ(l.AddPoint(nullptr, 0x400, 0, 0, nullptr, &h), 0);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(l.Point(1).address, 0x400u);
    EXPECT_EQ(l.Point(2).type, 0x10u);
    // Without a place for the handle nothing is set.
    EXPECT_EQ(l.AddPoint(nullptr, 0x500, 0, 0, nullptr, nullptr), kRdiNoMorePoints);
}

// RegisterSlot maps a mode byte and register number to a slot. r0 to r7 are shared, r8 to r12 are
// banked only for FIQ (0x11), and r13, r14 and 18, the spsr, are banked per mode. 16 is the pc, 17
// the cpsr, and 15 and 19 have no slot. System (0x1F) and the non-mode 0x14 use the unbanked r13.
TEST(RdiLayer, RegisterSlotsFollowTheModeTable) {
    Rig rig;
    ASSERT_EQ(rig.Connect(), 0);
    arm7::Arm7Engine& e = rig.driver.Arm().Engine();
    using S = tslink::TArmRegisters;
    struct Case {
        uint8_t mode, number, slot;
    } cases[] = {
        {0x10, 0, 0},          {0x11, 7, 7},          {0x10, 8, 8},          {0x11, 8, S::R8_FIQ},
        {0x11, 12, S::R12_FIQ}, {0x11, 13, S::R13_FIQ}, {0x11, 14, S::R14_FIQ}, {0x12, 8, 8},
        {0x12, 13, S::R13_IRQ}, {0x13, 14, S::R14_SVC}, {0x17, 13, S::R13_ABT}, {0x1B, 14, S::R14_UND},
        {0x1F, 13, 13},        {0x10, 16, S::PC},     {0x13, 17, S::CPSR},   {0x11, 18, S::SPSR_FIQ},
        {0x12, 18, S::SPSR_IRQ}, {0x13, 18, S::SPSR_SVC}, {0x17, 18, S::SPSR_ABT}, {0x1B, 18, S::SPSR_UND},
        // No spsr in User and System mode, nor in a value that names no mode: the cpsr.
        {0x10, 18, S::CPSR},   {0x1F, 18, S::CPSR},   {0x14, 18, S::CPSR},   {0x14, 13, 13},
        // The mode is taken with bit 4 set.
        {0x01, 13, S::R13_FIQ}, {0x03, 18, S::SPSR_SVC},
        {0x10, 15, arm7::kNoSlot}, {0x10, 19, arm7::kNoSlot},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.RegisterSlot(c.mode, c.number), c.slot) << int(c.mode) << " r" << int(c.number);
    // 255: the mode of the cpsr.
    ARMword irq = 0xD2;
    ASSERT_EQ(rig.Layer().CpuWrite(255, 1u << 17, &irq), 0);
    EXPECT_EQ(e.RegisterSlot(255, 13), S::R13_IRQ);
    EXPECT_EQ(e.RegisterSlot(255, 18), S::SPSR_IRQ);
}

// For User, System and the non-mode 0x14, a write through spsr mask bit 18 reports success but
// changes no slot, and a read gives the cpsr. The last loop checks every slot against the snapshot
// taken before.
TEST(RdiLayer, SpsrWithoutABankIsReadAsCpsrAndNeverWritten) {
    Rig rig;
    ASSERT_EQ(rig.Connect(), 0);
    arm7::Arm7Engine& e = rig.driver.Arm().Engine();
    const tslink::TArmRegisters before = e.Registers();
    for (unsigned mode : {0x10u, 0x1Fu, 0x14u}) {
        ARMword value = 0x1234;
        EXPECT_EQ(rig.Layer().CpuWrite(mode, 1u << 18, &value), 0);
        ARMword read = 0;
        EXPECT_EQ(rig.Layer().CpuRead(mode, 1u << 18, &read), 0);
        EXPECT_EQ(read, uint32_t(before[tslink::TArmRegisters::CPSR])) << mode;
    }
    for (size_t i = 0; i < tslink::TArmRegisters::kSlots; ++i) EXPECT_EQ(e.Registers()[i], before[i]) << i;
}

// ErrMess copies at most length − 1 characters plus a terminator and returns the characters copied
// plus 2. "Tessel connect error" is 20 characters and gives 22; with length 8 it copies 7 and
// gives 9. The '#' at buffer[length] shows nothing is written past the host's buffer, and the
// verify failure address is printed in hex.
TEST(RdiLayer, ErrorTextsAreCutToTheHostsBuffer) {
    Rig rig;
    rig.Layer().SetVerifyFailure(0x1234ABCD);
    struct Case {
        int error, length;
        const char* text;
        int result;
    } cases[] = {
        {700, 256, "Tessel connect error", 22},
        {700, 8, "Tessel ", 9},
        {700, 1, "", 2},
        {701, 256, "Memory verfiy error, Address: 0x1234ABCD", 42},
        {701, 40, "Memory verfiy error, Address: 0x1234ABC", 41},
        {702, 256, "Target board error", 20},
        {679, 256, "Program Flash Error", 21},
        // Numbers the table takes from TS_ARM's.
        {3, 256, "UNKONW CHIP", 13},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(size_t(c.length) + 4, '#');
        EXPECT_EQ(rig.Layer().ErrMess(buffer.data(), c.length, c.error), c.result) << c.error << "/" << c.length;
        EXPECT_STREQ(buffer.data(), c.text) << c.error << "/" << c.length;
        EXPECT_EQ(buffer[size_t(c.length)], '#') << "nothing past the buffer";
    }
    // A length below 1 writes nothing.
    char none[4] = {'#', '#', '#', '#'};
    // A length of 0 or below writes nothing; a null buffer returns 1.
    for (int length : {0, -5}) {
        rig.Layer().ErrMess(none, length, 700);
        EXPECT_EQ(none[0], '#');
    }
    EXPECT_EQ(rig.Layer().ErrMess(nullptr, 100, 700), 1);
}

// The RDI error numbers without a text of their own give the default text, in either language;
// the texts the table holds under some of them stay the setup dialog's captions.
TEST(RdiLayer, RdiErrorsWithoutATextGiveTheDefaultText) {
    // The expected 936 text goes through the same UTF-8 to GBK conversion, so the comparison is
    // byte for byte in the host's code page; the result is again the text's size plus 2.
    const int errors[] = {5, 142, 143, 145, 147, 148, 240, 241, 254};
    for (uint32_t cp : {1252u, 936u}) {
        Rig rig(cp);
        const std::string want = cp == 936 ? platform::Utf8ToAnsi("内部错误: 未定义错误", 936) : "undefined error";
        for (int error : errors) {
            char buffer[256] = {};
            EXPECT_EQ(rig.Layer().ErrMess(buffer, sizeof buffer, error), int(want.size()) + 2) << error;
            EXPECT_EQ(std::string(buffer), want) << cp << "/" << error;
        }
    }
    Rig rig;
    // Errors 142, 143 and 5 still hold their own entries in the message table, even though ErrMess
    // gives the default text for them.
    const tslink::Messages& m = rig.driver.Arm().Messages();
    EXPECT_EQ(m.MessageText(142), "OK");
    EXPECT_EQ(m.MessageText(143), "Cancel");
    EXPECT_EQ(m.MessageText(5), "No Tessel found");
}

// OutputLine drops lines while there is no host interface, doubles every % for the host's
// printf-style print, and ends each line with CR LF. Long lines are cut to at most 253 bytes on a
// character boundary.
TEST(RdiLayer, ConsoleLinesArePlainTextCutOnACharacterBoundary) {
    for (uint32_t cp : {1252u, 936u}) {
        Rig rig(cp);
        RdiLayer& l = rig.Layer();
        l.OutputLine("dropped: no host interface yet");
        EXPECT_TRUE(rig.console.empty());
        ASSERT_EQ(rig.Connect(), 0);
        l.OutputLine("100% of %d");
        ASSERT_EQ(rig.console.size(), 1u);
        EXPECT_EQ(rig.console[0], "100%% of %%d\r\n");
        // 300 characters of two ANSI bytes each (GBK) or of one ('?' in 1252).
        std::string wide;
        for (int i = 0; i < 300; ++i) wide += "中";
        l.OutputLine(wide);
        const std::string& line = rig.console.back();
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        const size_t bytes = line.size() - 2;
        EXPECT_LE(bytes, 253u);
        // In 936 each character is two bytes, so 126 whole characters give 252 bytes and a 127th
        // would pass 253; in 1252, 253 one-byte '?' fit exactly.
        EXPECT_EQ(bytes, cp == 936 ? 252u : 253u) << "whole characters only";
    }
}

TEST(RdiLayer, ConsoleOfConnectIsChineseUnder936) {
    // Under 936 the open's first console line and the Description text come out in the Chinese
    // form, converted to GBK.
    Rig rig(936);
    RdiAgentHandle agent = nullptr;
    ASSERT_EQ(rig.Layer().OpenAgent(&agent, 0, rig.Handle(), &rig.host, nullptr), 0);
    ASSERT_GE(rig.console.size(), 2u);
    EXPECT_EQ(rig.console[0], platform::Utf8ToAnsi("Tessel RDI 驱动 版本 1.00", 936) + "\r\n");
    EXPECT_EQ(std::string(rig.Layer().Description()), platform::Utf8ToAnsi("Tarq Tessel ARM 驱动", 936));
}

// A manual device name in the host's code page (GBK "ARM中") reaches the host as it was given:
// on the connect line, in errmess 256, in PROCESSOR and in info 28 alike.
TEST(RdiLayer, TheDeviceNameReachesTheHostInItsOwnCodePage) {
    Rig rig(936);
    // Raw GBK bytes for "ARM中". They are compared unconverted at every exit, showing that the name
    // is passed on byte for byte. The connect line is the open's third console line, and errmess
    // 256 returns its length plus 2, like the other texts.
    const std::string gbk = "ARM\xD6\xD0";
    rig.toolConf.tags[kTagOption] = "-O0 -G00(\"" + gbk + "\") -H00(4F1F0F0F) -D00(00000080)";
    RdiAgentHandle agent = nullptr;
    ASSERT_EQ(rig.Layer().OpenAgent(&agent, 0, rig.Handle(), &rig.host, nullptr), 0);
    const std::string line = gbk + " (IDCODE: 0x4F1F0F0F)";
    ASSERT_GE(rig.console.size(), 3u);
    EXPECT_EQ(rig.console[2], line + "\r\n");
    char buffer[256] = {};
    EXPECT_EQ(rig.Layer().ErrMess(buffer, sizeof buffer, 256), int(line.size()) + 2);
    EXPECT_EQ(std::string(buffer), line);
    EXPECT_EQ(rig.toolConf.tags[kTagProcessor], gbk);
    TRdiTargetDescription description{};
    RdiInfoWord arg1 = 0;
    EXPECT_EQ(rig.Layer().SlotInfo(kInfoDescription, &arg1, reinterpret_cast<RdiInfoWord*>(&description)), 0);
    ASSERT_NE(description.processorName, nullptr);
    EXPECT_EQ(std::string(description.processorName), gbk);
}

// Reads and writes at the top of the 32-bit space: nothing wraps round to address 0, the host's
// byte count says how many bytes were served, and the bytes beyond are not touched. (The board
// has no memory up there and reads zeros: the writes write zeros, which their read-back finds.)
TEST(RdiLayer, TopOfTheSpaceEndsTheTransfer) {
    // Read buffers are filled with kUntouched, so bytes a read did not serve stay countable. Write
    // buffers hold zeros, which the board has there anyway. The extra byte past the length would
    // catch an overrun.
    constexpr uint8_t kUntouched = 0x5A;
    struct Case {
        const char* what;
        bool write;
        uint32_t address, length;
        unsigned count;  // served
    } cases[] = {
        {"read ending at the top", false, 0xFFFFFFF0, 16, 16},
        {"read one byte past", false, 0xFFFFFFF0, 17, 16},
        {"read of 40000 bytes from the last byte", false, 0xFFFFFFFF, 40000, 1},
        {"read of length 0 at the top", false, 0xFFFFFFFF, 0, 0},
        {"write ending at the top", true, 0xFFFFFFFC, 4, 4},
        {"write one byte past", true, 0xFFFFFFFE, 3, 2},
        {"write of 40000 bytes from the last byte", true, 0xFFFFFFFF, 40000, 1},
        {"write of two pieces running past the top", true, 0xFFFF0000, 0x10010, 0x10000},
    };
    // "read one byte past": 0xFFFFFFF0 + 17 would end one byte beyond 2^32, so 16 bytes are
    // served. The two-piece write asks for 0x10010 bytes from 0xFFFF0000 and gets 0x10000.
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_EQ(rig.Connect(), 0);
        const uint8_t fill = c.write ? 0 : kUntouched;
        std::vector<uint8_t> buffer(size_t(c.length) + 1, fill);
        unsigned count = c.length;
        const int r = c.write ? rig.Layer().Write(buffer.data(), c.address, &count, 0)
                              : rig.Layer().Read(c.address, buffer.data(), &count, 0);
        EXPECT_EQ(r, 0) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        const long untouched = long(std::count(buffer.begin(), buffer.end(), fill));
        EXPECT_EQ(untouched, long(buffer.size() - (c.write ? 0 : c.count))) << c.what;
        // For each request whose first byte is 45 or 46, bytes 2 to 5 form a little-endian address
        // and byte 1 a count of 4-byte words. The address must lie at or above 0xFFFF0000 or below
        // 0x40010000, and address + 4 × count must not pass 2^32, so no block wraps to 0.
        for (const auto& req : rig.probe.Requests()) {
            if (req.size() < 6 || (req[0] != 45 && req[0] != 46)) continue;
            const uint64_t a = uint64_t(req[2]) | uint64_t(req[3]) << 8 | uint64_t(req[4]) << 16 | uint64_t(req[5]) << 24;
            EXPECT_TRUE(a >= 0xFFFF0000 || a < 0x40010000) << c.what << ": a block at " << a;
            EXPECT_LE(a + 4ull * req[1], 0x100000000ull) << c.what;
        }
        // At most one cache page may be allocated, however large the requested length.
        EXPECT_LE(rig.driver.Arm().Engine().Cache().AllocatedPages(), 1u) << c.what;
        EXPECT_TRUE(rig.probe.Faults().empty()) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST(RdiSettings, DefaultsAndTheFifthNumber) {
    // Every other default must hold whatever the text. The fifth number defaults to
    // kRdiDefaultFifth, and -Kxx(hex) sets it for device xx: 00989680 is 10000000 and 0000000A is
    // 10. A later -K00(1) gives 1, index 09 is outside the device table and changes nothing, and
    // lowercase -k also parses, 20 giving 0x20.
    struct Case {
        const char* text;
        int32_t fifth0, fifth3;
    } cases[] = {
        {"", kRdiDefaultFifth, kRdiDefaultFifth},
        {"-K00(00989680)", 10000000, kRdiDefaultFifth},
        {"-K03(0000000A) -K00(1)", 1, 10},
        {"-K09(5)", kRdiDefaultFifth, kRdiDefaultFifth},  // index beyond the nine devices
        {"-k00(20)", 0x20, kRdiDefaultFifth},
    };
    for (const Case& c : cases) {
        TDriverSettings s = StartSettings();
        s.probe.firmwareVersion = 0x105;
        ParseOptionString(s, c.text);
        EXPECT_EQ(s.optionFlags, 0x8003) << c.text;
        EXPECT_EQ(s.flashFlags, 0xF00) << c.text;
        EXPECT_EQ(s.probe.jtagClockIndex, 6u) << c.text;
        EXPECT_EQ(s.algoRamStart, 0x10000000) << c.text;
        EXPECT_EQ(s.algoRamSize, 2048) << c.text;
        EXPECT_EQ(s.crystal, 10000000) << c.text;
        EXPECT_EQ(s.algorithmDir, "C:\\Keil\\ARM\\Flash") << c.text;
        EXPECT_EQ(s.probe.firmwareVersion, 0x105u) << "versions keep their values";
        EXPECT_EQ(s.devices[0].fifth, c.fifth0) << c.text;
        EXPECT_EQ(s.devices[3].fifth, c.fifth3) << c.text;
    }
    // The built string carries the fifth number back after the group's -P.
    TDriverSettings s = StartSettings();
    ParseOptionString(s, "-G00(\"X\") -H00(1)");
    const std::string built = BuildOptionString(s);
    EXPECT_NE(built.find(" -P00(00000000) -K00(00989680)"), std::string::npos) << built;
    TDriverSettings back = StartSettings();
    ParseOptionString(back, built);
    EXPECT_EQ(back, s);
}

// TS_ADS's texts in English.
const tslink::Messages& AdsTexts() {
    // Both are built once, on the first call, and shared by every settings test that follows.
    static platform::FixedCodePage western(1252);
    static const tslink::Messages messages(kAdsMessageTable, western);
    return messages;
}

// The first write of each tag adds it and the second updates it, always in the order option,
// processor, endianness, so i % 3 picks the tag and only the first three writes are adds. endian 2
// is stored as "Big".
TEST(RdiSettings, ToolConfTagsAreAddedThenUpdated) {
    platform::MemoryToolConf store;
    TDriverSettings s = StartSettings();
    RdiSettingsStore unit(s, store, AdsTexts());
    unit.ReadToolConf(&store);
    s.devices[0].name = "LPC2138";
    s.endian = 2;
    unit.WriteToolConf(&store, nullptr);
    unit.WriteToolConf(&store, nullptr);
    ASSERT_EQ(store.writes.size(), 6u);
    const char* tags[] = {kTagOption, kTagProcessor, kTagEndianness};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(store.writes[i].tag, tags[i % 3]);
        EXPECT_EQ(store.writes[i].added, i < 3) << i;
    }
    EXPECT_EQ(store.tags[kTagProcessor], "LPC2138");
    EXPECT_EQ(store.tags[kTagEndianness], "Big");
    EXPECT_TRUE(store.faults.empty());
    // A null handle: no call at all, and the record stays.
    unit.ReadToolConf(nullptr);
    unit.WriteToolConf(nullptr, nullptr);
    EXPECT_EQ(store.writes.size(), 6u);
    EXPECT_TRUE(store.faults.empty());
    EXPECT_EQ(s.devices[0].name, "LPC2138");
}

// Collects each reported line so a test can compare what the settings store said.
struct LineConsole : platform::Console {
    std::vector<std::string> lines;
    void OutputLine(const std::string& t) override { lines.push_back(t); }
};

// The sixteen flash rows with names of 40 characters: with the other switches, more than the
// store takes.
std::string LongRows() {
    // Sixteen -Q switches, index 0 to F, each with a quoted 40-character name: 16 × (3 + 1 + 1 +
    // 40 + 1) = 736 characters.
    std::string rows;
    for (char index : std::string("0123456789ABCDEF"))
        rows += " -Q" + std::string(1, index) + "\"" + std::string(40, 'q') + "\"";
    return rows;
}

// The single line the settings store reports when a built option string does not fit; tests
// compare both console lines and dialog boxes against it.
const char kTooLongText[] = "The settings are too long for the project's option string and were not saved";

// Forty-character names for every device and every range make the built string too long.
// WriteToolConf returns false, keeps "-O3" in TS_OPTION and reports kTooLongText once, but still
// writes the processor tag. A 300-character TARGET_DIR is read as 255.
TEST(RdiSettings, AnOptionStringTooLongForTheStoreKeepsTheStoredOne) {
    LineConsole console;
    platform::MemoryToolConf store;
    store.tags[kTagOption] = "-O3";
    TDriverSettings s = StartSettings();
    RdiSettingsStore unit(s, store, AdsTexts());
    unit.ReadToolConf(&store);
    for (size_t i = 0; i < arm7::kManualDevices; ++i) s.devices[i].name = std::string(40, 'N');
    for (size_t i = 0; i < arm7::kFlashRanges; ++i) s.ranges[i].name = std::string(40, 'Q');
    EXPECT_FALSE(unit.WriteToolConf(&store, &console));
    EXPECT_EQ(store.tags[kTagOption], "-O3");
    EXPECT_EQ(console.lines, std::vector<std::string>{kTooLongText});
    EXPECT_EQ(store.tags[kTagProcessor], std::string(40, 'N'));
    // TARGET_DIR is cut as its reader keeps it.
    store.tags[kTagTargetDir] = std::string(300, 'D');
    unit.ReadToolConf(&store);
    EXPECT_EQ(s.driverDir.size(), 255u);
}

// A TS_OPTION the user stored longer than the store's readers take: the record is read from all
// of it (a flash row beyond character 1023 included), and no write puts a cut string over it.
TEST(RdiSettings, AStoredOptionStringLongerThanTheLimitIsReadWholeAndNeverWrittenBackCut) {
    // 1100 spaces put -F1792 past character 1023, showing that ReadToolConf parses the whole
    // stored string. The rebuilt string is short, so writing it loses nothing, and rereading it
    // gives an equal record.
    const std::string stored =
        "-O5" + std::string(1100, ' ') + "-F1792 -Q0\"LPC2000_256\" -J01 -L000000000 -N000040000";
    LineConsole console;
    platform::MemoryToolConf store;
    store.tags[kTagOption] = stored;
    TDriverSettings s = StartSettings();
    RdiSettingsStore unit(s, store, AdsTexts());
    unit.ReadToolConf(&store);
    EXPECT_EQ(s.optionFlags, 5);
    EXPECT_EQ(s.flashFlags, 1792) << "a switch beyond 1023 characters is read";
    EXPECT_EQ(s.ranges[0].name, "LPC2000_256");
    EXPECT_EQ(s.ranges[0].size, 0x40000);
    EXPECT_TRUE(unit.Ignored().empty());
    // The rebuilt string fits: nothing the stored one holds is lost by writing it.
    ASSERT_TRUE(unit.WriteToolConf(&store, &console));
    EXPECT_TRUE(console.lines.empty());
    TDriverSettings back = StartSettings();
    RdiSettingsStore again(back, store, AdsTexts());
    again.ReadToolConf(&store);
    EXPECT_EQ(back, s);

    // A long string of real settings rebuilds as long: TS_OPTION keeps the user's value.
    std::string full;
    // Nine 40-character device names plus LongRows pass kOptionTextLimit with real settings. The
    // rebuild is just as long, so WriteToolConf refuses it and TS_OPTION keeps the user's text;
    // the earlier write said nothing, so the console has exactly one line.
    for (int i = 0; i < 9; ++i) full += " -G0" + std::to_string(i) + "(\"" + std::string(40, 'n') + "\")";
    full += LongRows();
    full += " -F1792";
    ASSERT_GT(full.size(), kOptionTextLimit);
    store.tags[kTagOption] = full;
    unit.ReadToolConf(&store);
    EXPECT_EQ(s.flashFlags, 1792);
    EXPECT_EQ(s.ranges[15].name, std::string(40, 'q'));
    EXPECT_FALSE(unit.WriteToolConf(&store, &console));
    EXPECT_EQ(store.tags[kTagOption], full);
    EXPECT_EQ(console.lines, std::vector<std::string>{kTooLongText}) << "said once";
}

TEST(RdiSettings, SwitchesTheRecordCannotTakeAreNamed) {
    platform::MemoryToolConf store;
    // -O and -F overflow their fields, -H00 is not hex, and -K00's nine hex digits pass 32 bits,
    // so all four keep their defaults and are listed in IgnoredText in order. -WD3 is taken and
    // sets the clock index to 3; rereading a clean string empties the list.
    store.tags[kTagOption] = "-O99999999999999999999 -F99999999999 -H00(ZZZZZZZZ) -K00(123456789) -WD3";
    TDriverSettings s = StartSettings();
    RdiSettingsStore unit(s, store, AdsTexts());
    unit.ReadToolConf(&store);
    EXPECT_EQ(s.optionFlags, 0x8003) << "the default stays";
    EXPECT_EQ(s.flashFlags, 0xF00);
    EXPECT_EQ(s.devices[0].idcode, 0);
    EXPECT_EQ(s.devices[0].fifth, kRdiDefaultFifth);
    EXPECT_EQ(s.probe.jtagClockIndex, 3u);
    EXPECT_EQ(unit.IgnoredText(),
              "Settings ignored in the option string: -O99999999999999999999 -F99999999999 "
              "-H00(ZZZZZZZZ) -K00(123456789)");
    store.tags[kTagOption] = "-O3";
    unit.ReadToolConf(&store);
    EXPECT_EQ(unit.IgnoredText(), "");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The download frame

namespace {

// Due returns every line whose step the done count has reached, in order. Calling it again at the
// end adds none, so each line comes once. The number of steps follows the total: none for 9000,
// 50% steps for 20000, 20% for 60000 and 10% for 102400. Percentages are right-aligned in six
// columns.
TEST(RdiDownload, PercentLinesFollowTheDownloadsSize) {
    struct Case {
        uint32_t total;
        std::vector<std::string> lines;
    } cases[] = {
        {9000, {}},
        {20000, {"    50 % Finished", "   100 % Finished"}},
        {60000, {"    20 % Finished", "    40 % Finished", "    60 % Finished", "    80 % Finished", "   100 % Finished"}},
        {102400,
         {"    10 % Finished", "    20 % Finished", "    30 % Finished", "    40 % Finished", "    50 % Finished",
          "    60 % Finished", "    70 % Finished", "    80 % Finished", "    90 % Finished", "   100 % Finished"}},
    };
    for (const Case& c : cases) {
        PercentLines percent;
        percent.Start(c.total);
        std::vector<std::string> lines;
        // Pages of 256 bytes; each line comes once, in order.
        for (uint32_t done = 256;; done += 256) {
            for (const std::string& l : percent.Due(std::min(done, c.total), "Finished")) lines.push_back(l);
            if (done >= c.total) break;
        }
        for (const std::string& l : percent.Due(c.total, "Finished")) lines.push_back(l);
        EXPECT_EQ(lines, c.lines) << c.total;
    }
}

struct DownloadRig : Rig {
    // Adds -F5632, a range 0 named BOARD256 and the case's rows to the manual options.
    explicit DownloadRig(const std::string& rows) {
        toolConf.tags[kTagOption] = std::string(kManual) + " -F5632 -Q0\"BOARD256\" " + rows;
    }
    int Info(unsigned code) { return Layer().SlotInfo(code, nullptr, nullptr); }
    // count is in and out: it is set to the byte count before the call, and the layer lowers it to
    // what it served.
    int Write(uint32_t address, std::vector<uint8_t> bytes, unsigned& count) {
        count = unsigned(bytes.size());
        return Layer().Write(bytes.data(), address, &count, 0);
    }
};

// After the begin-download code, writes into range 0's window are only collected: no probe control
// call, all 64 KiB counted in Total, and the board still reads 0xFF at address 0.
TEST(RdiDownload, WritesIntoTheWindowsCostNoExchange) {
    DownloadRig rig("-L000000000 -N000040000 -M000000000");
    ASSERT_EQ(rig.Connect(), 0);
    rig.Info(kInfoBeginDownload);
    ASSERT_TRUE(rig.driver.Download().WindowsActive());
    const size_t before = rig.probe.ControlCalls();
    std::vector<uint8_t> block(1024, 0x5A);
    for (uint32_t a = 0; a < 0x10000; a += 1024) {
        unsigned count = 0;
        EXPECT_EQ(rig.Write(a, block, count), 0);
        EXPECT_EQ(count, 1024u);
    }
    EXPECT_EQ(rig.probe.ControlCalls(), before);
    EXPECT_EQ(rig.driver.Download().Total(), 0x10000u);
    // Nothing reached the flash yet.
    EXPECT_EQ(rig.board.Peek(0, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST(TsAdsFindings, WritesStepsResetsAndModeChanges) {
    adsfindings::RunFindings<Rig>([] { return std::make_unique<Rig>(); }, 8);
}

// Each row without a usable window gives exactly one "has no download window" line and keeps no
// window. The last case's range 1 runs past the top while range 0 keeps its window. No case
// allocates a cache page.
TEST(RdiDownload, RowsWithoutAWindowAreNamedAndHoldNothing) {
    struct Case {
        const char* rows;
        bool windows;  // a window remains
    } cases[] = {
        {"-L000000000 -N000000000 -M000000000", false},                // size 0
        {"-L0FFFFF000 -N000002000 -M000000000", false},                // runs past 0xFFFFFFFF
        {"-L000000000 -N0FFFFFFFF -M000000002", false},                // ends past the top by its offset
        {"-L000000000 -N000001000 -M000000000 -Q1\"BOARD256\" -L1FFFFF000 -N100002000", true},
    };
    for (const Case& c : cases) {
        DownloadRig rig(c.rows);
        ASSERT_EQ(rig.Connect(), 0);
        rig.console.clear();
        rig.Info(kInfoBeginDownload);
        ASSERT_EQ(rig.console.size(), 1u) << c.rows;
        EXPECT_NE(rig.console[0].find("has no download window"), std::string::npos) << rig.console[0];
        EXPECT_EQ(rig.driver.Download().WindowsActive(), c.windows) << c.rows;
        EXPECT_EQ(rig.driver.Arm().Engine().Cache().AllocatedPages(), 0u) << c.rows;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The setup dialog of WinRDI_Config, played by the scripted backend

namespace {

// A folder of this machine as drive D: with two algorithm files and a file of another kind.
struct AlgorithmFolder {
    // Uses TEST_TMPDIR when it is set, else /tmp. ok is false when the built BOARD256.FLX is
    // missing; the constructor then touches nothing and the test using it skips. The folder is
    // emptied and rebuilt on each run.
    std::filesystem::path dir = std::filesystem::path(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp") /
                                "ads-algorithms";
    bool ok = std::filesystem::exists(std::string(TS_FLASH_DIR) + "/BOARD256.FLX");
    AlgorithmFolder() {
        if (!ok) return;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(std::string(TS_FLASH_DIR) + "/BOARD256.FLX", dir / "BOARD256.FLX");
        std::filesystem::copy_file(std::string(TS_FLASH_DIR) + "/INITFAIL.FLX", dir / "OTHER.FLX");
        std::ofstream(dir / "README.TXT") << "not an algorithm";
    }
};

TEST(RdiSetup, TheChooserListsTheAlgorithmFolderAndOkStoresTheRow) {
    AlgorithmFolder folder;
    if (!folder.ok) GTEST_SKIP() << "no gcc-built algorithm files";
    Rig rig;
    rig.files.MapDrive('D', folder.dir.string());
    rig.toolConf.tags[kTagOption] = std::string(kManual) + " -WP\"D:\\\\\"";
    std::vector<std::string> listed;
    rig.ui.Expect("SetOpt", [](ui::User& user) { user.Click("bAdd").Ok(); });
    rig.ui.Expect("fFlashAlgoFile", [&](ui::User& user) {
        ui::Control& grid = user["AlgorithmGrid"];
        for (int row = 1; row < grid.RowCount() && !grid.Cell(0, row).empty(); ++row) listed.push_back(grid.Cell(0, row));
        user.Ok();
    });
    EXPECT_EQ(TsAdsEntryPoints::Config(rig.Handle(), nullptr), 1);
    // No scripts pending means both the setup dialog and the chooser were shown.
    EXPECT_EQ(rig.ui.PendingScripts(), 0u);
    EXPECT_EQ(listed.size(), 2u) << "the two .FLX files, not the other file";
    EXPECT_EQ(rig.driver.Settings().ranges[0].name, "BOARD256");
    EXPECT_NE(rig.toolConf.tags[kTagOption].find("-Q0\"BOARD256\""), std::string::npos) << rig.toolConf.tags[kTagOption];
}

TEST(RdiSetup, CancelRestoresTheRecordAndWritesNothing) {
    // Checkbox changes followed by Cancel leave the record equal to the snapshot and add no
    // ToolConf write; flashFlags keeps the 512 from -F512.
    Rig rig;
    rig.toolConf.tags[kTagOption] = std::string(kManual) + " -F512";
    ASSERT_EQ(rig.Connect(), 0);
    const arm7::TDriverSettings before = rig.driver.Settings();
    const size_t writes = rig.toolConf.writes.size();
    rig.ui.Expect("SetOpt", [](ui::User& user) { user.Check("cVerify", true).Check("cProgram", false).Cancel(); });
    EXPECT_EQ(TsAdsEntryPoints::Config(rig.Handle(), nullptr), 1);
    EXPECT_EQ(rig.toolConf.writes.size(), writes);
    EXPECT_EQ(rig.driver.Settings().flashFlags, 512);
    EXPECT_EQ(rig.driver.Settings(), before);
}

// What TS_OPTION holds that the driver does not keep is said: at the open on the console, in
// WinRDI_Config in boxes (the ignored switches before the dialog, a string too long for the store
// after OK, the stored one kept).
TEST(RdiSetup, IgnoredSwitchesAndAKeptStringAreSaid) {
    // The overflowing -O and the non-decimal -F0x700 are ignored, so the manual string's -O0 and
    // the default flash flags 0xF00 stay. The list of ignored switches is the open's third console
    // line.
    const std::string ignoredLine = "Settings ignored in the option string: -O99999999999999999999 -F0x700";
    Rig rig;
    rig.toolConf.tags[kTagOption] = std::string(kManual) + " -O99999999999999999999 -F0x700";
    RdiAgentHandle agent = nullptr;
    ASSERT_EQ(rig.Layer().OpenAgent(&agent, 0, rig.Handle(), &rig.host, nullptr), 0);
    ASSERT_GE(rig.console.size(), 3u);
    EXPECT_EQ(rig.console[2], ignoredLine + "\r\n");
    EXPECT_EQ(rig.driver.Settings().optionFlags, 0);
    EXPECT_EQ(rig.driver.Settings().flashFlags, 0xF00);

    // LongRows makes the rebuilt string too long, so Config shows the ignored-switch box before
    // the dialog and kTooLongText after OK, and TS_OPTION keeps the full string.
    std::string full = std::string(kManual) + " -O99999999999999999999 -F0x700";
    full += LongRows();
    rig.toolConf.tags[kTagOption] = full;
    rig.ui.ClearBoxes();
    rig.ui.Expect("SetOpt", [](ui::User& user) { user.Ok(); });
    EXPECT_EQ(TsAdsEntryPoints::Config(rig.Handle(), nullptr), 1);
    std::vector<std::string> boxes;
    for (const ui::RecordedBox& b : rig.ui.Boxes()) boxes.push_back(b.text);
    EXPECT_EQ(boxes, (std::vector<std::string>{ignoredLine, kTooLongText}));
    EXPECT_EQ(rig.toolConf.tags[kTagOption], full);
}

}  // namespace
