// The simulated XC800, driven through its request bytes as the XC800 driver drives it: the
// command layouts, the probe address map with its SFR pages and second bank, run control over
// OCDS with the monitor's save area, the stop-PC corrections, the flash, and the faults.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "link/probe/USBCypress.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/xc800/Xc800Target.h"

namespace {

using sim::Xc800Target;
using sim::Xc800Variant;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kHalted = Xc800Target::kStatusHalted;

// The target and the request sequences of the driver (PC write, go, step, stop-PC read).
struct Xc800 {
    Xc800Target target;
    explicit Xc800(Xc800Variant variant = Xc800Variant::Flash24k) : target(variant) {}

    std::optional<Bytes> Send(Bytes request) { return target.HandleCommand(request.data(), request.size()); }

    struct ReadResult {
        uint16_t result;
        Bytes bytes;
    };
    ReadResult Read(uint32_t address, uint8_t count) {
        auto reply = Send({36, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24), count});
        EXPECT_TRUE(reply && reply->size() == 2u + count);
        if (!reply || reply->size() < 2) return {0xFFFF, {}};
        return {uint16_t((*reply)[0] | (*reply)[1] << 8), Bytes(reply->begin() + 2, reply->end())};
    }
    uint8_t Byte(uint32_t address) {
        ReadResult r = Read(address, 1);
        EXPECT_EQ(r.result, 0) << std::hex << address;
        return r.bytes.empty() ? 0 : r.bytes[0];
    }
    uint16_t Write(uint32_t address, Bytes data) {
        Bytes request{37, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24),
                      uint8_t(data.size())};
        request.insert(request.end(), data.begin(), data.end());
        auto reply = Send(request);
        EXPECT_TRUE(reply && reply->size() == 2u);
        return reply && reply->size() == 2 ? uint16_t((*reply)[0] | (*reply)[1] << 8) : 0xFFFF;
    }
    uint16_t Transfer(uint8_t a, uint8_t b) {
        auto reply = Send({35, a, b});
        EXPECT_TRUE(reply && reply->size() == 2u);
        return reply && reply->size() == 2 ? uint16_t((*reply)[0] | (*reply)[1] << 8) : 0;
    }
    uint16_t Status() { return Transfer(0, 0); }
    void HaltRequest() { Transfer(2, 0xA5); }

    void WritePc(uint16_t pc) {
        Write(Xc800Target::kSavePcHigh, {uint8_t(pc >> 8), uint8_t(pc)});
        Write(Xc800Target::kOcdsReason, {0});
        Write(Xc800Target::kOcdsMode, {Xc800Target::kModePcWritten});
    }
    // The breakpoint unit as the driver programs it: enable 1, 5, 21 or 85, then the addresses.
    void SetBreakpoints(const std::vector<uint16_t>& addresses) {
        static const uint8_t kEnable[] = {0, 1, 5, 21, 85};
        Write(Xc800Target::kOcdsBreakEnable, {kEnable[addresses.size()]});
        for (size_t k = 0; k < addresses.size(); ++k) {
            Write(Xc800Target::kOcdsIndex, {uint8_t(0x18 + 2 * k)});
            Write(Xc800Target::kOcdsData, {uint8_t(addresses[k])});
            Write(Xc800Target::kOcdsIndex, {uint8_t(0x19 + 2 * k)});
            Write(Xc800Target::kOcdsData, {uint8_t(addresses[k] >> 8)});
        }
    }
    void Start(uint16_t pc, uint8_t mode) {
        WritePc(pc);
        Write(Xc800Target::kOcdsMode, {mode});
        EXPECT_EQ(Send({32}), Bytes{0x81});
    }
    void Go(uint16_t pc) { Start(pc, Xc800Target::kModeGo); }
    void Step(uint16_t pc) { Start(pc, Xc800Target::kModeStep); }
    bool PollUntilHalted(int polls = 100) {
        for (int i = 0; i < polls; ++i)
            if (Status() & kHalted) return true;
        return false;
    }
    struct StopPc {
        uint16_t saved;
        uint8_t reason, mode;
        uint16_t corrected;
    };
    // The saved PC, the stop reason and the mode, and the PC the driver's corrections give.
    StopPc ReadStopPc() {
        ReadResult pc = Read(Xc800Target::kSavePcHigh, 2);
        uint16_t saved = uint16_t(pc.bytes.at(0) << 8 | pc.bytes.at(1));
        uint8_t reason = Byte(Xc800Target::kOcdsReason), mode = Byte(Xc800Target::kOcdsMode);
        uint16_t corrected = saved;
        if (reason & 0x0F)
            corrected = uint16_t(saved - 2);
        else if ((reason & 0x30) || (mode & Xc800Target::kModeStepBit))
            corrected = uint16_t(saved - 1);
        Write(Xc800Target::kOcdsReason, {0});
        return {saved, reason, mode, corrected};
    }
    void Load(uint16_t address, Bytes code) { ASSERT_TRUE(target.LoadImage(address, code)); }
};

uint32_t PagedAddress(unsigned group, unsigned page, uint8_t sfr) {
    return Xc800Target::kSfrBase + page * Xc800Target::kSfrPageStride + Xc800Target::kPageGroupOffset[group] +
           (sfr & 0x7Fu);
}

// --- the wire

TEST(Xc800Wire, RequestAndReplyLengths) {
    struct Case {
        const char* name;
        Bytes request;
        std::optional<size_t> replyLength;  // nullopt: no reply and a recorded fault
    } cases[] = {
        {"start", {32}, 1},
        {"start with a byte more", {32, 0}, std::nullopt},
        {"OCDS word", {33}, 2},
        {"OCDS word with a byte more", {33, 1}, std::nullopt},
        {"IDCODE", {34}, 4},
        {"IDCODE with a byte more", {34, 0}, std::nullopt},
        {"status", {35, 0, 0}, 2},
        {"transfer short", {35, 0}, std::nullopt},
        {"transfer long", {35, 0, 0, 0}, std::nullopt},
        {"read 4", {36, 0, 0, 2, 0, 4}, 6},
        {"read 0", {36, 0, 0, 2, 0, 0}, 2},
        {"read 255", {36, 0, 0, 2, 0, 255}, 257},
        {"read short", {36, 0, 0, 2, 0}, std::nullopt},
        {"read long", {36, 0, 0, 2, 0, 1, 0}, std::nullopt},
        {"write 2", {37, 0, 0, 2, 0, 2, 7, 8}, 2},
        {"write with a byte missing", {37, 0, 0, 2, 0, 2, 7}, std::nullopt},
        {"write with a byte too many", {37, 0, 0, 2, 0, 1, 7, 8}, std::nullopt},
        {"write without its count", {37, 0, 0, 2, 0}, std::nullopt},
        {"unknown command", {38}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Xc800 x;
        auto reply = x.Send(c.request);
        ASSERT_EQ(reply.has_value(), c.replyLength.has_value());
        if (reply) {
            EXPECT_EQ(reply->size(), *c.replyLength);
        }
        EXPECT_EQ(x.target.Faults().size(), c.replyLength ? 0u : 1u);
    }
}

TEST(Xc800Wire, VariantsByName) {
    struct Case {
        const char* name;
        Xc800Variant variant;
        uint32_t idcode;
        uint8_t chip;
        uint16_t xramLast;
    } cases[] = {
        {"xc800-24k", Xc800Variant::Flash24k, 0x10122083, 5, 0xF5FF},
        {"xc800-12k", Xc800Variant::Flash12k, 0x100F5083, 4, 0xF1FF},
        {"xc800-4k", Xc800Variant::Flash4k, 0x10138083, 4, 0xF1FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Xc800Target::FindVariant(c.name), c.variant);
        EXPECT_EQ(Xc800Target::Info(c.variant).chipId, c.chip);
        Xc800 x(c.variant);
        EXPECT_EQ(x.target.Idcode(), c.idcode);
        EXPECT_EQ(x.Send({34}), (Bytes{uint8_t(c.idcode), uint8_t(c.idcode >> 8), uint8_t(c.idcode >> 16),
                                       uint8_t(c.idcode >> 24)}));
        // XDATA answers only inside the window.
        EXPECT_EQ(x.Read(0x10000 + 0xEFFF, 1).result, Xc800Target::kResultUnmapped);
        EXPECT_EQ(x.Read(0x10000 + 0xF010, 1).result, 0);
        EXPECT_EQ(x.Read(0x10000 + c.xramLast, 1).result, 0);
        EXPECT_EQ(x.Read(0x10000u + c.xramLast + 1, 1).result, Xc800Target::kResultUnmapped);
        EXPECT_EQ(x.Write(0x10000u + c.xramLast + 1, {1}), Xc800Target::kResultUnmapped);
    }
    EXPECT_FALSE(Xc800Target::FindVariant("xc800"));
    EXPECT_FALSE(Xc800Target::FindVariant("XC800-24K"));
}

TEST(Xc800Wire, AnsweredThroughTheProbe) {
    sim::ProbeSimulator probe;
    Xc800Target target(Xc800Variant::Flash12k);
    probe.attach(&target);
    probe.SetFirmwareRunning(true);
    platform::FakeClock clock;
    tslink::USBCypress usb(probe, clock);
    usb.CheckUsbDevice();
    auto exchange = [&](Bytes request) {
        uint8_t reply[256];
        uint32_t length = sizeof reply;
        EXPECT_EQ(usb.UsbTransact(request.data(), uint32_t(request.size()), reply, length), tslink::kUsbOk);
        return Bytes(reply, reply + length);
    };
    EXPECT_EQ(exchange({34}), (Bytes{0x83, 0x50, 0x0F, 0x10}));
    EXPECT_EQ(exchange({16}), (Bytes{0x83, 0x50, 0x0F, 0x10}));  // the probe's own IDCODE read
    EXPECT_EQ(exchange({37, 0x05, 0, 2, 0, 1, 0x42}), (Bytes{0, 0}));
    EXPECT_EQ(exchange({36, 0x05, 0, 2, 0, 1}), (Bytes{0, 0, 0x42}));
    EXPECT_TRUE(target.Faults().empty());
    EXPECT_TRUE(probe.Faults().empty());
}

// --- memory spaces

TEST(Xc800Memory, InternalRamBothHalvesAndNothingOutsideTheMap) {
    Xc800 x;
    EXPECT_EQ(x.Write(0x2007E, {1, 2, 3, 4}), 0);  // across the lower and upper halves
    EXPECT_EQ(x.target.PeekIram(0x7F), 2);
    EXPECT_EQ(x.target.PeekIram(0x81), 4);
    EXPECT_EQ(x.Read(0x20080, 2).bytes, (Bytes{3, 4}));

    for (uint32_t address : {0x20100u, 0x22319u, 0x22336u, 0x780F0u, 0x780F4u, 0x780F5u, 0x780F8u, 0x80000u,
                             PagedAddress(0, 0, 0x82), PagedAddress(3, 7, 0xD4), 0x40000u + 0x7000}) {
        SCOPED_TRACE(std::to_string(address));
        EXPECT_EQ(x.Read(address, 1).result, Xc800Target::kResultUnmapped);
        EXPECT_EQ(x.Write(address, {0x55}), Xc800Target::kResultUnmapped);
    }
    // A block that runs off the map answers the error and changes none of its bytes.
    EXPECT_EQ(x.Write(0x200FF, {9, 9}), Xc800Target::kResultUnmapped);
    EXPECT_EQ(x.target.PeekIram(0xFF), 0);
    EXPECT_EQ(x.Read(0x200FE, 3).bytes, (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(Xc800Memory, CodeReadsGiveTheFlashAsTheCoreSeesIt) {
    struct Case {
        Xc800Variant variant;
        uint16_t load;
        uint16_t readAt[2];    // both give the loaded bytes
        uint16_t noFlash;      // reads 0xFF
    } cases[] = {
        {Xc800Variant::Flash24k, 0x5FFE, {0x5FFE, 0x5FFE}, 0x6000},
        {Xc800Variant::Flash12k, 0xA000, {0xA000, 0xA000}, 0xB000},
        {Xc800Variant::Flash4k, 0x0100, {0x0100, 0xA100}, 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Xc800Target::Info(c.variant).name);
        Xc800 x(c.variant);
        x.Load(c.load, {0x12, 0x34});
        for (uint16_t at : c.readAt) EXPECT_EQ(x.Read(at, 2).bytes, (Bytes{0x12, 0x34}));
        EXPECT_EQ(x.Read(c.noFlash, 1).bytes, Bytes{0xFF});
        EXPECT_FALSE(x.target.LoadImage(c.noFlash, {0}));
        EXPECT_FALSE(x.target.LoadImage(0xFFFF, {0, 0}));
    }
}

TEST(Xc800Memory, SfrPagesEachWithItsPageRegister) {
    const uint8_t kSfr[4] = {0x86, 0xFA, 0xBE, 0xD3};
    for (unsigned group = 0; group < 4; ++group) {
        SCOPED_TRACE(group);
        Xc800 x;
        uint8_t sfr = kSfr[group], pageRegister = Xc800Target::kPageRegister[group];
        EXPECT_EQ(x.Write(PagedAddress(group, 5, sfr), {0x55}), 0);
        EXPECT_EQ(x.Write(PagedAddress(group, 2, sfr), {0x22}), 0);
        // The unpaged form reaches the selected page, as the core does.
        EXPECT_EQ(x.Byte(0x40000 + (sfr & 0x7F)), 0);
        EXPECT_EQ(x.Write(0x40000 + (pageRegister & 0x7F), {5}), 0);
        EXPECT_EQ(x.Byte(0x40000 + (sfr & 0x7F)), 0x55);
        EXPECT_EQ(x.target.PeekSfr(sfr), 0x55);
        EXPECT_EQ(x.Write(0x40000 + (sfr & 0x7F), {0x66}), 0);
        EXPECT_EQ(x.Byte(PagedAddress(group, 5, sfr)), 0x66);
        EXPECT_EQ(x.Byte(PagedAddress(group, 2, sfr)), 0x22);
        // Another group's page register leaves this group alone.
        EXPECT_EQ(x.Write(0x40000 + (Xc800Target::kPageRegister[(group + 1) % 4] & 0x7F), {2}), 0);
        EXPECT_EQ(x.target.PeekSfr(sfr), 0x66);
    }
}

TEST(Xc800Memory, CoreWritesThePageItsRegisterSelects) {
    Xc800 x;
    x.Load(0, {0x75, 0xA3, 0x02,   // MOV 0xA3,#2   (page register of the group at 0x2300)
               0x75, 0x9A, 0x77,   // MOV 0x9A,#0x77
               0x80, 0xFE});       // SJMP $
    x.SetBreakpoints({0x0006});
    x.Go(0);
    ASSERT_TRUE(x.PollUntilHalted());
    EXPECT_EQ(x.Byte(PagedAddress(1, 2, 0x9A)), 0x77);
    EXPECT_EQ(x.Byte(PagedAddress(1, 0, 0x9A)), 0x00);
}

TEST(Xc800Memory, SecondSfrBank) {
    Xc800 x;
    EXPECT_EQ(x.Write(Xc800Target::kSecondBankBase + 0x40, {0x99}), 0);  // second bank SFR 0xC0
    EXPECT_EQ(x.Write(0x40040, {0x11}), 0);                              // first bank SFR 0xC0
    EXPECT_EQ(x.target.PeekSecondBankSfr(0xC0), 0x99);
    // The core reaches the second bank while SFR 0x8F bit 0 is set (restored from the save area).
    x.Load(0, {0xE5, 0xC0,          // MOV A,0xC0
               0xF5, 0x30,          // MOV 0x30,A
               0x80, 0xFE});        // SJMP $
    for (uint8_t select : {0x00, 0x01}) {
        SCOPED_TRACE(int(select));
        EXPECT_EQ(x.Write(Xc800Target::kSaveSfr8F, {select}), 0);
        x.SetBreakpoints({0x0004});
        x.Go(0);
        ASSERT_TRUE(x.PollUntilHalted());
        EXPECT_EQ(x.target.PeekIram(0x30), select ? 0x99 : 0x11);
    }
}

// --- run control, the monitor and the stop PC

// MOV A,#1; INC A (x4); SJMP $
const Bytes kIncrements = {0x74, 0x01, 0x04, 0x04, 0x04, 0x04, 0x80, 0xFE};

TEST(Xc800Run, BreakpointKStopsBeforeItsInstructionWithReasonBitK) {
    // Breakpoint k sits at 0x0002, the first one reached; the others come later.
    for (unsigned k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        Xc800 x;
        x.Load(0, kIncrements);
        std::vector<uint16_t> bps;
        uint16_t later = 0x0003;
        for (unsigned n = 0; n <= k || n < 2; ++n) bps.push_back(n == k ? 0x0002 : later++);
        x.SetBreakpoints(bps);
        x.Go(0);
        ASSERT_TRUE(x.PollUntilHalted());
        EXPECT_EQ(x.target.ArmedBreakpoints().size(), bps.size());
        Xc800::StopPc stop = x.ReadStopPc();
        EXPECT_EQ(stop.reason, 1u << k);
        EXPECT_EQ(stop.saved, 0x0004);
        EXPECT_EQ(stop.corrected, 0x0002);
        EXPECT_EQ(x.target.Pc(), 0x0002);
        EXPECT_EQ(x.Byte(Xc800Target::kSaveAcc), 1);  // the INC at the breakpoint has not run
        EXPECT_EQ(x.target.InstructionCount(), 1u);
    }
}

TEST(Xc800Run, EveryStopKindGivesTheTruePcAfterTheCorrections) {
    struct Case {
        const char* name;
        Bytes code;
        std::vector<uint16_t> breakpoints;
        bool step;
        bool haltRequest;
        uint8_t reason;
        uint16_t truePc;
    } cases[] = {
        {"breakpoint", kIncrements, {0x0004}, false, false, 0x01, 0x0004},
        {"breakpoint on the first instruction of the go", kIncrements, {0x0000}, false, false, 0x01, 0x0000},
        {"step over a breakpoint", kIncrements, {0x0000}, true, false, 0x00, 0x0002},
        {"halt request on a loop", kIncrements, {}, false, true, Xc800Target::kReasonHaltRequest, 0x0006},
        {"undefined opcode", {0x04, 0xA5}, {}, false, false, Xc800Target::kReasonUndefinedOpcode, 0x0001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Xc800 x;
        x.Load(0, c.code);
        x.SetBreakpoints(c.breakpoints);
        if (c.step) {
            x.Step(0);
            EXPECT_EQ(x.Status(), kHalted);
        } else {
            x.Go(0);
            if (c.haltRequest) {
                EXPECT_FALSE(x.PollUntilHalted(3));
                x.HaltRequest();
            }
            ASSERT_TRUE(x.PollUntilHalted());
        }
        Xc800::StopPc stop = x.ReadStopPc();
        EXPECT_EQ(stop.reason, c.reason);
        EXPECT_EQ(stop.corrected, c.truePc);
        EXPECT_EQ(x.target.Pc(), c.truePc);
        EXPECT_EQ(x.Byte(Xc800Target::kOcdsReason), 0);  // cleared by the driver's read
    }
}

// A go that resumes from a breakpoint's address, under both settings of the resume match: the
// chip stops before that first instruction, or runs it and stops at the next arrival there.
TEST(Xc800Run, ResumeMatchDecidesWhetherTheResumeAddressStopsTheGo) {
    const Bytes loop = {0x04, 0x80, 0xFD};  // 0: INC A; SJMP 0
    struct Case {
        bool match;
        uint64_t executed;
        uint8_t acc;
    } cases[] = {{true, 0, 0}, {false, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        Xc800 x;
        x.target.SetResumeMatch(c.match);
        x.Load(0, loop);
        x.SetBreakpoints({0x0000});
        x.Go(0);
        ASSERT_TRUE(x.PollUntilHalted());
        EXPECT_EQ(x.ReadStopPc().corrected, 0x0000);
        EXPECT_EQ(x.target.Pc(), 0x0000);
        EXPECT_EQ(x.target.InstructionCount(), c.executed);
        EXPECT_EQ(x.Byte(Xc800Target::kSaveAcc), c.acc);
        // Only the go's own start is passed: the next go from a step off stops at the address.
        x.Step(0);
        x.Go(x.ReadStopPc().corrected);
        ASSERT_TRUE(x.PollUntilHalted());
        EXPECT_EQ(x.target.Pc(), 0x0000);
        EXPECT_EQ(x.target.InstructionCount(), c.executed + 2);
    }
}

TEST(Xc800Run, StepExecutesExactlyOneInstruction) {
    Xc800 x;
    x.Load(0, kIncrements);
    uint16_t pc = 0;
    for (int i = 0; i < 3; ++i) {
        x.Step(pc);
        pc = x.ReadStopPc().corrected;
    }
    EXPECT_EQ(pc, 0x0004);
    EXPECT_EQ(x.target.InstructionCount(), 3u);
    EXPECT_EQ(x.Byte(Xc800Target::kSaveAcc), 3);
}

TEST(Xc800Run, StartsOnlyRightAfterTheModeWrite) {
    Xc800 x;
    x.Load(0, kIncrements);
    x.WritePc(0);
    x.Write(Xc800Target::kOcdsMode, {Xc800Target::kModeGo});
    x.Byte(Xc800Target::kOcdsMode);  // anything between the mode write and the start
    x.Send({32});
    EXPECT_EQ(x.Status(), kHalted);
    EXPECT_EQ(x.target.InstructionCount(), 0u);

    // Command 32 on its own opens a session, which takes a running core.
    x.Go(0);
    EXPECT_EQ(x.Status(), 0);
    x.Send({32});
    EXPECT_EQ(x.Status(), kHalted);
    EXPECT_EQ(x.ReadStopPc().reason, Xc800Target::kReasonHaltRequest);
}

// Stores the registers the monitor saves into IRAM 0x30-0x39, then loops.
const Bytes kStoreSaved = {
    0xF5, 0x30,        // MOV 0x30,A
    0x85, 0xF0, 0x31,  // MOV 0x31,B
    0x85, 0xD0, 0x32,  // MOV 0x32,PSW
    0x85, 0x81, 0x33,  // MOV 0x33,SP
    0x85, 0x82, 0x34,  // MOV 0x34,DPL
    0x85, 0x83, 0x35,  // MOV 0x35,DPH
    0x85, 0xA8, 0x36,  // MOV 0x36,IE
    0x85, 0xBF, 0x37,  // MOV 0x37,0xBF
    0x85, 0x8F, 0x38,  // MOV 0x38,0x8F
    0x85, 0xBB, 0x39,  // MOV 0x39,0xBB (page 0 of its group)
    0x80, 0xFE,        // SJMP $
};

TEST(Xc800Monitor, AWriteToTheSaveAreaChangesTheCore) {
    Xc800 x;
    x.Load(0, kStoreSaved);
    struct Slot {
        uint32_t address;
        uint8_t sfr;
        uint8_t value;
    } slots[] = {
        {Xc800Target::kSaveAcc, 0xE0, 0x42}, {Xc800Target::kSaveB, 0xF0, 0x24},   {Xc800Target::kSavePsw, 0xD0, 0x10},
        {Xc800Target::kSaveSp, 0x81, 0x50},  {Xc800Target::kSaveDpl, 0x82, 0x34}, {Xc800Target::kSaveDph, 0x83, 0x12},
        {Xc800Target::kSaveIe, 0xA8, 0x81},  {Xc800Target::kSaveSfrBF, 0xBF, 0x07}, {Xc800Target::kSaveSfr8F, 0x8F, 0x40},
        {Xc800Target::kSavePagedBB, 0xBB, 0x3C},
    };
    for (const Slot& s : slots) EXPECT_EQ(x.Write(s.address, {s.value}), 0);
    // While halted the live registers hold the monitor's values, whatever the save area says.
    EXPECT_EQ(x.Byte(0x40000 + (0xE0 & 0x7F)), Xc800Target::MonitorSfrValue(0xE0));
    EXPECT_EQ(x.Byte(0x40000 + (0xA8 & 0x7F)), Xc800Target::MonitorSfrValue(0xA8));
    EXPECT_EQ(x.Byte(PagedAddress(2, 0, 0xBB)), Xc800Target::MonitorSfrValue(0xBB));

    x.SetBreakpoints({0x001D});
    x.Go(0);
    ASSERT_TRUE(x.PollUntilHalted());
    for (size_t i = 0; i < std::size(slots); ++i) {
        SCOPED_TRACE(std::to_string(slots[i].sfr));
        EXPECT_EQ(x.target.PeekIram(uint8_t(0x30 + i)), slots[i].value);
        // Saved again at the stop; the live registers hold the monitor's values until the next go.
        EXPECT_EQ(x.Byte(slots[i].address), slots[i].value);
        uint32_t live = slots[i].sfr == 0xBB ? PagedAddress(2, 0, 0xBB) : 0x40000u + (slots[i].sfr & 0x7F);
        EXPECT_EQ(x.Byte(live), Xc800Target::MonitorSfrValue(slots[i].sfr));
    }
}

TEST(Xc800Monitor, ReservedXramSurvivesAStopOnlyWhenWrittenBack) {
    const Bytes program = {
        0x90, 0xF0, 0x04,  // MOV DPTR,#0xF004
        0xE0,              // MOVX A,@DPTR
        0xF5, 0x40,        // MOV 0x40,A
        0x04,              // INC A
        0xF0,              // MOVX @DPTR,A
        0x80, 0xFE,        // SJMP $
    };
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "written back" : "forgotten");
        Xc800 x;
        x.Load(0, program);
        x.SetBreakpoints({0x0008});
        EXPECT_EQ(x.Write(0x1F004, {0x10}), 0);
        x.Go(0);
        ASSERT_TRUE(x.PollUntilHalted());
        EXPECT_EQ(x.target.PeekIram(0x40), 0x10);
        // The probe reads the bytes as the program left them; the live XRAM holds the monitor's.
        Bytes saved = x.Read(0x1F000, 16).bytes;
        EXPECT_EQ(saved[4], 0x11);
        EXPECT_EQ(x.target.PeekXdata(0xF004), Xc800Target::kMonitorXram0 + 4);
        EXPECT_EQ(x.Byte(0x1F010), 0);  // above the reserved bytes: the XRAM itself

        x.WritePc(0);
        if (restore) {
            EXPECT_EQ(x.Write(0x1F000, saved), 0);
        }
        x.Write(Xc800Target::kOcdsMode, {Xc800Target::kModeGo});
        x.Send({32});
        ASSERT_TRUE(x.PollUntilHalted());
        EXPECT_EQ(x.target.PeekIram(0x40), restore ? 0x11 : Xc800Target::kMonitorXram0 + 4);
    }
}

// --- faults

TEST(Xc800Faults, ACoreThatNeverHalts) {
    Xc800 x;
    x.Load(0, kIncrements);
    x.target.SetIgnoreHaltRequests(true);
    x.Go(0);
    x.HaltRequest();
    EXPECT_FALSE(x.PollUntilHalted(50));
    x.target.SetIgnoreHaltRequests(false);
    x.HaltRequest();
    EXPECT_TRUE(x.PollUntilHalted(1));
}

TEST(Xc800Faults, InjectedResultOfTheNthReadOrWrite) {
    struct Case {
        uint8_t command;
        size_t nth;
    } cases[] = {{36, 1}, {36, 3}, {37, 1}, {37, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " #" + std::to_string(c.nth));
        Xc800 x;
        x.target.FailCommandAt(c.command, c.nth);
        for (size_t i = 1; i <= 4; ++i) {
            uint8_t value = uint8_t(0x10 + i);
            bool failing = i == c.nth;
            if (c.command == 37) {
                uint8_t before = x.target.PeekIram(0x40);
                EXPECT_EQ(x.Write(0x20040, {value}), failing ? Xc800Target::kResultInjected : 0);
                EXPECT_EQ(x.target.PeekIram(0x40), failing ? before : value);
            } else {
                x.Write(0x20040, {value});
                Xc800::ReadResult r = x.Read(0x20040, 1);
                EXPECT_EQ(r.result, failing ? Xc800Target::kResultInjected : 0);
                EXPECT_EQ(r.bytes, Bytes{failing ? uint8_t(0xFF) : value});
            }
        }
    }
}

TEST(Xc800Faults, MemoryRequestsBetweenARunsStatusPolls) {
    struct Case {
        const char* name;
        bool polled;
        uint8_t command;
        size_t faults;
    } cases[] = {
        {"read after a poll", true, 36, 1},
        {"write after a poll", true, 37, 1},
        {"read before any poll", false, 36, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Xc800 x;
        x.Load(0, kIncrements);
        x.Go(0);
        if (c.polled) {
            EXPECT_EQ(x.Status(), 0);
        }
        if (c.command == 36)
            x.Read(0x20000, 1);
        else
            x.Write(0x20000, {1});
        EXPECT_EQ(x.target.Faults().size(), c.faults);
        // The halt and the polls that see it are what a run's stop sends.
        x.HaltRequest();
        x.PollUntilHalted();
        x.ReadStopPc();
        EXPECT_EQ(x.target.Faults().size(), c.faults);
    }
}

TEST(Xc800Faults, UnknownOcdsTransfer) {
    Xc800 x;
    EXPECT_EQ(x.Transfer(2, 0xA4), kHalted);
    EXPECT_EQ(x.target.Faults().size(), 1u);
}

}  // namespace
