// The numbers and records the emulator drivers use beside those the simulated emulators keep:
// what both emulators share (acknowledge, record marker, identity record, the FPGAs' IDCODEs and
// configuration packets), the Y6 emulator's own (monitor version, logic names, images, core-state
// image, word masks) and the packet size. Each side keeps its own copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arm-ads/USBU.h"
#include "link/emulator/EmulatorCommands.h"
#include "link/emulator/EmulatorLogic.h"
#include "link/emulator/EmulatorPipeLink.h"
#include "link/probe/ArmCoreState.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/EmulatorWire.h"
#include "sim/emulator/Housekeeping.h"
#include "sim/emulator/Y6Model.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

}  // namespace

TEST(EmulatorTables, SharedNumbers) {
    struct Pair {
        const char* name;
        uint64_t driver, simulator;
    } pairs[] = {
        {"packet size", tslink::kEmulatorPacketSize, sim::kEmulatorPacket},
        {"acknowledge", tslink::kEmulatorAck, sim::kEmulatorAck},
        {"second FPGA IDCODE", tslink::kLogicIdcodeSecond, sim::kLogicIdcodeSecond},
        {"packet-form FPGA IDCODE 1", tslink::kLogicIdcodePackets1, sim::kLogicIdcodePackets1},
        {"packet-form FPGA IDCODE 2", tslink::kLogicIdcodePackets2, sim::kLogicIdcodePackets2},
        {"Y6 logic A IDCODE", ads::kLogicIdcodeA, sim::kLogicIdcodeSecond},
        {"Y6 logic B1 IDCODE", ads::kLogicIdcodeB1, sim::kLogicIdcodePackets1},
        {"Y6 logic B2 IDCODE", ads::kLogicIdcodeB2, sim::kLogicIdcodePackets2},
        {"Y6 monitor major", ads::kMonitorMajor, sim::kY6MonitorMajor},
        {"Y6 monitor minor", ads::kMonitorMinor, sim::kY6MonitorMinor},
        {"Y6 core-state image", tslink::kCoreStateImageSize, sim::kY6CoreStateImageSize},
    };
    for (const Pair& p : pairs) EXPECT_EQ(p.driver, p.simulator) << p.name;
    EXPECT_EQ(Bytes(tslink::kRecordMarker, 4), Bytes(sim::kRecordMarker, 4));
    EXPECT_EQ(std::string(ads::kLogicNameA), sim::kY6LogicNameA);
    EXPECT_EQ(std::string(ads::kLogicNameB), sim::kY6LogicNameB);
}

TEST(EmulatorTables, ConfigurationPacketsOfThePacketFormFpgas) {
    const auto& simulator = sim::LogicConfigurePackets();
    ASSERT_EQ(simulator.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const tslink::LogicSequence& driver = tslink::kLogicConfigurePackets[i];
        EXPECT_EQ(driver.bits, 8 * simulator[i].size()) << "packet " << i;
        EXPECT_EQ(Bytes(driver.bytes, driver.Bytes()), simulator[i]) << "packet " << i;
    }
}

TEST(EmulatorTables, WordMasksOfTheMemoryCommands) {
    for (uint32_t words = 0; words <= 14; ++words) EXPECT_EQ(ads::WordMask(words), sim::Y6WordMask(words)) << words;
}

// The record the emulator keeps is the one the driver accepts, and the driver's record is the
// one the emulator writes, for names up to and past the 16 characters a record holds.
TEST(EmulatorTables, IdentityRecordBothWays) {
    for (const std::string name : {"Y6ADPARM", "Y6AADPARM", "Y3ST51", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ"}) {
        sim::EmulatorHousekeeping hk(256, 0xFF);
        hk.identity.fill(0xFF);
        hk.NameIdentity(name);
        tslink::TEmulatorIdentity driver;
        driver.fill(0xFF);
        tslink::FillIdentity(driver, name);
        EXPECT_EQ(Bytes(driver.data(), driver.size()), Bytes(hk.identity.data(), hk.identity.size())) << name;
        EXPECT_TRUE(tslink::IdentityNames(driver, name.substr(0, tslink::kMaxRecordName))) << name;
    }
}

TEST(EmulatorTables, BothSidesTakeTheDeliveredY6Images) {
    const ads::Y6Images driver = ads::BuiltInY6Images();
    const sim::Y6Images emulator = sim::DeliveredY6Images();
    EXPECT_EQ(driver.monitorName, emulator.monitorName);
    EXPECT_EQ(Bytes(driver.monitor, driver.monitorSize), Bytes(emulator.monitor, emulator.monitorSize));
    EXPECT_EQ(Bytes(driver.logicA, driver.logicASize), Bytes(emulator.logicA, emulator.logicASize));
    EXPECT_EQ(Bytes(driver.logicB, driver.logicBSize), Bytes(emulator.logicB, emulator.logicBSize));
    EXPECT_EQ(emulator.monitorSize, ads::kMonitorImageSize);
    EXPECT_EQ(emulator.logicASize, ads::kLogicAImageSize);
    EXPECT_EQ(emulator.logicBSize, ads::kLogicBImageSize);
}
