// The identification and set-up of the RQ emulators against the simulated emulator: the FPGA
// configured through the form its IDCODE selects, the monitor, the clock calibration, the failures
// with the project option dialog, and the oscillator range with each POD group's tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "link/emulator/EmulatorLogic.h"
#include "tests/mcs51-emulator-uvision/SetUpRig.h"

namespace {

using namespace rqtest;
using rq::testing::FmdFixtureEntry;
using rq::testing::FmdFile;
using rq::testing::StoredFmdData;

// POD row for the pipe-path cases; the bench stores it as settings.PodIndex = row - 1, while
// PodCatalogue() is indexed by the row itself.
constexpr uint8_t kStandardRow = 3;
// POD row used for every Cypress emulator case.
constexpr uint8_t kTrainerRow = 56;

// Each test builds its benches through Bench, which first writes RQ.FMD into the fixture's data
// folder and then hands the same files and folder to the bench's FMDU.
class RqSetUp : public rq::testing::DataFolderTest {
protected:
    // Writes the container with these entries (kind 1 for every other one) and returns a bench.
    std::unique_ptr<SetUpBench> Bench(const sim::RqSetup& setup, int podRow, const std::vector<EmulatorImages>& images) {
        std::vector<FmdFixtureEntry> entries;
        // k counts entry slots, including a skipped monitor slot. So every FPGA entry lands on an
        // even k (kind 0) and every monitor on an odd k (kind 1). For example, two images give
        // kinds 0, 1, 0, 1.
        int k = 0;
        for (const EmulatorImages& i : images) {
            // The stored data is encoded with the same kind as its entry, so the entry and its
            // payload agree.
            entries.push_back({i.fpgaKey, k % 2, StoredFmdData(i.fpga, k % 2)});
            ++k;
            if (!i.monitorKey.empty()) entries.push_back({i.monitorKey, k % 2, StoredFmdData(i.monitor, k % 2)});
            // Incremented even when the monitor key is empty, so the next image's FPGA entry still
            // gets kind 0.
            ++k;
        }
        // The container goes out before the bench is built, so the bench's FMDU sees it.
        Put("RQ.FMD", FmdFile(entries));
        return std::make_unique<SetUpBench>(setup, files, kFolder, podRow);
    }

    // True when any request opens with one of the listed command bytes. Empty requests are skipped
    // so r[0] is never read past the end. 36 is the byte of a configuration packet, as the
    // missing-image test checks.
    static bool SendsImages(const std::vector<Bytes>& requests) {
        return std::any_of(requests.begin(), requests.end(), [](const Bytes& r) {
            return !r.empty() && (r[0] == 36 || r[0] == 17 || r[0] == 18 || r[0] == 0x24);
        });
    }
};

// One emulator kind with the image key and size to store, the form the set-up must select, and the
// emulator index it must write into the settings.
struct FormCase {
    const char* name;
    sim::RqSetup setup;
    int podRow;
    std::string fpgaKey;
    size_t fpgaSize;
    std::string monitorKey;
    rq::FpgaForm form;
    int32_t emulatorIndex;
};

TEST_F(RqSetUp, AFreshEmulatorIsConfiguredThroughItsFormAndASecondIdentificationSendsNothing) {
    // The second-FPGA case keeps model code 1 but passes the second logic IDCODE, so its form
    // comes from the IDCODE. The other pipe cases use the model's own IDCODE (idcode 0).
    const FormCase cases[] = {
        {"packets", PipeEmulator(4), kStandardRow, "Y3ST51", 5000, "MST51", rq::FpgaForm::Packets, 4},
        {"second FPGA", PipeEmulator(1, tslink::kLogicIdcodeSecond), kStandardRow, "Y6AST51", 4481, "MST51",
         rq::FpgaForm::SecondFpga, 1},
        {"low voltage", PipeEmulator(8), kStandardRow, "L_ST51", 3000, "MST51", rq::FpgaForm::LowVoltage, 8},
        {"Cypress", CypressEmulator(), kTrainerRow, "TR51", 155040, "MTR51", rq::FpgaForm::Cypress, 9},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool cypress = c.form == rq::FpgaForm::Cypress;
        // The monitor pattern is 7000 bytes, longer than the 6144 the pipe path loads.
        EmulatorImages images{c.fpgaKey, Pattern(c.fpgaSize, 1), c.monitorKey, Pattern(7000, 2)};
        auto b = Bench(c.setup, c.podRow, {images});
        // Only the first 6144 bytes of the stored monitor are expected as the pipe-path monitor
        // program.
        const Bytes monitor(images.monitor.begin(), images.monitor.begin() + 6144);
        b->model.ExpectFpgaImage(images.fpga);
        b->model.ExpectMonitor(monitor);
        // A Cypress emulator takes the whole stored monitor as device firmware instead.
        if (cypress) b->device.AcceptMonitorFirmware(images.monitor, 0x30);

        ASSERT_TRUE(b->Identify());
        EXPECT_EQ(b->setUp.SelectedForm(), c.form);
        EXPECT_EQ(b->settings.EmulatorIndex, c.emulatorIndex);
        EXPECT_EQ(b->model.FpgaLoads(), 1u);
        EXPECT_EQ(b->model.LastFpgaImage(), images.fpga);
        // The identity record written into the emulator names the FPGA image key that was
        // configured.
        EXPECT_TRUE(tslink::IdentityNames(b->model.IdentityRecord(), c.fpgaKey));
        // Monitor loads are counted only on the pipe path; the Cypress monitor went as firmware.
        if (!cypress) {
            EXPECT_EQ(b->model.MonitorLoads(), 1u);
            EXPECT_EQ(b->model.MonitorProgram(), monitor);
        }
        EXPECT_TRUE(b->uusb.MonitorReady());
        EXPECT_TRUE(b->host.captions.empty());
        EXPECT_TRUE(b->notice.missing.empty());
        EXPECT_EQ(b->model.Faults(), std::vector<std::string>{});

        // Clearing both request logs leaves only the second identification's exchanges to inspect.
        b->emulator.ResetRecord();
        b->device.ResetRecord();
        ASSERT_TRUE(b->Identify());
        // Still one load: the second identification must find the image already in place and send
        // no image command on either path.
        EXPECT_EQ(b->model.FpgaLoads(), 1u);
        EXPECT_FALSE(SendsImages(cypress ? b->device.Requests() : b->emulator.Requests()));
        if (!cypress) {
            EXPECT_EQ(b->model.MonitorLoads(), 1u);
        }
    }
}

// Whether the FPGA took its image: a pipe-path emulator is asked (command 32); for a Cypress
// emulator, whose answer to that query nobody has seen, a configuration that ended without a link
// error is enough, whatever it would answer.
TEST_F(RqSetUp, TheFpgaConfiguredQueryIsAskedOfPipePathEmulatorsOnly) {
    // answer chooses what the simulated FPGA returns to the configured query: its true state, or
    // 0.
    struct Case {
        const char* name;
        bool cypress;
        sim::RqConfiguredAnswer answer;
        bool identified;
    };
    // Only the pipe path with a zero answer fails; the Cypress path does not ask, so its answer
    // never matters.
    const Case cases[] = {
        {"Cypress, the query answers the state", true, sim::RqConfiguredAnswer::State, true},
        {"Cypress, the query answers 0", true, sim::RqConfiguredAnswer::Zero, true},
        {"pipes, the query answers the state", false, sim::RqConfiguredAnswer::State, true},
        {"pipes, the query answers 0", false, sim::RqConfiguredAnswer::Zero, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cypress cases use the 155040-byte TR51 image and pipe cases a 900-byte Y3ST51, matching
        // the sizes of the form test.
        EmulatorImages images = c.cypress ? EmulatorImages{"TR51", Pattern(155040, 1), "MTR51", Pattern(7000, 2)}
                                          : EmulatorImages{"Y3ST51", Pattern(900, 3), "MST51", Pattern(6144, 4)};
        sim::RqSetup setup = c.cypress ? CypressEmulator() : PipeEmulator(4);
        setup.configuredAnswer = c.answer;
        auto b = Bench(setup, c.cypress ? kTrainerRow : kStandardRow, {images});
        if (c.cypress) b->device.AcceptMonitorFirmware(images.monitor, 0x30);
        b->model.ExpectFpgaImage(images.fpga);
        EXPECT_EQ(b->Identify(), c.identified);
        // The image is loaded in every case, so a failure here comes from the query after the
        // load.
        EXPECT_EQ(b->model.FpgaLoads(), 1u);
        if (c.identified) {
            EXPECT_TRUE(b->host.kinds.empty());
            EXPECT_TRUE(tslink::IdentityNames(b->model.IdentityRecord(), images.fpgaKey));
        } else {
            // A pipe FPGA that answers 0 is reported with the FPGA board's kind, shown once since
            // the host confirms nothing.
            EXPECT_EQ(b->host.kinds, std::vector<int>{rq::kKindFpgaBoard});
        }
        EXPECT_EQ(b->model.Faults(), std::vector<std::string>{});
    }
}

// A host that does not know which image the driver will choose gives the simulator every one.
TEST_F(RqSetUp, TheSimulatorTakesAnyOfItsCandidateImages) {
    for (bool cypress : {false, true}) {
        SCOPED_TRACE(cypress);
        EmulatorImages images = cypress ? EmulatorImages{"TR51", Pattern(155040, 1), "MTR51", Pattern(7000, 2)}
                                        : EmulatorImages{"Y3ST51", Pattern(900, 3), "MST51", Pattern(6144, 4)};
        for (bool listed : {false, true}) {
            auto b = Bench(cypress ? CypressEmulator() : PipeEmulator(4), cypress ? kTrainerRow : kStandardRow, {images});
            if (cypress) b->device.AcceptMonitorFirmware(images.monitor, 0x30);
            // Two decoys with the sizes the two paths use but other pattern seeds, so neither
            // equals the stored image.
            std::vector<Bytes> candidates = {Pattern(900, 9), Pattern(155040, 8)};
            if (listed) candidates.push_back(images.fpga);
            // The model accepts any candidate, so the test need not know which image the driver
            // picks.
            b->model.ExpectAnyFpgaImage(candidates);
            // An image the FPGA does not take leaves it unconfigured: the identification fails where
            // the FPGA is asked (the pipe path); a Cypress emulator is not asked, and a configuration
            // that ended without a link error counts as done there.
            EXPECT_EQ(b->Identify(), listed || cypress);
            // With only decoys listed nothing counts as loaded. A Cypress identification still
            // succeeds, as the expectation above shows.
            EXPECT_EQ(b->model.FpgaLoads(), listed ? 1u : 0u);
            if (listed) {
                EXPECT_EQ(b->model.LastFpgaImage(), images.fpga);
            }
        }
    }
}

// A run that ended with a lost link left the CPU running: the next identification stops it
// before it writes the registers again.
TEST_F(RqSetUp, AnIdentificationStopsACpuLeftRunning) {
    EmulatorImages images{"Y3ST51", Pattern(700, 3), "MST51", Pattern(6144, 4)};
    auto b = Bench(PipeEmulator(4), kStandardRow, {images});
    b->model.ExpectFpgaImage(images.fpga);
    ASSERT_TRUE(b->Identify());
    // Puts a jump to itself at 0000 so the CPU stays running until something stops it.
    b->model.SetCode(0, {0x80, 0xFE});  // SJMP $
    b->uusb.EmulatorGo();
    b->uusb.ReadStatusWords();
    // The model is running before the second identification starts.
    ASSERT_TRUE(b->model.Running());
    EXPECT_TRUE(b->Identify());
    // The identification left the CPU stopped, with no model fault.
    EXPECT_FALSE(b->model.Running());
    EXPECT_EQ(b->model.Faults(), std::vector<std::string>{});
}

TEST_F(RqSetUp, TheStandardPodIsCalibratedOnceAndTheRecordIsKept) {
    EmulatorImages images{"Y3ST51", Pattern(700, 3), "MST51", Pattern(6144, 4)};
    // PipeEmulator marks samples (1, 0, 4..9, 1) good, a run of six indexes.
    auto b = Bench(PipeEmulator(4), kStandardRow, {images});
    b->model.ExpectFpgaImage(images.fpga);
    ASSERT_TRUE(b->Identify());
    const rq::TClockSettings& c = b->workingClock;
    EXPECT_EQ(c.calValid, 1);
    // The chosen index is 5, one past the run's first index 4, the same rule as the ChooseTiming
    // cases. calX, calY and calD echo the run's other coordinates (1, 0, 1).
    EXPECT_EQ(std::vector<int>({c.calX, c.calY, c.calI, c.calD, c.clockMode}), std::vector<int>({1, 0, 5, 1, 3}));
    // The record carries its own checksum, recomputed over the finished record.
    EXPECT_EQ(c.checksum, rq::ClockSettingsChecksum(c));
    // The settings' clock record is a byte-for-byte copy of the working record, so the calibration
    // is saved with the settings.
    EXPECT_EQ(std::memcmp(&b->settings.ClockRecord, &c, sizeof c), 0);
    // Control word 1 carries the chosen sample point.
    EXPECT_EQ((b->model.ControlWord(1) >> 5) & 3, 1);
    // Bits 5–6 of control word 1 read 1, and bits 8–12 read 5, the chosen index.
    EXPECT_EQ((b->model.ControlWord(1) >> 8) & 0x1F, 5);

    // The stored calibration still gives a good sample: no sweep the next time.
    b->progress.captions.clear();
    ASSERT_TRUE(b->Identify());
    // The test-CPU caption marks a calibration sweep; its absence shows the stored record was
    // reused.
    EXPECT_EQ(std::count(b->progress.captions.begin(), b->progress.captions.end(),
                         b->messages.MessageText(rq::kMsgTestCpu)),
              0);
}

// One failing emulator set-up, the POD row given to it, and the failure kind the dialog must
// receive.
struct FailureCase {
    const char* name;
    sim::RqSetup setup;
    int podRow;
    int kind;
};

TEST_F(RqSetUp, EachFailureShowsTheDialogWithItsKindUntilTheUserCancels) {
    // No POD identity block and a type reply of 0xFF, so the POD type cannot be found (kind 4).
    sim::RqSetup noPodBlock = PipeEmulator(4);
    noPodBlock.podBlock = false;
    noPodBlock.podTypeReply = 0xFF;
    sim::RqSetup unstable = PipeEmulator(4);
    unstable.unstableClock = true;
    // Cases: a foreign IDCODE gives kind 3, the unknown POD kind 4, row 2 against the attached POD
    // kind 5, and an unstable clock kind 6.
    const FailureCase cases[] = {
        {"FPGA board", PipeEmulator(4, 0x12345678), kStandardRow, 3},
        {"POD type unknown", noPodBlock, kStandardRow, 4},
        {"POD does not match", PipeEmulator(4), 2, 5},
        {"clock calibration", unstable, kStandardRow, 6},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorImages images{"Y3ST51", Pattern(700, 3), "MST51", Pattern(6144, 4)};
        // The container holds two image sets, the standard one and Y3HK51/MHK51.
        auto b = Bench(c.setup, c.podRow, {images, {"Y3HK51", Pattern(700, 5), "MHK51", Pattern(6144, 6)}});
        b->model.ExpectFpgaImage(images.fpga);
        // Two confirmations then a cancel: three identification attempts, three progress windows
        // and three dialogs, all with the same kind.
        b->host.confirmations = 2;
        EXPECT_FALSE(b->Identify());
        EXPECT_EQ(b->host.shown, 3);
        EXPECT_EQ(b->host.kinds, std::vector<int>(3, c.kind));
        ASSERT_EQ(b->host.captions.size(), 3u);
        // The expected caption is rebuilt from the kind and the POD text of the last
        // identification.
        rq::EmulatorFailure failure{c.kind, b->setUp.Identification().podText};
        EXPECT_EQ(b->host.captions[0], rq::FailureCaption(b->messages, failure));
        if (c.kind == 4) {
            EXPECT_EQ(b->setUp.Identification().podText, b->messages.MessageText(rq::kMsgPodIdError));
        }
        if (c.kind == 5) {
            // A mismatch names POD model 22 in its caption.
            EXPECT_NE(b->host.captions[0].find(rq::PodModelName(22)), std::string::npos);
        }
    }
}

// The pipes were tried first and failed with kind 1; a failed exchange on the Cypress path keeps
// the kind it finds.
TEST_F(RqSetUp, AFailedExchangeOnTheCypressPathKeepsTheKindOfTheFailedPipes) {
    EmulatorImages images{"TR51", Pattern(155040, 1), "MTR51", Pattern(7000, 2)};
    // Number of control calls a full successful Cypress identification makes, measured on a first
    // bench.
    size_t calls = 0;
    {
        auto b = Bench(CypressEmulator(), kTrainerRow, {images});
        b->device.AcceptMonitorFirmware(images.monitor, 0x30);
        b->model.ExpectFpgaImage(images.fpga);
        ASSERT_TRUE(b->Identify());
        // The inner scope ends the measuring bench before the second one rewrites the container.
        calls = b->device.ControlCalls();
    }
    auto b = Bench(CypressEmulator(), kTrainerRow, {images});
    b->device.AcceptMonitorFirmware(images.monitor, 0x30);
    b->model.ExpectFpgaImage(images.fpga);
    // Failing a control call twenty before the end puts the failure late in a run that otherwise
    // succeeds. The dialog must then show the USB kind.
    b->device.FailControlCallAt(calls - 20);
    EXPECT_FALSE(b->Identify());
    EXPECT_EQ(b->host.kinds, std::vector<int>{rq::kKindUsb});
}

TEST_F(RqSetUp, ConfirmingTheDialogRunsTheIdentificationWithTheNewChoice) {
    EmulatorImages images{"Y3ST51", Pattern(700, 3), "MST51", Pattern(6144, 4)};
    // Row 2 does not match the attached POD, so the first attempt fails with kind 5.
    auto b = Bench(PipeEmulator(4), 2, {images});
    b->model.ExpectFpgaImage(images.fpga);
    b->host.confirmations = 5;
    // At the dialog the settings move to the standard row (index = row - 1), so the confirmed
    // retry succeeds.
    b->host.onDialog = [&] { b->settings.PodIndex = kStandardRow - 1; };
    EXPECT_TRUE(b->Identify());
    EXPECT_EQ(b->host.kinds, std::vector<int>{5});
    // Two attempts and one dialog, even though five confirmations were allowed.
    EXPECT_EQ(b->host.shown, 2);
    EXPECT_EQ(b->model.FpgaLoads(), 1u);
}

TEST_F(RqSetUp, AMissingImageConfiguresNothingAndSaysSo) {
    // The container has no Y3ST51 entry; the only FPGA image is stored under OTHER.
    auto b = Bench(PipeEmulator(4), kStandardRow, {{"OTHER", Pattern(100, 1), "MST51", Pattern(6144, 4)}});
    // The model would accept the OTHER image, so a zero load count shows the driver never sent it.
    b->model.ExpectFpgaImage(Pattern(100, 1));
    // The FPGA stays unconfigured: the identification fails with the FPGA board's kind.
    EXPECT_FALSE(b->Identify());
    EXPECT_EQ(b->host.kinds, std::vector<int>{rq::kKindFpgaBoard});
    EXPECT_EQ(b->model.FpgaLoads(), 0u);
    EXPECT_FALSE(b->uusb.MonitorReady());
    // The entry notice names the missing key that the driver looked up.
    EXPECT_EQ(b->notice.missing, std::vector<std::string>{"Y3ST51"});
    // No configuration packet went out.
    for (const Bytes& r : b->emulator.Requests()) EXPECT_NE(r[0], 36);
}

// One failed exchange anywhere in the FPGA's configuration: the link error it latched is cleared
// for the check that follows, which finds the FPGA unconfigured and fails the identification with
// the FPGA board's kind; nothing names the image. An FPGA that held another image loses it as the
// new one starts coming in.
TEST_F(RqSetUp, AConfigurationCutShortFailsTheIdentification) {
    EmulatorImages images{"Y3ST51", Pattern(5000, 3), "MST51", Pattern(6144, 4)};
    for (bool heldAnother : {false, true}) {
        auto bench = [&] {
            auto b = Bench(PipeEmulator(4), kStandardRow, {images});
            b->model.ExpectFpgaImage(images.fpga);
            b->model.ExpectMonitor(images.monitor);
            // The model starts out holding Y3HK51 with MST51, POD code 22 and the catalogue's
            // monitor version for the standard row.
            if (heldAnother) b->model.MakeCurrent("Y3HK51", "MST51", 22, rq::PodCatalogue()[kStandardRow].MonitorVersion);
            return b;
        };
        // The exchanges that carry the image.
        size_t first = 0, last = 0;
        {
            // A clean identification records where the image packets (command 36) fall.
            auto b = bench();
            ASSERT_TRUE(b->Identify());
            const std::vector<Bytes> requests = b->emulator.Requests();
            for (size_t k = 0; k < requests.size(); ++k) {
                if (requests[k][0] != 36) continue;
                // Positions are kept one-based, so 0 means none found yet; they go to
                // FailExchangeAt as they are.
                if (!first) first = k + 1;
                last = k + 1;
            }
            // At least two packets, so first, first + 1, the middle and last are distinct places
            // to cut.
            ASSERT_GT(last, first);
        }
        for (size_t failAt : {first, first + 1, (first + last) / 2, last}) {
            SCOPED_TRACE(std::to_string(failAt) + (heldAnother ? ", another image held" : ""));
            auto b = bench();
            b->emulator.FailExchangeAt(failAt);
            EXPECT_FALSE(b->Identify());
            EXPECT_EQ(b->host.kinds, std::vector<int>{rq::kKindFpgaBoard});
            EXPECT_EQ(b->model.FpgaLoads(), 0u);
            // The cut leaves the FPGA unconfigured even when it held another image before.
            EXPECT_FALSE(b->model.FpgaConfigured());
            EXPECT_FALSE(b->uusb.MonitorReady());
            // The identity record must not name an image that never finished loading.
            EXPECT_FALSE(tslink::IdentityNames(b->model.IdentityRecord(), "Y3ST51"));
            // The next identification configures it.
            EXPECT_TRUE(b->Identify());
            // The retry on the same bench loads the image once.
            EXPECT_EQ(b->model.FpgaLoads(), 1u);
        }
    }
}

TEST_F(RqSetUp, ACypressImageShorterThanItsRowsIsNotConfigured) {
    // One byte shorter than the 155040-byte TR51 image the other Cypress cases store.
    EmulatorImages images{"TR51", Pattern(155039, 1), "MTR51", Pattern(7000, 2)};
    auto b = Bench(CypressEmulator(), kTrainerRow, {images});
    b->device.AcceptMonitorFirmware(images.monitor, 0x30);
    b->model.ExpectFpgaImage(images.fpga);
    EXPECT_FALSE(b->Identify());
    EXPECT_EQ(b->host.kinds, std::vector<int>{rq::kKindFpgaBoard});
    EXPECT_EQ(b->model.FpgaLoads(), 0u);
    EXPECT_FALSE(b->uusb.MonitorReady());
    // Nothing names an image the FPGA does not hold.
    EXPECT_FALSE(tslink::IdentityNames(b->model.IdentityRecord(), "TR51"));
}

TEST_F(RqSetUp, PodsWithoutAnIdentityBlockAreIdentifiedByTheirType) {
    struct Case {
        uint8_t blockByte;
        uint8_t typeReply;
        uint8_t podCode;
    };
    // Type 2 (0xE4) is POD code 22; type 1 after rotations (0xC1 rotated to 0x83, 0x07, ... 0xE0
    // ... ) is tested by the command set; here both block forms.
    for (const Case& c : {Case{0xFF, 0xE4, 22}, Case{0x00, 0xE4, 22}}) {
        // Both cases reply with type 0xE4, so the only difference traced is the block byte.
        SCOPED_TRACE(int(c.blockByte));
        sim::RqSetup setup = PipeEmulator(4);
        setup.podBlock = false;
        setup.podTypeReply = c.typeReply;
        EmulatorImages images{"Y3ST51", Pattern(700, 3), "MST51", Pattern(6144, 4)};
        auto b = Bench(setup, kStandardRow, {images});
        b->model.ExpectFpgaImage(images.fpga);
        EXPECT_TRUE(b->Identify());
        // Type reply 0xE4 gives POD code 22, and the POD text is that model's name.
        EXPECT_EQ(b->setUp.Identification().podCode, c.podCode);
        EXPECT_EQ(b->setUp.Identification().podText, rq::PodModelName(c.podCode));
    }
    std::array<uint8_t, 16> block{};
    // A block of all 0x00 counts as absent.
    EXPECT_TRUE(rq::EmulatorSetUp::PodBlockAbsent(block));
    block.fill(0xFF);
    // A block of all 0xFF also counts as absent.
    EXPECT_TRUE(rq::EmulatorSetUp::PodBlockAbsent(block));
    block[3] = 0;
    // One differing byte makes the block present.
    EXPECT_FALSE(rq::EmulatorSetUp::PodBlockAbsent(block));
}

TEST_F(RqSetUp, EmulatorTextsAndFlagsFromTheIdentityBlocks) {
    struct Case {
        const char* name;
        uint8_t model;
        uint32_t serial, year, month;
        std::string text;
        bool lowVoltage, builtIn, lUnderscore;
    };
    // The text is the prefix, then year and month as six digits, then the serial padded to five.
    // For example, model 4 with serial 1234 in 2008/6 gives Y3/T-200806 then 01234. Model 7 uses
    // the Y3/S prefix and sets all three flags.
    const Case cases[] = {
        {"Y3/T", 4, 1234, 2008, 6, "Y3/T-200806" "01234", false, false, false},
        {"Y3/S low voltage", 5, 3000, 2010, 11, "Y3/S-201011" "03000", true, false, false},
        {"QD73 built-in POD", 6, 77, 2009, 6, "QD73-200906" "00077", false, true, false},
        {"QF73 L_ variant", 7, 20050, 2009, 6, "Y3/S-200906" "20050", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RqSetup setup = PipeEmulator(c.model);
        setup.serial = c.serial;
        setup.year = c.year;
        setup.month = c.month;
        // The container is empty and the identification's result is not checked; only the record
        // filled from the identity blocks is.
        auto b = Bench(setup, kStandardRow, {});
        b->Identify();
        const rq::TIdentification& id = b->setUp.Identification();
        EXPECT_EQ(id.emulatorText, c.text);
        EXPECT_EQ(id.lowVoltage, c.lowVoltage);
        EXPECT_EQ(id.builtInPod, c.builtIn);
        EXPECT_EQ(id.lUnderscore, c.lUnderscore);
        if (c.builtIn) {
            // An emulator with a built-in POD reports POD code 0.
            EXPECT_EQ(id.podCode, 0);
        }
    }
}

// ---------------------------------------------------------------- calibration

TEST(ChooseTiming, LongestRunStrictlyAndTheIndexThirtyEnd) {
    struct Case {
        const char* name;
        // Each run marks indexes first..last good for one x, y pair.
        std::vector<std::tuple<int, int, int, int>> runs;  // x, y, first, last
        bool found;
        rq::TimingChoice choice;
    };
    // Traced choices: the longest run wins, and an equal later one does not replace it. x, y pairs
    // are scanned from (1, 0). A run of two or more yields first + 1 (29..31 gives 30, 3..5 gives
    // 4), and a single entry yields itself.
    const Case cases[] = {
        {"the example", {{1, 0, 4, 9}, {1, 1, 20, 26}}, true, {1, 1, 21}},
        {"an equal run later does not replace", {{1, 1, 3, 5}, {2, 0, 10, 12}}, true, {1, 1, 4}},
        {"scan order puts (1, 0) first", {{2, 1, 0, 2}, {1, 0, 7, 9}}, true, {1, 0, 8}},
        {"a single entry is chosen itself", {{2, 0, 17, 17}}, true, {2, 0, 17}},
        {"index 31 starts a run of its own", {{1, 0, 29, 31}}, true, {1, 0, 30}},
        {"index 31 alone", {{2, 1, 31, 31}}, true, {2, 1, 31}},
        {"nothing good", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool good[2][2][32] = {};
        // x is 1 or 2 and indexes the array as 0 or 1; y is 0 or 1; i runs 0..31.
        for (auto [x, y, first, last] : c.runs)
            for (int i = first; i <= last; ++i) good[x - 1][y][i] = true;
        rq::TimingChoice choice;
        ASSERT_EQ(rq::ChooseTiming(good, choice), c.found);
        // With nothing good, ChooseTiming returns false and the choice is not compared.
        if (!c.found) continue;
        EXPECT_EQ(std::vector<int>({choice.x, choice.y, choice.i}), std::vector<int>({c.choice.x, c.choice.y, c.choice.i}));
    }
}

TEST_F(RqSetUp, CalibrationFailures) {
    struct Case {
        const char* name;
        bool unstable;
        uint8_t clockType;
        bool anyGood;
        rq::TCalibrationStatus status;
        bool linkLost;
    };
    // An unstable or unknown clock type fails with a latched link error of the clock kind. No good
    // timing fails without one.
    const Case cases[] = {
        {"unstable clock type", true, 3, true, rq::kCalibrationUnstable, true},
        {"unknown clock type", false, 0, true, rq::kCalibrationUnknown, true},
        {"no good timing", false, 4, false, rq::kCalibrationNoTiming, false},
        {"calibrated", false, 6, true, rq::kCalibrated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RqSetup setup = PipeEmulator(4);
        setup.unstableClock = c.unstable;
        setup.clockType = c.clockType;
        if (!c.anyGood) setup.goodTimings.clear();
        auto b = Bench(setup, kStandardRow, {});
        // The bench is not identified, so the link is opened and the project synced by hand before
        // calibrating.
        b->link.OpenEmulatorLink();
        b->setUp.SyncProject();
        EXPECT_EQ(b->setUp.CalibrateClock(1), c.status);
        EXPECT_EQ(b->uusb.EmulatorLinkError(), c.linkLost);
        if (c.linkLost) {
            EXPECT_EQ(b->uusb.EmulatorErrorKind(), rq::kKindClock);
        }
        EXPECT_EQ(b->workingClock.calValid, c.status == rq::kCalibrated ? 1 : 0);
        if (c.status == rq::kCalibrated) {
            // A successful calibration records the clock type (6) as the clock mode.
            EXPECT_EQ(b->workingClock.clockMode, 6);
        }
    }
}

// A calibration that fails (an unstable clock type, or a link lost during the sweep) leaves no
// valid calibration in the working record nor in the settings record that is saved: the second
// calibration does not run on the lost link and take its stale status word for good samples.
TEST_F(RqSetUp, AFailedCalibrationIsNotKeptAsValid) {
    EmulatorImages images{"Y3ST51", Pattern(700, 3), "MST51", Pattern(6144, 4)};
    // The exchanges of a calibration sweep on a stable clock.
    size_t sweepFrom = 0, sweepTo = 0;
    {
        auto b = Bench(PipeEmulator(4), kStandardRow, {images});
        b->model.ExpectFpgaImage(images.fpga);
        ASSERT_TRUE(b->Identify());
        ASSERT_EQ(b->settings.ClockRecord.calValid, 1);
        // Finds the one-based positions of the sweep's command-81 exchanges in a clean
        // identification.
        const std::vector<Bytes> requests = b->emulator.Requests();
        for (size_t k = 0; k < requests.size(); ++k) {
            if (requests[k][0] != 81) continue;
            if (!sweepFrom) sweepFrom = k + 1;
            sweepTo = k + 1;
        }
        // The sweep must span more than 100 exchanges, so its midpoint is well inside it.
        ASSERT_GT(sweepTo, sweepFrom + 100);
    }
    struct Case {
        const char* name;
        bool unstable;
        size_t failAt;
        int kind;
    };
    // An unstable clock fails with the clock kind. An exchange cut midway through the sweep fails
    // with the USB kind.
    const Case cases[] = {
        {"unstable clock", true, 0, rq::kKindClock},
        {"link lost in the sweep", false, (sweepFrom + sweepTo) / 2, rq::kKindUsb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RqSetup setup = PipeEmulator(4);
        setup.unstableClock = c.unstable;
        // The clock-type samples (1, 1, 0, 1) are good: the status word a lost link repeats is one.
        setup.goodTimings.insert({1, 1, 0, 1});
        auto b = Bench(setup, kStandardRow, {images});
        b->model.ExpectFpgaImage(images.fpga);
        // failAt 0 means no exchange is failed.
        if (c.failAt) b->emulator.FailExchangeAt(c.failAt);
        EXPECT_FALSE(b->Identify());
        EXPECT_EQ(b->host.kinds, std::vector<int>{c.kind});
        EXPECT_EQ(b->workingClock.calValid, 0);
        // Neither the working record nor the saved settings record may keep calValid set.
        EXPECT_EQ(b->settings.ClockRecord.calValid, 0);
    }
}

// ---------------------------------------------------------------- clock source

TEST(OscillatorBand, SpeedClassAndDividerByFrequency) {
    // Each boundary is tested on both sides. Above 50 MHz gives (1, 1), up to 50 MHz (1, 2), up to
    // 10 MHz (2, 5), up to 1 MHz (3, 10), up to 100 kHz (4, 30), and 10 kHz or less, 0 included,
    // (5, 40).
    const std::tuple<int32_t, int, int> cases[] = {
        {100000000, 1, 1}, {50000001, 1, 1}, {50000000, 1, 2}, {10000001, 1, 2}, {10000000, 2, 5},
        {1000001, 2, 5},   {1000000, 3, 10}, {100001, 3, 10},  {100000, 4, 30},  {10001, 4, 30},
        {10000, 5, 40},    {0, 5, 40},
    };
    for (auto [hz, speed, divider] : cases) {
        SCOPED_TRACE(hz);
        auto band = rq::OscillatorBand(hz);
        EXPECT_EQ(band.first, speed);
        EXPECT_EQ(band.second, divider);
    }
}

TEST_F(RqSetUp, TheClockSourceReachesTheEmulatorWithEachGroupsTail) {
    // Each group gets an opened, synced bench at 24 MHz, with two chip configuration bytes set,
    // byte 14 set, and CPU value 3 = 0x1234.
    auto opened = [&](int row) {
        auto b = Bench(PipeEmulator(4), row, {});
        b->link.OpenEmulatorLink();
        b->settings.OscillatorHz = 24000000;
        b->settings.CpuConfigBytes[0] = 0x5A;
        b->settings.CpuConfigBytes[1] = 0xA5;
        b->settings.CpuConfigBytes[14] = 0x50;
        b->cpu.values[3] = 0x1234;
        b->setUp.SyncProject();
        return b;
    };
    {
        SCOPED_TRACE("B-type");
        auto b = opened(5);
        b->setUp.ConfigureClockSource();
        // 24 MHz falls in the (1, 2) band of OscillatorBand, which reaches the emulator as its
        // oscillator range.
        EXPECT_EQ(b->model.OscillatorRange(), std::make_pair(uint8_t{1}, uint8_t{2}));
        int sfrWrites = 0;
        // Counts SFR writes to 0xFF or 0xFE whose byte 8 is 7; exactly two are expected.
        for (const Bytes& r : b->emulator.Requests())
            if (r[0] == rq::kRqWriteSfr && (r[2] == 0xFF || r[2] == 0xFE) && r[8] == 7) ++sfrWrites;
        EXPECT_EQ(sfrWrites, 2);
    }
    {
        SCOPED_TRACE("LPC-small");
        auto b = opened(9);
        b->setUp.ConfigureClockSource();
        EXPECT_EQ(b->model.ConfigurationReloads(), 1u);
        // XDATA FD00..FD02 receive the two configuration bytes and 0x34, the low byte of CPU value
        // 3 = 0x1234.
        EXPECT_EQ(std::vector<int>({b->model.Xdata(0xFD00), b->model.Xdata(0xFD01), b->model.Xdata(0xFD02)}),
                  std::vector<int>({0x5A, 0xA5, 0x34}));
        // The driver's code mirror holds the same byte at FD02, so it matches the emulator's
        // memory.
        EXPECT_EQ(b->uusb.CodeMirror()[0xFD02], 0x34);
    }
    {
        SCOPED_TRACE("LPC-flash");
        auto b = opened(10);
        b->setUp.ConfigureClockSource();
        // The LPC-flash group reloads the configuration twice, against once for LPC-small.
        EXPECT_EQ(b->model.ConfigurationReloads(), 2u);
        EXPECT_EQ(b->model.ChipConfiguration()[0], 0x5A);
        EXPECT_EQ(b->model.ChipConfiguration()[1], 0xA5);
        // Both top bits of control word 0 are set.
        EXPECT_EQ(b->model.ControlWord(0) & 0xC0, 0xC0);
    }
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("trainer mode " + std::to_string(mode));
        auto b = opened(kTrainerRow);
        b->settings.EmulationMode = mode;
        b->setUp.ConfigureClockSource();
        // Bits 13–14 of control word 1 take emulation mode 1 as 2 and mode 2 as 1; mode 0 stays 0.
        EXPECT_EQ((b->model.ControlWord(1) >> 13) & 3, mode == 1 ? 2 : mode == 2 ? 1 : 0);
    }
}

}  // namespace
