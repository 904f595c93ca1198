// The Ignore File dialog in its two faces, ordinary and critical: which icon,
// title, message, hint and confirm colour each shows in both schemes, what the
// buttons raise, how the card lays out its cells and what an assistive tool
// reads.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <string>

#include "dialog_scene.h"

namespace qv {
namespace {

using test::DialogScene;

// The ordinary face must show this message word for word. The Face cases and the assistive-order
// test both compare against it exactly, so any change to the dialog's wording must be made here
// too.
const char* const kPlainMessage = "Quorvantis will skip this file during all future scans and reverifications.";
const char* const kCriticalMessage =
    "Quorvantis will stop checking whether this file is modified, corrupted, or quarantined by antivirus. That "
    "includes legitimate mod and anti-cheat updates.";
// Only the critical face shows this text, inside the restore hint. The assistive-order test also
// expects it between the message and the buttons.
const char* const kHint = "If the file should be restored later, remove the line from .quorvantisignore.";

// Reads "text" through the meta-object, so it works on any QML item; an item without that property
// gives an empty string.
QString text_of(const QQuickItem* item) { return item->property("text").toString(); }
QColor color_of(const QQuickItem* item) { return item->property("color").value<QColor>(); }

class IgnoreFileDialog : public testing::Test {
protected:
    // Every test needs a scene that loaded without error. A path is set so the path box always has
    // one line of content. The critical flag is left as the stub starts it, and each test that
    // depends on the face sets it itself.
    void SetUp() override {
        ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
        s.set("ignore_target_path", QStringLiteral("Content/Paks/pakchunk0-WindowsNoEditor.pak"));
    }
    // Face switches to the dark scheme through a class-level setter. Resetting it here keeps later
    // tests from starting dark.
    void TearDown() override { test::SchemeGuard::set(false); }
    QQuickItem* item(const char* name) { return s.item(QString::fromLatin1(name)); }
    // Returns the coloured fill found by name inside a button. Hover tests read its "color" to
    // tell the resting state from the hovered one.
    QQuickItem* face(const char* button) {
        return DialogScene::inside(item(button), QStringLiteral("buttonFace"));
    }
    QRectF rect(const char* name) { return DialogScene::scene_rect(item(name)); }

    DialogScene s{"IgnoreFileDialog"};
};

// Holds Theme role names rather than colours. test::role resolves them against the row's own dark
// flag, so the light and dark rows can share role names.
struct FaceCase {
    std::string name;
    bool critical;
    bool dark;
    const char* icon;  // the one header icon present
    const char* icon_role;
    const char* title;
    const char* title_role;
    const char* message;
    const char* message_role;
    const char* confirm_rest;  // Theme roles of the confirming button's face
    const char* confirm_hovered;
};

// The rows differ only in the critical flag and the scheme. In the ordinary face the confirm fill
// is accent both at rest and hovered. In the critical face it goes from destructive to
// destructive_pressed under the pointer.
const FaceCase kFaces[] = {
    {"ordinary_light", false, false, "IgnoreFileIcon", "text_muted", "Ignore File", "text_primary", kPlainMessage,
     "text_muted", "accent", "accent"},
    {"ordinary_dark", false, true, "IgnoreFileIcon", "text_muted", "Ignore File", "text_primary", kPlainMessage,
     "text_muted", "accent", "accent"},
    {"critical_light", true, false, "IgnoreFileWarningIcon", "danger_text", "Ignore Critical Binary?", "danger_text",
     kCriticalMessage, "danger_text", "destructive", "destructive_pressed"},
    {"critical_dark", true, true, "IgnoreFileWarningIcon", "danger_text", "Ignore Critical Binary?", "danger_text",
     kCriticalMessage, "danger_text", "destructive", "destructive_pressed"},
};

class Face : public IgnoreFileDialog, public testing::WithParamInterface<FaceCase> {};

TEST_P(Face, ShowsItsIconTextsHintAndConfirmColours) {
    const FaceCase& c = GetParam();
    test::SchemeGuard::set(c.dark);
    s.set("ignore_target_critical", c.critical);

    // The icons are counted by name, so the other face's icon must not exist in the tree at all.
    EXPECT_EQ(s.items(QStringLiteral("IgnoreFileWarningIcon")).size(), c.critical ? 1 : 0);
    EXPECT_EQ(s.items(QStringLiteral("IgnoreFileIcon")).size(), c.critical ? 0 : 1);
    QQuickItem* icon = item(c.icon);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(color_of(icon), test::role(c.icon_role, c.dark));
    EXPECT_EQ(icon->property("size").toReal(), 18);
    // The icon fills the header's icon cell exactly, which gives the 18 px icon slot the frame
    // test allows before the title.
    EXPECT_EQ(DialogScene::scene_rect(icon), rect("headerIconCell"));

    EXPECT_EQ(text_of(item("title")), QString::fromUtf8(c.title));
    EXPECT_EQ(color_of(item("title")), test::role(c.title_role, c.dark));
    EXPECT_EQ(text_of(item("message")), QString::fromUtf8(c.message));
    EXPECT_EQ(color_of(item("message")), test::role(c.message_role, c.dark));
    // The hint exists only in the critical face. Its label shares the message's role
    // (danger_text), while the box itself takes danger_bg.
    EXPECT_EQ(item("IgnoreFileRestoreHint") != nullptr, c.critical);
    if (c.critical) {
        EXPECT_EQ(text_of(item("hintLabel")), QString::fromUtf8(kHint));
        EXPECT_EQ(color_of(item("hintLabel")), test::role(c.message_role, c.dark));
        EXPECT_EQ(color_of(item("IgnoreFileRestoreHint")), test::role("danger_bg", c.dark));
    }

    // The confirming button keeps its label in both faces.
    EXPECT_EQ(text_of(DialogScene::inside(item("confirmButton"), QStringLiteral("buttonLabel"))),
              QStringLiteral("Ignore File"));
    // Point (2,2) lies on the scrim away from every button, so moving there gives the resting fill
    // before the pointer moves onto the button.
    s.hover(QPoint(2, 2));
    EXPECT_EQ(color_of(face("confirmButton")), test::role(c.confirm_rest, c.dark));
    s.hover(DialogScene::centre(item("confirmButton")));
    EXPECT_EQ(color_of(face("confirmButton")), test::role(c.confirm_hovered, c.dark));
    const QRectF r = rect("confirmButton");
    // Checking the property alone would pass even if the fill were never painted. This samples a
    // screen pixel 4 px inside the right edge at mid height, clear of the centred label.
    const QColor shown = s.grab().pixelColor(static_cast<int>(r.right()) - 4, static_cast<int>(r.center().y()));
    EXPECT_TRUE(test::near(shown, test::role(c.confirm_hovered, c.dark))) << shown.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Face, testing::ValuesIn(kFaces), [](const auto& row) { return row.param.name; });

// Calls are cleared after the flag is set, so only the click counts. Expecting a list of exactly
// one entry also catches a callback raised twice.
TEST_F(IgnoreFileDialog, ButtonsRaiseTheirCallbackOnceInBothFaces) {
    struct Case {
        bool critical;
        const char* button;
        const char* call;
    };
    for (const Case& c : {Case{false, "cancelButton", "close_ignore_file"},
                          Case{false, "confirmButton", "add_ignore_pattern"},
                          Case{true, "cancelButton", "close_ignore_file"},
                          Case{true, "confirmButton", "add_ignore_pattern"}}) {
        s.set("ignore_target_critical", c.critical);
        s.clear_calls();
        s.click(item(c.button));
        EXPECT_EQ(s.calls(), QStringList{QString::fromLatin1(c.call)}) << c.button << " " << c.critical;
    }
    // A press on a button released outside it raises nothing.
    s.clear_calls();
    // The press starts on the confirm button and the release lands on the title. As with the scrim
    // rule, only a release inside the button raises its callback.
    s.drag(DialogScene::centre(item("confirmButton")), DialogScene::centre(item("title")));
    EXPECT_EQ(s.calls(), QStringList{});
}

TEST_F(IgnoreFileDialog, HoveringCancelTurnsItsFillToControlAndBack) {
    s.hover(DialogScene::centre(item("cancelButton")));
    EXPECT_EQ(color_of(face("cancelButton")), test::role("control"));
    s.hover(QPoint(2, 2));
    EXPECT_EQ(color_of(face("cancelButton")), test::role("surface"));
}

// Keeping the same dialog pointer across four flips shows the face changes in place. Closing, by
// contrast, destroys the dialog, as the frame tests check.
TEST_F(IgnoreFileDialog, FlippingTheFlagSwapsTheIconAndTheHintInPlace) {
    QQuickItem* dialog = item("IgnoreFileDialog");
    for (bool critical : {true, false, true, false}) {
        s.set("ignore_target_critical", critical);
        EXPECT_EQ(item("IgnoreFileDialog"), dialog) << "the same dialog";
        const int icons = static_cast<int>(s.items(QStringLiteral("IgnoreFileWarningIcon")).size() +
                                           s.items(QStringLiteral("IgnoreFileIcon")).size());
        EXPECT_EQ(icons, 1);
        EXPECT_EQ(item("IgnoreFileRestoreHint") != nullptr, critical);
    }
}

// Derived widths: the box is 420 = 460 card − 2·20; the path and message are 400 = 420 − 2·10
// padding, with 6 between them. The box ends 10 below the message.
TEST_F(IgnoreFileDialog, CellsStackFromTheTopAndTheFooterSitsAtTheBottom) {
    for (bool critical : {false, true}) {
        s.set("ignore_target_critical", critical);
        const QRectF card = rect("card");
        const QRectF box = rect("pathBox");
        const QRectF path = rect("pathLine");
        const QRectF message = rect("message");
        EXPECT_EQ(box.left(), card.left() + 20);
        EXPECT_EQ(box.width(), 420);
        EXPECT_EQ(box.top(), rect("headerRow").bottom() + 14);
        EXPECT_EQ(path, QRectF(box.left() + 10, box.top() + 10, 400, path.height()));
        EXPECT_EQ(message, QRectF(box.left() + 10, path.bottom() + 6, 400, message.height()));
        EXPECT_EQ(box.bottom(), message.bottom() + 10);
        // The spacer above the footer takes what is left; when nothing is (the card has grown to hold its
        // cells), the footer follows the last cell after the spacer's two gaps.
        const double last = critical ? rect("IgnoreFileRestoreHint").bottom() : box.bottom();
        // 218 = 270 designed height − 20 bottom margin − 32 footer. For example, in the ordinary
        // face the footer stays at card top + 218 unless the last cell ends below card top + 190,
        // and then it follows 28 (two 14 gaps) below that cell.
        EXPECT_EQ(rect("footerRow").top(), std::max(card.top() + 218, last + 28));
        if (critical) {
            const QRectF hint = rect("IgnoreFileRestoreHint");
            const QRectF label = rect("hintLabel");
            const QRectF icon = DialogScene::scene_rect(DialogScene::inside(item("IgnoreFileRestoreHint"),
                                                                            QStringLiteral("InfoIcon")));
            // The hint sits 14 below the path box and is as wide as it, 420.
            EXPECT_EQ(hint, QRectF(card.left() + 20, box.bottom() + 14, 420, hint.height()));
            // The icon is 15 wide at 10 padding. The label starts at 33 = 10 + 15 + 8 and is 377 =
            // 420 − 33 − 10 wide; both take the hint's height minus 20.
            EXPECT_EQ(icon, QRectF(hint.left() + 10, hint.top() + 10, 15, hint.height() - 20));
            EXPECT_EQ(label, QRectF(hint.left() + 33, hint.top() + 10, 377, hint.height() - 20));
            // The hint's height is the label's content height rounded up, plus 10 above and 10
            // below.
            EXPECT_EQ(hint.height(), std::ceil(item("hintLabel")->property("contentHeight").toReal()) + 20);
        }
    }
}

// A long path wraps inside 400 px, also where a single name has no break in it; the card keeps its size.
TEST_F(IgnoreFileDialog, LongPathsWrapAndThePathBoxGrows) {
    // The height of the one-line path set in SetUp serves as the baseline for the long paths.
    const double one_line = rect("pathBox").height();
    for (const char* path : {"Game/Content/Movies/Intro/Localized/German/Cinematics/Episode_01/Chapter_03/"
                             "Scene_12_Final_Cut_HighQuality.bk2",
                             "Game_Content_Movies_Intro_Localized_German_Cinematics_Episode_01_Chapter_03_Scene.bk2"}) {
        s.set("ignore_target_path", QString::fromLatin1(path));
        QQuickItem* line = item("pathLine");
        // More than one line together with a content width of at most 400 shows the text wrapped
        // rather than running past the box.
        EXPECT_GT(line->property("lineCount").toInt(), 1) << path;
        EXPECT_LE(line->property("contentWidth").toReal(), 400) << path;
        EXPECT_GT(rect("pathBox").height(), one_line) << path;
        // The path box grows within the designed card; the spacer above the footer absorbs the
        // extra height.
        EXPECT_EQ(rect("card").size(), QSizeF(460, 270));
    }
}

TEST_F(IgnoreFileDialog, AssistiveToolsReadTheTextsInOrder) {
    // The path looks like markup, yet the assistive node must carry the tags literally. A
    // textFormat of 0 is Text.PlainText, so nothing is rendered as rich text.
    s.set("ignore_target_path", QStringLiteral("bin/<i>game</i>.exe"));
    const auto text = test::static_text;
    EXPECT_EQ(s.accessible_nodes(), (QStringList{text("Ignore File"), text("bin/<i>game</i>.exe"),
                                                       text(kPlainMessage), text("Cancel"), text("Ignore File")}));
    EXPECT_EQ(item("pathLine")->property("textFormat").toInt(), 0) << "plain text";

    // In the critical face the hint is read between the message and the buttons. The title
    // changes, while the confirm label stays "Ignore File".
    s.set("ignore_target_critical", true);
    EXPECT_EQ(s.accessible_nodes(),
              (QStringList{text("Ignore Critical Binary?"), text("bin/<i>game</i>.exe"), text(kCriticalMessage),
                                 text(kHint), text("Cancel"), text("Ignore File")}));
}

}  // namespace
}  // namespace qv
