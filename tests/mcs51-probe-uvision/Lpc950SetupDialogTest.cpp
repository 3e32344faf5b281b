// TS_LPC950's DllUv3Cap through the scripted backend: the 8051 setup dialog with this driver's
// captions, its chip family, its connect reading the simulated LPC950's IDCODE through the EZ-USB
// probe and its masked JTAG.INI lookup; OK writes the option string into the host's buffer and
// Cancel restores the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mcs51-probe-uvision/dll/Lpc950Deliverable.h"
#include "platform/CodePage.h"
#include "sim/EzusbProbeSim.h"
#include "sim/lpc950/Lpc950Target.h"
#include "tests/mcs51-probe-uvision/SetupHost.h"
#include "tests/mcs51-probe-uvision/Xc800Rig.h"
#include "ui/ScriptedBackend.h"

namespace {

// Builds the same seams as the 8051 rig, but with a scripted UI backend so each test can play a
// user at the dialog; SetupHost supplies Prepare, the block and the host's buffer.
struct SetupRig : xc800test::SetupHost {
    sim::Lpc950Target target;
    sim::EzusbProbeSimulator probe;
    xc800test::LockedClock clock;
    platform::FixedCodePage codePage{1252};
    xc800test::MemoryFiles files;
    ui::ScriptedBackend ui;
    xc800test::RecordingWindow window{xc800test::kWindow, xc800test::kMessageNumber};
    lpc950::Lpc950Deliverable deliverable{lpc950::DriverSeams{probe, clock, codePage, files, ui, window}};
    lpc950::Lpc950Driver& driver = deliverable.Driver();

    // The target is attached before any open, so the dialog's connect can reach it.
    SetupRig() {
        probe.attach(&target);
        // The LPC950's own entry, and a masked one (top and bottom byte) for other parts.
        files.Put(xc800test::kJtagIni,
                  "0x0015E083, LPC952, LPC95X, 16\r\n0x00000083, LPC95X PART, LPC95X, 16\r\n"
                  "0x10122083, XC886 24K, XC886, 8\r\n");
    }
    // Calls DllUv3Cap with 1. The tests show it returns 1 after OK and 0 after Cancel, and the
    // options string arrives through the buffer that Prepare fills.
    int32_t Open(const std::string& options, ui::ScriptedBackend::Script script) {
        Prepare(ui, options, std::move(script));
        return driver.DllUv3Cap(1, &block);
    }
    // The form is still readable after the dialog closes, so the tests check its controls after
    // Cancel.
    mcs51::TSetOpt51& Form() { return deliverable.Setup().Form(); }
    std::string Text(const char* control) { return Form()[control].Text(); }
};

TEST(Lpc950SetupDialog, ConnectReadsTheIdcodeAndOnlyTheLpc95xChipsAreOffered) {
    const struct {
        const char* options;
        bool probePresent;
        uint32_t idcode;
        const char* eIDCODE;
        const char* name;
        const char* type;
    } cases[] = {
        {"-O32768", true, 0x0015E083, "0x0015E083", "LPC952", "LPC95X"},
        {"-O32768", true, 0x0025E083, "0x0025E083", "LPC95X PART", "LPC95X"},
        {"-O0 -G00(\"MINE\") -H00(0015E083) -D00(10)", true, 0x0015E083, "0x0015E083", "MINE", "LPC95X"},
        {"-O32768", false, 0x0015E083, "", "", ""},
    };
    for (const auto& c : cases) {
        SetupRig rig;
        rig.probe.SetDevicePresent(c.probePresent);
        rig.probe.SetIdcodeReply(c.idcode);
        std::vector<std::string> types;
        EXPECT_EQ(rig.Open(c.options,
                           [&](ui::User& user) {
                               types = user["eDeviceType"].Items();
                               user.Cancel();
                           }),
                  0);
        EXPECT_EQ(rig.Text("eIDCODE"), c.eIDCODE) << c.options;
        EXPECT_EQ(rig.Text("eDeviceName"), c.name) << c.options;
        EXPECT_EQ(rig.Text("eDeviceType"), c.type) << c.options;
        EXPECT_EQ(types, std::vector<std::string>{"LPC95X"}) << c.options;
    }
}

// The three flash boxes give -F1792, which is 0x100 + 0x200 + 0x400 = 0x700. The string must begin
// " -O2 -F1792 ", and a later Cancel must leave it as it was.
TEST(Lpc950SetupDialog, OkWritesTheOptionStringIntoTheHostsBuffer) {
    SetupRig rig;
    const int32_t result = rig.Open("-O32768 -F0", [](ui::User& user) {
        user.Check("cCacheXDATA", true).Check("cErase", true).Check("cProgram", true).Check("cVerify", true);
        user.Click("JTAGSelect").Choose("JTAGSelect", 1);
        user.Type("eDeviceName", "LPC954").Leave();
        user.Choose("eDeviceType", "LPC95X").Leave();
        user.Ok();
    });
    EXPECT_EQ(result, 1);
    const std::string options(rig.buffer.data());
    EXPECT_NE(options.find("-G00(\"LPC954\")"), std::string::npos) << options;
    EXPECT_EQ(options.find(" -O2 -F1792 "), 0u) << options;
    EXPECT_NE(options.find("-D00(00000010)"), std::string::npos) << options;
    // A second open reads the same record back from the buffer.
    std::string name, type;
    rig.Open(options, [&](ui::User& user) {
        name = user["eDeviceName"].Text();
        type = user["eDeviceType"].Text();
        user.Cancel();
    });
    EXPECT_EQ(name, "LPC954");
    EXPECT_EQ(type, "LPC95X");
    EXPECT_EQ(std::string(rig.buffer.data()), options);
}

// Cancel returns 0 and leaves the buffer untouched, even after changes and an IDCODE read.
TEST(Lpc950SetupDialog, CancelRestoresTheRecordAndTheBuffer) {
    SetupRig rig;
    const int32_t result = rig.Open("-O32768 -F1792 -WD3", [](ui::User& user) {
        user.Check("cRun", true).Check("cCacheXDATA", true).Choose("eJTAGVolt", 4);
        user.Click("JTAGSelect").Choose("JTAGSelect", 1);
        user.Click("bReadIDCODE");
        user.Cancel();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(rig.buffer.data()), "-O32768 -F1792 -WD3");
    // The record is the one the buffer gave: OK on a fresh open writes what was there before.
    rig.Open(rig.buffer.data(), [](ui::User& user) { user.Ok(); });
    const std::string options(rig.buffer.data());
    EXPECT_NE(options.find("-O32768 -F1792"), std::string::npos) << options;
    EXPECT_NE(options.find("-WD3"), std::string::npos) << options;
}

// Assigning rig.codePage before Open is enough for the captions to follow it: 1252 gives the
// English captions and 936 the Chinese ones.
TEST(Lpc950SetupDialog, CaptionsAreThisDriversInTheCodePageOfTheMoment) {
    const struct {
        int codePage;
        const char* title;
        const char* volt;
        const char* clock;
        const char* configuration;
    } cases[] = {
        {1252, "NXP LPC95x Target Driver Setup", "TWDI Volt", "TWDI SCLK", "TWDI Configuration"},
        {936, "NXP LPC95x 目标驱动设置", "TWDI 电压", "TWDI 时钟", "TWDI 配置"},
    };
    for (const auto& c : cases) {
        SetupRig rig;
        rig.codePage = platform::FixedCodePage(c.codePage);
        rig.Open("-O32768", [](ui::User& user) { user.Cancel(); });
        EXPECT_EQ(rig.Form().Caption(), c.title);
        EXPECT_EQ(rig.Form()["sJTAGVolt"].Caption(), c.volt);
        EXPECT_EQ(rig.Form()["sJTAGTCK"].Caption(), c.clock);
        EXPECT_EQ(rig.Form()["JTAGSelect"].Caption(), c.configuration);
    }
}

}  // namespace
