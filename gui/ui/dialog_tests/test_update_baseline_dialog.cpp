// The Update Baseline dialog and its critical-missing warning: counts and
// their wording, the warning's presence and texts, the buttons' looks and
// callbacks while the preview runs and after, the layout of the card and what
// an assistive tool reads.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>

#include <optional>
#include <string>

#include "dialog_scene.h"

namespace qv {
namespace {

using test::DialogScene;

// The light scheme's roles these tests meet.
const QColor kAccentLight = test::role("accent");
const QColor kSurfaceLight = test::role("surface");
const QColor kControlLight = test::role("control");
const QColor kDangerTextLight = test::role("danger_text");
const QColor kPrimaryTextLight = test::role("text_primary");
const QColor kOnAccent = test::role("on_accent");
const QColor kDisabledLabel = test::role("disabled_label");
const QColor kDestructive = test::role("destructive");
// The confirm face takes this colour when hovered while critical files are missing, as the hover
// test below shows.
const QColor kDestructiveHover = test::role("destructive_pressed");

// text_of gives an empty string for a null item, so a lookup that finds nothing compares as empty
// text; color_of needs a non-null item.
QString text_of(const QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
QColor color_of(const QQuickItem* item, const char* property = "color") {
    return item->property(property).value<QColor>();
}

// The scene `s` is built in the fixture's constructor, before SetUp runs, and each test gets a
// fresh one.
class UpdateBaselineDialog : public testing::Test {
protected:
    void SetUp() override {
        // Forces the light scheme, so a dark scheme set by one test cannot colour the next.
        test::SchemeGuard::set(false);
        // Stops the test at once if the scene failed to load, printing the scene's error; the
        // lookups below would otherwise hit null items.
        ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    }
    void TearDown() override { test::SchemeGuard::set(false); }

    // The value text of a count row.
    QString count(const char* row) { return text_of(s.item(QString::fromLatin1(row))->childItems().at(1)); }
    QQuickItem* button(const char* name) { return s.item(QString::fromLatin1(name)); }
    // face and label find the named parts inside a button, so they need the button to exist.
    QQuickItem* face(const char* name) { return DialogScene::inside(button(name), QStringLiteral("buttonFace")); }
    QQuickItem* label(const char* name) { return DialogScene::inside(button(name), QStringLiteral("buttonLabel")); }
    // This is null while no warning item exists; tests compare it with nullptr to check whether
    // the warning is present.
    QQuickItem* warning() { return s.item(QStringLiteral("CriticalMissingWarning")); }

    DialogScene s{"UpdateBaselineDialog"};
};

// One preview state: the six values written to the dialog, then the texts and colours expected
// back.
struct PreviewCase {
    std::string name;
    bool loading;
    int added, modified, missing, critical;
    const char* examples;
    // These are the expected value texts of the added, modified and missing rows.
    const char *added_text, *modified_text, *missing_text;
    // This is true when the missing value should show in the danger text colour.
    bool missing_red;
    const char* warning;  // count text; nullptr: no warning
    // This is the expected fill of the confirm button's face.
    QColor confirm_fill;
};

// The missing value is red exactly when the missing count is above 0, even while loading. Counts
// print without grouping: 1250 gives "1250 files". One critical file gives the singular "1
// critical file missing" and a destructive confirm fill. A count of -1 shows no warning and keeps
// the accent fill.
const PreviewCase kPreviews[] = {
    {"opened_while_loading", true, 0, 0, 0, 0, "", "0 files", "0 files", "0 files", false, nullptr, kSurfaceLight},
    {"single_files", false, 1, 1, 1, 0, "", "1 file", "1 file", "1 file", true, nullptr, kAccentLight},
    {"plain_digits", false, 1250, 0, 2, 0, "", "1250 files", "0 files", "2 files", true, nullptr, kAccentLight},
    {"one_critical", false, 0, 3, 1, 1, "Binaries/Game.exe", "0 files", "3 files", "1 file", true,
     "1 critical file missing", kDestructive},
    {"many_critical", false, 0, 0, 1234, 1234, "a.exe, b.dll, c.sys, and 1231 more", "0 files", "0 files",
     "1234 files", true, "1234 critical files missing", kDestructive},
    {"negative_critical_count", false, 0, 0, 0, -1, "", "0 files", "0 files", "0 files", false, nullptr,
     kAccentLight},
    // The warning follows the count alone, also while the preview still runs; the fill stays `surface` then.
    {"critical_while_loading", true, 0, 0, 2, 2, "x.exe, y.dll", "0 files", "0 files", "2 files", true,
     "2 critical files missing", kSurfaceLight},
};

// Runs the test below once for each row of kPreviews.
class Preview : public UpdateBaselineDialog, public testing::WithParamInterface<PreviewCase> {};

TEST_P(Preview, ShowsTheCountsTheWarningAndTheButtonLooks) {
    const PreviewCase& c = GetParam();
    // All six inputs are written before anything is read, so each expectation sees the final
    // state.
    s.set("preview_loading", c.loading);
    s.set("preview_added", c.added);
    s.set("preview_modified", c.modified);
    s.set("preview_missing", c.missing);
    s.set("preview_missing_critical", c.critical);
    s.set("preview_critical_examples", QString::fromUtf8(c.examples));

    EXPECT_EQ(count("addedRow"), QString::fromUtf8(c.added_text));
    EXPECT_EQ(count("modifiedRow"), QString::fromUtf8(c.modified_text));
    EXPECT_EQ(count("missingRow"), QString::fromUtf8(c.missing_text));
    // Child 1 of a count row is its value text; the colour is checked on that value, not on the
    // row.
    EXPECT_EQ(color_of(s.item(QStringLiteral("missingRow"))->childItems().at(1)),
              c.missing_red ? kDangerTextLight : kPrimaryTextLight);

    // ASSERT rather than EXPECT: the label lookups below only make sense when the warning's
    // presence matches.
    ASSERT_EQ(warning() != nullptr, c.warning != nullptr);
    if (c.warning) {
        EXPECT_EQ(text_of(s.item(QStringLiteral("countLabel"))), QString::fromUtf8(c.warning));
        EXPECT_EQ(text_of(s.item(QStringLiteral("examplesLabel"))), QString::fromUtf8(c.examples));
    }

    // While the preview loads, both buttons are dimmed to 0.45 and disabled; once it ends they are
    // back to full opacity and enabled.
    for (const char* name : {"cancelButton", "confirmButton"}) {
        EXPECT_EQ(button(name)->opacity(), c.loading ? 0.45 : 1.0) << name;
        EXPECT_EQ(button(name)->isEnabled(), !c.loading) << name;
    }
    // The confirm fill is surface while loading, even with critical files; otherwise it is
    // destructive with critical files and accent without them. The cancel face stays surface at
    // rest in every case.
    EXPECT_EQ(color_of(face("confirmButton")), c.confirm_fill);
    EXPECT_EQ(color_of(label("confirmButton")), c.loading ? kDisabledLabel : kOnAccent);
    EXPECT_EQ(color_of(label("cancelButton")), c.loading ? kDisabledLabel : kPrimaryTextLight);
    EXPECT_EQ(color_of(face("cancelButton")), kSurfaceLight);
}

// Each instance is named after its row's name, for example
// Cases/Preview.ShowsTheCountsTheWarningAndTheButtonLooks/one_critical.
INSTANTIATE_TEST_SUITE_P(Cases, Preview, testing::ValuesIn(kPreviews), [](const auto& row) { return row.param.name; });

// One click: whether the preview is still loading, what is clicked, and the callback names the
// scene should record.
struct ClickCase {
    std::string name;
    bool loading;
    const char* target;  // a button, or "backdrop"
    QStringList calls;
};

class Click : public UpdateBaselineDialog, public testing::WithParamInterface<ClickCase> {};

TEST_P(Click, RaisesOnlyOnceThePreviewHasEnded) {
    const ClickCase& c = GetParam();
    s.set("preview_loading", c.loading);
    // The scene point (4, 4) stands for the backdrop, outside the card.
    if (std::string(c.target) == "backdrop") {
        s.click(QPoint(4, 4));
    } else {
        s.click(button(c.target));
    }
    // While loading, no click records anything, not even on the backdrop; otherwise each click
    // records exactly one callback.
    EXPECT_EQ(s.calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Click,
    testing::Values(ClickCase{"cancel", false, "cancelButton", {"close_update_baseline"}},
                    ClickCase{"confirm", false, "confirmButton", {"update_baseline"}},
                    ClickCase{"backdrop", false, "backdrop", {"close_update_baseline"}},
                    ClickCase{"cancel_while_loading", true, "cancelButton", {}},
                    ClickCase{"confirm_while_loading", true, "confirmButton", {}},
                    ClickCase{"backdrop_while_loading", true, "backdrop", {}}),
    [](const auto& row) { return row.param.name; });

// Hover changes the cancel face to control and the destructive confirm face to its pressed colour.
// An accent confirm face and any face while loading keep their rest colour.
TEST_F(UpdateBaselineDialog, HoverChangesOnlyTheCancelAndDangerFills) {
    struct Case {
        const char* button;
        int critical;
        bool loading;
        QColor rest, hovered;
    };
    const Case cases[] = {
        {"cancelButton", 0, false, kSurfaceLight, kControlLight},
        {"confirmButton", 0, false, kAccentLight, kAccentLight},
        {"confirmButton", 4, false, kDestructive, kDestructiveHover},
        {"confirmButton", 4, true, kSurfaceLight, kSurfaceLight},
        {"cancelButton", 0, true, kSurfaceLight, kSurfaceLight},
    };
    // The cases share one scene, so each case sets both inputs again before hovering.
    for (const Case& c : cases) {
        s.set("preview_missing_critical", c.critical);
        s.set("preview_loading", c.loading);
        // Moving the pointer to (2, 2) first clears any hover left by the previous case, so the
        // rest colour is read unhovered.
        s.hover(QPoint(2, 2));
        EXPECT_EQ(color_of(face(c.button)), c.rest) << c.button << " " << c.critical;
        s.hover(DialogScene::centre(button(c.button)));
        EXPECT_EQ(color_of(face(c.button)), c.hovered) << c.button << " " << c.critical;
        // What a person sees: the face's colour on screen, beside the label.
        const QRectF r = DialogScene::scene_rect(button(c.button));
        // The pixel is sampled 4 px in from the button's left edge at its vertical centre, clear
        // of the centred label.
        const QColor shown = s.grab().pixelColor(static_cast<int>(r.left()) + 4, static_cast<int>(r.center().y()));
        // While loading the button is drawn at opacity 0.45, so the screen shows the face at alpha
        // 115 (0.45 × 255 ≈ 115) blended with kSurfaceLight by test::blend.
        const QColor expected = c.loading ? test::blend(QColor(c.hovered.red(), c.hovered.green(),
                                                               c.hovered.blue(), 115),
                                                        kSurfaceLight)
                                          : c.hovered;
        EXPECT_TRUE(test::near(shown, expected)) << c.button << " " << shown.name().toStdString();
    }
    // Hovering never raises a callback.
    EXPECT_EQ(s.calls(), QStringList{});
}

// The explanation takes the card's spare height: the counts box, the warning and the footer sit at the bottom.
TEST_F(UpdateBaselineDialog, SpareHeightCollectsBelowTheExplanation) {
    // The layout is checked without the warning (0) and with it (3), in the same scene.
    for (int critical : {0, 3}) {
        s.set("preview_missing_critical", critical);
        s.set("preview_critical_examples", QStringLiteral("a.exe"));
        const QRectF card = DialogScene::scene_rect(s.item(QStringLiteral("card")));
        const QRectF explanation = DialogScene::scene_rect(s.item(QStringLiteral("explanation")));
        const QRectF counts = DialogScene::scene_rect(s.item(QStringLiteral("countsBox")));
        const QRectF footer = DialogScene::scene_rect(s.item(QStringLiteral("footerRow")));
        // The explanation and the counts box share one column: 420 wide, 20 in from the card's
        // left edge.
        EXPECT_EQ(explanation.width(), 420);
        EXPECT_EQ(explanation.left(), card.left() + 20);
        // The explanation must wrap, so the check also covers a multi-line text.
        EXPECT_GT(s.item(QStringLiteral("explanation"))->property("lineCount").toInt(), 1);
        EXPECT_EQ(counts, QRectF(card.left() + 20, counts.top(), 420, counts.height()));
        EXPECT_EQ(footer.bottom(), card.bottom() - 20);
        if (critical == 0) {
            // Without the warning the footer sits 14 below the counts box, and the explanation is
            // taller than its text because it took the spare height.
            EXPECT_EQ(footer.top(), counts.bottom() + 14);
            EXPECT_GT(explanation.height(), s.item(QStringLiteral("explanation"))->property("contentHeight").toReal());
        } else {
            // With the warning the cells need more than the designed 300: the card grows to hold them.
            const QRectF box = DialogScene::scene_rect(warning());
            // With the warning, the warning box takes the counts' column 14 below them, and the
            // footer follows 14 below the warning.
            EXPECT_EQ(box, QRectF(card.left() + 20, counts.bottom() + 14, 420, box.height()));
            EXPECT_EQ(footer.top(), box.bottom() + 14);
            EXPECT_GT(card.height(), 300);
        }

        // Counts: rows 396 wide at x 12, 12 in from the box's top, 6 apart; the values end at the row's right edge.
        const auto rows = {s.item(QStringLiteral("addedRow")), s.item(QStringLiteral("modifiedRow")),
                           s.item(QStringLiteral("missingRow"))};
        // The rows are walked top to bottom. For example, with the box top at 100 and rows 20
        // high, the rows start at 112, 138 and 164, y ends at 190, and the box must end at 190 - 6
        // + 12 = 196.
        double y = counts.top() + 12;
        for (QQuickItem* row : rows) {
            const QRectF r = DialogScene::scene_rect(row);
            EXPECT_EQ(r.left(), counts.left() + 12);
            EXPECT_EQ(r.width(), 396);
            EXPECT_EQ(r.top(), y);
            // The value text is right-aligned within its row.
            EXPECT_EQ(DialogScene::scene_rect(row->childItems().at(1)).right(), r.right());
            y = r.bottom() + 6;
        }
        EXPECT_EQ(counts.bottom(), y - 6 + 12);
    }
}

TEST_F(UpdateBaselineDialog, WarningGrowsByWholeLinesAndKeepsItsHeaderOnOneLine) {
    s.set("preview_missing_critical", 3);
    s.set("preview_critical_examples", QStringLiteral("Binaries/Win64/Game.exe"));
    // The box's height with a short example is the baseline for the growth check below.
    const double one_line = warning()->height();
    s.set("preview_critical_examples",
          QStringLiteral("Binaries/Win64/Game-Win64-Shipping.exe, Binaries/Win64/steam_api64.dll, "
                         "Engine/Binaries/ThirdParty/PhysX3/Win64/VS2015/PhysX3_x64.dll, and 12 more"));
    QQuickItem* examples = s.item(QStringLiteral("examplesLabel"));
    const int lines = examples->property("lineCount").toInt();
    // The long example must wrap to at least three lines for the growth check to test more than
    // one step.
    EXPECT_GE(lines, 3);

    const QRectF box = DialogScene::scene_rect(warning());
    const QRectF header = DialogScene::scene_rect(s.item(QStringLiteral("warningHeaderRow")));
    const QRectF label = DialogScene::scene_rect(s.item(QStringLiteral("countLabel")));
    const QRectF text = DialogScene::scene_rect(examples);
    // The header is inset 10 on each side of the 420-wide box, which leaves 400.
    EXPECT_EQ(header, QRectF(box.left() + 10, box.top() + 10, 400, header.height()));
    EXPECT_EQ(label.left(), header.left() + 23);  // after the 15 px icon and 8
    EXPECT_EQ(s.item(QStringLiteral("countLabel"))->property("lineCount").toInt(), 1);
    // The examples sit 4 below the header with the same inset, and the box ends 10 below them.
    EXPECT_EQ(text, QRectF(box.left() + 10, header.bottom() + 4, 400, text.height()));
    EXPECT_EQ(box.bottom(), text.bottom() + 10);
    // The box grows by whole lines of the examples: with 3 lines and a text 48 high, it must be
    // about 32 taller than the one-line box, within 1 px.
    EXPECT_NEAR(box.height() - one_line, text.height() / lines * (lines - 1), 1.0);
    for (QQuickItem* line : {s.item(QStringLiteral("countLabel")), examples}) {
        // Plain text format means markup such as the "<b>" in the accessibility test shows as
        // characters.
        EXPECT_EQ(line->property("textFormat").toInt(), 0) << "plain text";
    }
}

// A negative count hides the warning just as 0 does.
TEST_F(UpdateBaselineDialog, WarningComesAndGoesWithTheCriticalCount) {
    const struct {
        int critical;
        bool present;
    } steps[] = {{3, true}, {0, false}, {2, true}, {-4, false}};
    // A guarded pointer: a new warning may be allocated where the destroyed one stood.
    QPointer<QQuickItem> previous;
    for (const auto& step : steps) {
        s.set("preview_missing_critical", step.critical);
        EXPECT_EQ(warning() != nullptr, step.present) << step.critical;
        if (step.present) {
            // Each reappearance must be a newly created warning; the QPointer reads null once the
            // old warning is destroyed, so a reused address cannot pass as the old item.
            EXPECT_TRUE(previous.isNull() || previous.data() != warning()) << "a new warning";
            previous = warning();
        }
    }
}

TEST_F(UpdateBaselineDialog, WarningRecoloursWithTheScheme) {
    s.set("preview_missing_critical", 1);
    s.set("preview_critical_examples", QStringLiteral("a.exe"));
    struct Scheme {
        bool dark;
        QColor background, text;
    };
    for (const Scheme& scheme : {Scheme{false, test::role("danger_bg"), test::role("danger_text")},
                                 Scheme{true, test::role("danger_bg", true), test::role("danger_text", true)}}) {
        test::SchemeGuard::set(scheme.dark);
        // Settling lets the scheme's bindings update before any colour is read.
        s.settle();
        EXPECT_EQ(color_of(warning()), scheme.background);
        EXPECT_EQ(color_of(s.item(QStringLiteral("countLabel"))), scheme.text);
        EXPECT_EQ(color_of(s.item(QStringLiteral("examplesLabel"))), scheme.text);
        EXPECT_EQ(color_of(s.item(QStringLiteral("TriangleAlertIcon"))), scheme.text);
        const QRectF box = DialogScene::scene_rect(warning());
        // The pixel is sampled 6 px in from the box's top-right corner, away from the icon and the
        // texts on its left.
        const QColor shown = s.grab().pixelColor(static_cast<int>(box.right()) - 6, static_cast<int>(box.top()) + 6);
        EXPECT_TRUE(test::near(shown, scheme.background)) << shown.name().toStdString();
    }
}

TEST_F(UpdateBaselineDialog, AssistiveToolsReadTheTextsInOrder) {
    s.set("preview_added", 3);
    s.set("preview_missing", 1);
    s.set("preview_missing_critical", 1);
    // Markup in the examples must reach the assistive tool unchanged, as literal text.
    s.set("preview_critical_examples", QStringLiteral("bin/<b>a</b>.exe"));
    const auto text = test::static_text;
    const QStringList expected = {
        text("Update Baseline"),
        text("Re-certify the current folder state as healthy. Files that differ from the baseline will be accepted "
             "as the new normal."),
        text("Added"), text("3 files"), text("Modified"), text("0 files"), text("Missing"), text("1 file"),
        text("1 critical file missing"), text("bin/<b>a</b>.exe"), text("Cancel"), text("Confirm Update")};
    // The order is: title, explanation, the three label and value pairs, the warning's two texts,
    // then the two buttons.
    EXPECT_EQ(s.accessible_nodes(), expected);
}

}  // namespace
}  // namespace qv
