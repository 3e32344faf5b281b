// The RQ model of the emulator simulator: its FPGA confirms a configuration only for the exact
// sequence of its form carrying the expected image, the IDCODEs come out on the paths each FPGA
// answers on, the clock calibration samples control word 1, and the emulated CPU runs, stops at
// breakpoints and on a break request.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/mcs51-emulator-uvision/RqRig.h"

using namespace rqtest;

namespace {

// 1938 rows of 80 bytes, the row layout FormA shifts out: 155040 bytes.
constexpr size_t kImageSize = 1938 * 80;

// The default set-up, changed only in the IDCODE the FPGA reports.
sim::RqSetup WithIdcode(uint32_t idcode) {
    sim::RqSetup s;
    s.idcode = idcode;
    return s;
}

// What a test may do to a configuration: the image changed in one byte, one step left out.
struct Defect {
    // Only FormA flips a byte itself (bit 0 of byte 7 in row 1000). For the pipe forms, the test
    // flips a staging byte instead.
    bool wrongByte = false;
    // Each form leaves out a different step: B the IR 0x02 before the image, C the selector write
    // of value 4, D one of its four IR 0xFF shifts, and A the 200 idle clocks.
    bool skipStep = false;
};

// The first four reply bytes, most significant first: 12 34 56 78 gives 0x12345678.
uint32_t IdcodeFromReply(const uint8_t* r) {
    return static_cast<uint32_t>(r[0]) << 24 | static_cast<uint32_t>(r[1]) << 16 | static_cast<uint32_t>(r[2]) << 8 | r[3];
}

// The configuration sequences of the three forms over the emulator's JTAG commands, written out
// from the set-up's description; the image lies in the staging buffer. They send without looking
// at the acknowledgements: the model records what was wrong (Faults()).
struct Jtag {
    rq::UUSB& u;
    // Each wrapper drops the return value, so a wrong step shows only in the model's Faults() or
    // in FpgaConfigured().
    void Reset() { (void)u.JtagReset(); }
    void Ir(uint8_t length, uint8_t instruction) { (void)u.JtagShiftIR(length, instruction); }
    void Dr(uint32_t bits) { (void)u.JtagShiftDR(bits, 0); }
    void Slice(uint8_t position, uint32_t bits) { (void)u.JtagShiftSlice(position, bits, 0); }
    void Select(uint8_t selector, uint16_t value) { (void)u.SelectSecondFpga(selector, value); }
};

// The shifts use the start of the staging buffer for their own data. So the first 50 image bytes
// are saved here and put back before SendLogicPieces sends the image.
void FormB(rq::UUSB& u, uint32_t length, const Defect& d) {
    Jtag j{u};
    uint8_t* s = u.Staging();
    uint8_t kept[50];
    std::memcpy(kept, s, 50);
    // 31 bytes of 0xFF give 248 one bits, enough for the 234-bit shift.
    auto ones = [&] {
        std::memset(s, 0xFF, 31);
        j.Dr(234);
    };
    // The comma operator keeps the calls in the written order.
    j.Ir(8, 0x1C), ones(), j.Ir(8, 0x23), u.StatusPoll(), j.Ir(8, 0x15);
    for (int i = 0; i < 20; ++i) u.StatusPoll();
    j.Ir(8, 0x03), u.StatusPoll(), j.Ir(8, 0x1A);
    // Four zero bytes are the data of the following 32-bit shift.
    std::memset(s, 0, 4);
    j.Dr(32), u.StatusPoll(), j.Ir(8, 0x21), u.StatusPoll();
    if (!d.skipStep) j.Ir(8, 0x02);
    std::memcpy(s, kept, 50);
    u.SendLogicPieces(length);
    u.StatusPoll(), j.Ir(8, 0x17), j.Dr(32), j.Ir(8, 0x1E), u.StatusPoll(), u.StatusPoll(), j.Ir(8, 0xFF),
        u.StatusPoll(), j.Ir(8, 0x1C), ones();
}

// The image goes out between the selector 10 writes of value 2 and value 4. The staging bytes are
// zeroed only after the image has been sent, so the image goes out unchanged.
void FormC(rq::UUSB& u, uint32_t length, const Defect& d) {
    Jtag j{u};
    j.Select(10, 2);
    u.SendLogicPieces(length);
    if (!d.skipStep) j.Select(10, 4);
    std::memset(u.Staging(), 0, 101);
    j.Slice(tslink::kFirstPiece, 448);
    j.Slice(tslink::kLastPiece, 134);
    j.Select(10, 3);
}

// Each fixed packet is shifted from the start of staging after IR 0x05, as a shift of its own
// length in bits, and then closed by start(). The longest packet is 36 bytes, within the 50 saved
// bytes that are restored before the image.
void FormD(rq::UUSB& u, uint32_t length, const Defect& d) {
    static const std::vector<Bytes> packets = {
        {0x0C, 0x80, 0x04, 0x80, 0x00, 0x05, 0xFD, 0xBC, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00,
         0x00, 0xA0, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00},
        {0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x10, 0x0C, 0x80, 0x04, 0x80, 0x00, 0x05, 0xFC, 0xFF, 0x0C, 0x00,
         0x01, 0x80, 0x00, 0x00, 0x00, 0xA0, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00},
        {0x0C, 0x80, 0x04, 0x80, 0x00, 0x05, 0xFD, 0xB4, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00,
         0x00, 0xA0, 0x0C, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00}};
    Jtag j{u};
    uint8_t* s = u.Staging();
    uint8_t kept[50];
    std::memcpy(kept, s, 50);
    // start() sends IR 0x0C with a 13-bit shift; the two zero bytes cover those 13 bits.
    auto start = [&] {
        j.Ir(5, 0x0C);
        s[0] = s[1] = 0;
        j.Dr(13);
    };
    j.Reset();
    j.Ir(5, 0xFF);
    for (const Bytes& p : packets) {
        j.Ir(5, 0x05);
        std::memcpy(s, p.data(), p.size());
        j.Dr(static_cast<uint32_t>(p.size() * 8));
        start();
    }
    std::memcpy(s, kept, 50);
    j.Ir(5, 0x05);
    u.SendLogicPieces(length);
    start();
    // The final 1-bit shift sends a zero.
    s[0] = 0;
    // There are four IR 0xFF shifts in the exact form; skipStep sends three.
    for (int i = 0; i < (d.skipStep ? 3 : 4); ++i) j.Ir(5, 0xFF);
    j.Dr(1);
}

// Form A over the Cypress primitives: 1938 rows of 80 bytes as 638-bit captures.
void FormA(rq::USBU2& c, const Bytes& image, const uint8_t* identityWord, const Defect& d) {
    // The rows are loaded into the USBU2 JTAG data buffer, not into staging, and each 80-byte row
    // is shifted as one 638-bit capture.
    uint8_t* j = c.JtagData();
    auto ir = [&](uint8_t v) { (void)c.CypressShiftIR(8, v); };
    auto dr = [&](uint32_t bits) { (void)c.CypressShiftDR(bits); };
    auto idle = [&](uint16_t n) { (void)c.CypressIdleClocks(n); };
    ir(0x16), dr(32), ir(0x1C), dr(160), ir(0x55), idle(20), ir(0x03), idle(1), ir(0x21), idle(1);
    for (size_t row = 0; row < 1938; ++row) {
        std::memcpy(j, image.data() + 80 * row, 80);
        if (d.wrongByte && row == 1000) j[7] ^= 1;
        (void)c.CypressShiftDRCapture(638);
    }
    ir(0x1A);
    // The 4-byte identity word is the data of the next 32-bit shift after IR 0x1A.
    std::memcpy(j, identityWord, 4);
    dr(32), ir(0x1A), idle(10), ir(0x17), dr(32), ir(0x45), dr(32), idle(20), ir(0x44), idle(1), dr(32);
    ir(0xB2), idle(1), dr(8), ir(0x2F), idle(50), ir(0xB2), idle(1), dr(8), ir(0xFF), ir(0x1E);
    if (!d.skipStep) idle(200);
    ir(0xFF), idle(1), ir(0x17), idle(1), dr(32), ir(0x16), dr(32);
}

}  // namespace

// Each case reads the IDCODE with the instruction its FPGA family uses: a 5-bit IR of 9, or an
// 8-bit IR of 0x16 for the low-voltage part.
TEST(RqModelFpga, IdcodesComeOutWhereEachFpgaAnswers) {
    struct Case {
        const char* name;
        uint32_t idcode;
        uint8_t irLength, instruction;
        uint32_t firstRead;   // what the instruction shift and a 32-bit shift give
        bool secondPath;      // the IDCODE only after selector 10, value 6
    } cases[] = {
        {"Y6", sim::kRqIdcodeY6, 5, 9, sim::kRqIdcodeY6, false},
        {"Y3", sim::kRqIdcodeY3, 5, 9, sim::kRqIdcodeY3, false},
        {"low-voltage", sim::kRqIdcodeLowVoltage, 8, 0x16, sim::kRqIdcodeLowVoltage, false},
        {"second FPGA", sim::kRqIdcodeSecond, 5, 9, 0xFFFFFFFF, true},
        {"another", 0x12345678, 5, 9, 0x12345678, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case, so the fault count starts at zero.
        PipeRig rig(WithIdcode(c.idcode));
        rig.Open();
        EXPECT_EQ(rig.uusb.JtagReset(), tslink::kEmulatorAck);
        EXPECT_EQ(rig.uusb.JtagShiftIR(c.irLength, c.instruction), tslink::kEmulatorAck);
        // The captured reply is what the shifts are for.
        (void)rig.uusb.JtagShiftDR(32, 0);
        EXPECT_EQ(IdcodeFromReply(rig.link.Reply()), c.firstRead);
        // The second FPGA reads all ones on the first path and gives its IDCODE only after
        // selector 10 is set to 6.
        if (c.secondPath) {
            (void)rig.uusb.SelectSecondFpga(10, 6);
            (void)rig.uusb.JtagShiftDR(32, 0);
            EXPECT_EQ(IdcodeFromReply(rig.link.Reply()), c.idcode);
        }
        // No fault so far, so the single fault that follows comes from the mismatched IR length
        // alone.
        EXPECT_TRUE(rig.model.Faults().empty());
        // An instruction of another length is the driver's fault and is recorded.
        (void)rig.uusb.JtagShiftIR(c.irLength == 5 ? 8 : 5, 0xFF);
        EXPECT_EQ(rig.model.Faults().size(), 1u);
    }
}

// Three pipe forms, each paired with the IDCODE of the FPGA that expects it, run in four variants,
// each on a fresh rig.
TEST(RqModelFpga, OnlyTheExactSequenceOfItsFormWithTheExpectedImageConfigures) {
    using Form = std::function<void(rq::UUSB&, uint32_t, const Defect&)>;
    struct Case {
        const char* name;
        uint32_t idcode;
        Form form;
    } cases[] = {
        {"form B", sim::kRqIdcodeLowVoltage, FormB},
        {"form C", sim::kRqIdcodeSecond, FormC},
        {"form D", sim::kRqIdcodeY3, FormD},
    };
    // The model is told to expect exactly these pattern bytes.
    const Bytes image = Pattern(kImageSize, 7);
    struct Variant {
        const char* name;
        Defect defect;
        bool neverConfigures;
        bool configured;
    } variants[] = {
        {"exact", {}, false, true},
        {"one byte changed", {true, false}, false, false},
        {"one step left out", {false, true}, false, false},
        {"an FPGA that never configures", {}, true, false},
    };
    for (const Case& c : cases) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(c.name) + ", " + v.name);
            sim::RqSetup setup = WithIdcode(c.idcode);
            // With neverConfigures, even the exact sequence fails.
            setup.neverConfigures = v.neverConfigures;
            PipeRig rig(setup);
            rig.model.ExpectFpgaImage(image);
            rig.Open();
            std::copy(image.begin(), image.end(), rig.uusb.Staging());
            // Byte 100000 lies inside the 155040-byte image, so the image sent differs from the
            // expected one in a single bit.
            if (v.defect.wrongByte) rig.uusb.Staging()[100000] ^= 0x10;
            c.form(rig.uusb, static_cast<uint32_t>(image.size()), v.defect);
            EXPECT_EQ(rig.uusb.FpgaConfigured(), v.configured);
            // A load is counted only when the FPGA configures.
            EXPECT_EQ(rig.model.FpgaLoads(), v.configured ? 1u : 0u);
            if (v.configured) {
                EXPECT_EQ(rig.model.LastFpgaImage(), image);
            }
            // A wrong image or a missing step only leaves the FPGA unconfigured; neither is
            // recorded as a fault.
            EXPECT_TRUE(rig.model.Faults().empty());
        }
    }
}

// Form A takes the image directly, not from staging, and shifts an identity word taken from the
// model's emulator block. Flipping bit 0 of its first byte gives another word.
TEST(RqModelFpga, TheCypressFormTakesTheRowsAndTheIdentityWord) {
    const Bytes image = Pattern(kImageSize, 8);
    struct Variant {
        const char* name;
        Defect defect;
        bool wrongWord;
        bool configured;
    } variants[] = {
        {"exact", {}, false, true},
        {"one row byte changed", {true, false}, false, false},
        {"one idle left out", {false, true}, false, false},
        {"another identity word", {}, true, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        CypressRig rig;
        rig.model.ExpectFpgaImage(image);
        rig.Open();
        auto block = rig.model.EmulatorBlock();
        if (v.wrongWord) block[0] ^= 1;
        FormA(rig.usbu2, image, block.data(), v.defect);
        EXPECT_EQ(rig.uusb.FpgaConfigured(), v.configured);
        if (v.configured) {
            EXPECT_EQ(rig.model.LastFpgaImage(), image);
        }
        // The Cypress form leaves the link without an error in every variant.
        EXPECT_FALSE(rig.link.EmulatorLinkError());
        EXPECT_TRUE(rig.model.Faults().empty());
    }
}

TEST(RqModelClock, StatusWordTwoReportsTheTypeAndTheGoodWindow) {
    sim::RqSetup setup;
    setup.clockType = 6;
    // Each case either matches one of the two good timings exactly or differs from one in a single
    // field.
    setup.goodTimings = {{1, 0, 4, 1}, {2, 1, 31, 0}};
    PipeRig rig(setup);
    rig.Open();
    // Control word 1 carries x in bits 5-6, y in bit 7, i in bits 8-12 and d in bit 13. For
    // 1,0,4,1 the word is 0x801F | 0x20 | 0x400 | 0x2000 | 0x4000 = 0xE43F.
    struct Case {
        uint8_t x, y, i, d;
        bool good;
    } cases[] = {{1, 0, 4, 1, true}, {1, 0, 4, 0, false}, {1, 0, 5, 1, false}, {2, 1, 31, 0, true}, {2, 0, 31, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + std::to_string(c.y) + std::to_string(c.i) + std::to_string(c.d));
        // The calibration fields of control word 1, with other bits around them.
        rig.uusb.ControlWord(1) = static_cast<uint16_t>(0x801F | c.x << 5 | c.y << 7 | c.i << 8 | c.d << 13 | 1 << 14);
        rig.uusb.WriteControlWords();
        rig.uusb.ReadControlWords();
        uint16_t w = rig.uusb.StatusWord2();
        EXPECT_EQ(w & 7, 6);
        // The clock type sits in bits 0-2. A window counts as good when bits 3-6 are clear and
        // bits 7, 8 and 10 (0x0580) are set.
        bool good = (w & 0x18) == 0 && (w & 0x60) == 0 && (w & 0x0580) == 0x0580;
        EXPECT_EQ(good, c.good);
    }
}

// With unstableClock, successive reads report types 3 and 4 in turn, starting with 3.
TEST(RqModelClock, AnUnstableClockAlternatesItsType) {
    sim::RqSetup setup;
    setup.unstableClock = true;
    PipeRig rig(setup);
    rig.Open();
    std::vector<int> types;
    for (int i = 0; i < 4; ++i) {
        rig.uusb.ReadControlWords();
        types.push_back(rig.uusb.StatusWord2() & 7);
    }
    EXPECT_EQ(types, (std::vector<int>{3, 4, 3, 4}));
}

// The program jumps from 0 to 0040h and loops there, so a stopped CPU's PC is 0x40. Only the
// LPC-small POD reports it one byte late, as 0x41.
TEST(RqModelCpu, ABreakRequestStopsARunningCpuAndTheLpcSmallPodReportsItLate) {
    struct Case {
        const char* name;
        sim::RqPod pod;
        int row;
        bool neverStops;
        bool stops;
        int late;
    } cases[] = {
        {"standard", sim::RqPod::Standard, 3, false, true, 0},
        {"LPC-small", sim::RqPod::LpcSmall, 9, false, true, 1},
        {"LPC-flash", sim::RqPod::LpcFlash, 10, false, true, 0},
        {"a CPU that never stops", sim::RqPod::Standard, 3, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RqSetup setup;
        setup.pod = c.pod;
        setup.neverStops = c.neverStops;
        PipeRig rig(setup, c.row);
        rig.model.SetCode(0x40, {0x80, 0xFE});  // SJMP $
        rig.model.SetCode(0, {0x02, 0x00, 0x40});  // LJMP 0040h
        rig.Open();
        rig.uusb.EmulatorGo();
        rig.uusb.ReadStatusWords();
        EXPECT_EQ(rig.uusb.StatusWord1(), rq::kStatusRunning);
        // The break request goes into control word 1 between two control-word reads; the second
        // read shows whether the CPU took it.
        rig.uusb.ReadControlWords();
        rig.uusb.ForceBreak();
        rig.uusb.ReadControlWords();
        EXPECT_EQ(rig.uusb.StatusWord1(), c.stops ? rq::kStatusStopped : rq::kStatusRunning);
        // A CPU that never stops leaves nothing further to check.
        if (!c.stops) continue;
        // The request is taken: the emulator clears it.
        EXPECT_EQ(rig.uusb.ControlWord(1) & rq::kControlBreak, 0);
        rig.uusb.ReadRegisterSnapshot();
        EXPECT_EQ(rig.uusb.Snapshot().pc, 0x40 + c.late);
        // A step executes one instruction and reports exactly.
        rig.uusb.Snapshot().pc = 0;
        rig.uusb.WriteRegisterSnapshot();
        // From PC 0, the one step is the LJMP, so the PC lands at 0x40 on every POD, LPC-small
        // included.
        rig.uusb.EmulatorStep();
        rig.uusb.ReadRegisterSnapshot();
        EXPECT_EQ(rig.uusb.Snapshot().pc, 0x40);
        EXPECT_TRUE(rig.model.Faults().empty());
    }
}

// With three instructions per status poll, polls 1 and 2 execute bytes 0-5. Poll 3 executes byte 6
// and stops before byte 7, whose map byte is kMapBreak. The seven INC A instructions leave acc at
// 7.
TEST(RqModelCpu, AGoStopsBeforeAnInstructionWhoseMapByteIsFour) {
    sim::RqSetup setup;
    setup.instructionsPerPoll = 3;
    PipeRig rig(setup);
    // INC A ten times, then SJMP $.
    Bytes program(10, 0x04);
    program.insert(program.end(), {0x80, 0xFE});
    rig.model.SetCode(0, program);
    rig.Open();
    ASSERT_TRUE(rig.uusb.SetMapByte(7, rq::kMapBreak));
    rig.uusb.EmulatorGo();
    int polls = 0;
    do {
        rig.uusb.ReadStatusWords();
        ++polls;
    } while (rig.uusb.StatusWord1() == rq::kStatusRunning && polls < 10);
    EXPECT_EQ(polls, 3);  // 3 + 3 instructions, then the stop before the eighth
    EXPECT_EQ(rig.model.TrueRegisters().pc, 7);
    EXPECT_EQ(rig.model.TrueRegisters().acc, 7);
    // A map byte other than 4 does not stop it.
    ASSERT_TRUE(rig.uusb.SetMapByte(7, 2));
    ASSERT_TRUE(rig.uusb.SetMapByte(9, rq::kMapBreak));
    // The snapshot is read and written back before the next go. The CPU then runs past 7 and stops
    // before 9, the new break byte.
    rig.uusb.ReadRegisterSnapshot();
    rig.uusb.WriteRegisterSnapshot();
    rig.uusb.EmulatorGo();
    rig.uusb.ReadStatusWords();
    EXPECT_EQ(rig.model.TrueRegisters().pc, 9);
}
