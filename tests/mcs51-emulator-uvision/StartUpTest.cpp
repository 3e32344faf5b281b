// The RQ driver's start-up: the data folder from the host program's path, the two data files with
// message 1680 for a missing one, the settings file, the named event, once for all threads; and
// the identification through the driver with its settings file saved.
#include <gtest/gtest.h>

#include <thread>

#include "mcs51-emulator-uvision/RqDriver.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "tests/mcs51-emulator-uvision/RqFixture.h"
#include "tests/mcs51-emulator-uvision/RqRig.h"
#include "ui/ScriptedBackend.h"

namespace {

using namespace rqtest;
using rq::testing::FmdFile;
using rq::testing::FmdFixtureEntry;
using rq::testing::FixtureVendor;
using rq::testing::MdbFile;
using rq::testing::StoredFmdData;

// The bench builds a driver on simulated parts. One model sits behind both the emulator simulator
// and the Cypress port. Members are built in declaration order, so the driver comes last, after
// every member it is handed.
struct DriverBench {
    TraceLog log;
    TracingClock clock{log};
    sim::RqModel model;
    sim::EmulatorSimulator emulator{model};
    sim::ProbeSimulator fx2;
    sim::RqCypressPort device{fx2, model};
    platform::FixedCodePage codePage{1252};
    platform::FakeNamedEvents events;
    ui::ScriptedBackend ui;
    platform::FixedHostProgram host;
    rq::RqDriver driver;

    DriverBench(platform::Files& files, const std::string& hostPath, const sim::RqSetup& setup = {})
        : model(setup),
          host(hostPath),
          driver({files, host, emulator, device, clock, codePage, events, ui}) {}
};

class RqStartUp : public rq::testing::DataFolderTest {
protected:
    static constexpr const char* kHost = "C:\\Keil\\UV4\\UV4.EXE";
    // The database has one vendor with one CPU. The container's single entry holds a 600-byte
    // pattern, the same image the model is later told to expect as its FPGA load.
    Bytes Database() { return MdbFile({FixtureVendor{"Vendor", {{"CPU51", 0x7FFF}}}}); }
    Bytes Container() { return FmdFile({FmdFixtureEntry{"Y3ST51", 0, StoredFmdData(Pattern(600, 1), 0)}}); }
    // A settings file choosing the standard POD (row 3).
    rq::TDskSettings StandardPodSettings() {
        // The signature is copied in so the file passes the load's check. PodIndex 2 selects the
        // standard POD.
        rq::TDskSettings stored = rq::BlankDskSettings();
        const std::string& signature = rq::DskSignature();
        std::copy(signature.begin(), signature.end(), stored.Signature);
        stored.PodIndex = 2;
        return stored;
    }
};

TEST_F(RqStartUp, DataFilesDecideWhetherTheDriverIsReady) {
    struct Case {
        const char* name;
        const char* host;
        bool database, container, emptyContainer;
        bool ready;
        std::string box;  // the missing file's name, or none
    };
    // A missing database names RQ.MDB, and a missing or empty container names RQ.FMD. A host path
    // too short to cut leaves the folder empty. That case still shows only the RQ.MDB box, so
    // checking stops at the first missing file.
    const Case cases[] = {
        {"both files", kHost, true, true, false, true, ""},
        {"no database", kHost, false, true, false, false, "RQ.MDB"},
        {"no container", kHost, true, false, false, false, "RQ.FMD"},
        {"an empty container", kHost, true, true, true, false, "RQ.FMD"},
        {"a host path too short to cut", "UV4.EXE", true, true, false, false, "RQ.MDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's files outlive each case, so both data files are removed first. A fresh
        // bench per case runs start-up anew.
        files.Remove(Path("RQ.MDB"));
        files.Remove(Path("RQ.FMD"));
        if (c.database) Put("RQ.MDB", Database());
        if (c.container) Put("RQ.FMD", c.emptyContainer ? Bytes() : Container());
        DriverBench b(files, c.host);
        b.driver.EnsureStarted();
        EXPECT_EQ(b.driver.Ready(), c.ready);
        if (c.box.empty()) {
            EXPECT_TRUE(b.ui.Boxes().empty());
        } else {
            ASSERT_EQ(b.ui.Boxes().size(), 1u);
            EXPECT_EQ(b.ui.Boxes()[0].kind, ui::BoxKind::Information);
            // The box text is message 1680, two spaces, then the folder and file name in angle
            // brackets. With the short host path the folder part is empty.
            const std::string folder = std::string(c.host) == kHost ? kFolder : "";
            EXPECT_EQ(b.ui.Boxes()[0].text,
                      b.driver.Messages().MessageText(rq::kMsgDataFileMissing) + "  <" + folder + c.box + ">");
        }
        // The link was opened, the event exists.
        EXPECT_GT(b.emulator.Requests().size(), 0u);
        // Even when a file is missing, the link was opened and exactly one event is alive,
        // carrying the name kWaitMsEvent.
        ASSERT_EQ(b.events.Alive().size(), 1u);
        EXPECT_EQ(b.events.Alive().begin()->second, rq::kWaitMsEvent);
    }
}

// Only the database exists, so start-up shows one box. Four racing threads and a fifth call after
// the joins still create one event and one box, so later calls skip start-up.
TEST_F(RqStartUp, RunsOnceWhicheverThreadsCallFirst) {
    Put("RQ.MDB", Database());
    DriverBench b(files, kHost);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { b.driver.EnsureStarted(); });
    for (std::thread& t : threads) t.join();
    b.driver.EnsureStarted();
    EXPECT_EQ(b.events.Created(), 1);
    EXPECT_EQ(b.ui.Boxes().size(), 1u);
    EXPECT_FALSE(b.driver.Ready());
}

TEST_F(RqStartUp, SettingsComeFromTheFileAndTheIdentificationSavesThem) {
    Put("RQ.MDB", Database());
    Put("RQ.FMD", Container());
    rq::TDskSettings stored = StandardPodSettings();
    // The oscillator and a reserved byte are set in the file. This shows that load takes them and
    // that the save after identification writes the reserved byte back unchanged.
    stored.OscillatorHz = 11059200;
    stored.Reserved268[7] = 0x42;
    Put("TARQKEIL.DSK", rq::DskSettingsBytes(stored));

    sim::RqSetup setup;
    // Model code 4 comes back as the saved EmulatorIndex. The five good timings are what
    // calibration works with; the saved record shows calValid 1 and calI 11.
    setup.modelCode = 4;
    for (uint8_t i = 10; i <= 14; ++i) setup.goodTimings.insert({2, 1, i, 1});
    DriverBench b(files, kHost, setup);
    // The expected image is the container's pattern, so exactly one matching FPGA load is counted.
    b.model.ExpectFpgaImage(Pattern(600, 1));
    b.driver.EnsureStarted();
    ASSERT_TRUE(b.driver.Ready());
    EXPECT_EQ(b.driver.Settings().PodIndex, 2);
    EXPECT_EQ(b.driver.Settings().OscillatorHz, 11059200);

    EXPECT_TRUE(b.driver.IdentifyEmulator());
    EXPECT_EQ(b.model.FpgaLoads(), 1u);
    rq::TDskSettings saved = rq::BlankDskSettings();
    rq::ReadDskSettingsBytes(Get("TARQKEIL.DSK"), saved);
    EXPECT_EQ(saved.EmulatorIndex, 4);
    EXPECT_EQ(saved.Reserved268[7], 0x42);
    EXPECT_EQ(saved.ClockRecord.calValid, 1);
    EXPECT_EQ(saved.ClockRecord.calI, 11);
    EXPECT_EQ(saved.ClockRecord.oscillatorHz, 11059200);
}

TEST_F(RqStartUp, AFailedIdentificationShowsTheProjectOptionsWithTheKindsCaption) {
    Put("RQ.MDB", Database());
    Put("RQ.FMD", Container());
    sim::RqSetup setup;
    // The model reports an idcode that identification does not accept. The first dialog is
    // confirmed and the driver tries again, showing a second dialog, which is cancelled.
    setup.idcode = 0x12345678;
    DriverBench b(files, kHost, setup);
    b.driver.EnsureStarted();
    std::vector<std::string> captions;
    for (int i = 0; i < 2; ++i)
        b.ui.Expect("PrjOptF", [&, i](ui::User& user) {
            captions.push_back(user.GetForm().Caption());
            if (i == 0)
                user.Ok();
            else
                user.Cancel();
        });
    EXPECT_FALSE(b.driver.IdentifyEmulator());
    // Both dialogs carry the text of kMsgNoFpgaBoard as their caption, and every script was used.
    EXPECT_EQ(captions, std::vector<std::string>(2, b.driver.Messages().MessageText(rq::kMsgNoFpgaBoard)));
    EXPECT_EQ(b.ui.PendingScripts(), 0u);
    // Again at a connect after a lost link: no dialog.
    EXPECT_FALSE(b.driver.Reidentify());
    // Reidentify fails without a further dialog; only the two forms from identification were ever
    // shown.
    EXPECT_EQ(b.ui.ShownForms().size(), 2u);
}

TEST_F(RqStartUp, SetupExportsAnswerOnlyWhenReady) {
    struct Case {
        const char* name;
        bool container;
        uint32_t dllCode, enumCode;
        int32_t dll, enumAnswer;
    };
    // Code 2 to either export answers 8051 when ready, other codes answer 0, and nothing answers
    // when the container is missing. The FPGA is loaded only when enumeration answered.
    const Case cases[] = {
        {"ready: the family and the identification", true, 2, 2, 8051, 8051},
        {"ready: other codes", true, 3, 1, 0, 0},
        {"not ready", false, 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.Remove(Path("RQ.FMD"));
        Put("RQ.MDB", Database());
        if (c.container) Put("RQ.FMD", Container());
        Put("TARQKEIL.DSK", rq::DskSettingsBytes(StandardPodSettings()));
        sim::RqSetup setup;
        for (uint8_t i = 10; i <= 14; ++i) setup.goodTimings.insert({2, 1, i, 1});
        DriverBench b(files, kHost, setup);
        b.model.ExpectFpgaImage(Pattern(600, 1));
        // No EnsureStarted is called here, yet the ready cases answer 8051. The exports therefore
        // start the driver themselves.
        EXPECT_EQ(b.driver.DllUv3Cap(c.dllCode), c.dll);
        EXPECT_EQ(b.driver.EnumUv351(c.enumCode), c.enumAnswer);
        EXPECT_EQ(b.model.FpgaLoads(), c.enumAnswer ? 1u : 0u);
    }
}

TEST_F(RqStartUp, AFailedEnumerationShowsItsBoxInTheLanguageOfTheCodePage) {
    Put("RQ.MDB", Database());
    Put("RQ.FMD", Container());
    for (uint32_t page : {1252u, 936u}) {
        SCOPED_TRACE(page);
        sim::RqSetup setup;
        setup.idcode = 0x12345678;
        DriverBench b(files, kHost, setup);
        // The code page is replaced after the bench was built. A second driver is built on the
        // bench's parts so it reads the new page. The box must be an error with one Ok button, in
        // Chinese for page 936.
        b.codePage = platform::FixedCodePage(page);
        rq::RqDriver driver({files, b.host, b.emulator, b.device, b.clock, b.codePage, b.events, b.ui});
        // Cancelling the options dialog makes enumeration give up, answer 0 and show its error
        // box.
        b.ui.Expect("PrjOptF", [](ui::User& user) { user.Cancel(); });
        EXPECT_EQ(driver.EnumUv351(2), 0);
        ASSERT_EQ(b.ui.Boxes().size(), 1u);
        EXPECT_EQ(b.ui.Boxes()[0].kind, ui::BoxKind::Error);
        EXPECT_EQ(b.ui.Boxes()[0].buttons, ui::BoxButtons::Ok);
        EXPECT_EQ(b.ui.Boxes()[0].text, page == 936 ? "请检查仿真器、仿真头及其设置!"
                                                    : "Please check the emulator, the POD and their settings!");
    }
}

TEST_F(RqStartUp, TheProjectOptionDialogOfDllUv3CapWritesTheSettingsFile) {
    Put("RQ.MDB", Database());
    Put("RQ.FMD", Container());
    DriverBench b(files, kHost);
    // The settings file is removed before each pass, so any file found afterwards was written by
    // the dialog. It is written whether the user confirms or cancels, always with signature byte
    // 32. Only a confirmed dialog carries the typed oscillator.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        files.Remove(Path("TARQKEIL.DSK"));
        bool activeInside = false;
        b.ui.Expect("PrjOptF", [&](ui::User& user) {
            // The flag is read inside the script, while the dialog is on screen, and checked again
            // after the call returns.
            activeInside = b.driver.DialogActive();
            user.Type("OscStr", "22118400");
            if (confirm)
                user.Ok();
            else
                user.Cancel();
        });
        EXPECT_EQ(b.driver.DllUv3Cap(1), confirm ? 1 : 0);
        EXPECT_TRUE(activeInside);
        EXPECT_FALSE(b.driver.DialogActive());
        rq::TDskSettings saved = rq::BlankDskSettings();
        rq::ReadDskSettingsBytes(Get("TARQKEIL.DSK"), saved);
        EXPECT_EQ(saved.Signature[0], 32);
        EXPECT_EQ(saved.OscillatorHz == 22118400, confirm);
    }
}

}  // namespace
