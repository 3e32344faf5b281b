// The setup dialog's hardware panel fed by the Y6 emulator of the last connect: the emulator and
// POD models, the emulator's serial number, the versions the connect stored and the target
// voltage read when the panel is shown; the fixed JTAG choices shown but not offered.

#include <gtest/gtest.h>

#include "arm-ads/EmulatorDialogHardware.h"
#include "tests/arm-ads/EmulatorRig.h"
#include "platform/CodePage.h"
#include "ui/ScriptedBackend.h"

using namespace emutest;

namespace {

const tslink::MessageEntry kEntries[] = {{1, "Y6 + ADPARM not found", "Y6 + ADPARM not found"}};
const tslink::MessageTable kTable = {kEntries, 1, "", ""};

class PanelForm : public ui::Form {
public:
    PanelForm(ui::Backend& backend, const tslink::Messages& messages, tslink::ProbeConnectSettings& settings,
              tslink::ProbeInfo& info)
        : ui::Form(backend, "Setup", "Setup", {0, 0, 400, 220}), panel(*this, {8, 4, 200, 192}, messages, settings, info) {}
    tslink::ProbePanel panel;
};

// A serial word from its fields: model code, year - 2005, month, number.
uint32_t SerialWord(uint32_t model, uint32_t year, uint32_t month, uint32_t number) {
    return model << 22 | (year - 2005) << 19 | month << 15 | number;
}

}  // namespace

TEST(Y6Panel, ShowsTheEmulatorOfTheLastConnect) {
    struct Case {
        uint32_t serial, pod;
        uint16_t volt;
        const char* model;
        const char* serialText;
        const char* voltage;
    } cases[] = {
        {SerialWord(1, 2006, 12, 7), SerialWord(1, 2007, 3, 42), 512, "Y6/T + POD-LPC2100", "20061200007", " 5.00V"},
        {SerialWord(0, 2012, 1, 32767), SerialWord(9, 2006, 1, 1), 0, "Y6/L + POD-ARM7", "20120132767", " 0.00V"},
        {SerialWord(8, 2005, 9, 0), SerialWord(35, 2006, 1, 1), 600, "Q9 + POD-AT91SAM7/L", "20050900000", " 5.86V"},
        {SerialWord(9, 2006, 2, 5), SerialWord(16, 2006, 1, 1), 0xFFFF, "Y6/L + POD-STR710", "20060200005", "---V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        sim::Y6Setup setup;
        setup.serial = c.serial;
        setup.pod = c.pod;
        setup.volt = c.volt;
        EmulatorRig rig(setup);
        rig.settings.firmwareVersion = 0x205;
        ASSERT_NE(rig.usbu.ConnectAndReadIdcode(), 0);
        platform::FixedCodePage cp(1252);
        tslink::Messages messages(kTable, cp);
        ui::ScriptedBackend ui;
        ads::EmulatorDialogHardware info(rig.usbu);
        PanelForm form(ui, messages, rig.settings, info);

        std::string model;
        int32_t mask = 0;
        form.panel.TakeModel(model, mask);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(mask, 4);
        rig.emulator.ResetRecord();
        form.panel.ShowProbe(model);
        EXPECT_EQ(form["eModel"].Text(), c.model);
        EXPECT_EQ(form["eSerial"].Text(), c.serialText);
        EXPECT_EQ(form["eFirmware"].Text(), "V1.00");
        EXPECT_EQ(form["eSoftware"].Text(), "V1.00");
        EXPECT_EQ(form["eTargetVolt"].Text(), c.voltage);
        // The voltage is read as the panel is shown: four samples.
        EXPECT_EQ(rig.emulator.Requests(), std::vector<Packet>(4, rig.emulator.Requests().front()));
        EXPECT_EQ(rig.emulator.Requests().front()[0], ads::kY6ReadVoltage);

        form.panel.EnableChoices(false);
        EXPECT_FALSE(form["eJTAGVolt"].Enabled());
        EXPECT_FALSE(form["eJTAGClock"].Enabled());
    }
}
