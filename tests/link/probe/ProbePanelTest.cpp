// The probe panel on a dialog of another driver: its captions come from that driver's table, it
// shows the probe of the last connect, and the user's choices land in the probe settings.

#include <gtest/gtest.h>

#include "tests/link/probe/ProbeFixture.h"
#include "link/forms/ProbePanel.h"
#include "ui/ScriptedBackend.h"

using namespace probetest;

namespace {

// Both texts of every entry are the same, so the captions checked below hold whichever of the two
// Messages uses.
const tslink::MessageEntry kEntries[] = {
    {1, "No probe", "No probe"},         {101, "Probe", "Probe"},      {102, "Model", "Model"},
    {103, "Serial", "Serial"},           {104, "FW", "FW"},            {105, "SW", "SW"},
    {106, "Target", "Target"},           {107, "TWDI Volt", "TWDI Volt"}, {108, "TWDI SCLK", "TWDI SCLK"},
    {109, "From target", "From target"},
};
const tslink::MessageTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0], "?", "?"};

// A bare form that hosts the panel in place of another driver's dialog. The panel member is built
// after the ui::Form base, so it can attach its controls to *this.
class PanelDialog : public ui::Form {
public:
    PanelDialog(ui::Backend& backend, const tslink::Messages& messages, tslink::ProbeConnectSettings& settings,
                const tslink::USBU2& probe)
        : ui::Form(backend, "Other", "Other", {0, 0, 400, 220}),
          panel(*this, {8, 4, 200, 192}, messages, settings, probe) {
        // The button's ui::mrOk result is what lets ShowModal return mrOk when the scripted user
        // presses Ok.
        AddButton("OK", nullptr, {300, 180, 75, 25}, "OK", ui::mrOk);
    }
    tslink::ProbePanel panel;
};

TEST(ProbePanel, ServesAnotherDriversDialog) {
    ProbeRig rig;
    rig.probe.SetIdentityWords(0x0113002D, 0);
    rig.probe.SetTargetVoltageByte(64);
    // Both indices are out of range. ShowChoices puts valid ones back into settings: 0 for the
    // voltage and 2 for the clock, as checked below.
    rig.settings.jtagVoltageIndex = 9;   // out of range: AUTO
    rig.settings.jtagClockIndex = 12;    // out of range: 8M
    ASSERT_EQ(rig.u2.ConnectAndReadIdcode(), 0x4F1F0F0F);
    platform::FixedCodePage cp(1252);
    tslink::Messages messages(kTable, cp);
    ui::ScriptedBackend ui;
    PanelDialog dialog(ui, messages, rig.settings, rig.u2);

    dialog.panel.SetCaptions();
    dialog.panel.ShowChoices();
    EXPECT_EQ(dialog["sJTAGVolt"].Caption(), "TWDI Volt");
    EXPECT_EQ(dialog["sJTAGTCK"].Caption(), "TWDI SCLK");
    // Index 0 shows the table's text for id 109, not a built-in word.
    EXPECT_EQ(dialog["eJTAGVolt"].Text(), "From target");
    EXPECT_EQ(dialog["eJTAGClock"].Text(), "8M");
    EXPECT_EQ(rig.settings.jtagVoltageIndex, 0u);
    EXPECT_EQ(rig.settings.jtagClockIndex, 2u);

    std::string model;
    int32_t mask = 0;
    // TakeModel fills the model from the last connect, and ShowProbe then shows that same string.
    dialog.panel.TakeModel(model, mask);
    dialog.panel.ShowProbe(model);
    EXPECT_EQ(dialog["eModel"].Text(), model);
    EXPECT_EQ(dialog["eSerial"].Text(), "20070300045");
    EXPECT_EQ(dialog["eFirmware"].Text(), "V1.05");
    EXPECT_EQ(dialog["eSoftware"].Text(), "V1.00");
    // The target voltage byte of 64 set above is shown as 1.19V.
    EXPECT_EQ(dialog["eTargetVolt"].Text(), "1.19V");
    // ShowNoProbe puts entry 1's text in eModel and empties the other four fields.
    dialog.panel.ShowNoProbe();
    EXPECT_EQ(dialog["eModel"].Text(), "No probe");
    for (const char* name : {"eSerial", "eFirmware", "eSoftware", "eTargetVolt"}) EXPECT_EQ(dialog[name].Text(), "") << name;

    // The choices reach the settings only through the modal run: 3.3V becomes index 5 and 100K
    // becomes index 9.
    ui.Expect("Other", [](ui::User& u) { u.Choose("eJTAGVolt", "3.3V").Choose("eJTAGClock", "100K").Ok(); });
    EXPECT_EQ(dialog.ShowModal(), ui::mrOk);
    EXPECT_EQ(rig.settings.jtagVoltageIndex, 5u);
    EXPECT_EQ(rig.settings.jtagClockIndex, 9u);
}

}  // namespace
