// The clock chip's PLL search, the clock record and the clock-chip images.
#include <gtest/gtest.h>

#include <cstring>

#include "RqFixture.h"
#include "mcs51-emulator-uvision/CY22393.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/CodePage.h"

namespace rq::testing {
namespace {

// The expected outcome for one requested frequency: the register bytes and scale of the setting
// found, and the frequency it really gives.
struct SearchCase {
    int32_t hz;
    uint8_t postDivider, qRegister, pbLow, control, scale;
    int32_t achieved;
};

// The first setting in search order: n from 127 down, then p up, then q up, within the
// narrowest tolerance that has one.
TEST(SearchPllSetting, FindsTheFirstSettingInSearchOrder) {
    const SearchCase cases[] = {
        // exact hits
        {10000000, 40, 0, 47, 0x40, 0, 10000000},     // p 100, q 2
        {12000000, 33, 0, 46, 0x44, 0, 12000000},     // p 99 odd
        {11059200, 25, 23, 173, 0x59, 0, 11059200},   // p 864: PB 429, pump band 835..1042
        {20000000, 20, 0, 47, 0x40, 0, 20000000},
        // below 1 MHz: searched at 128 times, reported divided back
        {500000, 6, 0, 45, 0x40, 1, 500000},          // searched as 64,000,000
        {19999, 114, 21, 160, 0x5D, 1, 19999},        // p 839
        // no exact setting: the tolerance grows 99 Hz (of f) per pass
        {99999999, 4, 0, 47, 0x40, 0, 100000000},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.hz);
        TPllSearch s = SearchPllSetting(c.hz, 50);
        EXPECT_EQ(s.setting.postDivider, c.postDivider);
        EXPECT_EQ(s.setting.qRegister, c.qRegister);
        EXPECT_EQ(s.setting.pbLow, c.pbLow);
        EXPECT_EQ(s.setting.control, c.control);
        EXPECT_EQ(s.setting.scale, c.scale);
        EXPECT_EQ(s.achievedHz, c.achieved);
    }
}

TEST(SearchPllSetting, BelowTenKilohertzFindsNothing) {
    for (int32_t hz : {9999, 0, -5}) {
        TPllSearch s = SearchPllSetting(hz, 50);
        // A post-divider of 0 and no iterations mark an empty result: zero, negative values and
        // anything under 10000 Hz are refused before the search starts.
        EXPECT_EQ(s.setting.postDivider, 0) << hz;
        EXPECT_EQ(s.iterations, 0u) << hz;
    }
}

TEST(SearchPllSetting, StepsTheProgressForEveryEighthDivider) {
    RecordedProgress progress;
    // n runs from 127 down to 40, and the steps fall at 120, 112, ... 40. That is (120 - 40) / 8 +
    // 1 = 11 values, with 10 MHz found within the first pass.
    SearchPllSetting(10000000, 50, &progress);
    // n 127 down to 40 in the first pass: 120, 112, ..., 40.
    EXPECT_EQ(progress.stepped, 11);
}

TEST(PllControlByte, ChargePumpBandsAndPbHighBits) {
    struct Case {
        int32_t p;
        uint8_t control;
    };
    const Case cases[] = {
        {51, 0x44},  {100, 0x40}, {231, 0x44}, {232, 0x48}, {625, 0x4D}, {626, 0x41},  {627, 0x55},
        {833, 0x55}, {834, 0x41}, {835, 0x5D}, {1042, 0x5A}, {1043, 0x46}, {1044, 0x62}, {1500, 0x62},
        {1499, 0x62 + 4}, {518, 0x49}, {517, 0x4C},
    };
    // The cases sit on both sides of the edges where the byte jumps: 231/232, 625 to 627, 833 to
    // 835 and 1042 to 1044. 1499 against 1500 shows one unit of p moving the byte by 4.
    for (const Case& c : cases) EXPECT_EQ(PllControlByte(c.p), c.control) << c.p;
}

TClockSettings SampleRecord() {
    TClockSettings r;
    // Zeroing the whole struct first also clears its padding, so the memcmp comparisons in the
    // fixture tests see only field values.
    std::memset(&r, 0, sizeof r);
    r.oscillatorHz = 11059200;
    r.achievedA = 11059200;
    r.achievedB = 22118400;
    r.settingA = {25, 23, 173, 0x59, 0};
    r.settingB = {25, 23, 173, 0x59, 0};
    r.clockMode = 6;
    r.calX = 1;
    r.calY = 1;
    r.calI = 21;
    r.calD = 1;
    r.calValid = 1;
    return r;
}

TEST(ClockSettingsChecksum, SumsTheIntegersAndBytes12To27) {
    TClockSettings r = SampleRecord();
    // 11059200 + 11059200 + 22118400 + (25+23+173+0x59+0) * 2 + 6 + 1 + 1 + 21 + 1 + 1
    EXPECT_EQ(ClockSettingsChecksum(r), 44236800 + 2 * 310 + 31);
    r.checksum = 12345;  // not part of the sum
    EXPECT_EQ(ClockSettingsChecksum(r), 44236800 + 2 * 310 + 31);
    // 0x7FFFFFFF + 0x7FFFFFFF + 2 is 2^32, which wraps to 0 in 32 bits, so only the byte part,
    // 651, is left.
    r.oscillatorHz = 0x7FFFFFFF;
    r.achievedA = 0x7FFFFFFF;
    r.achievedB = 2;
    EXPECT_EQ(ClockSettingsChecksum(r), 2 * 310 + 31);
}

TEST(CheckOscillatorFrequency, Range) {
    // Frequencies from 20000 to 100000000 Hz are accepted, both ends included; negatives fail too.
    EXPECT_FALSE(CheckOscillatorFrequency(19999));
    EXPECT_TRUE(CheckOscillatorFrequency(20000));
    EXPECT_TRUE(CheckOscillatorFrequency(100000000));
    EXPECT_FALSE(CheckOscillatorFrequency(100000001));
    EXPECT_FALSE(CheckOscillatorFrequency(-20000));
}

// Each test starts from SampleRecord with a correct checksum, and from stored filled with 0xEE so
// that any copy into it shows.
class UpdateClock : public ::testing::Test {
protected:
    void SetUp() override {
        record = SampleRecord();
        record.checksum = ClockSettingsChecksum(record);
        std::memset(&stored, 0xEE, sizeof stored);
    }
    // UpdateClockSettings takes the oscillator by reference, since a bad value is written back as
    // 10 MHz below. It returns true when it searched and stored a new record.
    bool Update() { return UpdateClockSettings(oscillator, record, stored, progress, messages); }

    platform::FixedCodePage cp{1252};
    tslink::Messages messages{RqMessageTable(), cp};
    RecordedProgress progress;
    TClockSettings record{};
    TClockSettings stored{};
    int32_t oscillator = 11059200;
};

TEST_F(UpdateClock, SameOscillatorAndHoldingChecksumSearchesNothing) {
    TClockSettings before = record;
    EXPECT_FALSE(Update());
    // Nothing was searched: the record is byte for byte as before, no caption was shown and stored
    // still holds the 0xEE fill.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_TRUE(progress.shown.empty());
    EXPECT_EQ(stored.oscillatorHz, static_cast<int32_t>(0xEEEEEEEE));
}

TEST_F(UpdateClock, AnotherOscillatorSearchesAndStoresTheRecord) {
    oscillator = 12000000;
    EXPECT_TRUE(Update());
    EXPECT_EQ(record.oscillatorHz, 12000000);
    EXPECT_EQ(record.settingA.postDivider, 33);
    EXPECT_EQ(record.achievedA, 12000000);
    // Setting B's frequency is twice setting A's: 12 MHz gives 24 MHz, just as 11059200 gave
    // 22118400 in the sample.
    EXPECT_EQ(record.achievedB, 24000000);
    EXPECT_EQ(record.calValid, 0);
    EXPECT_EQ(record.calI, 21);  // the calibration values stay; only their validity goes
    EXPECT_EQ(record.checksum, ClockSettingsChecksum(record));
    EXPECT_EQ(std::memcmp(&stored, &record, sizeof record), 0);
    EXPECT_EQ(progress.shown, std::vector<std::string>{"Test Clock: 12000000"});
    EXPECT_EQ(progress.steps, 140);
    EXPECT_EQ(progress.closed, 1);
}

TEST_F(UpdateClock, ABrokenChecksumSearchesForTheSameOscillator) {
    record.checksum ^= 1;
    record.settingA.postDivider = 99;
    EXPECT_TRUE(Update());
    // The search redoes the settings for 11059200 Hz, so the damaged post-divider 99 goes back to
    // SampleRecord's 25.
    EXPECT_EQ(record.settingA.postDivider, 25);
    EXPECT_EQ(record.calValid, 0);
    EXPECT_EQ(std::memcmp(&stored, &record, sizeof record), 0);
}

TEST_F(UpdateClock, AnOscillatorOutOfRangeBecomesTenMegahertz) {
    for (int32_t bad : {0, 19999, 100000001}) {
        // SetUp is called again so that each bad value starts from a fresh record and an
        // 0xEE-filled store.
        SetUp();
        oscillator = bad;
        EXPECT_TRUE(Update()) << bad;
        // The out-of-range value is replaced through the reference, and 10 MHz gives post-divider
        // 40, as in the search table.
        EXPECT_EQ(oscillator, 10000000);
        EXPECT_EQ(record.oscillatorHz, 10000000);
        EXPECT_EQ(record.settingA.postDivider, 40);
        EXPECT_EQ(progress.shown.back(), "Test Clock: 10000000");
    }
}

// A stale record whose sum happens to be 0 would pass for the cleared checksum.
TEST_F(UpdateClock, AChangedOscillatorSearchesEvenWhenTheSumIsZero) {
    std::memset(&record, 0, sizeof record);
    oscillator = 20000000;
    // The record names 5 Hz while 20 MHz is asked for, so the oscillator comparison alone must
    // start the search.
    record.oscillatorHz = 5;
    record.achievedA = -20000000;
    EXPECT_TRUE(Update());
    EXPECT_EQ(record.settingA.postDivider, 20);
    EXPECT_EQ(record.achievedA, 20000000);
}

TEST(ClockChipImage, EveryImageStartsFromTheTemplate) {
    TClockSettings r = SampleRecord();
    r.settingB = {7, 8, 9, 0x4A, 1};

    r.clockMode = 3;
    // Modes 3 and 4 pick setting B when the flag is true and setting A otherwise; mode 6 picks
    // setting A even with the flag set.
    EXPECT_EQ(ActivePllSetting(r, true).postDivider, 7);
    EXPECT_EQ(ActivePllSetting(r, false).postDivider, 25);
    r.clockMode = 4;
    EXPECT_EQ(ActivePllSetting(r, true).postDivider, 7);
    r.clockMode = 6;
    EXPECT_EQ(ActivePllSetting(r, true).postDivider, 25);

    // Image 2 is the template with bytes 2 and 20 to 22 changed; image 3 comes back as the
    // template unchanged.
    ClockChipImage source = BuildClockChipImage(2, r, true);
    ClockChipImage expectedSource = kClockChipTemplate;
    expectedSource[2] = 0x7F;
    expectedSource[20] = 0x17;
    expectedSource[21] = 0xFB;
    expectedSource[22] = 0x48;
    EXPECT_EQ(source, expectedSource);

    r.clockMode = 4;
    ClockChipImage pll = BuildClockChipImage(1, r, true);
    // The PLL image carries the active setting, all taken from settingB: post-divider 7 in byte 0,
    // and Q 8, PB low 9 and control 0x4A in bytes 9 to 11.
    ClockChipImage expectedPll = {7, 0x00, 0x19, 0x00, 0x00, 0x00, 0x06, 0x50, 0x55, 8, 9, 0x4A,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE9, 0x08, 0x17, 0xAD, 0x61};
    EXPECT_EQ(pll, expectedPll);
    // With the flag false, byte 0 takes settingA's post-divider 25 instead.
    EXPECT_EQ(BuildClockChipImage(1, r, false)[0], 25);
    EXPECT_EQ(BuildClockChipImage(3, r, true), kClockChipTemplate);
}

TEST(ClockChipImage, ClockSourceSelectorInControlWord3) {
    ClockSourceRow row = kClockSourceRow14;
    // Bits 3 and 4 of word 3 are replaced by row[4] shifted left by 3. Row[4] = 2 gives 0x0010
    // from 0x0008, and 0 clears 0x001F to 0x0007. The default row turns 0xFFFF into 0xFFEF,
    // leaving bit 3 set and bit 4 clear.
    EXPECT_EQ(ClockSourceControlWord3(0xFFFF, row), 0xFFEF);
    row[4] = 2;
    EXPECT_EQ(ClockSourceControlWord3(0x0008, row), 0x0010);
    row[4] = 0;
    EXPECT_EQ(ClockSourceControlWord3(0x001F, row), 0x0007);
}

}  // namespace
}  // namespace rq::testing
