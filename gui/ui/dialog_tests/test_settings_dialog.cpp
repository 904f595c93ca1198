// The Settings dialog: the association sentence and the two association
// buttons in each registration state, what each control raises, the check
// box's state and keys, how the card shares its height, and what an assistive
// tool reads.
#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialog_scene.h"

namespace qv {
namespace {

using test::DialogScene;

const char* const kNotRegistered = "Not registered. Double-clicking a .qvantis file will not open Quorvantis.";

// Reads the item's "color" property as a QColor, so each colour check compares it directly with a
// theme role from test::role.
QColor color_of(const QQuickItem* item) { return item->property("color").value<QColor>(); }

class SettingsDialog : public testing::Test {
protected:
    // A fatal assertion in SetUp stops the test body, so no test runs against a scene that
    // reported an error while loading; the sentence is then set so every test starts from the same
    // association text.
    void SetUp() override {
        ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
        s.set("association_text", QString::fromLatin1(kNotRegistered));
    }
    // Puts the scheme back with set(false) after each test, because the state cases and the
    // check-box test switch schemes and the setting would otherwise carry into the next test.
    void TearDown() override { test::SchemeGuard::set(false); }
    QQuickItem* item(const char* name) { return s.item(QString::fromLatin1(name)); }
    // Looks up a named child inside a named button, such as its "buttonFace" or "buttonLabel".
    QQuickItem* part(const char* button, const char* name) {
        return DialogScene::inside(item(button), QString::fromLatin1(name));
    }
    QRectF rect(const char* name) { return DialogScene::scene_rect(item(name)); }
    QQuickItem* check() { return item("autoAssociationCheck"); }
    bool checked() { return check()->property("checked").toBool(); }

    // Each test gets a fresh fixture and so a freshly built dialog scene; only the scheme outlives
    // a test, which TearDown handles.
    DialogScene s{"SettingsDialog"};
};

// Theme roles of a button's face at rest and under the pointer, and of its label.
struct Look {
    bool enabled;
    const char* rest;
    const char* hovered;
    const char* label;
};

// One row per association_state value and scheme; name becomes the suffix of the parameterised
// test's name.
struct StateCase {
    std::string name;
    int state;
    bool dark;
    const char* sentence;  // Theme role of the association sentence
    Look register_button, remove_button;
};

// A disabled button keeps the same face role at rest and under the pointer, so hovering shows no
// change.
const Look kDisabled{false, "surface", "surface", "disabled_label"};
const Look kRegister{true, "accent", "accent_hover", "on_accent"};
const Look kRemove{true, "danger", "destructive_pressed", "on_accent"};

// State 3 has no row of its own meaning and is expected to look and act exactly like state 0.
const StateCase kStates[] = {
    {"not_registered", 0, false, "text_muted", kRegister, kDisabled},
    {"registered_here", 1, false, "success_text", kDisabled, kRemove},
    {"registered_elsewhere", 2, false, "warning_text", kRegister, kRemove},
    {"unknown_state_reads_as_not_registered", 3, false, "text_muted", kRegister, kDisabled},
    {"registered_here_dark", 1, true, "success_text", kDisabled, kRemove},
    {"registered_elsewhere_dark", 2, true, "warning_text", kRegister, kRemove},
};

class State : public SettingsDialog, public testing::WithParamInterface<StateCase> {};

TEST_P(State, ColoursTheSentenceAndEnablesTheButtons) {
    const StateCase& c = GetParam();
    // The scheme is set before the state so every colour read below is taken in that scheme.
    test::SchemeGuard::set(c.dark);
    s.set("association_state", c.state);
    EXPECT_EQ(color_of(item("associationText")), test::role(c.sentence, c.dark));

    struct Button {
        const char* name;
        const char* call;
        Look look;
    };
    for (const Button& b : {Button{"registerButton", "register_this_copy", c.register_button},
                            Button{"removeAssociationButton", "remove_association", c.remove_button}}) {
        // Opacity is compared exactly: 1.0 when the look is enabled, 0.45 when it is not.
        EXPECT_EQ(item(b.name)->opacity(), b.look.enabled ? 1.0 : 0.45) << b.name;
        EXPECT_EQ(color_of(part(b.name, "buttonLabel")), test::role(b.look.label, c.dark)) << b.name;
        // The pointer first goes to (2, 2), away from both buttons, so the face shows its resting
        // colour before it is checked again with the pointer at the button's centre.
        s.hover(QPoint(2, 2));
        EXPECT_EQ(color_of(part(b.name, "buttonFace")), test::role(b.look.rest, c.dark)) << b.name;
        s.hover(DialogScene::centre(item(b.name)));
        EXPECT_EQ(color_of(part(b.name, "buttonFace")), test::role(b.look.hovered, c.dark)) << b.name;
        // Calls are cleared before each click, so a disabled button must raise nothing and an
        // enabled one exactly its own call.
        s.clear_calls();
        s.click(item(b.name));
        EXPECT_EQ(s.calls(), b.look.enabled ? QStringList{QString::fromLatin1(b.call)} : QStringList{}) << b.name;
    }
    // Neither click closes the dialog: the dialog item can still be found.
    EXPECT_TRUE(item("SettingsDialog") != nullptr) << "the dialog stays open";
}

// Each instance is named after the row's name field, such as
// Cases/State.ColoursTheSentenceAndEnablesTheButtons/registered_here_dark.
INSTANTIATE_TEST_SUITE_P(Cases, State, testing::ValuesIn(kStates), [](const auto& row) { return row.param.name; });

TEST_F(SettingsDialog, CloseBackdropAndPassiveAreas) {
    struct Case {
        const char* name;
        QPoint at;
        QStringList calls;
    };
    // The backdrop point (3, 3) lies outside the card; the section point is 4 px in from the
    // top-right corner of the auto-update section, a spot holding no control.
    const Case cases[] = {
        {"close", DialogScene::centre(item("closeButton")), {"close_settings"}},
        {"backdrop", QPoint(3, 3), {"close_settings"}},
        {"check label", DialogScene::centre(item("checkLabel")), {}},
        {"section", (rect("autoUpdateSection").topRight() + QPointF(-4, 4)).toPoint(), {}},
        {"sentence", DialogScene::centre(item("associationText")), {}},
    };
    for (const Case& c : cases) {
        s.clear_calls();
        s.click(c.at);
        EXPECT_EQ(s.calls(), c.calls) << c.name;
    }
    // Clicking the check label raised no call, and the box is still unchecked.
    EXPECT_FALSE(checked());
    s.hover(DialogScene::centre(item("closeButton")));
    // With no scheme argument the expected hover colour is taken from the light scheme, matching
    // the scheme TearDown leaves.
    EXPECT_EQ(color_of(part("closeButton", "buttonFace")), test::role("accent_hover"));
}

// The box shows auto_association when the dialog is made; a toggle raises the requested state and from then on the
// box shows its own state until the dialog is made again.
TEST_F(SettingsDialog, CheckBoxRaisesTheRequestedStateAndKeepsItUntilReopened) {
    s.set("auto_association", true);
    EXPECT_TRUE(checked()) << "follows before any toggle";
    s.set("auto_association", false);
    EXPECT_FALSE(checked());

    // The first click turns the box on, so it raises toggled(true) even though auto_association
    // was just set to false.
    s.click(check());
    EXPECT_TRUE(checked());
    s.set("auto_association", false);  // the controller could not save
    EXPECT_TRUE(checked()) << "keeps the clicked state";
    s.click(check());
    // Calls were never cleared in this test, so the list also shows that setting auto_association
    // raised nothing.
    EXPECT_EQ(s.calls(), (QStringList{"auto_association_toggled(true)", "auto_association_toggled(false)"}));

    s.set("auto_association", true);
    // Closing and reopening through the open property makes a new dialog, which reads
    // auto_association (true) again.
    s.set("open", false);
    s.set("open", true);
    EXPECT_TRUE(checked()) << "a new dialog shows auto_association";
}

TEST_F(SettingsDialog, FocusedCheckBoxTogglesWithSpaceAndReturn) {
    // The click gives the box focus and turns it on, so after clearing the calls the first key
    // turns it off.
    s.click(check());
    ASSERT_TRUE(check()->hasActiveFocus());
    s.clear_calls();
    // Each of the three keys toggles once: on to off, off to on, on to off.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) s.key(key);
    EXPECT_EQ(s.calls(), (QStringList{"auto_association_toggled(false)", "auto_association_toggled(true)",
                                      "auto_association_toggled(false)"}));
    EXPECT_FALSE(checked());
    // Escape on the focused box leaves the dialog in the scene.
    s.key(Qt::Key_Escape);
    EXPECT_NE(item("SettingsDialog"), nullptr);
}

// The box is drawn in the window's colours in both schemes, and its tick stands
// clear of the border: the pixels just inside the border are the fill.
TEST_F(SettingsDialog, CheckBoxFollowsTheSchemeAndItsTickClearsTheBorder) {
    struct Case {
        bool dark;
        bool checked;
        QColor fill, border;
    };
    const Case cases[] = {
        {false, false, test::role("surface"), test::role("text_subtle")},
        {false, true, test::role("accent"), test::role("accent")},
        {true, false, test::role("surface", true), test::role("text_subtle", true)},
        {true, true, test::role("accent", true), test::role("accent", true)},
    };
    const QColor tick = test::role("on_accent");
    for (const Case& c : cases) {
        // Labels failures, for example "dark checked".
        const std::string name = std::string(c.dark ? "dark" : "light") + (c.checked ? " checked" : " unchecked");
        test::SchemeGuard::set(c.dark);
        s.set("auto_association", c.checked);
        QQuickItem* box = item("checkIndicator");
        ASSERT_NE(box, nullptr);
        const QRect r = DialogScene::scene_rect(box).toRect();
        // toRect rounds, so equality means the box lies on whole pixels and the sampled points hit
        // exact pixel rows and columns.
        EXPECT_EQ(DialogScene::scene_rect(box), QRectF(r)) << name << ": on whole pixels";
        EXPECT_EQ(r.size(), QSize(18, 18)) << name;
        EXPECT_EQ(color_of(box), c.fill) << name;
        EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>(), c.border) << name;

        const QImage shot = s.grab();
        bool tick_drawn = false;
        for (int inset : {1, 2}) {
            // The straight stretches of the ring, clear of the rounded corners.
            for (int i = 5; i <= 12; ++i) {
                for (const QPoint p : {QPoint(r.left() + i, r.top() + inset), QPoint(r.left() + i, r.bottom() - inset),
                                       QPoint(r.left() + inset, r.top() + i), QPoint(r.right() - inset, r.top() + i)}) {
                    EXPECT_TRUE(test::near(shot.pixelColor(p), c.fill, 8))
                        << name << " at " << p.x() - r.left() << "," << p.y() - r.top() << ": "
                        << shot.pixelColor(p).name().toStdString();
                }
            }
        }
        // Scans the inner area from offset 3 to 14 on both axes; a pixel counts as tick only when
        // the fill is not itself near the tick colour, since the two could not be told apart
        // otherwise.
        for (int y = r.top() + 3; y <= r.bottom() - 3; ++y) {
            for (int x = r.left() + 3; x <= r.right() - 3; ++x) {
                if (test::near(shot.pixelColor(x, y), tick, 8) && !test::near(c.fill, tick))
                    tick_drawn = true;
            }
        }
        // A tick must be found in the checked cases and must be absent in the unchecked ones.
        EXPECT_EQ(tick_drawn, c.checked) << name;
    }
}

TEST_F(SettingsDialog, AssistiveToolsSeeTheTextsAndTheCheckBox) {
    s.set("association_text", QStringLiteral("Registered to a different location: /opt/<b>q</b>. Double-click will "
                                             "open that copy."));
    s.set("association_state", 2);
    s.set("auto_association", true);
    const auto text = test::static_text;
    // The expected nodes are in reading order; the check box node has an empty name, and the text
    // beside it is a separate static text node.
    EXPECT_EQ(s.accessible_nodes(),
              (QStringList{
                  text("Settings"), text("Open .qvantis files with Quorvantis"),
                  text("Registered to a different location: /opt/<b>q</b>. Double-click will open that copy."),
                  text("Register this copy"), text("Remove association"), text("Keep the association current"),
                  text("If enabled, Quorvantis re-registers this copy at launch when its path changes. This does not "
                       "make it the Windows default app."),
                  test::accessible_node(QAccessible::CheckBox, QString()), text("Update the association automatically"),
                  text("Close")}));

    QAccessibleInterface* box = s.accessible_with_role(QAccessible::CheckBox);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->state().checkable);
    EXPECT_TRUE(box->state().checked);
    EXPECT_FALSE(box->state().disabled);
    QAccessibleActionInterface* actions = box->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Either a toggle or a press action is accepted, and toggle is used when both exist.
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()) ||
                actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    const QString action = actions->actionNames().contains(QAccessibleActionInterface::toggleAction())
                               ? QAccessibleActionInterface::toggleAction()
                               : QAccessibleActionInterface::pressAction();
    actions->doAction(action);
    // Lets the scene process the action before the box's state and the calls are read.
    s.settle();
    EXPECT_FALSE(checked());
    // No calls were cleared before, so the single entry also shows that the three property sets
    // above raised nothing.
    EXPECT_EQ(s.calls(), QStringList{"auto_association_toggled(false)"});
}

// No cell stretches: the spare height goes in equal shares to the header row and the two sections, and inside each
// section to its label and the text below it; texts wrap at 452 px and the buttons sit at the left.
TEST_F(SettingsDialog, SpareHeightIsSharedEquallyAndTextsStayAtTheTop) {
    // A short sentence and a long one that wraps onto more lines; the card must stay 520 × 390 in
    // both, so the extra lines come out of the spare height.
    for (const char* sentence :
         {kNotRegistered, "Registered to a different location: /home/player/Applications/Quorvantis/bin/quorvantis "
                          "--some --arguments. Double-click will open that copy."}) {
        s.set("association_text", QString::fromLatin1(sentence));
        const QRectF card = rect("card");
        EXPECT_EQ(card.size(), QSizeF(520, 390));

        std::vector<double> shares;
        for (const char* name : {"headerRow", "associationSection", "autoUpdateSection"}) {
            QQuickItem* cell = item(name);
            // For a section, the first child's preferredHeight is what it asks for, while the
            // header row is measured directly.
            QQuickItem* box = name == std::string("headerRow") ? cell : cell->childItems().first();
            // A cell's share is the height it got beyond what it asked for.
            shares.push_back(cell->height() - box->property("preferredHeight").toReal());
            if (name != std::string("headerRow")) {
                // Sections sit 20 px in from the card's left edge and are 480 px wide, which is
                // 520 minus 20 on each side.
                EXPECT_EQ(DialogScene::scene_rect(cell).left(), card.left() + 20);
                EXPECT_EQ(cell->width(), 480);
            }
        }
        // A positive header share shows there is spare height at all; both sections must get the
        // same share within 0.01 px.
        EXPECT_GT(shares[0], 0);
        EXPECT_NEAR(shares[1], shares[0], 0.01);
        EXPECT_NEAR(shares[2], shares[0], 0.01);

        const QRectF section = rect("associationSection");
        const QRectF label = rect("associationLabel");
        const QRectF text = rect("associationText");
        const QRectF buttons = rect("associationButtons");
        // Sections pad their content by 14 px, so the text width is 480 − 2 × 14 = 452.
        EXPECT_EQ(label.topLeft(), section.topLeft() + QPointF(14, 14));
        EXPECT_EQ(text.width(), 452);
        EXPECT_EQ(text.left(), section.left() + 14);
        // The label and the text must each get the same extra height beyond their content, within
        // 1 px.
        EXPECT_NEAR(label.height() - item("associationLabel")->property("contentHeight").toReal(),
                    text.height() - item("associationText")->property("contentHeight").toReal(), 1.0);
        // The button row is 32 px tall, ends 14 px above the section's bottom and spans the full
        // 452 px width.
        EXPECT_EQ(buttons, QRectF(section.left() + 14, section.bottom() - 14 - 32, 452, 32));
        const QRectF reg = rect("registerButton");
        EXPECT_EQ(reg.left(), buttons.left());
        EXPECT_EQ(rect("removeAssociationButton").left(), reg.right() + 8);

        const QRectF check_row = rect("checkRow");
        const QRectF box = DialogScene::scene_rect(check());
        EXPECT_EQ(check_row.bottom(), rect("autoUpdateSection").bottom() - 14);
        EXPECT_EQ(box.width(), 18);
        EXPECT_EQ(box.left(), check_row.left());
        EXPECT_EQ(rect("checkLabel").left(), box.right() + 8);
        // The row is as tall as the larger of the 18 px box and the label's height rounded up, for
        // example 17.2 gives 18 and 21.3 gives 22.
        EXPECT_EQ(check_row.height(), std::max(18.0, std::ceil(item("checkLabel")->implicitHeight())));
    }
}

}  // namespace
}  // namespace qv
