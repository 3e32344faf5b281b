// Golden traces of the whole connect: every request byte in order and every wait.

#include <gtest/gtest.h>

#include "tests/link/probe/ProbeFixture.h"

using namespace probetest;

namespace {

using Request = std::vector<uint8_t>;

// The connect as the probe must see it, written out step by step from the probe's protocol.
class ExpectedConnect {
public:
    // One element per request, in the order the probe must receive them; the helpers below only
    // append to it.
    std::vector<Request> out;

    void Add(std::initializer_list<int> bytes) { out.push_back(Bytes(bytes)); }
    void Ir(int code) { Add({6, 8, code}); }
    // The count goes out low byte first: Idle(20) gives {9, 20, 0}, and Idle(300) would give {9,
    // 0x2C, 0x01}.
    void Idle(int n) { Add({9, n & 0xFF, n >> 8}); }
    // Every capture is the same six bytes, unlike the fixed check word sent in Logic.
    void Capture() { Add({7, 32, 0xFF, 0xFF, 0xFF, 0xFF}); }
    void Reg(int code) { Add({5, code}); }

    // The code and the mode each go out as two requests, 0x10 with the low nibble and 0x20 with
    // the high nibble. Code 183 (0xB7) gives Reg(0x17), Reg(0x2B); code 0x80 gives Reg(0x10),
    // Reg(0x28). The changed flag adds the 0x34/0x70 and 0x35/0x70 pairs, so there are 12 requests
    // instead of 8.
    void Voltage(int code, int mode, bool changed) {
        Reg(0x10 | (code & 0x0F));
        Reg(0x20 | (code >> 4));
        if (changed) { Reg(0x34); Reg(0x70); }
        Reg(0x60);
        Reg(0x10 | mode);
        Reg(0x20 | (mode >> 4));
        if (changed) { Reg(0x35); Reg(0x70); }
        Reg(0x50);
        Reg(0x41);
        Reg(0x00);
    }

    // Takes no arguments, so this part of the trace is the same in every voltage and clock case.
    void IdWords() {
        Ir(0x16); Capture();
        Ir(0x17); Idle(1); Capture();
        Ir(0x55); Idle(1); Ir(0x03); Idle(1); Ir(0x15); Idle(1); Ir(0x1E); Idle(1); Ir(0xFF); Idle(20);
        Ir(0x17); Idle(1);
        Capture();
        Ir(0x16); Capture();
    }

    // Sends 295 blocks of 24 bytes, 7080 bytes in all, straight from images.logic, so a shorter
    // image would read past its end here. The clock register value only appears in the last
    // request.
    void Logic(const tslink::ProbeImages& images, int clockRegister) {
        Ir(0x16); Capture();
        Ir(0x1C);
        Request wide{7, 160};
        wide.insert(wide.end(), 20, 0xFF);
        out.push_back(wide);
        Ir(0x55); Idle(1); Ir(0x03); Idle(1); Ir(0x14); Idle(10); Ir(0x21); Idle(1);
        // Each block request is {11, 192} followed by its 24 image bytes; BadImagesAreNotSent
        // looks for first byte 11 to detect any block that was sent.
        for (size_t b = 0; b < 295; ++b) {
            Request block{11, 192};
            block.insert(block.end(), images.logic + 24 * b, images.logic + 24 * b + 24);
            out.push_back(block);
        }
        Ir(0x17);
        Request check{7, 32, 0x78, 0x56, 0x34, 0x12};
        out.push_back(check);
        Ir(0x1A); Idle(10); Ir(0x2F); Idle(50); Ir(0xFF); Ir(0x1E); Idle(50); Ir(0xFF); Idle(1);
        Ir(0x17); Idle(1); Capture();
        Ir(0x16); Capture();
        // This is the request that sets probe register 1; tests check it through ProbeRegister(1)
        // and as the second-to-last request.
        Add({3, 1, clockRegister});
    }

    // Fixed order: requests 0, 1 and 2, then voltage, ID words, logic and the closing {16}.
    // OutOfRangeIndexes relies on {16} being the last request.
    static std::vector<Request> Whole(int voltageCode, int mode, bool changed, int clockRegister) {
        ExpectedConnect e;
        e.Add({0});
        e.Add({1});
        e.Add({2});
        e.Voltage(voltageCode, mode, changed);
        e.IdWords();
        e.Logic(tslink::BuiltInProbeImages(), clockRegister);
        e.Add({16});
        return e.out;
    }
};

// Checks the count first, then stops at the first request that differs and reports its index. The
// ASSERTs return only from this helper, not from the calling test.
void ExpectSameRequests(const std::vector<Request>& got, const std::vector<Request>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "request " << i;
}

}  // namespace

// The held code and auto flag decide whether a change is sent. Index 5 with 183 already held sends
// none; with 97 held it sends 183. AUTO (index 0) always yields code 0x80 in mode 1, changed
// unless the probe already holds 0x80 in auto mode. Clock indexes 2, 6, 0 and 9 give registers 2,
// 23, 0 and 239.
TEST(ConnectTrace, WholeConnectForEachVoltageSituation) {
    struct Case {
        const char* name;
        uint32_t voltageIndex;
        uint32_t clockIndex;
        uint8_t heldCode;
        bool heldAuto;
        int code;
        int mode;
        bool changed;
        int clockRegister;
    } cases[] = {
        {"probe holds 3.3V", 5, 2, 183, false, 183, 0, false, 2},
        {"probe holds 1.8V, 3.3V chosen", 5, 6, 97, false, 183, 0, true, 23},
        {"AUTO, probe not in auto mode", 0, 0, 183, false, 0x80, 1, true, 0},
        {"AUTO, probe already in auto mode", 0, 9, 0x80, true, 0x80, 1, false, 239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRig rig;
        rig.probe.HoldVoltage(c.heldCode, c.heldAuto);
        rig.probe.SetVersion(0x010203);
        rig.settings.jtagVoltageIndex = c.voltageIndex;
        rig.settings.jtagClockIndex = c.clockIndex;

        EXPECT_EQ(rig.u2.ConnectAndReadIdcode(), 0x4F1F0F0F);
        EXPECT_FALSE(rig.u2.ProbeLinkError());
        ExpectSameRequests(rig.probe.Requests(), ExpectedConnect::Whole(c.code, c.mode, c.changed, c.clockRegister));
        // Exactly four waits, in this order, for every voltage case.
        EXPECT_EQ(rig.clock.Waits(), (std::vector<uint32_t>{100, 100, 3500, 100}));

        // The firmware went in byte for byte, the logic image block for block.
        auto images = tslink::BuiltInProbeImages();
        EXPECT_EQ(rig.probe.LoadedFirmware(),
                  std::vector<uint8_t>(images.firmware, images.firmware + images.firmwareSize));
        EXPECT_TRUE(rig.probe.LogicMatches());
        EXPECT_EQ(rig.probe.ProbeRegister(1), c.clockRegister);
        EXPECT_EQ(rig.probe.HeldVoltageCode(), c.code);
        EXPECT_EQ(rig.probe.HeldAutoVoltage(), c.mode == 1);
        EXPECT_EQ(rig.settings.targetIdcode, 0x4F1F0F0F);
        // SetVersion(0x010203) leaves 0x0203, so only the low 16 bits of the probe version are
        // kept.
        EXPECT_EQ(rig.settings.firmwareVersion, 0x0203u);
        EXPECT_EQ(rig.settings.softwareVersion, 0x100u);
        EXPECT_TRUE(rig.probe.Faults().empty());
        // Every handle opened during the connect is closed again.
        EXPECT_EQ(rig.probe.Opens(), rig.probe.Closes());
        EXPECT_TRUE(rig.boxes.empty());
    }
}

// With, for example, 100 requests, this expects 202 opens and 204 control calls.
TEST(ConnectTrace, ConnectCostsTwoOpensPerCommand) {
    ProbeRig rig;
    (void)rig.u2.ConnectProbe();
    size_t commands = rig.probe.Requests().size();
    // One presence check, one open around the firmware download, two per command.
    EXPECT_EQ(rig.probe.Opens(), 2 + 2 * commands);
    EXPECT_EQ(rig.probe.ControlCalls(), 4 + 2 * commands);
}

// The values the probe reported during the connect stay readable through u2 afterwards, without
// another connect.
TEST(ConnectTrace, ProbeInformationIsKeptForTheSetupDialog) {
    ProbeRig rig;
    rig.probe.HoldVoltage(139, false);
    rig.probe.SetIdentityWords(0x12A5B00C, 0xCAFEF00D);
    rig.probe.SetTargetVoltageByte(200);
    rig.settings.jtagVoltageIndex = 4;
    (void)rig.u2.ConnectProbe();
    EXPECT_EQ(rig.u2.VoltageCodeByte(), 139);
    EXPECT_EQ(rig.u2.AutoVoltageByte(), 0);
    EXPECT_EQ(rig.u2.TargetVoltageByte(), 200);
    EXPECT_EQ(rig.u2.ProbeIdWord1(), 0x12A5B00Cu);
    EXPECT_EQ(rig.u2.ProbeIdWord2(), 0xCAFEF00Du);
}

// In these cases any clock index of 10 or more becomes 2, and a voltage index of 7 or 0xFFFFFFFF
// becomes 0. Index 6 and clock index 9 are kept. The register follows the corrected index: 2 gives
// 2, and 9 gives 239.
TEST(ConnectTrace, OutOfRangeIndexesAreCorrectedBeforeTheClockIsProgrammed) {
    struct Case {
        uint32_t clock, voltage, wantClock, wantVoltage;
        int clockRegister;
    } cases[] = {{12, 7, 2, 0, 2}, {10, 6, 2, 6, 2}, {9, 0xFFFFFFFF, 9, 0, 239}, {0x80000000, 1, 2, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        ProbeRig rig;
        rig.settings.jtagClockIndex = c.clock;
        rig.settings.jtagVoltageIndex = c.voltage;
        (void)rig.u2.ConnectProbe();
        EXPECT_EQ(rig.settings.jtagClockIndex, c.wantClock);
        EXPECT_EQ(rig.settings.jtagVoltageIndex, c.wantVoltage);
        EXPECT_EQ(rig.probe.ProbeRegister(1), c.clockRegister);
        auto requests = rig.probe.Requests();
        EXPECT_EQ(requests.back(), Bytes({16}));
        EXPECT_EQ(requests[requests.size() - 2], Bytes({3, 1, c.clockRegister}));
    }
}

TEST(ConnectTrace, AFailedExchangeAnywhereStopsAllTraffic) {
    // Count the control calls of a good connect, then fail each one in turn.
    size_t total;
    {
        ProbeRig rig;
        (void)rig.u2.ConnectProbe();
        total = rig.probe.ControlCalls();
    }
    // Fails each control call of a good connect in turn, from the first to the last.
    for (size_t n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        ProbeRig rig;
        rig.probe.FailExchangeAt(n);
        int32_t id = rig.u2.ConnectProbe();
        EXPECT_TRUE(rig.u2.ProbeLinkError());
        EXPECT_EQ(id, -1);
        // Nothing after the first failed bulk transfer. The firmware load makes its four calls
        // whatever fails among them, but for a failed hold, which ends it.
        auto trace = rig.probe.Trace();
        // When the first call (the hold) fails, the load ends after one call. Otherwise the load's
        // four calls run even if one of them fails, so entries before firmwareCalls are not
        // treated as the stopping failure.
        const size_t firmwareCalls = n == 1 ? 1 : 4;
        size_t firstFailed = trace.size();
        for (size_t i = 0; i < trace.size(); ++i)
            if (!trace[i].ok && trace[i].kind != sim::ProbeTraceEntry::Kind::FirmwareLoad && i >= firmwareCalls) {
                firstFailed = i;
                break;
            }
        ASSERT_LT(firstFailed, trace.size());
        // The failing exchange must be the last traced entry: nothing is sent after it.
        EXPECT_EQ(firstFailed + 1, trace.size());
        EXPECT_EQ(rig.probe.OverlapFaults(), 0u);
        EXPECT_EQ(rig.probe.OpenHandles(), 0u);

        // The neutral results without traffic, until the next open.
        size_t calls = rig.probe.ControlCalls();
        EXPECT_EQ(rig.u2.ReadProbeVersion(), 0u);
        EXPECT_EQ(rig.u2.ReadTargetIdcode(), -1);
        EXPECT_EQ(rig.probe.ControlCalls(), calls);
        EXPECT_EQ(rig.u2.ConnectProbe(), 0x4F1F0F0F);
        EXPECT_FALSE(rig.u2.ProbeLinkError());
    }
}

// No probe gives 0, not the -1 of a failed exchange. Only the presence check runs: no control
// calls and no waits.
TEST(ConnectTrace, NoProbeGivesZeroAndOnlyThePresenceCheck) {
    ProbeRig rig;
    rig.probe.SetDevicePresent(false);
    EXPECT_EQ(rig.u2.ConnectAndReadIdcode(), 0);
    EXPECT_EQ(rig.settings.targetIdcode, 0);
    EXPECT_TRUE(rig.u2.ProbeLinkError());
    EXPECT_EQ(rig.probe.Finds(), 1u);
    EXPECT_EQ(rig.probe.ControlCalls(), 0u);
    EXPECT_TRUE(rig.clock.Waits().empty());
}

TEST(ConnectTrace, BadImagesAreNotSent) {
    auto builtIn = tslink::BuiltInProbeImages();
    // 7056 bytes is 294 blocks of 24, one short of the 295 that Logic sends.
    std::vector<uint8_t> shortLogic(builtIn.logic, builtIn.logic + 7056);
    std::vector<uint8_t> longFirmware(9000, 0x11);
    std::vector<uint8_t> shortFirmware(4096, 0x11);
    struct Case {
        const char* name;
        tslink::ProbeImages images;
        int32_t result;
        bool firmwareSent;
    } cases[] = {
        {"logic image one block short", {builtIn.firmware, builtIn.firmwareSize, shortLogic.data(), shortLogic.size()}, -1, true},
        {"firmware over 8 KB", {longFirmware.data(), longFirmware.size(), builtIn.logic, builtIn.logicSize}, 0, false},
        {"firmware of only 4 KB", {shortFirmware.data(), shortFirmware.size(), builtIn.logic, builtIn.logicSize}, 0, false},
    };
    // A result of -1 means the firmware went out before the bad logic image stopped the connect. A
    // result of 0 means the firmware was refused before anything was sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRig rig(tslink::ProbeProfile{c.images});
        EXPECT_EQ(rig.u2.ConnectProbe(), c.result);
        EXPECT_TRUE(rig.u2.ProbeLinkError());
        // Zero in all three cases, so the short logic image is caught before its first block would
        // be sent.
        EXPECT_EQ(rig.probe.LogicBlocks(), 0u);
        bool firmwareSent = false;
        for (const auto& e : rig.probe.Trace())
            if (e.kind == sim::ProbeTraceEntry::Kind::FirmwareLoad) firmwareSent = true;
        EXPECT_EQ(firmwareSent, c.firmwareSent);
        for (const auto& r : rig.probe.Requests()) EXPECT_NE(r[0], 11) << "a logic block went out";
    }
}
