// The XC800 probe link: the SFR address map, the device lookup with its family and region rows,
// the stop-pc corrections and the block-length bound, against a small scripted OCDS target.
#include <gtest/gtest.h>

#include <map>

#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "mcs51-probe-uvision/USBXc800.h"
#include "platform/Clock.h"
#include "platform/Lock.h"
#include "sim/ProbeSim.h"
#include "sim/TargetModel.h"

namespace {

using namespace xc800;

TEST(Xc800Link, MapSfrAddressForms) {
    struct Case {
        uint32_t address, probe;
    } cases[] = {
        {0x81, 0x22335},   {0x82, 0x2231C},  {0x83, 0x2231D}, {0x8F, 0x22330},    {0xA8, 0x2231B},
        {0xBF, 0x2231A},   {0xD0, 0x22332},  {0xE0, 0x2231F}, {0xF0, 0x2231E},    {0x90, 0x40010},
        {0xB3, 0x40033},   {0x100BB, 0x22331}, {0x10890, 0x40090}, {0x108F0, 0x400F0},
        // Paged SFRs: page << 15 | the group's offset | SFR & 0x7F.
        {0x105B3, 0x40000 + 5 * 0x8000 + 0x3F00 + 0x33}, {0x10080, 0x40000 + 0x3200},
        {0x10791, 0x40000 + 7 * 0x8000 + 0x3200 + 0x11}, {0x1029A, 0x40000 + 2 * 0x8000 + 0x2300 + 0x1A},
        {0x103FF, 0x40000 + 3 * 0x8000 + 0x2300 + 0x7F}, {0x101CA, 0x40000 + 1 * 0x8000 + 0x5100 + 0x4A},
        {0x106D3, 0x40000 + 6 * 0x8000 + 0x5100 + 0x53},
        // A paged form of an SFR outside the four groups: the unpaged address.
        {0x105E0, 0x40060},
        // Forms without a mapping.
        {0x00190, kUnmapped}, {0x20090, kUnmapped}, {0xFF0090, kUnmapped},
    };
    for (const Case& c : cases) EXPECT_EQ(MapSfrAddress(c.address), c.probe) << std::hex << c.address;
}

TEST(Xc800Link, DeviceLookupSelectsTheFamilysRegionsAndWindow) {
    const std::string ini =
        "0x10122083, XC886 24K, XC886, 8\n0x100F5083, XC866 12K, XC866, 8\n0x10138083, XC866 4K, XC866, 8\n"
        "0x10000083, any XC886, XC886, 8\n0x10126083, XC886 B, XC886, 8\n0x0018B083, XC167, XC166, 8\n";
    tslink::JtagDeviceList list;
    list.LoadJtagIniText(std::vector<uint8_t>(ini.begin(), ini.end()));
    struct Case {
        uint32_t idcode;
        uint16_t index;
        int32_t chip;
        std::vector<uint32_t> firsts;  // the selected regions' first addresses
        uint32_t windowLast;
        uint32_t writeOffset0;  // the first region's write offset
    } cases[] = {
        {0x10122083, 1, 5, {0x0000, 0xA000, 0xF000}, 0xF5FF, 0},
        {0x10126083, 5, 5, {0x0000, 0xA000, 0xF000}, 0xF5FF, 0},
        {0x100F5083, 2, 4, {0x0000, 0xA000, 0xF000}, 0xF1FF, 0},
        {0x10138083, 3, 4, {0x0000, 0xA000, 0xF000}, 0xF1FF, 0xA000},
        // The masked search: top and low byte equal, middle bits free; the entry's own IDCODE
        // picks the family row (0x83 with mask 0xFF for the chip-5 family).
        {0x10555083, 4, 5, {0x0000, 0xA000, 0xF000}, 0xF5FF, 0},
        // A low byte that differs is never found.
        {0x10555084, 0, 0, {}, 0xF1FF, 0},
        // A chip without a family row keeps the default window and no regions.
        {0x0018B083, 6, 1, {}, 0xF1FF, 0},
    };
    for (const Case& c : cases) {
        Xc800Selection sel;
        sel.windowLast = 0x1234;  // reset by the lookup
        EXPECT_EQ(FindXc800Device(list, c.idcode, sel), c.index) << std::hex << c.idcode;
        EXPECT_EQ(sel.chipRegionId, c.chip) << std::hex << c.idcode;
        ASSERT_EQ(sel.regions.size(), c.firsts.size()) << std::hex << c.idcode;
        for (size_t i = 0; i < c.firsts.size(); ++i) EXPECT_EQ(sel.regions[i].first, c.firsts[i]);
        EXPECT_EQ(sel.windowFirst, 0xF000u);
        EXPECT_EQ(sel.windowLast, c.windowLast) << std::hex << c.idcode;
        if (!sel.regions.empty()) {
            EXPECT_EQ(sel.regions[0].writeOffset, c.writeOffset0);
        }
    }
}

// An OCDS target that answers reads from a byte map and records writes.
class ScriptedOcds : public sim::TargetModel {
public:
    std::map<uint32_t, uint8_t> bytes;
    std::vector<std::pair<uint32_t, uint8_t>> writes;
    std::optional<uint32_t> Idcode() const override { return 0x10122083; }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* r, size_t length) override {
        const uint32_t address = length >= 6 ? uint32_t(r[1] | r[2] << 8 | r[3] << 16 | r[4] << 24) : 0;
        switch (r[0]) {
        case 32: return std::vector<uint8_t>{0x81};
        case 33: return std::vector<uint8_t>{0, 0};
        case 34: return std::vector<uint8_t>{0x83, 0x20, 0x12, 0x10};
        case 35: return std::vector<uint8_t>{0, 2};
        case 36: {
            std::vector<uint8_t> reply{0, 0};
            for (uint32_t i = 0; i < r[5]; ++i) reply.push_back(bytes[address + i]);
            return reply;
        }
        case 37:
            for (uint32_t i = 0; i < r[5]; ++i) writes.emplace_back(address + i, r[6 + i]);
            return std::vector<uint8_t>{0, 0};
        default: return std::nullopt;
        }
    }
};

struct LinkRig {
    sim::ProbeSimulator probe;
    ScriptedOcds target;
    platform::FakeClock clock;
    tslink::USBCypress usb{probe, clock};
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2{usb, clock, settings, Xc800ProbeProfile()};
    platform::RecursiveLock lock;
    USBXc800 link{u2, lock};
    LinkRig() {
        probe.attach(&target);
        // The connect itself is tested elsewhere; here it only opens the session.
        (void)link.ConnectProbe();
        probe.ResetRecord();
        target.writes.clear();
    }
};

TEST(Xc800Link, StopPcCorrections) {
    struct Case {
        uint8_t reason, mode;
        uint16_t pc;
    } cases[] = {
        {0x01, 0x00, 0x1232}, {0x02, 0xE0, 0x1232}, {0x08, 0x00, 0x1232}, {0x20, 0x00, 0x1233},
        {0x10, 0x00, 0x1233}, {0x00, 0xF0, 0x1233}, {0x00, 0xE0, 0x1234}, {0x00, 0x00, 0x1234},
    };
    for (const Case& c : cases) {
        LinkRig rig;
        rig.target.bytes = {{kSavePc, 0x12}, {kSavePc + 1, 0x34}, {kOcdsReason, c.reason}, {kOcdsMode, c.mode}};
        uint16_t pc = 0;
        EXPECT_TRUE(rig.link.ReadStopPC(pc));
        EXPECT_EQ(pc, c.pc) << int(c.reason) << " " << int(c.mode);
        // The stop reason is cleared after every read.
        ASSERT_EQ(rig.target.writes.size(), 1u);
        EXPECT_EQ(rig.target.writes[0], std::make_pair(kOcdsReason, uint8_t(0)));
    }
}

TEST(Xc800Link, PcWriteGoAndStepSequences) {
    LinkRig rig;
    EXPECT_TRUE(rig.link.OcdsStep(0xABCD));
    const std::vector<std::pair<uint32_t, uint8_t>> pcWrite = {
        {kSavePc, 0xAB}, {kSavePc + 1, 0xCD}, {kOcdsReason, 0}, {kOcdsMode, kModePcWritten}};
    std::vector<std::pair<uint32_t, uint8_t>> expected = pcWrite;
    for (uint32_t i = 0; i < 16; ++i) expected.emplace_back(0x1F000 + i, 0);  // the saved bytes back
    expected.emplace_back(kOcdsMode, kModeStep);
    EXPECT_EQ(rig.target.writes, expected);
    // The start command closes the sequence.
    EXPECT_EQ(rig.probe.Requests().back(), std::vector<uint8_t>{32});
}

TEST(Xc800Link, ABlockReadLongerThanAReplyHoldsIsRefusedWithoutAnExchange) {
    LinkRig rig;
    std::vector<uint8_t> buffer(300);
    EXPECT_TRUE(rig.link.ReadMemoryBlock(0x10000, buffer.data(), kMaxReadBlock));
    const size_t exchanges = rig.probe.Requests().size();
    EXPECT_FALSE(rig.link.ReadMemoryBlock(0x10000, buffer.data(), kMaxReadBlock + 1));
    EXPECT_FALSE(rig.link.ReadMemoryBlock(0x10000, buffer.data(), 255));
    EXPECT_EQ(rig.probe.Requests().size(), exchanges);
    EXPECT_FALSE(rig.link.LinkError());
}

}  // namespace
