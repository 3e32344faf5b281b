// The option dialogs wired as the driver wires them: a data folder holding a few-vendor RQ.MDB,
// the built-in tables (copies a test may change), a settings record whose clock record already
// holds for 10 MHz, and the scripted backend that plays the user.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcs51-emulator-uvision/OptionContext.h"
#include "mcs51-emulator-uvision/PrjOptForm.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/CodePage.h"
#include "tests/mcs51-emulator-uvision/RqFixture.h"
#include "ui/ScriptedBackend.h"

namespace rq::testing {

// POD-mask bits of the rows the tests choose.
constexpr int32_t kRow1 = 1 << 0, kRow2 = 1 << 1, kRow3 = 1 << 2, kRow9 = 1 << 7, kRow10 = 1 << 8, kRow19 = 1 << 9,
                  kRow36 = 1 << 13, kRow56 = 1 << 28;

// MCU numbers 1 to 9 in this order. No vendor has a CPU for POD row 2.
inline std::vector<FixtureVendor> FewVendors() {
    return {
        {"Acorn", {{"A51", kRow3}, {"A52", kRow1 | kRow3, -1, 0x0F}, {"A53", kRow10}}},
        {"Birch", {{"B31", kRow3}, {"B91", kRow9}}},
        {"Cedar", {{"C11", kRow1, -1, 0xFF}, {"C19", kRow19}, {"C56", kRow56}}},
        {"Dune", {{"D36", kRow36}}},
    };
}

constexpr int32_t Selection(int32_t vendor, int32_t mcu) { return vendor << 16 | mcu; }

// The clock record of a 10 MHz oscillator, searched once.
inline const TClockSettings& TenMegahertzClock() {
    static const TClockSettings record = [] {
        platform::FixedCodePage cp(1252);
        tslink::Messages messages(RqMessageTable(), cp);
        RecordedProgress progress;
        TClockSettings working{}, stored{};
        int32_t hz = kDefaultOscillatorHz;
        UpdateClockSettings(hz, working, stored, progress, messages);
        return working;
    }();
    return record;
}

class OptionsTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        WriteDatabase(FewVendors());
        settings.OscillatorHz = kDefaultOscillatorHz;
        settings.ClockRecord = TenMegahertzClock();
        clock = TenMegahertzClock();
    }

    void WriteDatabase(const std::vector<FixtureVendor>& vendors) {
        Put("RQ.MDB", MdbFile(vendors));
        ASSERT_TRUE(ReadMcuDatabase(files, kFolder, db));
    }

    // The stored choice: emulator row, POD row (both from 1), vendor and MCU.
    void Choose(int emulatorRow, int podRow, int32_t selection = 0) {
        settings.EmulatorIndex = emulatorRow - 1;
        settings.PodIndex = podRow - 1;
        settings.McuSelection = selection;
    }

    static std::string PodName(int row) { return PodCatalogue()[static_cast<size_t>(row)].DisplayName; }

    platform::FixedCodePage codePage{1252};
    tslink::Messages messages{RqMessageTable(), codePage, tslink::Messages::ReadCodePage::EachLookup};
    ui::ScriptedBackend ui;
    std::string folder = kFolder;
    TMcuDatabase db;
    EmulatorModelTable emulators = EmulatorModels();
    PodTable pods = PodCatalogue();
    TDskSettings settings = BlankDskSettings();
    TClockSettings clock{};
    RecordedProgress progress;
    TCpuDescription description;
    OptionContext context{ui, messages, files, folder, db, emulators, pods, settings, clock, progress, description};
};

}  // namespace rq::testing
