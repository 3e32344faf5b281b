// The settings file TARQKEIL.DSK and the data folder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "RqFixture.h"
#include "mcs51-emulator-uvision/DataFolder.h"
#include "mcs51-emulator-uvision/DskSettings.h"

namespace rq::testing {
namespace {

// The expected folder is the program's path cut back past its last two backslashes, dropping the
// file name and the folder holding it, with "C51\BIN\" appended. For example, "C:\UV4\Uv4.exe"
// keeps "C:\" and gives "C:\C51\BIN\". A path with fewer than two backslashes gives an empty
// folder.
TEST(DataFolder, BesideTheHostProgramsFolder) {
    struct Case {
        const char* program;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\Keil\\UV4\\Uv4.exe", "C:\\Keil\\C51\\BIN\\"},
        {"C:\\Keil\\UV2\\Uv2.exe", "C:\\Keil\\C51\\BIN\\"},
        {"D:\\Program Files\\Keil v4\\UV4\\Uv4.exe", "D:\\Program Files\\Keil v4\\C51\\BIN\\"},
        {"C:\\UV4\\Uv4.exe", "C:\\C51\\BIN\\"},
        {"\\\\server\\tools\\Keil\\UV4\\Uv4.exe", "\\\\server\\tools\\Keil\\C51\\BIN\\"},
        // too short to cut: no data folder
        {"C:\\Uv4.exe", ""},
        {"Uv4.exe", ""},
        {"\\Uv4.exe", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The fixed host program hands FindDataFolder a given path instead of the running
        // process's path. The path is streamed into the failure message so a failing case names
        // itself.
        platform::FixedHostProgram host(c.program);
        EXPECT_EQ(FindDataFolder(host), c.folder) << c.program;
    }
}

TEST(DataFolder, NoLongerThan255Characters) {
    // "C:\" is 3 characters, then 239 k's and a backslash make 243. Adding "C51\BIN\" (8
    // characters) gives 251, within 255. With 245 k's the base is 249, so the folder would be 257
    // and DataFolderOf answers empty rather than a cut-off path.
    std::string base = "C:\\" + std::string(239, 'k') + "\\";  // 243 characters
    EXPECT_EQ(DataFolderOf(base + "UV4\\Uv4.exe"), base + "C51\\BIN\\");  // 251 characters
    std::string longer = "C:\\" + std::string(245, 'k') + "\\";
    EXPECT_EQ(DataFolderOf(longer + "UV4\\Uv4.exe"), "");
}

// A settings record with every byte set to a value of its own.
Bytes Patterned() {
    Bytes b(kDskSettingsSize);
    // The byte i*13+7 keeps each offset's value distinct from its neighbours, so a field read from
    // the wrong offset shows. For example, byte 20 is 267 mod 256, which is 11. The signature then
    // overwrites the start so the record passes the load's check.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + 7);
    const std::string& sig = DskSignature();
    std::copy(sig.begin(), sig.end(), b.begin());
    return b;
}

class SettingsFile : public DataFolderTest {
protected:
    // Reads TARQKEIL.DSK from the fixture's folder into settings and clock, and answers whether
    // the file was taken as valid.
    bool Load() { return LoadSettings(files, kFolder, settings, clock); }

    // Starting from BlankDskSettings lets the missing-file test see exactly what a failed load
    // writes over a fresh record.
    TDskSettings settings = BlankDskSettings();
    TClockSettings clock{};
};

TEST_F(SettingsFile, AValidFileIsTakenWholeAndGivesTheClockRecord) {
    Put("TARQKEIL.DSK", Patterned());
    EXPECT_TRUE(Load());
    EXPECT_EQ(DskSettingsBytes(settings), Patterned());
    // The clock output is a byte-for-byte copy of the ClockRecord inside the loaded record.
    EXPECT_EQ(std::memcmp(&clock, &settings.ClockRecord, sizeof clock), 0);
}

TEST_F(SettingsFile, FieldsSitAtTheirOffsets) {
    Bytes b = Patterned();
    // Little-endian 32-bit fields sit at 256, 260, 264, 1068 and 1072, and at 1116 inside the
    // clock record. Single bytes sit at 810, 1085, 1091 and 1148. 1091 is PodOptionBytes[6], six
    // past 1085.
    tslink::PutLe32(&b[256], 3);
    tslink::PutLe32(&b[260], 55);
    tslink::PutLe32(&b[264], 0x00020007);
    tslink::PutLe32(&b[1068], 11059200);
    tslink::PutLe32(&b[1072], 2);
    b[810] = 0x7B;
    b[1085] = 1;
    b[1091] = 0x3F;
    tslink::PutLe32(&b[1116], 11059200);
    b[1148] = 1;
    Put("TARQKEIL.DSK", b);
    ASSERT_TRUE(Load());
    EXPECT_EQ(settings.EmulatorIndex, 3);
    EXPECT_EQ(settings.PodIndex, 55);
    EXPECT_EQ(settings.McuSelection, 0x00020007);
    EXPECT_EQ(settings.OscillatorHz, 11059200);
    EXPECT_EQ(settings.EmulationMode, 2);
    EXPECT_EQ(settings.CpuConfigBytes[0], 0x7B);
    EXPECT_EQ(settings.PodOptionBytes[0], 1);
    EXPECT_EQ(settings.PodOptionBytes[6], 0x3F);
    EXPECT_EQ(settings.ClockRecord.oscillatorHz, 11059200);
    EXPECT_EQ(clock.oscillatorHz, 11059200);
    EXPECT_EQ(settings.LowVoltage, 1);
}

// What a bad file keeps: the signature and the six defaulted fields are set, every other byte
// is what the file brought, or what the record held where the file has none.
TEST_F(SettingsFile, BadFilesGetTheDefaultsAndKeepTheRest) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    // One case changes a signature character and one changes its first byte, which a valid record
    // holds as 32. Two cases cut the file below kDskSettingsSize, and the last empties it.
    const Case cases[] = {
        {"one signature character off", [](Bytes& b) { b[5] = 'X'; }},
        {"signature length byte 31", [](Bytes& b) { b[0] = 31; }},
        {"1000 bytes", [](Bytes& b) { b.resize(1000); }},
        {"1339 bytes", [](Bytes& b) { b.resize(1339); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Patterned();
        c.spoil(file);
        Put("TARQKEIL.DSK", file);
        // Filling the record with 0x5C marks every byte the load leaves alone. Past the end of a
        // short file those bytes must still read 0x5C.
        std::memset(&settings, 0x5C, sizeof settings);
        EXPECT_FALSE(Load());

        // The expected image is built in steps. The file's own bytes, even from an invalid file,
        // overwrite the 0x5C record. The signature is then forced over them.
        Bytes expected(kDskSettingsSize, 0x5C);
        std::copy(file.begin(), file.end(), expected.begin());
        const std::string& sig = DskSignature();
        std::copy(sig.begin(), sig.end(), expected.begin());
        // Five fields are reset to zero and the sixth, at 1080, to 1. These are the only defaults
        // a rejected file gets.
        for (size_t offset : {256, 260, 264, 1072, 1076}) tslink::PutLe32(&expected[offset], 0);
        tslink::PutLe32(&expected[1080], 1);
        EXPECT_EQ(DskSettingsBytes(settings), expected);
    }
}

// With no file the blank record ends up zero apart from the signature and the 1 at 1080. The clock
// output is never filled, so its oscillator stays 0.
TEST_F(SettingsFile, AMissingFileGivesTheDefaultsOverAFreshRecord) {
    EXPECT_FALSE(Load());
    Bytes expected(kDskSettingsSize, 0);
    const std::string& sig = DskSignature();
    std::copy(sig.begin(), sig.end(), expected.begin());
    tslink::PutLe32(&expected[1080], 1);
    EXPECT_EQ(DskSettingsBytes(settings), expected);
    EXPECT_EQ(clock.oscillatorHz, 0);
}

TEST_F(SettingsFile, ALongerFileGivesItsFirst1340Bytes) {
    Bytes file = Patterned();
    // The bytes past 1340 are 0xAB. The record still equals Patterned exactly, so the extra bytes
    // are ignored and the file still loads as valid.
    file.resize(2000, 0xAB);
    Put("TARQKEIL.DSK", file);
    EXPECT_TRUE(Load());
    EXPECT_EQ(DskSettingsBytes(settings), Patterned());
}

TEST_F(SettingsFile, LoadThenSaveGivesBackEveryByte) {
    Put("TARQKEIL.DSK", Patterned());
    ASSERT_TRUE(Load());
    // The save goes through kSettingsTempFileName, and the test checks it is gone after success.
    // Comparing with Patterned shows the save changes no byte the load brought in.
    EXPECT_TRUE(SaveSettings(files, kFolder, settings));
    EXPECT_EQ(Get("TARQKEIL.DSK"), Patterned());
    EXPECT_FALSE(files.Exists(Path(kSettingsTempFileName)));
}

TEST_F(SettingsFile, SaveCreatesTheFileAndTheNextLoadTakesIt) {
    ASSERT_FALSE(Load());
    settings.PodIndex = 8;
    settings.OscillatorHz = 12000000;
    ASSERT_TRUE(SaveSettings(files, kFolder, settings));
    // Comparing the whole byte images shows the save wrote the signature and defaults that the
    // failed load set. That is why the second load accepts the file.
    TDskSettings again = BlankDskSettings();
    TClockSettings clock2{};
    EXPECT_TRUE(LoadSettings(files, kFolder, again, clock2));
    EXPECT_EQ(DskSettingsBytes(again), DskSettingsBytes(settings));
}

// The file seam failing at each step of the save: the previous file stays as it was.
class FailingFiles : public platform::MappedFiles {
public:
    // Each switch makes one step of the save fail. With failWrite nothing is written. With
    // shortWrite the first 100 bytes land but the write reports failure. With failRename the temp
    // file never replaces the settings file.
    bool failWrite = false, shortWrite = false, failRename = false;
    bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) override {
        if (shortWrite) {
            MappedFiles::WriteAll(path, std::vector<uint8_t>(data.begin(), data.begin() + 100));
            return false;
        }
        return !failWrite && MappedFiles::WriteAll(path, data);
    }
    bool Rename(const std::string& from, const std::string& to) override {
        return !failRename && MappedFiles::Rename(from, to);
    }
};

TEST_F(SettingsFile, AFailedSaveLeavesThePreviousFile) {
    FailingFiles failing;
    // Drive C of the failing seam is mapped onto the fixture's root. Files saved through it are
    // then read back through the fixture's own files.
    failing.MapDrive('C', root.string());
    Put("TARQKEIL.DSK", Patterned());
    ASSERT_TRUE(Load());
    settings.PodIndex = 1;
    // Steps 0 to 2 each turn on exactly one switch. After every failure the old file must be
    // unchanged and no temp file may be left, even when the temp had been written.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        failing.failWrite = step == 0;
        failing.shortWrite = step == 1;
        failing.failRename = step == 2;
        EXPECT_FALSE(SaveSettings(failing, kFolder, settings));
        EXPECT_EQ(Get("TARQKEIL.DSK"), Patterned());
        EXPECT_FALSE(files.Exists(Path(kSettingsTempFileName)));
    }
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFailsQuietly) {
    // The folder does not exist under the fixture's root. The save only answers false, without
    // creating the folder.
    EXPECT_FALSE(SaveSettings(files, "C:\\NoSuch\\C51\\BIN\\", settings));
}

}  // namespace
}  // namespace rq::testing
