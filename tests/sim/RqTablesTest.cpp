// The RQ emulator driver's tables and readers beside the simulated RQ emulator's own: the POD
// catalogue rows and the POD groups the emulator serves, the emulator model codes, the FPGA image
// key, the data folder, the image limits and IDCODEs, and what each side reads out of the same
// RQ.FMD.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mcs51-emulator-uvision/DataFolder.h"
#include "mcs51-emulator-uvision/EmulatorSetUp.h"
#include "mcs51-emulator-uvision/FMDU.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/USBU2.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "tests/mcs51-emulator-uvision/RqFixture.h"
#include "sim/emulator/RqContainer.h"
#include "sim/emulator/RqCypressPort.h"
#include "sim/emulator/RqFirmware.h"
#include "sim/emulator/RqModel.h"

namespace {

using rq::testing::Bytes;

// Maps the simulator's POD kinds onto the driver's groups. None, and any value the switch does not
// list, becomes PodGroup::None.
rq::PodGroup GroupOf(sim::RqPod pod) {
    switch (pod) {
        case sim::RqPod::Standard: return rq::PodGroup::Standard;
        case sim::RqPod::Hooks: return rq::PodGroup::Hooks;
        case sim::RqPod::BondOut: return rq::PodGroup::BondOut;
        case sim::RqPod::BType: return rq::PodGroup::BType;
        case sim::RqPod::LpcSmall: return rq::PodGroup::LpcSmall;
        case sim::RqPod::LpcFlash: return rq::PodGroup::LpcFlash;
        case sim::RqPod::Trainer: return rq::PodGroup::Trainer;
        case sim::RqPod::None: break;
    }
    return rq::PodGroup::None;
}

}  // namespace

TEST(RqTables, CatalogueRowsAsBothSidesReadThem) {
    // Runs to kPodRows inclusive, so both catalogues must hold kPodRows + 1 rows, row 0 among
    // them.
    for (int row = 0; row <= rq::kPodRows; ++row) {
        const rq::TPodType& driver = rq::PodCatalogue()[static_cast<size_t>(row)];
        const sim::RqPodRow& emulator = sim::RqPodCatalogue()[static_cast<size_t>(row)];
        EXPECT_EQ(driver.FpgaKey, emulator.fpgaKey) << "row " << row;
        EXPECT_EQ(driver.MonitorKey, emulator.monitorKey) << "row " << row;
        EXPECT_EQ(driver.PodCode, emulator.podCode) << "row " << row;
        EXPECT_EQ(driver.MonitorVersion, emulator.monitorVersion) << "row " << row;
    }
}

// Every row the driver gives a group is a POD the emulator can carry, with the same group and
// the code the catalogue gives it; the emulator knows no code the catalogue does not.
TEST(RqTables, PodsTheEmulatorServes) {
    // Starts at row 1, so row 0 is checked only by the catalogue test above.
    for (int row = 1; row <= rq::kPodRows; ++row) {
        const uint8_t code = sim::RqPodCodeOfRow(row);
        EXPECT_EQ(rq::PodGroupOfRow(row), GroupOf(sim::RqPodOfRow(row))) << "row " << row;
        if (rq::PodGroupOfRow(row) != rq::PodGroup::None) {
            // A row the driver puts in a group must get a nonzero code from the emulator. Any
            // nonzero code must equal the catalogue's, so the emulator has no code of its own.
            EXPECT_NE(code, 0) << "row " << row;
        }
        if (code != 0) {
            EXPECT_EQ(code, rq::PodCatalogue()[static_cast<size_t>(row)].PodCode) << "row " << row;
        }
    }
}

TEST(RqTables, EmulatorModelCodes) {
    // The emulator's list leaves out the driver's row 0, so its entry i is checked against driver
    // row i + 1, and the two lengths must agree.
    for (size_t i = 0; i < sim::kRqEmulatorModelCodes.size(); ++i)
        EXPECT_EQ(rq::EmulatorModels()[i + 1].ModelCode, sim::kRqEmulatorModelCodes[i]) << "row " << i + 1;
    EXPECT_EQ(static_cast<int>(sim::kRqEmulatorModelCodes.size()), rq::kEmulatorModelRows);
}

TEST(RqTables, FpgaImageKeys) {
    // Sweeps families 0 and 2, indexes from -1 to 10, which reach past the usual range, and all
    // eight combinations of the three flags taken from the bits of bits. Both sides must agree on
    // every key.
    for (uint8_t family : {0, 2})
        for (int index = -1; index <= 10; ++index)
            for (int bits = 0; bits < 8; ++bits) {
                const bool lv = bits & 1, lu = bits & 2, second = bits & 4;
                for (const std::string key : {"ST51", "HK52", "LF51"}) {
                    EXPECT_EQ(rq::FpgaImageKey(key, family, index, {lv, lu, second}),
                              sim::RqFpgaImageKey(key, family, index, {lv, lu, second}))
                        << key << " family " << int(family) << " index " << index << " flags " << bits;
                }
            }
}

TEST(RqTables, DataFolders) {
    // The paths include a drive root, a bare file name, a leading backslash, an empty string, a
    // trailing backslash and a folder name with a space, so both readers must agree on the edge
    // cases too.
    for (const char* path : {"C:\\Keil\\UV4\\Uv4.exe", "C:\\Keil\\UV2\\Uv2.exe", "D:\\a b\\c\\UV4\\x.exe",
                             "C:\\Uv4.exe", "Uv4.exe", "\\Uv4.exe", "", "C:\\Keil\\UV4\\"})
        EXPECT_EQ(rq::DataFolderOf(path), sim::RqDataFolderOf(path)) << path;
}

TEST(RqTables, LimitsKeysAndIds) {
    EXPECT_EQ(static_cast<size_t>(rq::kMonitorImageLimit), sim::kRqMonitorLimit);
    EXPECT_EQ(static_cast<size_t>(rq::kCypressFirmwareLimit), sim::kRqUsbMonitorLimit);
    EXPECT_EQ(std::string(rq::kFallbackMonitorKey), sim::kRqFallbackUsbMonitor);
    EXPECT_EQ(rq::kIdcodeCypress, sim::kRqIdcodeCypress);
    EXPECT_EQ(rq::kIdcodeLowVoltage, sim::kRqIdcodeLowVoltage);
    char ids[32];
    // %04X gives four uppercase hex digits, so the driver's product and release must appear in
    // that exact form inside the emulator's hardware id.
    std::snprintf(ids, sizeof ids, "PID_%04X&REV_%04X", rq::kMonitorProductId, rq::kMonitorRelease);
    EXPECT_NE(std::string(sim::kRqMonitorHardwareId).find(ids), std::string::npos) << sim::kRqMonitorHardwareId;
}

namespace {

// Runs the simulator's container reader and the driver's FMDU over the same file bytes, placed in
// the fixture's files as RQ.FMD.
class RqContainers : public rq::testing::DataFolderTest {
protected:
    // Every name the driver can load gives the same image on both sides; names the driver does
    // not load give the emulator no image.
    void ExpectSameEntries(const Bytes& file, const std::vector<std::string>& names) {
        std::string error;
        auto entries = sim::ReadRqContainer(file, error);
        ASSERT_TRUE(entries) << error;
        Put("RQ.FMD", file);
        rq::FMDU fmdu(files, kFolder);
        for (const std::string& name : names) {
            const int32_t n = fmdu.LoadFmdEntry(name);
            const Bytes driver(fmdu.EntryData(), fmdu.EntryData() + n);
            const sim::RqContainerEntry* e = sim::FindRqEntry(*entries, name);
            // A name the simulator does not find is compared with empty bytes, so for that name
            // the driver must load zero bytes.
            EXPECT_EQ(driver, e ? e->image : Bytes()) << name;
        }
    }
};

TEST_F(RqContainers, TheDeliveredContainer) {
    const Bytes file = rq::testing::ReadHostFile(std::string(TS_RQ_DATA_DIR) + "/RQ.FMD");
    std::string error;
    auto entries = sim::ReadRqContainer(file, error);
    ASSERT_TRUE(entries) << error;
    ASSERT_FALSE(entries->empty());
    std::vector<std::string> names;
    for (const sim::RqContainerEntry& e : *entries) names.push_back(e.name);
    // Every entry in the delivered file is checked by name, so the two readers must agree on each
    // image it holds.
    ExpectSameEntries(file, names);
}

TEST_F(RqContainers, KindsLengthsAndRepeatedNames) {
    using rq::testing::FmdFile;
    using rq::testing::StoredFmdData;
    const Bytes a = {1, 2, 3, 250}, b = {9, 8, 7};
    // Covers entry kinds 0, 1 and 7, a one-byte entry, an empty entry and PLAIN twice with
    // different contents. It only requires that both sides pick the same image.
    const Bytes file = FmdFile({{"PLAIN", 0, StoredFmdData(a, 0)},
                                {"XORED", 1, StoredFmdData(b, 1)},
                                {"OTHER", 7, StoredFmdData(a, 0)},
                                {"ONE", 0, {0x55}},
                                {"EMPTY", 1, {}},
                                {"PLAIN", 1, StoredFmdData(b, 1)}});
    // MISSING appears in no entry, so both sides must give it no image.
    ExpectSameEntries(file, {"PLAIN", "XORED", "OTHER", "ONE", "EMPTY", "MISSING"});
}

}  // namespace
