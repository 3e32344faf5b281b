// Golden traces of the Y6 connect: every request packet in order (all 64 bytes, with what the
// previous requests left in them) and every pause, written out step by step from the emulator's
// protocol for each state the emulator can be found in.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/arm-ads/EmulatorRig.h"
#include "link/common/LittleEndian.h"

using namespace emutest;

namespace {

// The request packets the emulator must see. The builder keeps its own packet and staging
// buffer, as the driver keeps them, so that bytes a command does not set are checked too.
class Expected {
public:
    std::vector<Packet> out;

    Expected() : staging_(ads::USBU::kStagingSize, 0) {}

    void Send(int code) {
        p_[0] = static_cast<uint8_t>(code);
        out.emplace_back(p_.begin(), p_.end());
    }
    void Identify() { Send(1); }
    void Flags(int op, int value) {
        p_[1] = static_cast<uint8_t>(op);
        p_[2] = static_cast<uint8_t>(value);
        Send(15);
    }
    void ReadCell(int position) {
        tslink::PutLe16(&p_[1], static_cast<uint32_t>(position));
        Send(3);
    }
    void WriteCell(int position, int value) {
        tslink::PutLe16(&p_[1], static_cast<uint32_t>(position));
        p_[16] = static_cast<uint8_t>(value);
        Send(2);
    }
    void Reset() { Send(33); }
    void Ir(int instruction) {
        p_[1] = 5;
        p_[2] = static_cast<uint8_t>(instruction);
        p_[3] = 0;
        Send(34);
    }
    void Dr(uint32_t bits) {
        tslink::PutLe16(&p_[1], bits);
        std::memcpy(&p_[16], staging_.data(), (bits + 7) / 8);
        Send(35);
    }
    void Piece(int mode, uint32_t bits, uint32_t offset) {
        p_[1] = static_cast<uint8_t>(mode);
        tslink::PutLe16(&p_[2], bits);
        p_[4] = static_cast<uint8_t>((bits + 7) / 8);
        std::memcpy(&p_[8], staging_.data() + offset, p_[4]);
        Send(36);
    }
    void Control(int value) {
        p_[1] = 10;
        tslink::PutLe16(&p_[2], static_cast<uint32_t>(value));
        Send(127);
    }
    void Clock(int selector) {
        p_[1] = static_cast<uint8_t>(selector);
        std::memcpy(&p_[16], ads::kClockTemplate, sizeof ads::kClockTemplate);
        Send(14);
    }
    void WriteIdentity(const std::string& name) {
        tslink::FillIdentity(identity_, name);
        std::copy(identity_.begin(), identity_.end(), p_.begin() + 1);
        Send(37);
    }
    void Stage(const uint8_t* image, size_t n) { std::memcpy(staging_.data(), image, n); }
    uint8_t* Staging() { return staging_.data(); }

    // The connect's opening: identify, the flag operations, the emulator's information block.
    void Opening() {
        Identify();
        Flags(5, 0);
        Flags(0, 0);
        Flags(1, 0);
        Flags(2, 0x05);  // the emulator's flag byte 0x01 with bit 2 set
        Send(4);
    }

    // Reading the monitor record that names a monitor of that name.
    void ReadMonitorRecord(const std::string& storedName) {
        for (int p = 0; p <= 8; ++p) ReadCell(p);
        ReadCell(16);
        for (size_t i = 0; i < storedName.size(); ++i) ReadCell(17 + static_cast<int>(i));
    }

    // Loading the monitor and writing its record (positions 6 and 7 as the emulator held them).
    void LoadMonitor(const ads::Y6Images& images) {
        for (int p = 0; p < 4; ++p) WriteCell(p, 0);
        Stage(images.monitor, images.monitorSize);
        const uint32_t length = 6143;
        for (uint32_t offset = 0; offset < length; offset += 128) {
            uint32_t count = std::min<uint32_t>(128, length - offset);
            for (uint32_t part = 0; part < 3 && (part == 0 || part * 48 < count); ++part) {
                p_[1] = static_cast<uint8_t>(part * 48);
                p_[2] = static_cast<uint8_t>(std::min<uint32_t>(48, count - part * 48));
                std::memcpy(&p_[16], staging_.data() + offset + part * 48, 48);
                Send(17);
            }
            for (int i = 0; i < 64; ++i) p_[i] = static_cast<uint8_t>(i + 2);
            tslink::PutLe16(&p_[1], 0x2000 + offset);
            Send(18);
        }
        const std::string& name = images.monitorName;
        WriteCell(16, static_cast<int>(name.size()));
        for (size_t i = 0; i < name.size(); ++i) WriteCell(17 + static_cast<int>(i), name[i]);
        const uint8_t record[8] = {0xA5, 0x5A, 0x00, 0xFF, 1, 16, 0x12, 0x34};
        for (int p = 0; p < 8; ++p) WriteCell(p, record[p]);
        WriteCell(8, tslink::ByteSum(record, 8));
    }

    // The logic IDCODE read; minorCell: the answer of position 5 when the first read is not the
    // B1 device's IDCODE (-1: it is).
    void ReadLogicIdcode(int minorCell) {
        Ir(9);
        Dr(32);
        if (minorCell < 0) return;
        ReadCell(5);
        if ((minorCell & 0xF0) == 0) return;
        Control(6);
        Dr(32);
    }

    void Startup() {
        Ir(12);
        staging_[0] = 0;
        staging_[1] = 0;
        Dr(13);
    }

    void Pieces(uint32_t length) {
        Piece(0, 448, 0);
        uint32_t left = length - 56;
        for (uint32_t k = 1; left != 0; ++k) {
            if (left >= 56) {
                left -= 56;
                Piece(left == 0 ? 2 : 1, 448, 56 * k);
            } else {
                Piece(2, 8 * left, 56 * k);
                left = 0;
            }
        }
    }

    // idPath: the answer of position 5 when the device is asked for its IDCODE (-1: the B1 device,
    // which answers at once).
    void FormB(const ads::Y6Images& images, int idPath) {
        Reset();
        Ir(0xFF);
        Stage(images.logicB, images.logicBSize);
        std::vector<uint8_t> saved(staging_.begin(), staging_.begin() + 50);
        Reset();
        Ir(0xFF);
        ReadLogicIdcode(idPath);
        for (const auto& sequence : ads::kFormBSequences) {
            Ir(5);
            std::memcpy(staging_.data(), sequence.bytes, sequence.Bytes());
            Dr(sequence.bits);
            Startup();
        }
        std::copy(saved.begin(), saved.end(), staging_.begin());
        Ir(5);
        Pieces(67864);
        Startup();
        staging_[0] = 0;
        for (int i = 0; i < 4; ++i) Ir(0xFF);
        Dr(1);
    }

    void FormA(const ads::Y6Images& images) {
        Stage(images.logicA, images.logicASize);
        Reset();
        ReadLogicIdcode(16);
        Control(2);
        Pieces(145883);
        Control(4);
        std::memset(staging_.data(), 0, 101);
        Piece(0, 448, 0);
        Piece(2, 134, 0);
        Control(3);
        Reset();
        Reset();
    }

    // The logic check's tail: a new identity when the configuration took, then the run indicator.
    void RunIndicator() {
        Send(10);
        Flags(5, 0);
        Flags(2, 0x05);
    }

    // The connect's end: the run indicator once more, the target's IDCODE.
    void Closing() {
        Flags(2, 0x05);
        Send(80);
    }

private:
    std::array<uint8_t, 64> p_{};
    std::vector<uint8_t> staging_;
    tslink::TEmulatorIdentity identity_{};
};

void ExpectSameRequests(const std::vector<Packet>& got, const std::vector<Packet>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "request " << i << " (code " << int(want[i][0]) << ")";
}

}  // namespace

TEST(Y6ConnectTrace, CurrentEmulatorLoadsNothing) {
    EmulatorRig rig;
    ads::Y6Images images = ads::BuiltInY6Images();
    Expected e;
    e.Opening();
    e.ReadMonitorRecord(images.monitorName);
    e.Reset();
    e.ReadLogicIdcode(-1);
    e.Send(5);
    e.Clock(3);
    e.Clock(2);
    e.Send(32);
    e.Send(38);
    e.RunIndicator();
    e.Closing();

    EXPECT_EQ(rig.usbu.ConnectAndReadIdcode(), 0x4F1F0F0F);
    ExpectSameRequests(rig.emulator.Requests(), e.out);
    EXPECT_TRUE(rig.clock.Waits().empty());
    EXPECT_TRUE(rig.model.GroupStores().empty());
    EXPECT_TRUE(rig.usbu.LogicReady());
    EXPECT_FALSE(rig.usbu.AVariant());
    EXPECT_EQ(rig.usbu.VoltageScale(), 37000);
    EXPECT_EQ(rig.usbu.EmulatorSerialWord(), rig.model.Setup().serial);
    EXPECT_EQ(rig.usbu.PodSerialWord(), rig.model.Setup().pod);
    EXPECT_EQ(rig.settings.firmwareVersion, 0x100u);
    EXPECT_EQ(rig.settings.softwareVersion, 0x100u);
    ASSERT_EQ(rig.model.ClockWrites().size(), 2u);
    EXPECT_EQ(rig.model.ClockWrites()[0].first, 3);
    EXPECT_EQ(rig.model.ClockWrites()[1].first, 2);
    EXPECT_EQ(rig.model.ClockWrites()[1].second,
              std::vector<uint8_t>(std::begin(ads::kClockTemplate), std::end(ads::kClockTemplate)));
    EXPECT_TRUE(rig.model.Faults().empty());
    EXPECT_TRUE(rig.emulator.Faults().empty());
}

TEST(Y6ConnectTrace, FreshEmulatorWithFormBLogic) {
    struct Case {
        const char* options;
        int idPath;  // the answer of position 5 when the device is not the B1 one
    } cases[] = {{"monitor=stale,configured=0,logic=B1", -1}, {"monitor=stale,configured=0,logic=B2", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        EmulatorRig rig(EmulatorRig::Setup(c.options));
        ads::Y6Images images = ads::BuiltInY6Images();
        Expected e;
        e.Opening();
        e.ReadMonitorRecord("Y6OLD1");
        e.LoadMonitor(images);
        e.Reset();
        e.ReadLogicIdcode(c.idPath);
        e.Send(5);
        e.Clock(3);
        e.Clock(2);
        e.Send(32);
        e.FormB(images, c.idPath);
        e.Send(32);
        e.WriteIdentity("Y6ADPARM");
        e.RunIndicator();
        e.Closing();

        EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
        ExpectSameRequests(rig.emulator.Requests(), e.out);
        EXPECT_TRUE(rig.clock.Waits().empty());
        // 47 groups of 128 bytes and one of 127 at 0x2000 to 0x3780.
        const auto& groups = rig.model.GroupStores();
        ASSERT_EQ(groups.size(), 48u);
        for (size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].first, 0x2000 + 128 * g);
            EXPECT_EQ(groups[g].second, g < 47 ? 128u : 127u);
        }
        EXPECT_TRUE(rig.model.MonitorLoaded());
        EXPECT_EQ(rig.model.LogicPieces(), 1212u);
        EXPECT_EQ(rig.model.LastStreamBytes(), 67864u);
        EXPECT_TRUE(rig.model.LogicIsConfigured());
        EXPECT_TRUE(tslink::IdentityNames(rig.model.Identity(), "Y6ADPARM"));
        EXPECT_TRUE(rig.usbu.LogicReady());
        EXPECT_FALSE(rig.usbu.AVariant());
        EXPECT_TRUE(rig.model.Faults().empty());
    }
}

TEST(Y6ConnectTrace, FreshEmulatorWithTheAVariant) {
    EmulatorRig rig(EmulatorRig::Setup("logic=A,configured=0"));
    ads::Y6Images images = ads::BuiltInY6Images();
    Expected e;
    e.Opening();
    e.ReadMonitorRecord(images.monitorName);
    e.Reset();
    e.ReadLogicIdcode(16);
    e.Send(5);
    e.Clock(3);
    e.Clock(2);
    e.Send(32);
    e.FormA(images);
    e.Send(32);
    e.WriteIdentity("Y6AADPARM");
    e.RunIndicator();
    e.Closing();

    EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
    ExpectSameRequests(rig.emulator.Requests(), e.out);
    EXPECT_TRUE(rig.clock.Waits().empty());
    EXPECT_TRUE(rig.usbu.AVariant());
    // 2606 pieces of the image (the last of 3 bytes) and the two zero pieces after it.
    EXPECT_EQ(rig.model.LogicPieces(), 2608u);
    EXPECT_TRUE(rig.model.LogicIsConfigured());
    EXPECT_TRUE(tslink::IdentityNames(rig.model.Identity(), "Y6AADPARM"));
    EXPECT_TRUE(rig.usbu.LogicReady());
    EXPECT_TRUE(rig.model.Faults().empty());
}

TEST(Y6ConnectTrace, ATornOrOlderMonitorRecordIsLoadedAgain) {
    struct Case {
        const char* options;
    } cases[] = {{"monitor=torn"}, {"monitor=minor15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        EmulatorRig rig(EmulatorRig::Setup(c.options));
        ads::Y6Images images = ads::BuiltInY6Images();
        Expected e;
        e.Opening();
        e.ReadMonitorRecord(images.monitorName);
        e.LoadMonitor(images);
        e.Reset();
        e.ReadLogicIdcode(-1);
        e.Send(5);
        e.Clock(3);
        e.Clock(2);
        e.Send(32);
        e.Send(38);
        e.RunIndicator();
        e.Closing();

        EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
        ExpectSameRequests(rig.emulator.Requests(), e.out);
        EXPECT_TRUE(rig.model.MonitorLoaded());
        EXPECT_EQ(rig.model.Parameter(0), 0xA5);
        EXPECT_EQ(rig.model.Parameter(5), 16);
        EXPECT_TRUE(rig.model.Faults().empty());
    }
}

TEST(Y6ConnectTrace, LogicIdcodeOnBothPathsOfPositionFive) {
    struct Case {
        const char* options;
        uint8_t minor;
        std::vector<int> codes;
        uint32_t idcode;
        bool aVariant;
    } cases[] = {
        {"logic=B1", 16, {34, 35}, 0x93C06120, false},
        // Below 16 the A variant is taken for granted after the single shift.
        {"logic=A", 15, {34, 35, 3}, 0xDD200802, true},
        {"logic=X", 15, {34, 35, 3}, 0xDD200802, true},
        // From 16 the device is asked a second time on its second path.
        {"logic=A", 16, {34, 35, 3, 127, 35}, 0xDD200802, true},
        {"logic=B2", 16, {34, 35, 3, 127, 35}, 0x93006180, false},
        {"logic=X", 16, {34, 35, 3, 127, 35}, sim::kOtherLogicIdcode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " minor " + std::to_string(c.minor));
        EmulatorRig rig(EmulatorRig::Setup(c.options));
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        rig.model.SetParameter(5, c.minor);
        (void)rig.usbu.EmulatorJtagReset();
        rig.emulator.ResetRecord();
        EXPECT_EQ(rig.usbu.ReadLogicIdcode(), c.idcode);
        EXPECT_EQ(rig.usbu.AVariant(), c.aVariant);
        std::vector<int> codes;
        for (const Packet& p : rig.emulator.Requests()) codes.push_back(p[0]);
        EXPECT_EQ(codes, c.codes);
    }
}
