// The project option dialog played by a scripted user: which PODs, vendors and CPUs the lists
// offer, what a switch of emulator, POD or vendor keeps, the oscillator text, the emulation mode,
// the change of POD family, the titles after a failed emulator check, Cancel after list clicks,
// and which CPU option dialog the POD's button opens.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/mcs51-emulator-uvision/OptionsRig.h"

namespace rq::testing {
namespace {

std::set<int> ListedRows(const PodTable& pods) {
    std::set<int> rows;
    for (int r = 0; r <= kPodRows; ++r)
        if (pods[static_cast<size_t>(r)].Listed) rows.insert(r);
    return rows;
}

std::set<int> Rows(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> rows;
    for (auto [first, last] : ranges)
        for (int r = first; r <= last; ++r) rows.insert(r);
    return rows;
}

using ProjectOptions = OptionsTest;

// The POD list holds exactly the rows whose emulator set has the chosen emulator row; the Listed
// flags say the same. Empty catalogue rows and rows only an unavailable emulator carries never
// show.
TEST_F(ProjectOptions, PodListFollowsTheChosenEmulator) {
    const std::set<int> everyEmulator = Rows({{1, 3}, {6, 8}});
    const std::set<int> laterEmulators = Rows({{1, 10}, {19, 22}, {36, 43}, {51, 52}});
    struct Case {
        int emulatorRow;
        bool row10Available;
        std::set<int> listed;
    };
    const Case cases[] = {
        {1, true, everyEmulator},   {3, true, everyEmulator},  {4, true, laterEmulators},
        {9, true, laterEmulators},  {10, true, Rows({{56, 59}})}, {10, false, {}},
        {4, false, laterEmulators},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "emulator row " << c.emulatorRow << (c.row10Available ? "" : ", row 10 off"));
        emulators = EmulatorModels();
        emulators[10].Available = c.row10Available;
        for (int r = 1; r <= kPodRows; ++r) pods[static_cast<size_t>(r)].Listed = 1;  // stale flags of an earlier fill
        Choose(c.emulatorRow, 3);
        TPrjOptF form(context);
        form.PrepareProjectOptions();
        EXPECT_EQ(ListedRows(pods), c.listed);
        std::vector<std::string> names;
        for (int r : c.listed) names.push_back(PodName(r));
        EXPECT_EQ(form["ListBoxPOD"].Items(), names);
        EXPECT_EQ(form["ListBoxEmu"].Items().size(), c.row10Available ? 10u : 9u);
    }
}

// What a click on another emulator, POD or vendor leaves chosen: a POD the emulator does not
// carry gives way to the first it does; a vendor without a CPU for the POD to the first vendor
// with one and its first CPU; a CPU the vendor has but not for this POD stays chosen with no
// item selected; without any vendor for the POD the stored numbers stay.
TEST_F(ProjectOptions, SwitchingKeepsOrReplacesTheStoredChoice) {
    struct Case {
        const char* what;
        int emulatorRow, podRow;
        int32_t stored;
        std::function<void(ui::User&)> click;
        int32_t emulatorIndex, podIndex, selection;
        std::string vendorText;
        int cpuItem;
        std::vector<std::string> cpus;
    };
    auto pod = [](int row) { return [row](ui::User& u) { u.Choose("ListBoxPOD", PodName(row)); }; };
    auto none = [](ui::User&) {};
    const Case cases[] = {
        {"emulator without the stored POD", 4, 9, Selection(2, 5), [](ui::User& u) { u.Choose("ListBoxEmu", "Y6/L"); },
         0, 0, Selection(1, 2), "Acorn", 0, {"A52"}},
        {"emulator that carries the stored POD", 1, 3, Selection(2, 4), [](ui::User& u) { u.Choose("ListBoxEmu", "QD73"); },
         6, 2, Selection(2, 4), "Birch", 0, {"B31"}},
        {"POD the stored vendor has nothing for", 1, 3, Selection(2, 4), pod(1), 0, 0, Selection(1, 2), "Acorn", 0,
         {"A52"}},
        {"POD the vendor has other CPUs for", 1, 3, Selection(1, 1), pod(1), 0, 0, Selection(1, 1), "Acorn", -1,
         {"A52"}},
        {"POD that offers the stored CPU", 1, 3, Selection(1, 2), pod(1), 0, 0, Selection(1, 2), "Acorn", 0, {"A52"}},
        {"POD no vendor has a CPU for", 1, 1, Selection(3, 6), pod(2), 0, 1, Selection(3, 6), "", -1, {}},
        {"opened on a POD without vendors, no stored CPU", 1, 2, Selection(3, 0), none, 0, 1, Selection(3, 0), "", -1,
         {}},
        {"opened on a POD without vendors, vendor outside the database", 1, 2, Selection(300, 5), none, 0, 1,
         Selection(300, 5), "", -1, {}},
        {"opened without a stored CPU", 1, 3, 0, none, 0, 2, Selection(1, 1), "Acorn", 0, {"A51", "A52"}},
        {"POD row 4 offers the CPUs of row 3", 4, 9, Selection(2, 5), pod(4), 3, 3, Selection(2, 5), "Birch", -1,
         {"B31"}},
        {"another vendor, then its CPU", 1, 3, Selection(1, 1),
         [](ui::User& u) { u.Choose("VendorList", "Birch").Choose("ListBoxCPU", "B31"); }, 0, 2, Selection(2, 4),
         "Birch", 0, {"B31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(c.emulatorRow, c.podRow, c.stored);
        ui.Expect("PrjOptF", [&](ui::User& u) {
            c.click(u);
            EXPECT_EQ(settings.EmulatorIndex, c.emulatorIndex);
            EXPECT_EQ(settings.PodIndex, c.podIndex);
            EXPECT_EQ(settings.McuSelection, c.selection);
            EXPECT_EQ(u["VendorList"].Text(), c.vendorText);
            EXPECT_EQ(u["ListBoxCPU"].Items(), c.cpus);
            EXPECT_EQ(u["ListBoxCPU"].ItemIndex(), c.cpuItem);
            u.Cancel();
        });
        EXPECT_FALSE(ShowProjectOptions(context));
    }
}

TEST_F(ProjectOptions, TheListsShowTheStoredChoice) {
    Choose(4, 9, Selection(2, 5));
    TPrjOptF form(context);
    form.PrepareProjectOptions();
    EXPECT_EQ(form["ListBoxEmu"].ItemIndex(), 3);
    EXPECT_EQ(form["ListBoxPOD"].Items()[static_cast<size_t>(form["ListBoxPOD"].ItemIndex())], PodName(9));
    EXPECT_EQ(form["VendorList"].Items(), (std::vector<std::string>{"Birch"}));
    EXPECT_EQ(form["VendorList"].Text(), "Birch");
    EXPECT_EQ(form["ListBoxCPU"].Items(), (std::vector<std::string>{"B91"}));
    EXPECT_EQ(form.VendorMap(), (std::vector<uint16_t>{2}));
    EXPECT_EQ(form.CpuMap(), (std::vector<int16_t>{5}));
    EXPECT_EQ(description.vendorName, "Birch");
    EXPECT_EQ(description.cpuName, "B91");
    EXPECT_EQ(form["OscStr"].Text(), "10000000");
    EXPECT_EQ(form.Caption(), "Emulator option");
    EXPECT_TRUE(progress.shown.empty()) << "the clock record already holds";
}

// Stored indexes outside the tables become row 1; a list without a selection that matches a row
// leaves the stored index as it is (never row 11 of the emulators or row 60 of the PODs).
TEST_F(ProjectOptions, IndexesStayInsideTheTables) {
    struct Case {
        int32_t emulatorIndex, podIndex, mode;
        int32_t expectEmulator, expectPod, expectMode;
    };
    const Case cases[] = {
        {10, 59, 3, 0, 0, 0},  {-1, -1, 2, 0, 0, 2},   {1000, 1000, 7, 0, 0, 0},
        {9, 58, 1, 9, 58, 1},  {3, 58, -1, 3, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.emulatorIndex << " " << c.podIndex);
        settings.EmulatorIndex = c.emulatorIndex;
        settings.PodIndex = c.podIndex;
        settings.EmulationMode = c.mode;
        TPrjOptF form(context);
        form.PrepareProjectOptions();
        EXPECT_EQ(settings.EmulatorIndex, c.expectEmulator);
        EXPECT_EQ(settings.PodIndex, c.expectPod);
        EXPECT_EQ(settings.EmulationMode, c.expectMode);
    }

    // Emulator row 4 is not offered: neither list has a selection, and taking them changes nothing.
    emulators[4].Available = 0;
    Choose(4, 9, Selection(2, 5));
    TPrjOptF form(context);
    form.PrepareProjectOptions();
    EXPECT_EQ(form["ListBoxEmu"].ItemIndex(), -1);
    EXPECT_TRUE(form["ListBoxPOD"].Items().empty());
    form.LoadProjectOptions(false);
    EXPECT_EQ(settings.EmulatorIndex, 3);
    EXPECT_EQ(settings.PodIndex, 8);
    EXPECT_EQ(form.StoreProjectOptions(), 0);
    EXPECT_EQ(settings.EmulatorIndex, 3);
    EXPECT_EQ(settings.PodIndex, 8);
}

// The vendor map holds 200 vendors and the CPU map 400 CPUs: a database offering more for one POD
// shows the first ones.
TEST_F(ProjectOptions, VendorAndCpuListsStopAtTheirMaps) {
    std::vector<FixtureMcu> many;
    for (int i = 1; i <= 450; ++i) many.push_back({"M" + std::to_string(i), kRow3});
    WriteDatabase({{"Many", many}});
    Choose(1, 3, Selection(1, 420));
    {
        TPrjOptF form(context);
        form.PrepareProjectOptions();
        ASSERT_EQ(form["ListBoxCPU"].Items().size(), 400u);
        EXPECT_EQ(form["ListBoxCPU"].Items().back(), "M400");
        EXPECT_EQ(form.CpuMap().size(), 400u);
        EXPECT_EQ(form["ListBoxCPU"].ItemIndex(), -1) << "CPU 420 is not in the list";
        EXPECT_EQ(settings.McuSelection, Selection(1, 420));
    }

    TMcuDatabase wide;
    for (int v = 1; v <= 205; ++v) {
        wide.vendors.push_back({"V" + std::to_string(v), 1});
        wide.mcus.push_back({"M" + std::to_string(v), kRow3, 0, 0, 0});
    }
    OptionContext wideContext{ui, messages, files, folder, wide, emulators, pods, settings, clock, progress, description};
    Choose(1, 3, Selection(205, 205));
    TPrjOptF form(wideContext);
    form.PrepareProjectOptions();
    ASSERT_EQ(form["VendorList"].Items().size(), 200u);
    EXPECT_EQ(form["VendorList"].Items().back(), "V200");
    EXPECT_EQ(settings.McuSelection, Selection(1, 1)) << "vendor 205 is not in the map: the first one is chosen";
}

TEST(PodRows, RowFourAnswersForRowThree) {
    const struct {
        int32_t podIndex;
        uint8_t code;
        bool expected;
    } cases[] = {{2, 3, true}, {3, 3, true}, {3, 4, true}, {2, 4, false}, {55, 56, true},
                 {56, 56, false}, {0, 1, true}, {4, 3, false}, {2147483647, 0, false}};
    for (const auto& c : cases) {
        TDskSettings s = BlankDskSettings();
        s.PodIndex = c.podIndex;
        EXPECT_EQ(IsPodRow(s, c.code), c.expected) << c.podIndex << " " << int{c.code};
    }
}

// The emulation modes show only for the trainer POD of row 56, in Chinese only under code page
// 936 (the Chinese texts cannot be shown under another).
TEST_F(ProjectOptions, EmulationModeShowsOnlyForTheTrainerPod) {
    struct Case {
        int emulatorRow, podRow;
        uint32_t codePage;
        bool visible;
        std::vector<std::string> items;
    };
    const std::vector<std::string> english = {"Trainer mode", "Emulator mode", "Extended trainer mode"};
    const std::vector<std::string> chinese = {"实验仪方式", "仿真器方式", "扩展实验方式"};
    const Case cases[] = {{10, 56, 1252, true, english}, {10, 56, 936, true, chinese}, {10, 57, 1252, false, english},
                          {4, 3, 1252, false, english},   {4, 4, 936, false, chinese}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "POD row " << c.podRow << ", code page " << c.codePage);
        codePage.Set(c.codePage);
        Choose(c.emulatorRow, c.podRow);
        settings.EmulationMode = 2;
        TPrjOptF form(context);
        form.PrepareProjectOptions();
        EXPECT_EQ(form["EMUSEL"].Visible(), c.visible);
        EXPECT_EQ(form["EMUSEL"].Items(), c.items);
        EXPECT_EQ(form["EMUSEL"].ItemIndex(), 2);
    }
    codePage.Set(1252);
    Choose(10, 56);
    ui.Expect("PrjOptF", [](ui::User& u) { u.Choose("EMUSEL", 1).Ok(); });
    EXPECT_TRUE(ShowProjectOptions(context));
    EXPECT_EQ(settings.EmulationMode, 1);
}

// The oscillator text is a decimal number of 32 bits; anything else stores nothing (666) and
// leaves the oscillator, emulator and POD as they were.
TEST_F(ProjectOptions, OscillatorText) {
    struct Case {
        const char* text;
        int16_t result;
        int32_t stored;
    };
    const Case cases[] = {
        {"12000000", 0, 12000000},       {"5000", 0, 5000},         {"2147483647", 0, 2147483647},
        {"-2147483648", 0, INT32_MIN},   {"abc", 666, 10000000},    {"", 666, 10000000},
        {"12 MHz", 666, 10000000},       {"2147483648", 666, 10000000}, {"4294967296", 666, 10000000},
        {"99999999999999999999", 666, 10000000}, {"-", 666, 10000000},  {"0x100", 666, 10000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Choose(4, 9);
        settings.OscillatorHz = 10000000;
        TPrjOptF form(context);
        form.PrepareProjectOptions();
        form["OscStr"].SetText(c.text);
        form["ListBoxEmu"].SetItemIndex(0);
        EXPECT_EQ(form.StoreProjectOptions(), c.result);
        EXPECT_EQ(settings.OscillatorHz, c.stored);
        EXPECT_EQ(settings.EmulatorIndex, c.result == 0 ? 0 : 3) << "the emulator list is taken after the number";
    }
}

// 5000 Hz is stored as typed; the next time the dialog prepares, the clock settings replace it by
// 10 MHz.
TEST_F(ProjectOptions, AnOscillatorOutOfRangeIsReplacedLater) {
    Choose(4, 9);
    ui.Expect("PrjOptF", [](ui::User& u) { u.Type("OscStr", "5000").Ok(); });
    EXPECT_TRUE(ShowProjectOptions(context));
    EXPECT_EQ(settings.OscillatorHz, 5000);
    ui.Expect("PrjOptF", [](ui::User& u) { u.Cancel(); });
    EXPECT_FALSE(ShowProjectOptions(context));
    EXPECT_EQ(settings.OscillatorHz, 10000000);
}

// OK on a POD of another family than the one the dialog opened with clears the low-voltage flag,
// marks the change and prepares the form again (which brings the oscillator into range); a POD
// of the same family does none of it.
TEST_F(ProjectOptions, AnotherPodFamilyClearsTheLowVoltageFlagAndRefills) {
    struct Case {
        int podRow;
        uint8_t lowVoltage, familyChanged;
        int32_t oscillator;
    };
    const Case cases[] = {{19, 0, 1, 10000000}, {36, 0, 1, 10000000}, {9, 1, 0, 5000}, {4, 1, 0, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.podRow);
        Choose(4, 3);
        settings.LowVoltage = 1;
        settings.PodFamilyChanged = 0;
        ui.Expect("PrjOptF", [&](ui::User& u) { u.Choose("ListBoxPOD", PodName(c.podRow)).Type("OscStr", "5000").Ok(); });
        EXPECT_TRUE(ShowProjectOptions(context));
        EXPECT_EQ(settings.PodIndex, c.podRow - 1);
        EXPECT_EQ(settings.LowVoltage, c.lowVoltage);
        EXPECT_EQ(settings.PodFamilyChanged, c.familyChanged);
        EXPECT_EQ(settings.OscillatorHz, c.oscillator);
        settings.OscillatorHz = kDefaultOscillatorHz;
    }
}

// A change of page stores the controls and makes the stored POD's family the one OK compares with.
TEST_F(ProjectOptions, PageChangeStoresAndTakesTheNewFamily) {
    Choose(4, 3);
    settings.LowVoltage = 1;
    ui.Expect("PrjOptF", [&](ui::User& u) {
        u.Choose("ListBoxPOD", PodName(19)).Choose("ProjectOption", 0);
        EXPECT_EQ(settings.LowVoltage, 0);
        EXPECT_EQ(static_cast<TPrjOptF&>(u.GetForm()).PodFamilyAtOpen(), 1);
        settings.LowVoltage = 1;
        u.Type("OscStr", "5000").Ok();
    });
    EXPECT_TRUE(ShowProjectOptions(context));
    EXPECT_EQ(settings.LowVoltage, 1) << "same family as at the page change";
    EXPECT_EQ(settings.OscillatorHz, 5000) << "not prepared again";
}

// After a failed emulator check the title names the failure.
TEST_F(ProjectOptions, TitleAfterAFailedEmulatorCheck) {
    const struct {
        int32_t kind;
        const char* title;
        uint32_t codePage;
    } cases[] = {
        {0, "Driver: USBLNK.DLL not installed", 1252}, {1, "Can not connect USB", 1252},
        {2, "Undefine error", 1252},                   {3, "Can not found FPGA board", 1252},
        {4, "No POD found", 1252},                     {5, "POD not match: 8051 hooks POD 3", 1252},
        {6, "No MCU on POD", 1252},                    {7, "Can not reset MCU on POD", 1252},
        {8, "Undefine error", 1252},                   {-1, "Undefine error", 1252},
        {5, "POD不匹配: 8051 hooks POD 3", 936},        {4, "未找到POD", 936},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        codePage.Set(c.codePage);
        Choose(4, 9);
        std::string title;
        ui.Expect("PrjOptF", [&](ui::User& u) {
            title = u.GetForm().Caption();
            u.Ok();
        });
        EXPECT_TRUE(ShowProjectOptions(context, EmulatorFailure{c.kind, "8051 hooks POD 3"}));
        EXPECT_EQ(title, c.title);
    }
    codePage.Set(1252);
    std::string title;
    ui.Expect("PrjOptF", [&](ui::User& u) {
        title = u.GetForm().Caption();
        u.Cancel();
    });
    ShowProjectOptions(context);
    EXPECT_EQ(title, "Emulator option");
}

// List clicks write the settings at once; Cancel keeps them but takes neither the oscillator nor
// the mode. OK takes both.
TEST_F(ProjectOptions, CancelKeepsTheListClicks) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Choose(4, 9, Selection(2, 5));
        settings.EmulationMode = 0;
        ui.Expect("PrjOptF", [&](ui::User& u) {
            u.Choose("ListBoxEmu", "Tora7000").Choose("ListBoxPOD", PodName(57)).Choose("ListBoxPOD", PodName(56));
            u.Choose("ListBoxCPU", "C56").Choose("EMUSEL", 2).Type("OscStr", "12345678");
            ok ? u.Ok() : u.Cancel();
        });
        EXPECT_EQ(ShowProjectOptions(context), ok);
        EXPECT_EQ(settings.EmulatorIndex, 9);
        EXPECT_EQ(settings.PodIndex, 55);
        EXPECT_EQ(settings.McuSelection, Selection(3, 8));
        EXPECT_EQ(settings.OscillatorHz, ok ? 12345678 : 10000000);
        EXPECT_EQ(settings.EmulationMode, ok ? 2 : 0);
    }
}

// The POD's button opens the CPU option dialog of its row and option kind, or nothing.
TEST_F(ProjectOptions, CpuOptionButtonOpensTheDialogOfThePod) {
    struct Case {
        int emulatorRow, podRow;
        int kind;  // -1: the catalogue's
        const char* dialog;
    };
    const Case cases[] = {
        {4, 1, -1, "CPU_O01F"}, {4, 2, -1, "CPU_00AF"}, {4, 3, -1, "CPU_00AF"}, {4, 7, -1, "CPU_00AF"},
        {4, 8, -1, "CPU_00AF"}, {4, 6, -1, "CPU_O02F"}, {4, 9, -1, "CPU_O03F"}, {4, 19, -1, "CPU_O04F"},
        {4, 22, -1, "CPU_O04F"}, {4, 36, -1, "CPU_O05F"}, {4, 10, -1, "CPU_O0B"}, {4, 4, -1, nullptr},
        {4, 5, -1, nullptr},    {4, 51, -1, nullptr},   {4, 52, -1, nullptr},   {10, 56, -1, nullptr},
        {4, 5, 6, "CPU_O06F"},  {4, 5, 7, "CPU_O07F"},  {4, 5, 8, "CPU_O08F"},  {4, 5, 9, "CPU_O09F"},
        {4, 2, 1, "CPU_00AF"},  {4, 6, 10, "CPU_00AF"}, {4, 4, 1, nullptr},     {4, 1, 10, nullptr},
        {4, 5, 11, "CPU_O0B"},  {4, 5, 12, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "POD row " << c.podRow << " kind " << c.kind);
        pods = PodCatalogue();
        if (c.kind >= 0) pods[static_cast<size_t>(c.podRow)].OptionKind = static_cast<uint16_t>(c.kind);
        Choose(c.emulatorRow, c.podRow);
        ui::ScriptedBackend backend;
        OptionContext own{backend, messages, files, folder, db, emulators, pods, settings, clock, progress, description};
        backend.Expect("PrjOptF", [](ui::User& u) { u.Click("BtnCPUOpt").Cancel(); });
        if (c.dialog) backend.Expect(c.dialog, [](ui::User& u) { u.Cancel(); });
        ShowProjectOptions(own);
        std::vector<std::string> shown = {"PrjOptF"};
        if (c.dialog) shown.push_back(c.dialog);
        EXPECT_EQ(backend.ShownForms(), shown);
    }
}

// The CPU chosen in the list is the one the CPU option dialog describes: its peripherals decide
// which "In Monitor" boxes show.
TEST_F(ProjectOptions, CpuOptionDialogSeesTheChosenCpu) {
    Choose(4, 1, Selection(3, 6));
    std::vector<bool> visible;
    ui.Expect("PrjOptF", [](ui::User& u) { u.Choose("VendorList", "Acorn").Choose("ListBoxCPU", "A52").Click("BtnCPUOpt").Ok(); });
    ui.Expect("CPU_O01F", [&](ui::User& u) {
        for (int n = 0; n < 8; ++n) visible.push_back(u["D_D" + std::to_string(n)].Visible());
        u.Cancel();
    });
    EXPECT_TRUE(ShowProjectOptions(context));
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true, true, false, false, false, false}));
    EXPECT_EQ(description.PeripheralMask(), 0x0F);
}

}  // namespace
}  // namespace rq::testing
