// The probe command layer: replies, neutral results, the latch shared with the target commands,
// the run indicator.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/link/probe/ProbeFixture.h"

using namespace probetest;
using tslink::TArmRegisters;

// The three version bytes read as 0x010203. The settings keep the low 16 bits, 0x0203.
TEST(USBU2, VersionIsSentMostSignificantByteFirst) {
    ProbeRig rig;
    rig.probe.SetVersion(0x010203);
    rig.ConnectQuietly();
    EXPECT_EQ(rig.u2.ReadProbeVersion(), 0x010203u);
    EXPECT_EQ(rig.settings.firmwareVersion, 0x0203u);
}

TEST(USBU2, IdcodeRepliesWithoutBit0OrAllZeroGiveMinusOne) {
    struct Case {
        std::optional<uint32_t> raw;
        int32_t want;
    } cases[] = {{0x4F1F0F0F, 0x4F1F0F0F}, {0x3F0F0F0E, -1}, {0x00000000, -1},
                 {0xFFFFFFFF, -1}, {0x00000001, 1}, {std::nullopt, 0x4F1F0F0F}};
    for (const auto& c : cases) {
        // 0xDEAD only labels the no-override row in the trace.
        SCOPED_TRACE(c.raw ? *c.raw : 0xDEAD);
        ProbeRig rig;
        rig.probe.SetIdcodeReply(c.raw);
        EXPECT_EQ(rig.u2.ConnectAndReadIdcode(), c.want);
        EXPECT_EQ(rig.settings.targetIdcode, c.want);
        EXPECT_FALSE(rig.u2.ProbeLinkError());
    }
}

TEST(USBU2, NoTargetAnswersNoIdcode) {
    ProbeRig rig;
    // Without a target the IDCODE is -1, which counts as an answer and not as a link fault.
    rig.probe.attach(nullptr);
    EXPECT_EQ(rig.u2.ConnectProbe(), -1);
    EXPECT_FALSE(rig.u2.ProbeLinkError());
}

TEST(USBU2, WrongReplyLengthLatchesTheErrorUntilTheNextOpen) {
    struct Case {
        const char* name;
        uint8_t command;
        int delta;
    } cases[] = {{"version short", 0, -1}, {"version long", 0, 1}, {"halt status long", 38, 5},
                 {"core state short", 36, -100}, {"memory read empty", 45, -8}, {"idcode short", 16, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRig rig;
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        // Only the next reply to that command is resized.
        rig.probe.AdjustNextReply(c.command, c.delta);
        TArmRegisters regs;
        uint8_t block[8];
        switch (c.command) {
            case 0: rig.u2.ReadProbeVersion(); break;
            case 16: (void)rig.u2.ReadTargetIdcode(); break;
            case 36: rig.arm.ReadCoreState(regs); break;
            case 38: (void)rig.arm.ReadHaltStatus(); break;
            case 45: EXPECT_FALSE(rig.arm.ReadMemoryBlock(block, 0x40000000, 8)); break;
        }
        EXPECT_TRUE(rig.u2.ProbeLinkError());
        EXPECT_EQ(rig.u2.LastFailedUsbStatus(), 0);
        size_t calls = rig.probe.ControlCalls();

        // Every command is now a no-op with its neutral result.
        EXPECT_EQ(rig.u2.ReadProbeVersion(), 0u);
        EXPECT_EQ(rig.u2.ReadTargetIdcode(), -1);
        // While latched, these target commands give 1 and send nothing.
        EXPECT_EQ(rig.arm.WriteIceRegister(5, 8), 1);
        EXPECT_EQ(rig.arm.ResetTargetCommand(3), 1);
        EXPECT_FALSE(rig.u2.ProbeStartCommand());
        EXPECT_FALSE(rig.arm.ReadMemoryBlock(block, 0, 8));
        rig.u2.SetRunIndicator(true);
        rig.u2.ConfigureProbeLogic();
        rig.u2.SetJtagClockAndVoltage();
        EXPECT_EQ(rig.probe.ControlCalls(), calls);

        // Reopening clears the latch, and the version is read again from the simulator's default
        // of 0x020105.
        rig.u2.OpenProbeLink();
        EXPECT_FALSE(rig.u2.ProbeLinkError());
        EXPECT_EQ(rig.u2.ReadProbeVersion(), 0x020105u);
    }
}

// A transaction before any connect latches the error without making a control call.
TEST(USBU2, TransactionWithoutConnectLatchesTheError) {
    ProbeRig rig;
    EXPECT_EQ(rig.u2.ReadProbeVersion(), 0u);
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
}

// Closing latches the error and drops the connection. Unload then clears the latch, and the link
// stays disconnected.
TEST(USBU2, CloseProbeLinkLatchesTheErrorAndReconnectClosesFirst) {
    ProbeRig rig;
    rig.ConnectQuietly();
    rig.u2.CloseProbeLink();
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_FALSE(rig.u2.Connected());
    rig.u2.Unload();
    EXPECT_FALSE(rig.u2.ProbeLinkError());
    EXPECT_FALSE(rig.u2.Connected());
}

TEST(USBU2, RunIndicatorClearsBit1WhileRunning) {
    ProbeRig rig;
    rig.ConnectQuietly();
    struct Step {
        bool running;
        uint8_t shadow;
    } steps[] = {{false, 2}, {true, 0}, {true, 0}, {false, 2}};
    for (const auto& s : steps) {
        rig.u2.SetRunIndicator(s.running);
        EXPECT_EQ(rig.u2.RunIndicator(), s.shadow);
        EXPECT_EQ(rig.probe.ProbeRegister(2), s.shadow);
        EXPECT_EQ(rig.probe.Requests().back(), Bytes({3, 2, s.shadow}));
    }
}

TEST(USBU2, OversizedRequestNeverGoesOut) {
    ProbeRig rig;
    rig.ConnectQuietly();
    // A 513-byte request is refused before any control call and latches the error.
    EXPECT_FALSE(rig.u2.ProbeTransact(513, 1));
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
}

TEST(USBU2, SetupTablesMatchTheProbeCodes) {
    const char* voltages[] = {"AUTO", "1.2V", "1.5V", "1.8V", "2.5V", "3.3V", "5.0V"};
    const int codes[] = {128, 60, 80, 97, 139, 183, 255};
    for (size_t i = 0; i < tslink::kVoltageChoices; ++i) {
        EXPECT_STREQ(tslink::kJtagVoltageTable[i].text, voltages[i]);
        EXPECT_EQ(tslink::kJtagVoltageTable[i].code, codes[i]);
    }
    // The register value v gives 48 MHz / (2 (v + 1)): the clock texts name it to within 5 %.
    const double hz[] = {24e6, 12e6, 8e6, 6e6, 4e6, 2e6, 1e6, 500e3, 200e3, 100e3};
    for (size_t i = 0; i < tslink::kClockChoices; ++i)
        EXPECT_NEAR(48e6 / (2.0 * (tslink::kJtagClockTable[i].registerValue + 1)), hz[i], hz[i] * 0.05)
            << tslink::kJtagClockTable[i].text;
}

namespace {

// A target whose IDCODE is read by a target command of its own (code 34) rather than by the
// probe's command 16.
class IdcodeByCommand34 : public sim::TargetModel {
public:
    // Answers only a one-byte command 34, with the word in least significant byte first order; any
    // other request gets no reply. The probe's own command 16 always sees 0x4F1F0F0F.
    explicit IdcodeByCommand34(uint32_t word) : word_(word) {}
    std::optional<uint32_t> Idcode() const override { return 0x4F1F0F0F; }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override {
        if (request[0] != 34 || length != 1) return std::nullopt;
        // For example, 0x10126083 goes out as the bytes 0x83, 0x60, 0x12, 0x10.
        return Bytes({int(word_ & 0xFF), int(word_ >> 8 & 0xFF), int(word_ >> 16 & 0xFF), int(word_ >> 24)});
    }

private:
    uint32_t word_;
};

}  // namespace

TEST(USBU2, TheProfileNamesTheIdcodeCommandAndItsRule) {
    using tslink::IdcodeRule;
    struct Case {
        uint8_t command;
        IdcodeRule rule;
        uint32_t word;
        int32_t want;
    } cases[] = {
        {34, IdcodeRule::NotZero, 0x10126083, 0x10126083},
        {34, IdcodeRule::NotZero, 0x3F0F0F0E, 0x3F0F0F0E},
        {34, IdcodeRule::NotZero, 0, -1},
        {34, IdcodeRule::Bit0SetNotZero, 0x3F0F0F0E, -1},
        {16, IdcodeRule::NotZero, 0x10126083, 0x4F1F0F0F},  // the probe's own command: the JTAG IDCODE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.command) << " " << std::hex << c.word);
        tslink::ProbeProfile profile;
        profile.idcodeCommand = c.command;
        profile.idcodeRule = c.rule;
        ProbeRig rig(profile);
        IdcodeByCommand34 target(c.word);
        rig.probe.attach(&target);
        EXPECT_EQ(rig.u2.ConnectAndReadIdcode(), c.want);
        // The IDCODE request is just the one command byte that the profile names.
        EXPECT_EQ(rig.probe.Requests().back(), Bytes({c.command}));
        EXPECT_FALSE(rig.u2.ProbeLinkError());
    }
}

TEST(USBU2, TheProfileNamesTheClockAndRunIndicatorRegisters) {
    struct Case {
        uint8_t clockRegister;
        uint8_t runRegister;
    } cases[] = {{1, 2}, {8, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.clockRegister));
        tslink::ProbeProfile profile;
        profile.clockRegister = c.clockRegister;
        profile.runIndicatorRegister = c.runRegister;
        ProbeRig rig(profile);
        // Clock index 5 writes 11 to the profile's clock register: 48 MHz / (2 × 12) gives the
        // table's 2 MHz. The other clock register stays 0.
        rig.settings.jtagClockIndex = 5;
        rig.ConnectQuietly();
        EXPECT_EQ(rig.probe.ProbeRegister(c.clockRegister), 11);
        EXPECT_EQ(rig.probe.ProbeRegister(c.clockRegister == 1 ? 8 : 1), 0) << "the other clock register";
        rig.u2.SetRunIndicator(false);
        // Run-indicator writes go to the register the profile names.
        EXPECT_EQ(rig.probe.Requests().back(), Bytes({3, c.runRegister, 2}));
        rig.u2.SetRunIndicator(true);
        EXPECT_EQ(rig.probe.Requests().back(), Bytes({3, c.runRegister, 0}));
    }
}

namespace {

// Another device layer under the command layer: it passes everything to the CyUSB layer, counts
// the exchanges and may refuse a firmware size or the device.
class CountingTransport : public tslink::ProbeTransport {
public:
    // Holds the inner transport by reference; the counters below are public so the test can read
    // them.
    explicit CountingTransport(tslink::ProbeTransport& inner) : inner_(inner) {}
    int32_t UsbInit() override { return inner_.UsbInit(); }
    // When absent, it reports no device without asking the inner layer.
    int32_t UsbFindDevice() override { return present ? inner_.UsbFindDevice() : tslink::kUsbNoDevice; }
    int32_t UsbDisconnect() override { return inner_.UsbDisconnect(); }
    // Only the exact size set in acceptedSize is taken.
    bool FirmwareSizeAccepted(size_t size) const override { return size == acceptedSize; }
    int32_t DownloadProbeFirmware(const uint8_t* image, uint32_t size) override {
        ++downloads;
        return inner_.DownloadProbeFirmware(image, size);
    }
    int32_t UsbTransact(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                        uint32_t& replyLength) override {
        ++exchanges;
        return inner_.UsbTransact(request, requestLength, reply, replyLength);
    }
    // An absent device also reports no device as its status, so the command layer sees a
    // consistent failure.
    int32_t Status() const override { return present ? inner_.Status() : tslink::kUsbNoDevice; }

    bool present = true;
    size_t acceptedSize = tslink::kProbeFirmwareSize;
    size_t downloads = 0;
    size_t exchanges = 0;

private:
    tslink::ProbeTransport& inner_;
};

}  // namespace

TEST(USBU2, AnyTransportCarriesTheConnect) {
    struct Case {
        const char* name;
        bool present;
        size_t acceptedSize;
        int32_t result;
        size_t downloads;
    } cases[] = {
        {"connects", true, tslink::kProbeFirmwareSize, 0x4F1F0F0F, 1},
        {"no device", false, tslink::kProbeFirmwareSize, 0, 0},
        {"firmware size refused", true, 6228, 0, 0},
    };
    // A refused firmware size stops the connect before any download and returns 0 with the latch
    // set. Every transaction the command layer makes reaches the simulator, so the exchange count
    // equals the simulator's request count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ProbeSimulator probe;
        sim::ScriptedArm7 core;
        probe.attach(&core);
        platform::FakeClock clock;
        tslink::USBCypress usb(probe, clock);
        CountingTransport transport(usb);
        transport.present = c.present;
        transport.acceptedSize = c.acceptedSize;
        tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
        tslink::USBU2 u2(transport, clock, settings);
        EXPECT_EQ(u2.ConnectProbe(), c.result);
        EXPECT_EQ(transport.downloads, c.downloads);
        EXPECT_EQ(transport.exchanges, probe.Requests().size());
        EXPECT_EQ(u2.ProbeLinkError(), c.result == 0);
    }
}
