// The MCU database: its directory, the chosen CPU's description, and the sample delivered with
// the driver.
#include <gtest/gtest.h>

#include <functional>

#include "RqFixture.h"
#include "mcs51-emulator-uvision/McuDatabase.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/PrjOpt.h"

namespace rq::testing {
namespace {

// Numbered across vendors, the MCUs are A1=1, A2=2, G1=3, G2=4 and G3=5, and MdbFile seeds their
// description blocks 1 to 5 in that order. Beta has no MCUs, and Gamma's name is longer than the
// 40 characters the directory keeps. The third field, -1, makes MdbFile point each MCU at the
// block it writes for it.
const std::vector<FixtureVendor> kThreeVendors = {
    {"Alpha", {{"A1", 0x1, -1}, {"A2", 0x6, -1}}},
    {"Beta", {}},
    {"Gamma with a name longer than forty characters in all", {{"G1", 0x10000000, -1}, {"G2", -1, -1}, {"G3", 4, -1}}},
};

// Each Read writes the bytes as RQ.MDB into the mapped folder and parses them into the same db, so
// a test can check what a later, failing Read leaves of an earlier success.
class McuDatabaseFile : public DataFolderTest {
protected:
    bool Read(const Bytes& file) {
        Put("RQ.MDB", file);
        return ReadMcuDatabase(files, kFolder, db);
    }
    TMcuDatabase db;
};

TEST_F(McuDatabaseFile, DirectoryNumbersMcusOverAllVendors) {
    ASSERT_TRUE(Read(MdbFile(kThreeVendors)));
    ASSERT_EQ(db.VendorCount(), 3);
    // Only the first 40 characters of the vendor name survive.
    EXPECT_EQ(db.Vendor(3).name, "Gamma with a name longer than forty char");
    EXPECT_EQ(db.Vendor(3).mcuCount, 3);
    EXPECT_EQ(TotalMcuCount(db), 5);
    EXPECT_EQ(FirstMcuNumber(db, 1), 1);
    // Beta has no MCUs, so its first number is the one Gamma starts at: 3.
    EXPECT_EQ(FirstMcuNumber(db, 2), 3);
    EXPECT_EQ(FirstMcuNumber(db, 3), 3);
    EXPECT_EQ(db.Mcu(3).name, "G1");
    // G2's mask of -1 is kept as the signed value.
    EXPECT_EQ(db.Mcu(4).podMask, -1);
    EXPECT_EQ(db.Mcu(2).podMask, 6);
}

// Every case first reads the good database, so the zero counts show that a refused file empties db
// rather than keeping the earlier directory.
TEST_F(McuDatabaseFile, RefusedDatabasesLeaveItEmpty) {
    auto sig = [](const std::string& s) { return s; };
    const std::string text = "TARQ MCU DataBase, !DO NOT MODIFY THIS FILE!\x1A";
    // 1001 + 1000 = 2001 MCUs, one over the 2000 limit, while each vendor's count still fits the
    // two count bytes that MdbFile writes.
    std::vector<FixtureVendor> tooManyMcus = {{"V", std::vector<FixtureMcu>(1001, {"M", 1, 0})},
                                              {"W", std::vector<FixtureMcu>(1000, {"M", 1, 0})}};
    // 201 vendors, one over the 200 limit.
    std::vector<FixtureVendor> tooManyVendors(201, FixtureVendor{"V", {}});
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes good = MdbFile(kThreeVendors);
    Bytes negative = MdbFile({});
    // These cases take the 32-bit little-endian vendor count to start at byte 46, right after the
    // signature; 0xFFFFFFFF reads as -1 when signed.
    tslink::PutLe32(&negative[46], 0xFFFFFFFF);
    Bytes hugeCount = MdbFile({});
    // The count is positive but names far more vendors than the bytes of an empty database hold.
    tslink::PutLe32(&hugeCount[46], 0x7FFFFFFF);
    TMcuDatabase parsed;
    ASSERT_TRUE(ParseMcuDatabase(good, parsed));
    // MdbFile gives the first MCU the offset just past the directory and its 8-byte trailer, so
    // directoryEnd - 3 cuts inside the trailer.
    const auto directoryEnd = static_cast<size_t>(parsed.Mcu(1).descriptionOffset);
    // The signature cases change only the length byte or the case of one letter. Cutting at 52
    // bytes keeps Alpha's length byte at 50 and only its first letter at 51.
    const Case cases[] = {
        {"trailer values swapped", MdbFile(kThreeVendors, MdbSignature(), kMdbTrailer2, kMdbTrailer1)},
        {"second trailer value off", MdbFile(kThreeVendors, MdbSignature(), kMdbTrailer1, kMdbTrailer2 + 1)},
        {"signature length byte 44", MdbFile(kThreeVendors, sig(std::string(1, '\x2C') + text.substr(0, 44)))},
        {"one signature character off", MdbFile(kThreeVendors, sig(std::string(1, '\x2D') + "TARQ MCU Database" + text.substr(17)))},
        {"more than 200 vendors", MdbFile(tooManyVendors)},
        {"more than 2000 MCUs", MdbFile(tooManyMcus)},
        {"negative vendor count", negative},
        {"vendor count beyond the file", hugeCount},
        {"ends inside a name", Bytes(good.begin(), good.begin() + 52)},
        {"ends inside the trailer", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(directoryEnd - 3))},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Read(good));
        EXPECT_FALSE(Read(c.file));
        EXPECT_EQ(db.VendorCount(), 0);
        EXPECT_EQ(TotalMcuCount(db), 0);
    }
}

// One vendor with 1801 MCUs plus 199 vendors with one each gives exactly 2000. Vendor 200's first
// number is 1801 + 198 + 1 = 2000.
TEST_F(McuDatabaseFile, TheLimitsThemselvesAreTaken) {
    std::vector<FixtureVendor> vendors(200, FixtureVendor{"V", {{"M", 1, 0}}});
    vendors[0].mcus.resize(1801, {"M", 1, 0});
    EXPECT_TRUE(Read(MdbFile(vendors)));
    EXPECT_EQ(TotalMcuCount(db), 2000);
    EXPECT_EQ(FirstMcuNumber(db, 200), 2000);
}

// Nothing was put in the folder.
TEST_F(McuDatabaseFile, MissingFileIsNoDatabase) {
    EXPECT_FALSE(ReadMcuDatabase(files, kFolder, db));
}

// A selection packs the vendor number in the high 16 bits and the database-wide MCU number in the
// low 16. description persists across calls, so tests can see which fields a read leaves.
class CpuDescriptionFile : public McuDatabaseFile {
protected:
    void Describe(int32_t selection) { ReadCpuDescription(files, kFolder, db, selection, description); }
    TCpuDescription description;
};

// 3 << 16 | 4 picks Gamma and MCU 4, G2, whose block has seed 4. Its 50 values form 5 groups of 5
// first/last pairs (4000..4049). values[2] and values[3] are the peripheral and feature masks. The
// 20 strings split as 10 in texts2 and 10 in texts3, where only indices divisible by 3 are
// non-empty, so texts3[8] is string 18.
TEST_F(CpuDescriptionFile, ReadsTheChosenMcusBlockInOrder) {
    ASSERT_TRUE(Read(MdbFile(kThreeVendors)));
    Describe(3 << 16 | 4);
    EXPECT_EQ(description.vendorName, "Gamma with a name longer than forty char");
    EXPECT_EQ(description.cpuName, "G2");
    EXPECT_EQ(description.texts[0], "text4.0");
    EXPECT_EQ(description.texts[3], "text4.3");
    EXPECT_EQ(description.rangeGroups[0][0].first, 4000);
    EXPECT_EQ(description.rangeGroups[0][0].last, 4001);
    EXPECT_EQ(description.rangeGroups[1][0].first, 4010);
    EXPECT_EQ(description.rangeGroups[4][4].last, 4049);
    EXPECT_EQ(description.values[0], 400);
    EXPECT_EQ(description.PeripheralMask(), 402);
    EXPECT_EQ(description.FeatureMask(), 403);
    EXPECT_EQ(description.texts2[0], "more0");
    EXPECT_EQ(description.texts2[1], "");
    EXPECT_EQ(description.texts3[8], "more18");
}

// Vendor 0, vendor 4, MCU 0, MCU 6 of 5, and -1 are each refused. Only vendorName is cleared;
// cpuName and the values from the earlier read of A2 stay.
TEST_F(CpuDescriptionFile, ASelectionOutsideTheDatabaseKeepsAllButTheVendorName) {
    ASSERT_TRUE(Read(MdbFile(kThreeVendors)));
    Describe(1 << 16 | 2);
    for (int32_t selection : {0, 4 << 16 | 1, 1 << 16, 1 << 16 | 6, -1}) {
        SCOPED_TRACE(selection);
        description.vendorName = "x";
        Describe(selection);
        EXPECT_EQ(description.vendorName, "");
        EXPECT_EQ(description.cpuName, "A2");
        EXPECT_EQ(description.values[3], 203);
    }
}

TEST_F(CpuDescriptionFile, AShortBlockKeepsTheFieldsItCannotGive) {
    Bytes file = MdbFile(kThreeVendors);
    ASSERT_TRUE(Read(file));
    Describe(1 << 16 | 1);  // fills every field from block 1
    const TCpuDescription before = description;
    // Block 2 (of A2) cut inside its range groups.
    size_t block2 = static_cast<size_t>(db.Mcu(2).descriptionOffset);
    // This keeps four 8-byte texts ("text2.i" plus its length byte) and 25 32-bit values: groups 0
    // and 1 whole, then 2020..2024. So pair [2][2] gets its first value but not its last, which
    // keeps block 1's value.
    file.resize(block2 + 4 * 8 + 12 * 8 + 4);
    Put("RQ.MDB", file);
    Describe(1 << 16 | 2);
    EXPECT_EQ(description.cpuName, "A2");
    EXPECT_EQ(description.texts[0], "text2.0");
    EXPECT_EQ(description.rangeGroups[2][1].last, 2023);
    EXPECT_EQ(description.rangeGroups[2][2].first, 2024);
    EXPECT_EQ(description.rangeGroups[2][2].last, before.rangeGroups[2][2].last);
    EXPECT_EQ(description.values, before.values);
    EXPECT_EQ(description.texts3, before.texts3);
}

// M2's offset of 1 << 30 lies past the end and M3's of -7 is negative. Neither reads a block, so
// the texts keep block 1's values, yet cpuName still comes from the directory.
TEST_F(CpuDescriptionFile, AnOffsetOutsideTheFileReadsNoBlock) {
    ASSERT_TRUE(Read(MdbFile({{"V", {{"M1", 1, -1}, {"M2", 1, 1 << 30}, {"M3", 1, -7}}}})));
    Describe(1 << 16 | 1);
    for (int32_t m : {2, 3}) {
        Describe(1 << 16 | m);
        EXPECT_EQ(description.cpuName, "M" + std::to_string(m));
        EXPECT_EQ(description.texts[0], "text1.0");
    }
}

// Once the file is gone, even the names db already holds are not copied: both come back empty.
TEST_F(CpuDescriptionFile, NoFileReadsNothing) {
    ASSERT_TRUE(Read(MdbFile(kThreeVendors)));
    files.Remove(Path("RQ.MDB"));
    description.vendorName = "x";
    Describe(1 << 16 | 1);
    EXPECT_EQ(description.vendorName, "");
    EXPECT_EQ(description.cpuName, "");
}

// Rows 3 and 4 share bit 2; row 0, rows without a bit, and rows 60 and 127 give 0. Each listed row
// above 127 gives the same bit as the row 128 below it: 129 like 1, 187 like 59, 255 like 127.
TEST(PodMaskBit, BitsOfThePodRows) {
    struct Case {
        int row;
        uint32_t bit;
    };
    const Case cases[] = {
        {0, 0},        {1, 1u << 0},   {2, 1u << 1},   {3, 1u << 2},   {4, 1u << 2},   {5, 1u << 3},
        {10, 1u << 8}, {11, 1u << 16}, {12, 0},        {18, 0},        {19, 1u << 9},  {22, 1u << 12},
        {23, 1u << 17}, {25, 1u << 19}, {26, 0},       {35, 0},        {36, 1u << 13}, {37, 1u << 14},
        {38, 1u << 23}, {39, 1u << 15}, {40, 0},       {41, 1u << 20}, {43, 1u << 22}, {44, 0},
        {50, 0},       {51, 1u << 24}, {52, 1u << 25}, {53, 0},        {55, 0},        {56, 1u << 28},
        {59, 1u << 31}, {60, 0},       {127, 0},       {128 + 1, 1u << 0}, {128 + 59, 1u << 31}, {255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PodMaskBit(static_cast<uint8_t>(c.row)), c.bit) << c.row;
}

// The sample database offers a CPU for every POD the catalogue lists, with a description.
TEST(DeliveredMdb, OffersACpuForEveryListedPod) {
    // Drive C maps to the data directory, so the folder "C:\\" reads the RQ.MDB delivered there.
    platform::MappedFiles files;
    files.MapDrive('C', TS_RQ_DATA_DIR);
    TMcuDatabase db;
    ASSERT_TRUE(ReadMcuDatabase(files, "C:\\", db));
    EXPECT_GE(db.VendorCount(), 3);
    for (int row = 1; row <= kPodRows; ++row) {
        // A row counts only if the catalogue lists a POD there and the row has a mask bit. podMask
        // is signed, so it is cast before the bit test, which lets bit 31 be tested.
        if (PodCatalogue()[static_cast<size_t>(row)].Empty() || PodMaskBit(static_cast<uint8_t>(row)) == 0) continue;
        bool offered = false;
        for (int32_t m = 1; m <= TotalMcuCount(db); ++m)
            offered |= (static_cast<uint32_t>(db.Mcu(m).podMask) & PodMaskBit(static_cast<uint8_t>(row))) != 0;
        EXPECT_TRUE(offered) << "POD row " << row;
    }
    for (int32_t v = 1; v <= db.VendorCount(); ++v) {
        // This walks each vendor's MCUs by their database-wide numbers, starting from the vendor's
        // first number, for mcuCount MCUs.
        for (int32_t m = FirstMcuNumber(db, v); m < FirstMcuNumber(db, v) + db.Vendor(v).mcuCount; ++m) {
            TCpuDescription d;
            // A block that ends before the tenth string of texts2 leaves this marker in place,
            // because a short read keeps the fields it cannot fill.
            d.texts2[9] = "unread";
            ReadCpuDescription(files, "C:\\", db, v << 16 | m, d);
            EXPECT_EQ(d.vendorName, db.Vendor(v).name);
            EXPECT_EQ(d.texts[0], db.Mcu(m).name);
            EXPECT_EQ(d.texts2[9], "") << "block of " << db.Mcu(m).name << " ends early";
            EXPECT_GT(d.rangeGroups[0][0].last, 0);
        }
    }
}

}  // namespace
}  // namespace rq::testing
