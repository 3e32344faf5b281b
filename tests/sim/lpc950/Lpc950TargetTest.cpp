// The simulated LPC950, driven through its request bytes as the LPC950 driver drives it: the
// command layouts, status bytes, the context and the context write with its breakpoint records,
// step, go, halt, end of run and reset, page programming, memory spaces and the faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/probe/USBCypress.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"
#include "sim/mcs51/PowerOnImage.h"

namespace {

using sim::Lpc950Target;
using Bytes = std::vector<uint8_t>;

// Status bytes as these tests read them: 0x04 is the halted flag that PollUntilHalted tests. The
// low bits are 1 when the command was taken with the link good and 2 when it was refused. For
// example, 0x06 is halted and refused.
constexpr uint8_t kHaltedGood = 0x05, kRunningGood = 0x01, kHaltedRefused = 0x06, kRunningRefused = 0x02;

// The registers and breakpoints of a context write.
struct ContextWrite {
    // Register fields of command 41, laid out by Request in this order. The default sp of 7
    // matches the reset state, so a default write leaves SP as a reset leaves it.
    uint8_t acc = 0;
    uint8_t r[8] = {};
    uint16_t pc = 0;
    uint8_t sp = 7, psw = 0, b = 0, a2 = 0;
    uint16_t dptr = 0;
    // Only the first four are sent; further entries are dropped, and fewer than four leave the
    // rest as unused records.
    std::vector<uint16_t> breakpoints;

    // Builds an 18-byte register part: the opcode, ACC, R0-R7, pc big-endian, SP, PSW, B, byte
    // 0xA2 and DPTR big-endian. Four 5-byte breakpoint records follow, 38 bytes in all, as the
    // test at 826 asserts. A record's address is little-endian, unlike pc. Its last byte tells an
    // armed record (0x80) from an unused one (1).
    Bytes Request() const {
        Bytes out{41, acc};
        out.insert(out.end(), r, r + 8);
        out.insert(out.end(), {uint8_t(pc >> 8), uint8_t(pc), sp, psw, b, a2, uint8_t(dptr >> 8), uint8_t(dptr)});
        for (size_t k = 0; k < 4; ++k) {
            if (k < breakpoints.size())
                out.insert(out.end(), {uint8_t(breakpoints[k]), uint8_t(breakpoints[k] >> 8), 0, 0x10, 0x80});
            else
                out.insert(out.end(), {0, 0, 0, 0, 1});
        }
        return out;
    }
};

// Drives the target directly through HandleCommand, with no probe or USB layer between them.
struct Lpc {
    Lpc950Target target;

    std::optional<Bytes> Send(Bytes request) { return target.HandleCommand(request.data(), request.size()); }
    // A command whose reply is the one status byte.
    uint8_t Status(Bytes request) {
        auto reply = Send(request);
        EXPECT_TRUE(reply && reply->size() == 1u);
        return reply && reply->size() == 1 ? (*reply)[0] : 0xFF;
    }
    // Command 40 must come after an end of run (46) when the core has stepped or run; otherwise
    // the target records a fault, as ContextBeforeTheEndOfTheRun shows.
    Bytes Context() {
        auto reply = Send({40});
        EXPECT_TRUE(reply && reply->size() == Lpc950Target::kContextLength);
        return reply ? *reply : Bytes{};
    }
    // pc sits big-endian at context bytes 11 and 12. 0xFFFF stands for an absent context and
    // cannot be confused with the 0x0016 of a breakpoint stop.
    uint16_t ContextPc() {
        Bytes c = Context();
        return c.size() == Lpc950Target::kContextLength ? uint16_t(c[11] << 8 | c[12]) : 0xFFFF;
    }
    // Wide commands (34, 35, 38, 39) carry a little-endian 16-bit address and a one-byte count, so
    // at most 255 bytes go in one request.
    Bytes ReadWide(uint8_t code, uint16_t address, uint8_t count) {
        auto reply = Send({code, uint8_t(address), uint8_t(address >> 8), count});
        EXPECT_TRUE(reply && reply->size() == count);
        return reply ? *reply : Bytes{};
    }
    uint8_t WriteWide(uint8_t code, uint16_t address, const Bytes& data) {
        Bytes request{code, uint8_t(address), uint8_t(address >> 8), uint8_t(data.size())};
        request.insert(request.end(), data.begin(), data.end());
        return Status(request);
    }
    // Direct and indirect commands (36, 37) take a one-byte address.
    uint8_t WriteShort(uint8_t code, uint8_t address, const Bytes& data) {
        Bytes request{code, address, uint8_t(data.size())};
        request.insert(request.end(), data.begin(), data.end());
        return Status(request);
    }
    // Returns false once `polls` status requests have all lacked the halted flag. Callers use a
    // small count to prove that a core is still running.
    bool PollUntilHalted(int polls = 100) {
        for (int i = 0; i < polls; ++i)
            if (Status({45}) & 0x04) return true;
        return false;
    }
    // ASSERT in a void helper ends only this call, but it still fails the test. LoadImage refuses
    // an image that runs past the flash.
    void Load(uint16_t address, const Bytes& code) { ASSERT_TRUE(target.LoadImage(address, code)); }
};

// --- the wire

TEST(Lpc950Wire, RequestAndReplyLengths) {
    struct Case {
        const char* name;
        Bytes request;
        // A malformed request gets no reply at all, rather than a refused status byte, and records
        // exactly one fault.
        std::optional<size_t> replyLength;  // nullopt: no reply and a recorded fault
    } cases[] = {
        {"target id", {16}, 4},
        {"target id with a byte more", {16, 0}, std::nullopt},
        {"read direct", {32, 0x30, 5}, 5},
        {"read direct short", {32, 0x30}, std::nullopt},
        {"read external", {34, 0, 0, 64}, 64},
        {"read external long", {34, 0, 0, 1, 0}, std::nullopt},
        {"read program", {35, 0, 0, 7}, 7},
        {"read program short", {35, 0, 0}, std::nullopt},
        {"write direct", {36, 0x30, 2, 1, 2}, 1},
        {"write direct with a byte missing", {36, 0x30, 2, 1}, std::nullopt},
        {"write indirect", {37, 0x90, 1, 1}, 1},
        {"write indirect with a byte too many", {37, 0x90, 1, 1, 2}, std::nullopt},
        {"write external", {38, 0, 0, 1, 9}, 1},
        {"write external without data", {38, 0, 0, 1}, std::nullopt},
        {"write program", {39, 0, 0, 1, 9}, 1},
        {"write program without its length", {39, 0, 0}, std::nullopt},
        {"context", {40}, 19},
        {"context with a byte more", {40, 0}, std::nullopt},
        {"context write", ContextWrite{}.Request(), 1},
        {"context write short", Bytes(37, 41), std::nullopt},
        {"halt", {42}, 1},   {"step", {43}, 1},        {"go", {44}, 1},
        {"status", {45}, 1}, {"end of run", {46}, 1},  {"reset", {47}, 1},
        {"status with a byte more", {45, 0}, std::nullopt},
        {"no command 33", {33}, std::nullopt},
        {"no command 48", {48}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lpc lpc;
        auto reply = lpc.Send(c.request);
        ASSERT_EQ(reply.has_value(), c.replyLength.has_value());
        if (reply) {
            EXPECT_EQ(reply->size(), *c.replyLength);
        }
        // The go leaves the core running; nothing else here is a fault.
        EXPECT_EQ(lpc.target.Faults().size(), c.replyLength ? 0u : 1u);
    }
}

// The same four identity bytes arrive through the USB transport as from a direct call. `length`
// goes in as the buffer size and comes back as the reply length.
TEST(Lpc950Wire, TargetIdThroughTheProbe) {
    sim::ProbeSimulator probe;
    Lpc950Target target;
    probe.attach(&target);
    probe.SetFirmwareRunning(true);
    platform::FakeClock clock;
    tslink::USBCypress usb(probe, clock);
    usb.CheckUsbDevice();
    uint8_t request[1] = {16}, reply[256];
    uint32_t length = sizeof reply;
    ASSERT_EQ(usb.UsbTransact(request, 1, reply, length), tslink::kUsbOk);
    EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0x83, 0xE0, 0x15, 0x00}));
    Lpc lpc;
    EXPECT_EQ(lpc.Send({16}), (Bytes{0x83, 0xE0, 0x15, 0x00}));
}

// --- context and status bytes

// Sets every register of the context, then loops at 0x0015.
const Bytes kSetRegisters = {
    0x75, 0xD0, 0x10,  // MOV PSW,#0x10 (bank 2)
    0x74, 0x07,        // MOV A,#7
    0x75, 0xF0, 0x42,  // MOV B,#0x42
    0x90, 0x12, 0x34,  // MOV DPTR,#0x1234
    0x78, 0xAA,        // MOV R0,#0xAA
    0x7F, 0xBB,        // MOV R7,#0xBB
    0x75, 0x81, 0x30,  // MOV SP,#0x30
    0x75, 0xA2, 0x01,  // MOV 0xA2,#1
    0x80, 0xFE,        // SJMP $
};

TEST(Lpc950Context, TheNineteenBytes) {
    Lpc lpc;
    EXPECT_EQ(lpc.Status({47}), kHaltedGood);
    // After a reset the context reads: status 0x05, ACC at byte 2, R0-R7 at 3-10, pc at 11-12, SP
    // 7 at 13, then PSW, B, 0xA2 and DPTR.
    EXPECT_EQ(lpc.Context(), (Bytes{0x05, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x07, 0x00, 0, 0, 0, 0}));

    lpc.Load(0, kSetRegisters);
    ContextWrite w;
    w.breakpoints = {0x0015};
    // pc stays 0, so the go starts at the first MOV and the breakpoint catches the SJMP at 0x0015.
    EXPECT_EQ(lpc.Status(w.Request()), kHaltedGood);
    EXPECT_EQ(lpc.Status({44}), kRunningGood);
    ASSERT_TRUE(lpc.PollUntilHalted());
    // The end of run must follow the halt before the context may be read.
    EXPECT_EQ(lpc.Status({46}), kHaltedGood);
    // ACC 7 has odd parity: PSW 0x11. The breakpoint stop reports its address + 1.
    EXPECT_EQ(lpc.Context(), (Bytes{0x05, 0, 0x07, 0xAA, 0, 0, 0, 0, 0, 0, 0xBB, 0x00, 0x16, 0x30, 0x11, 0x42, 0x01,
                                    0x12, 0x34}));
    EXPECT_EQ(lpc.target.Pc(), 0x0015);
    EXPECT_TRUE(lpc.target.Faults().empty());
}

TEST(Lpc950Context, WriteTakesRegistersAndFourBreakpointRecords) {
    // Every count from none to four, so both armed and unused records are decoded in each slot.
    for (size_t n = 0; n <= 4; ++n) {
        SCOPED_TRACE(n);
        Lpc lpc;
        ContextWrite w;
        w.acc = 0x03;
        for (uint8_t i = 0; i < 8; ++i) w.r[i] = uint8_t(0x11 * (i + 1));
        w.pc = 0x0123;
        w.sp = 0x40;
        w.psw = 0x18;  // bank 3
        w.b = 0x22;
        w.a2 = 0x01;
        w.dptr = 0xBEEF;
        // Breakpoints 0x0200, 0x0301, 0x0402 and 0x0503; ArmedBreakpoints returns them in record
        // order.
        for (size_t k = 0; k < n; ++k) w.breakpoints.push_back(uint16_t(0x0200 + 0x101 * k));
        Bytes request = w.Request();
        ASSERT_EQ(request.size(), 38u);
        EXPECT_EQ(lpc.Status(request), kHaltedGood);
        EXPECT_EQ(lpc.target.ArmedBreakpoints(), w.breakpoints);
        sim::mcs51::Registers r = lpc.target.Registers();
        EXPECT_EQ(r.pc, 0x0123);
        EXPECT_EQ(r.acc, 0x03);
        EXPECT_EQ(r.psw, 0x18);  // ACC 3: even parity
        EXPECT_EQ(r.dptr, 0xBEEF);
        // R0-R7 land in the bank of the PSW written, not the one selected before.
        for (uint8_t i = 0; i < 8; ++i) {
            EXPECT_EQ(lpc.target.PeekIram(uint8_t(0x18 + i)), w.r[i]);
            EXPECT_EQ(lpc.target.PeekIram(i), 0);
        }
        EXPECT_EQ(lpc.ContextPc(), 0x0123);
    }
}

TEST(Lpc950Context, MalformedBreakpointRecordRefusesTheWrite) {
    Lpc lpc;
    ContextWrite w;
    w.pc = 0x0100;
    w.breakpoints = {0x0040};
    Bytes request = w.Request();
    // Byte 27 is the last byte of record 1, since records start at 18 and are 5 bytes each. It is
    // set to 0, which is neither armed nor unused.
    request[18 + 5 + 4] = 0;  // record 1 neither armed nor unused
    EXPECT_EQ(lpc.Status(request), kHaltedRefused);
    // The whole write is refused: neither pc nor the valid record 0 is taken.
    EXPECT_EQ(lpc.target.Pc(), 0x0000);
    EXPECT_TRUE(lpc.target.ArmedBreakpoints().empty());
    EXPECT_EQ(lpc.target.Faults().size(), 1u);
}

TEST(Lpc950Run, StatusBytes) {
    struct Case {
        const char* name;
        uint8_t linkBits;
        uint8_t command;
        uint8_t status;
    } cases[] = {
        {"step, link good", 1, 43, 0x05},   {"step, link bad", 2, 43, 0x06},  {"step, no link", 0, 43, 0x04},
        {"go, link good", 1, 44, 0x01},     {"go, link bad", 2, 44, 0x02},    {"reset", 1, 47, 0x05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lpc lpc;
        lpc.Load(0, {0x80, 0xFE});  // SJMP $
        lpc.target.SetLinkBits(c.linkBits);
        EXPECT_EQ(lpc.Status({c.command}), c.status);
    }
}

// MOV A,#1; INC A (x4); SJMP $
const Bytes kIncrements = {0x74, 0x01, 0x04, 0x04, 0x04, 0x04, 0x80, 0xFE};

TEST(Lpc950Run, StopKindsAndTheContextPc) {
    struct Case {
        const char* name;
        Bytes code;
        std::vector<uint16_t> breakpoints;
        uint8_t how;  // 43 step, 44 go to a stop, 42 go then halt
        uint16_t contextPc, truePc;
        uint64_t executed;
    } cases[] = {
        {"breakpoint", kIncrements, {0x0004}, 44, 0x0005, 0x0004, 3},
        {"breakpoint on the first instruction of the go", kIncrements, {0x0000}, 44, 0x0001, 0x0000, 0},
        {"the first of two adjacent breakpoints", kIncrements, {0x0003, 0x0002}, 44, 0x0003, 0x0002, 1},
        {"undefined opcode", {0x04, 0xA5}, {}, 44, 0x0002, 0x0001, 1},
        {"step over a breakpoint", kIncrements, {0x0000}, 43, 0x0002, 0x0002, 1},
        {"halt on a loop", kIncrements, {}, 42, 0x0006, 0x0006, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lpc lpc;
        lpc.Load(0, c.code);
        ContextWrite w;
        w.breakpoints = c.breakpoints;
        lpc.Status(w.Request());
        if (c.how == 43) {
            EXPECT_EQ(lpc.Status({43}), kHaltedGood);
        } else {
            lpc.Status({44});
            if (c.how == 42) {
                // Three polls find the loop still running, which proves that only the halt command
                // stops it.
                EXPECT_FALSE(lpc.PollUntilHalted(3));
                EXPECT_EQ(lpc.Status({42}), kHaltedGood);
            }
            ASSERT_TRUE(lpc.PollUntilHalted());
        }
        lpc.Status({46});
        EXPECT_EQ(lpc.ContextPc(), c.contextPc);
        EXPECT_EQ(lpc.target.Pc(), c.truePc);
        if (c.how != 42) {
            EXPECT_EQ(lpc.target.InstructionCount(), c.executed);
        }
        EXPECT_TRUE(lpc.target.Faults().empty());
    }
}

// A go that resumes from a breakpoint's address, under both settings of the resume match: the
// chip stops before that first instruction, or runs it and stops at the next arrival there.
TEST(Lpc950Run, ResumeMatchDecidesWhetherTheResumeAddressStopsTheGo) {
    // SJMP with offset 0xFD jumps back 3 from address 3, to 0.
    const Bytes loop = {0x04, 0x80, 0xFD};  // 0: INC A; SJMP 0
    struct Case {
        bool match;
        uint64_t executed;
    } cases[] = {{true, 0}, {false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        Lpc lpc;
        lpc.target.SetResumeMatch(c.match);
        lpc.Load(0, loop);
        ContextWrite w;
        w.breakpoints = {0x0000};
        lpc.Status(w.Request());
        lpc.Status({44});
        ASSERT_TRUE(lpc.PollUntilHalted());
        lpc.Status({46});
        EXPECT_EQ(lpc.ContextPc(), 0x0001);  // a stop by itself reports the pc + 1
        EXPECT_EQ(lpc.target.Pc(), 0x0000);
        EXPECT_EQ(lpc.target.InstructionCount(), c.executed);
        EXPECT_EQ(lpc.target.Registers().acc, c.executed ? 1 : 0);
        // Only the go's own start is passed: after a step off, the next go stops at the address.
        lpc.Status({43});
        lpc.Status({46});
        lpc.Status({44});
        ASSERT_TRUE(lpc.PollUntilHalted());
        EXPECT_EQ(lpc.target.Pc(), 0x0000);
        EXPECT_EQ(lpc.target.InstructionCount(), c.executed + 2);
        EXPECT_TRUE(lpc.target.Faults().empty());
    }
}

TEST(Lpc950Run, ResetGivesTheResetState) {
    Lpc lpc;
    lpc.Load(0, kSetRegisters);
    ContextWrite w;
    w.breakpoints = {0x0015};
    lpc.Status(w.Request());
    lpc.Status({44});
    ASSERT_TRUE(lpc.PollUntilHalted());
    EXPECT_EQ(lpc.Status({47}), kHaltedGood);
    sim::mcs51::Registers r = lpc.target.Registers();
    // A default Registers value is the reset state the comment lists; the reset also clears byte
    // 0xA2 and disarms every breakpoint.
    EXPECT_EQ(r, sim::mcs51::Registers{});  // PC 0, SP 7, ACC, B, PSW and DPTR 0
    EXPECT_EQ(lpc.target.PeekDirect(0xA2), 0);
    EXPECT_EQ(lpc.target.PeekDirect(0x90), 0xFF);  // ports read high
    EXPECT_TRUE(lpc.target.ArmedBreakpoints().empty());
    // 0x10 is R0 of bank 2, written by kSetRegisters before the reset.
    EXPECT_EQ(lpc.target.PeekIram(0x10), 0xAA);  // internal RAM keeps its contents
    // A reset leaves nothing to end: the context reads without a fault.
    lpc.Context();
    EXPECT_TRUE(lpc.target.Faults().empty());
}

// --- memory

TEST(Lpc950Memory, DirectIndirectExternalAndCode) {
    Lpc lpc;
    lpc.Load(0x3FFE, {0x12, 0x34});
    EXPECT_EQ(lpc.WriteShort(36, 0x7F, {0x11}), kHaltedGood);      // RAM 0x7F
    EXPECT_EQ(lpc.WriteShort(36, 0xF0, {0x22}), kHaltedGood);      // B
    // Indirect addressing of 0xF0 reaches upper RAM, while direct addressing of 0xF0 reaches B.
    EXPECT_EQ(lpc.WriteShort(37, 0xF0, {0x33}), kHaltedGood);      // upper RAM 0xF0, not B
    EXPECT_EQ(lpc.WriteShort(36, 0xFF, {0x44, 0x55}), kHaltedGood);  // wraps to RAM 0x00
    EXPECT_EQ(lpc.target.Registers().b, 0x22);
    EXPECT_EQ(lpc.target.PeekIram(0xF0), 0x33);
    EXPECT_EQ(lpc.target.PeekIram(0x00), 0x55);
    // Direct reads continue from SFR 0xFF into RAM 0x00: 0x44 went to SFR 0xFF and 0x55 wrapped to
    // RAM 0.
    EXPECT_EQ(lpc.Send({32, 0xFE, 4}), (Bytes{0x00, 0x44, 0x55, 0x00}));  // SFRs 0xFE-0xFF, RAM 0-1
    EXPECT_EQ(lpc.Send({32, 0x81, 1}), Bytes{0x07});                     // SP

    // External memory ends at 0x01FF: 0xAB is stored, 0xCD is lost, and the write still reports
    // good.
    EXPECT_EQ(lpc.WriteWide(38, 0x01FF, {0xAB, 0xCD}), kHaltedGood);  // the second byte has no memory
    EXPECT_EQ(lpc.ReadWide(34, 0x01FE, 3), (Bytes{0x00, 0xAB, 0xFF}));
    EXPECT_EQ(lpc.target.PeekXdata(0x0200), 0xFF);
    EXPECT_EQ(lpc.ReadWide(34, 0xFFFF, 2), (Bytes{0xFF, 0xFF}));
    // Program reads past the last flash byte 0x3FFF return erased 0xFF.
    EXPECT_EQ(lpc.ReadWide(35, 0x3FFE, 3), (Bytes{0x12, 0x34, 0xFF}));
    EXPECT_TRUE(lpc.target.Faults().empty());
}

TEST(Lpc950Memory, ProgrammingRewritesThePageAndKeepsItsOtherBytes) {
    struct Case {
        const char* name;
        uint16_t address;
        Bytes data;
        bool accepted;
    } cases[] = {
        {"inside a page", 0x0050, {0x0F, 0xF0, 0x00, 0xFF}, true},
        {"a whole page", 0x0040, Bytes(64, 0x77), true},
        {"the last byte of the flash", 0x3FFF, {0x99}, true},
        {"across a page boundary", 0x007E, {1, 2, 3, 4}, false},
        {"past the flash", 0x3FFF, {1, 2}, false},
        {"outside the flash", 0x4000, {1}, false},
        {"nothing", 0x0040, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lpc lpc;
        Bytes page(64);
        for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(0xC0 + i);
        // Both the first tested page and the last flash page hold 0xC0 + i, so kept bytes differ
        // from any written data.
        lpc.Load(0x0040, page);
        lpc.Load(0x3FC0, page);
        EXPECT_EQ(lpc.WriteWide(39, c.address, c.data), c.accepted ? kHaltedGood : kHaltedRefused);
        // The 64-byte page holding the address: 0x0050 gives 0x0040, 0x007E gives 0x0040 and
        // 0x3FFF gives 0x3FC0.
        uint16_t base = c.address & ~0x3F;
        // 0x4000 lies outside the flash, so there is no page to compare.
        if (base >= Lpc950Target::kFlashSize) continue;
        for (uint16_t i = 0; i < 64; ++i) {
            uint16_t a = uint16_t(base + i);
            // A refused write must leave the whole page as loaded, including the bytes it would
            // have covered.
            bool written = c.accepted && a >= c.address && a < c.address + c.data.size();
            EXPECT_EQ(lpc.target.PeekCode(a), written ? c.data[a - c.address] : page[i]) << std::hex << a;
        }
    }
}

TEST(Lpc950Memory, PowerOnImage) {
    Lpc950Target target;
    std::string error;
    ASSERT_TRUE(sim::mcs51::LoadIntelHex(target, ":020010005AA5EF\n:00000001FF\n", error)) << error;
    EXPECT_EQ(target.PeekCode(0x0011), 0xA5);
    // An image that would run past the flash is refused whole, so even its in-range byte at 0x3FFF
    // stays erased.
    EXPECT_FALSE(target.LoadImage(0x3FFF, {1, 2}));
    EXPECT_EQ(target.PeekCode(0x3FFF), 0xFF);
}

// --- faults

TEST(Lpc950Faults, MemoryCommandsWhileTheCoreRuns) {
    struct Case {
        const char* name;
        Bytes request;
        std::optional<uint8_t> status;  // writes are refused; reads answer their bytes
    } cases[] = {
        {"read direct", {32, 0x30, 1}, std::nullopt},
        {"read external", {34, 0, 0, 1}, std::nullopt},
        {"read program", {35, 0, 0, 1}, std::nullopt},
        {"write direct", {36, 0x30, 1, 1}, kRunningRefused},
        {"write indirect", {37, 0x30, 1, 1}, kRunningRefused},
        {"write external", {38, 0, 0, 1, 1}, kRunningRefused},
        {"write program", {39, 0, 0, 1, 1}, kRunningRefused},
        {"write context", ContextWrite{}.Request(), kRunningRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lpc lpc;
        lpc.Load(0, kIncrements);
        // The go leaves kIncrements running in its SJMP loop, so every case meets a running core.
        lpc.Status({44});
        auto reply = lpc.Send(c.request);
        ASSERT_TRUE(reply);
        if (c.status) {
            EXPECT_EQ(*reply, Bytes{*c.status});
            // The refused writes change neither RAM 0x30 nor code byte 0, which still holds the
            // MOV opcode 0x74.
            EXPECT_EQ(lpc.target.PeekIram(0x30), 0);
            EXPECT_EQ(lpc.target.PeekCode(0), 0x74);
        }
        EXPECT_EQ(lpc.target.Faults().size(), 1u);
        EXPECT_FALSE(lpc.target.Halted());
    }
}

TEST(Lpc950Faults, ContextBeforeTheEndOfTheRun) {
    struct Case {
        const char* name;
        bool endRun;
        size_t faults;
    } cases[] = {{"ended", true, 0}, {"not ended", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lpc lpc;
        lpc.Load(0, kIncrements);
        lpc.Status({43});
        // A step leaves the run open until 46; reading the context before that is the fault
        // counted.
        if (c.endRun) lpc.Status({46});
        lpc.Context();
        EXPECT_EQ(lpc.target.Faults().size(), c.faults);
    }
    Lpc lpc;
    lpc.Load(0, kIncrements);
    lpc.Status({44});
    // An end of run sent while the core still runs records a fault of its own.
    lpc.Status({46});  // the core still runs
    EXPECT_EQ(lpc.target.Faults().size(), 1u);
}

TEST(Lpc950Faults, ACoreThatNeverHalts) {
    Lpc lpc;
    lpc.Load(0, kIncrements);
    lpc.target.SetIgnoreHaltRequests(true);
    lpc.Status({44});
    // The ignored halt still answers running and good, and no later poll sees a halt.
    EXPECT_EQ(lpc.Status({42}), kRunningGood);
    EXPECT_FALSE(lpc.PollUntilHalted(50));
}

TEST(Lpc950Faults, RefusedNthWrite) {
    Lpc lpc;
    // The second command 39 is refused. Counting is per command code, so the third write-program
    // and the direct write succeed, and byte 1 stays erased.
    lpc.target.RefuseWriteAt(39, 2);
    EXPECT_EQ(lpc.WriteWide(39, 0x0000, {0x01}), kHaltedGood);
    EXPECT_EQ(lpc.WriteWide(39, 0x0001, {0x02}), kHaltedRefused);
    EXPECT_EQ(lpc.WriteWide(39, 0x0002, {0x03}), kHaltedGood);
    EXPECT_EQ(lpc.ReadWide(35, 0, 3), (Bytes{0x01, 0xFF, 0x03}));
    EXPECT_EQ(lpc.WriteShort(36, 0x30, {1}), kHaltedGood);  // other commands are not counted
}

}  // namespace
