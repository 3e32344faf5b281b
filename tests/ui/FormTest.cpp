// The control model and the scripted user: handlers run for the user's actions only, a pending
// edit is committed before a dialog closes, unreachable controls refuse the user.
#include <gtest/gtest.h>

#include "ui/Dialogs.h"
#include "ui/ScriptedBackend.h"

namespace {

using ui::Control;
using ui::Kind;

// A small dialog: an edit that commits on exit, a check box, a combo, a radio group, a grid and
// OK / Cancel buttons. Every handler call is logged.
struct Fixture : ui::Form {
    // Each handler appends an entry here in the order the handlers ran, and tests compare the
    // whole sequence.
    std::vector<std::string> log;
    // Holds the edit's text as it was when OnExit last ran, so it shows what was committed rather
    // than what was typed.
    std::string committed;

    // Every control is added with a null parent and so sits on the form itself. Add answers the
    // new control, so its handler can be set in place.
    explicit Fixture(ui::Backend& b) : ui::Form(b, "Fixture", "Fixture", {0, 0, 300, 200}) {
        Add(Kind::Edit, "eValue", nullptr, {10, 10, 100, 21}).OnExit = [this] {
            log.push_back("eValueExit");
            committed = Ctl("eValue").Text();
        };
        // OnChange logs no text, so the log tells a change apart from the commit made on exit.
        Ctl("eValue").OnChange = [this] { log.push_back("eValueChange"); };
        // The handler reads Checked after the toggle, so a first click from unchecked logs 'on'.
        Add(Kind::CheckBox, "cFlag", nullptr, {10, 40, 100, 17}, "Flag").OnClick = [this] {
            log.push_back(Ctl("cFlag").Checked() ? "cFlagClick:on" : "cFlagClick:off");
        };
        Control& combo = Add(Kind::ComboBox, "eChoice", nullptr, {10, 60, 100, 21});
        combo.SetItems({"A", "B", "C"});
        // Logs the text, which follows the chosen item.
        combo.OnChange = [this] { log.push_back("eChoiceChange:" + Ctl("eChoice").Text()); };
        Control& radio = Add(Kind::RadioGroup, "rMode", nullptr, {120, 10, 100, 60}, "Mode");
        radio.SetItems({"One", "Two"});
        radio.OnClick = [this] { log.push_back("rModeClick:" + std::to_string(Ctl("rMode").ItemIndex())); };
        Control& grid = Add(Kind::StringGrid, "Grid", nullptr, {10, 90, 200, 60});
        // Two columns, one fixed header row and three rows in all: row 0 is the header, so the
        // user may select only rows 1 and 2.
        grid.SetColCount(2);
        grid.SetFixedRows(1);
        grid.SetRowCount(3);
        grid.OnClick = [this] { log.push_back("GridClick:" + std::to_string(Ctl("Grid").Row())); };
        // SetButtonResult sets what ShowModal answers when the button closes the form. SetDefault
        // and SetCancel tie OK to Enter and Cancel to Escape, which the closing test relies on.
        Add(Kind::Button, "OKBtn", nullptr, {100, 160, 75, 25}, "OK").SetButtonResult(ui::mrOk);
        Ctl("OKBtn").SetDefault(true);
        Add(Kind::Button, "Cancel", nullptr, {180, 160, 75, 25}, "Cancel").SetButtonResult(ui::mrCancel);
        Ctl("Cancel").SetCancel(true);
    }
    using Form::Ctl;
};

// Setters called from code change state without firing any handler.
TEST(FormModel, SettingValuesFromCodeFiresNoHandler) {
    ui::ScriptedBackend backend;
    Fixture f(backend);
    f["eValue"].SetText("x");
    f["cFlag"].SetChecked(true);
    // This also sets the combo's text, which the last check expects to be 'B'.
    f["eChoice"].SetItemIndex(1);
    f["rMode"].SetItemIndex(1);
    f["Grid"].SetRow(2);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f["eChoice"].Text(), "B");
}

TEST(FormModel, UserActionsFireTheirHandlers) {
    ui::ScriptedBackend backend;
    Fixture f(backend);
    // The script runs when the form named 'Fixture' is shown modally, and it must close the form
    // itself.
    backend.Expect("Fixture", [](ui::User& u) {
        // The expected log holds a single rModeClick:1, so choosing the item already chosen fires
        // nothing. eValueExit comes before cFlagClick, once focus leaves the edit.
        u.Type("eValue", "12").Click("cFlag").Choose("eChoice", "C").Choose("rMode", 1).Choose("rMode", 1);
        u.SelectRow("Grid", 2).Ok();
    });
    // ShowModal returns after the script closes the form and answers the OK button's result.
    EXPECT_EQ(f.ShowModal(), ui::mrOk);
    std::vector<std::string> expected = {"eValueChange", "eValueExit",        "cFlagClick:on",
                                         "eChoiceChange:C", "rModeClick:1", "GridClick:2"};
    EXPECT_EQ(f.log, expected);
    EXPECT_EQ(f.committed, "12");
}

// OK by the Enter key or the button, and Cancel by Escape: the edit still being typed into is
// committed first in every case.
TEST(FormModel, PendingEditIsCommittedBeforeTheFormCloses) {
    // how names the case in failure messages. close is the user's last action, made while focus is
    // still in the edit.
    struct Case {
        const char* how;
        std::function<void(ui::User&)> close;
        int result;
    };
    std::vector<Case> cases = {
        {"OK button", [](ui::User& u) { u.Ok(); }, ui::mrOk},
        {"Enter", [](ui::User& u) { u.PressEnter(); }, ui::mrOk},
        {"Escape", [](ui::User& u) { u.PressEscape(); }, ui::mrCancel},
        {"close box", [](ui::User& u) { u.CloseWindow(); }, ui::mrCancel},
    };
    // A fresh backend and fixture per case keep scripts and logs from carrying over.
    for (auto& c : cases) {
        ui::ScriptedBackend backend;
        Fixture f(backend);
        backend.Expect("Fixture", [&](ui::User& u) {
            u.Type("eValue", "0x10");
            c.close(u);
        });
        EXPECT_EQ(f.ShowModal(), c.result) << c.how;
        // Every way of closing committed the text through OnExit, including Escape and the close
        // box, which answer mrCancel.
        EXPECT_EQ(f.committed, "0x10") << c.how;
        EXPECT_FALSE(f.Showing()) << c.how;
    }
}

TEST(FormModel, UnreachableControlsRefuseTheUser) {
    ui::ScriptedBackend backend;
    Fixture f(backend);
    // The disabled, hidden and read-only controls each refuse the action that would change them.
    f["cFlag"].SetEnabled(false);
    f["eChoice"].SetVisible(false);
    f["eValue"].SetReadOnly(true);
    backend.Expect("Fixture", [](ui::User& u) {
        EXPECT_THROW(u.Click("cFlag"), ui::ScriptError);
        EXPECT_THROW(u.Choose("eChoice", 0), ui::ScriptError);
        EXPECT_THROW(u.Type("eValue", "1"), ui::ScriptError);
        // rMode has two items, so index 5 is out of range.
        EXPECT_THROW(u.Choose("rMode", 5), ui::ScriptError);
        EXPECT_THROW(u.SelectRow("Grid", 0), ui::ScriptError) << "the header row is fixed";
        // A name that no control has is refused in the same way.
        EXPECT_THROW(u.Click("nothing"), ui::ScriptError);
        // Cancel still works, so the script can close the form after the refusals.
        u.Cancel();
    });
    EXPECT_EQ(f.ShowModal(), ui::mrCancel);
    // The refused actions changed no state and ran no handler.
    EXPECT_FALSE(f["cFlag"].Checked());
    EXPECT_TRUE(f.log.empty());
}

TEST(FormModel, ControlInsideADisabledGroupIsUnreachable) {
    ui::ScriptedBackend backend;
    ui::Form f(backend, "F", "F", {0, 0, 100, 100});
    ui::Control& group = f.Add(Kind::GroupBox, "Box", nullptr, {0, 0, 100, 100}, "Box");
    // The group box is the parent, so cInside's usability follows the group's enabled state.
    ui::Control& check = f.Add(Kind::CheckBox, "cInside", &group, {5, 20, 80, 17}, "Inside");
    EXPECT_TRUE(check.Usable());
    group.SetEnabled(false);
    EXPECT_FALSE(check.Usable());
    // Called on the form rather than through a script, a refused click answers false instead of
    // throwing.
    EXPECT_FALSE(f.UserClick(check));
}

TEST(FormModel, PageControlShowsOnePageAtATime) {
    ui::ScriptedBackend backend;
    ui::Form f(backend, "F", "F", {0, 0, 200, 200});
    Control& pages = f.Add(Kind::PageControl, "Pages", nullptr, {0, 0, 200, 200});
    // Tab sheets are children of the page control; their bounds are left empty.
    Control& first = f.Add(Kind::TabSheet, "First", &pages, {}, "First");
    Control& second = f.Add(Kind::TabSheet, "Second", &pages, {}, "Second");
    Control& a = f.Add(Kind::CheckBox, "cA", &first, {5, 5, 80, 17}, "A");
    Control& b = f.Add(Kind::CheckBox, "cB", &second, {5, 5, 80, 17}, "B");
    int changes = 0;
    pages.OnChange = [&] { ++changes; };
    // The first sheet added is active at first, and a control on a hidden sheet is unusable.
    EXPECT_EQ(pages.ActivePage(), &first);
    EXPECT_TRUE(a.Usable());
    EXPECT_FALSE(b.Usable()) << "its page is not shown";
    // A user's choice of page 1 switches sheets and fires OnChange once.
    EXPECT_TRUE(f.UserChoose(pages, 1));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pages.ActivePage(), &second);
    EXPECT_FALSE(a.Usable());
    EXPECT_TRUE(b.Usable());
    // With two sheets, index 2 is out of range and refused.
    EXPECT_FALSE(f.UserChoose(pages, 2));
    // Switching from code shows the first sheet again, but changes stays at 1.
    pages.SetItemIndex(0);
    EXPECT_EQ(pages.ActivePage(), &first);
    EXPECT_EQ(changes, 1);
}

TEST(FormModel, ScriptsMustMatchTheFormsShown) {
    ui::ScriptedBackend backend;
    Fixture f(backend);
    // No script expects the form, so ShowModal throws and the form is not left showing.
    EXPECT_THROW(f.ShowModal(), ui::ScriptError) << "no script expects the form";
    EXPECT_FALSE(f.Showing());
    // A script that types but never closes the form also makes ShowModal throw.
    backend.Expect("Fixture", [](ui::User& u) { u.Type("eValue", "1"); });
    EXPECT_THROW(f.ShowModal(), ui::ScriptError) << "the script left it open";
}

TEST(FormModel, ComboTextAndDropDownList) {
    ui::ScriptedBackend backend;
    ui::Form f(backend, "F", "F", {0, 0, 100, 100});
    ui::Control& combo = f.Add(Kind::ComboBox, "c", nullptr, {});
    ui::Control& list = f.Add(Kind::DropDownList, "d", nullptr, {});
    combo.SetItems({"X", "Y"});
    list.SetItems({"X", "Y"});
    // Text that matches an item selects it. Free text sets the index to -1 but is kept as the
    // combo's text.
    combo.SetText("Y");
    EXPECT_EQ(combo.ItemIndex(), 1);
    combo.SetText("free text");
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Text(), "free text");
    // A drop-down list ignores text that is not one of its items, and an index past its end.
    list.SetText("free text");
    EXPECT_EQ(list.Text(), "") << "a drop-down list shows only its items";
    list.SetItemIndex(7);
    EXPECT_EQ(list.ItemIndex(), -1);
}

// A radio group given an index beyond its last item shows the last item, one below -1 none; a
// list box chooses none for any index out of range. Fewer items pull a radio group's index back.
TEST(FormModel, OutOfRangeItemIndexes) {
    ui::ScriptedBackend backend;
    ui::Form f(backend, "F", "F", {0, 0, 100, 100});
    ui::Control& radio = f.Add(Kind::RadioGroup, "r", nullptr, {});
    ui::Control& list = f.Add(Kind::ListBox, "l", nullptr, {});
    radio.SetItems({"A", "B", "C"});
    list.SetItems({"A", "B", "C"});
    // Each case gives the index set, then what the radio group and the list box report. For
    // example, 3 is past the last of three items, so the radio group shows 2 and the list box -1.
    const struct {
        int index, radio, list;
    } cases[] = {{0, 0, 0}, {2, 2, 2}, {3, 2, -1}, {255, 2, -1}, {-1, -1, -1}, {-2, -1, -1}, {-300, -1, -1}};
    for (const auto& c : cases) {
        radio.SetItemIndex(c.index);
        list.SetItemIndex(c.index);
        EXPECT_EQ(radio.ItemIndex(), c.radio) << c.index;
        EXPECT_EQ(list.ItemIndex(), c.list) << c.index;
    }
    // With item 2 chosen, cutting to two items pulls the index back to 1, the new last item.
    radio.SetItemIndex(2);
    radio.SetItems({"A", "B"});
    EXPECT_EQ(radio.ItemIndex(), 1);
    ui::Control& empty = f.Add(Kind::RadioGroup, "e", nullptr, {});
    // An empty radio group has no last item to show, so an index past its end leaves it at -1.
    empty.SetItemIndex(4);
    EXPECT_EQ(empty.ItemIndex(), -1);
}

TEST(FormModel, GridCellsAndRows) {
    ui::ScriptedBackend backend;
    ui::Form f(backend, "F", "F", {0, 0, 100, 100});
    ui::Control& g = f.Add(Kind::StringGrid, "g", nullptr, {});
    g.SetColCount(2);
    g.SetRowCount(3);
    // Column comes first, then row: with two columns and three rows, (1, 2) lies inside. (5, 5)
    // lies outside, so that write is dropped and reading it answers empty.
    g.SetCell(1, 2, "x");
    g.SetCell(5, 5, "outside");
    EXPECT_EQ(g.Cell(1, 2), "x");
    EXPECT_EQ(g.Cell(5, 5), "");
    // Shrinking to two rows moves the selection from row 2 to row 1, the last remaining, and drops
    // row 2's cells.
    g.SetRow(2);
    g.SetRowCount(2);
    EXPECT_EQ(g.Row(), 1) << "the selection stays inside the grid";
    EXPECT_EQ(g.Cell(1, 2), "");
    // Growing the grid again does not bring the old cells back.
    g.SetRowCount(3);
    EXPECT_EQ(g.Cell(1, 2), "") << "a dropped row comes back empty";
}

TEST(FormModel, MemoLines) {
    ui::ScriptedBackend backend;
    ui::Form f(backend, "F", "F", {0, 0, 100, 100});
    ui::Control& m = f.Add(Kind::Memo, "m", nullptr, {});
    m.AddItem("one");
    m.AddItem("two");
    // Lines are joined with CR LF, and SetText splits on CR LF or a bare LF alike.
    EXPECT_EQ(m.Text(), "one\r\ntwo");
    m.SetText("a\r\nb\nc");
    EXPECT_EQ(m.Items(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MessageBoxes, KindsButtonsAndAnswers) {
    // The scripted backend records each box in the order shown.
    ui::ScriptedBackend backend;
    ui::ErrorBox(backend, "JTAG Communcation error");
    ui::WarningBox(backend, "Only 2 hardware breakpoint supported");
    ui::PlainBox(backend, "The device is not ready.");
    // AnswerNextBox sets what the next ShowBox answers: here No for a Yes/No box.
    backend.AnswerNextBox(ui::mrNo);
    EXPECT_EQ(backend.ShowBox(ui::BoxKind::Information, ui::BoxButtons::YesNo, "", "?"), ui::mrNo);
    // Four boxes: one from each of the three helpers and one from the direct ShowBox.
    ASSERT_EQ(backend.Boxes().size(), 4u);
    EXPECT_EQ(backend.Boxes()[0].kind, ui::BoxKind::Error);
    // ErrorBox and WarningBox show a single Yes button, and PlainBox an OK button.
    EXPECT_EQ(backend.Boxes()[0].buttons, ui::BoxButtons::Yes);
    EXPECT_EQ(backend.Boxes()[0].text, "JTAG Communcation error");
    EXPECT_EQ(backend.Boxes()[1].kind, ui::BoxKind::Warning);
    EXPECT_EQ(backend.Boxes()[1].buttons, ui::BoxButtons::Yes);
    EXPECT_EQ(backend.Boxes()[2].kind, ui::BoxKind::Plain);
    EXPECT_EQ(backend.Boxes()[2].buttons, ui::BoxButtons::Ok);
}

}  // namespace
