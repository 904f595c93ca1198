// The Ignore List dialog: the user's pattern rows and the empty note, Remove,
// the built-in header and list, the scroll area, the restore hint and the
// footer, the card's layout and what an assistive tool reads.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "dialog_scene.h"

namespace qv {
namespace {

using test::DialogScene;

// The nine built-in patterns in display order. The built-in list test compares row i with element
// i, and the header label shows their count, "(9)".
const std::vector<QString> kBuiltins = {"*.log",      "*.tmp",       "**/Cache/**", "**/ShaderCache/**", "*.dmp",
                                        "**/Crashes/**", "desktop.ini", "Thumbs.db",   ".DS_Store"};
const char* const kExplanation =
    "Files matching these patterns are skipped during every scan and reverification, so they never appear in "
    "findings.";
const char* const kHint = "Removing a pattern does not check the file. Run Verify to have it counted again.";
// This note appears exactly when user_pattern_count is zero, whatever the list holds; see the Rows
// cases.
const char* const kNote = "No custom patterns. Only the built-in defaults apply.";

QString text_of(const QQuickItem* item) { return item->property("text").toString(); }
QColor color_of(const QQuickItem* item) { return item->property("color").value<QColor>(); }

class IgnoreListDialog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
        // Each test starts with no user patterns and a count of 0, so the empty note is shown and
        // the built-in list is collapsed.
        set_user({});
        s.set_model("builtin_patterns", test::pattern_model(kBuiltins, true));
    }
    void TearDown() override { test::SchemeGuard::set(false); }

    // What the controller does: a new list and its count, set together.
    void set_user(const std::vector<QString>& patterns, int count = -1) {
        // The model is set before the count, as the controller would. The count is kept separate
        // so the Rows cases can give one that disagrees with the list.
        s.set_model("user_patterns", test::pattern_model(patterns, false));
        // Any negative count means "use the list's size".
        s.set("user_pattern_count", count < 0 ? static_cast<int>(patterns.size()) : count);
    }
    QQuickItem* item(const char* name) { return s.item(QString::fromLatin1(name)); }
    QList<QQuickItem*> items(const char* name) { return s.items(QString::fromLatin1(name)); }
    QRectF rect(const char* name) { return DialogScene::scene_rect(item(name)); }
    // Position of an item inside the list column.
    QRectF in_list(const QQuickItem* part) {
        // Positions are taken relative to the list column's top-left, so the expected rectangles
        // do not depend on where the card sits in the window.
        return DialogScene::scene_rect(part).translated(-rect("listColumn").topLeft());
    }

    DialogScene s{"IgnoreListDialog"};
};

struct RowsCase {
    std::string name;
    std::vector<QString> patterns;
    // The value given to user_pattern_count. It may differ from patterns.size(), and the note
    // follows it alone.
    int count;
    bool note;
};

class Rows : public IgnoreListDialog, public testing::WithParamInterface<RowsCase> {};

// One 38 px row per pattern in list order, 6 apart below the caption; the note follows the count alone.
TEST_P(Rows, OneRowPerPatternAndTheNoteByTheCount) {
    const RowsCase& c = GetParam();
    // Rows are spaced at a 44 px pitch, 38 rows plus a 6 gap, and are 520 = 560 card − 40 wide.
    // For example, with the caption ending at c, the rows start at c+6, c+50 and c+94.
    set_user(c.patterns, c.count);
    const QList<QQuickItem*> rows = items("UserPatternRowView");
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(c.patterns.size()));
    const QRectF caption = in_list(item("caption"));
    EXPECT_EQ(caption.topLeft(), QPointF(0, 0));
    EXPECT_EQ(text_of(item("caption")), QStringLiteral("YOUR ENTRIES"));
    double y = caption.bottom() + 6;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(text_of(DialogScene::inside(rows[i], QStringLiteral("patternText"))), c.patterns[i]);
        EXPECT_EQ(in_list(rows[i]), QRectF(0, y, 520, 38)) << i;
        y += 38 + 6;
    }
    // The two count cases pin the rule: "count_zero_with_rows_shows_both" has a row and the note,
    // while "count_without_rows_shows_neither" has neither.
    EXPECT_EQ(item("UserPatternsEmptyNote") != nullptr, c.note);
    if (c.note) {
        EXPECT_EQ(in_list(item("UserPatternsEmptyNote")), QRectF(0, y, 520, 38));
        EXPECT_EQ(text_of(item("noteText")), QString::fromUtf8(kNote));
        y += 38 + 6;
    }
    // The 34 px built-in header comes 6 below whatever ends the user section, whether the last row
    // or the note.
    EXPECT_EQ(in_list(item("builtinHeader")), QRectF(0, y, 520, 34));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rows,
    testing::Values(RowsCase{"no_patterns", {}, 0, true},
                    RowsCase{"three_in_file_order", {"Saved/**", "*.bak", "Mods/readme.txt"}, 3, false},
                    RowsCase{"duplicates_kept", {"*.bak", "*.bak"}, 2, false},
                    RowsCase{"count_zero_with_rows_shows_both", {"*.bak"}, 0, true},
                    RowsCase{"count_without_rows_shows_neither", {}, 2, false}),
    [](const auto& row) { return row.param.name; });

TEST_F(IgnoreListDialog, RemoveRaisesTheRowsFullPatternAndTheRowsFollowTheController) {
    const QString long_pattern =
        QStringLiteral("Game/Content/Movies/Intro/Localized/German/Cinematics/Episode_01/Chapter_03/Scenes/**/*.bk2");
    // The long pattern is placed in the middle, so its Remove must raise it even though only a
    // cut-off form is on screen.
    set_user({"*.bak", long_pattern, "*.log"});
    QQuickItem* elided = DialogScene::inside(items("UserPatternRowView")[1], QStringLiteral("patternText"));
    EXPECT_TRUE(elided->property("truncated").toBool()) << "shown elided on one line";
    EXPECT_EQ(elided->property("lineCount").toInt(), 1);

    // Clicking in the order 1, 2, 0 shows that each row raises its own pattern. The indices stay
    // valid because clicking Remove does not change the rows.
    for (int i : {1, 2, 0}) {
        s.clear_calls();
        s.click(DialogScene::inside(items("UserPatternRowView")[i], QStringLiteral("removeButton")));
        const QString pattern = i == 1 ? long_pattern : i == 2 ? QStringLiteral("*.log") : QStringLiteral("*.bak");
        EXPECT_EQ(s.calls(), QStringList{QStringLiteral("remove_pattern(%1)").arg(pattern)});
    }
    // Remove only raises a call. The model stays as it is until set_user replaces it.
    EXPECT_EQ(items("UserPatternRowView").size(), 3) << "rows change only when the controller replaces the list";

    const QRectF first = in_list(items("UserPatternRowView")[0]);
    set_user({});
    EXPECT_EQ(items("UserPatternRowView").size(), 0);
    // The note takes exactly the rectangle the first row had.
    EXPECT_EQ(in_list(item("UserPatternsEmptyNote")), first) << "the note takes the rows' place";
}

// A line that does not apply keeps its row and its Remove and is marked: its
// icon in the warning colour and a "not applied" tag between the pattern and
// Remove, which an assistive tool reads after the pattern. The mark follows
// the model.
TEST_F(IgnoreListDialog, RowsOfLinesThatDoNotApplyAreMarked) {
    // The two rows differ only in their last field. The row whose last field is false is the one
    // that must be marked.
    auto model = std::make_shared<IgnorePatternRowModel>(
        std::vector<IgnorePatternRow>{{"*.bak", false, true}, {"[bad", false, false}});
    s.set_model("user_patterns", model);
    s.set("user_pattern_count", 2);
    const QList<QQuickItem*> rows = items("UserPatternRowView");
    ASSERT_EQ(rows.size(), 2);
    // Both lambdas return nullptr when the row has no such part, which is how an unmarked row is
    // recognised.
    const auto tag_of = [](QQuickItem* row) { return DialogScene::inside(row, QStringLiteral("notAppliedTag")); };
    const auto icon_of = [](QQuickItem* row) { return DialogScene::inside(row, QStringLiteral("EyeOffIcon")); };
    EXPECT_EQ(tag_of(rows[0]), nullptr);
    EXPECT_EQ(color_of(icon_of(rows[0])), test::role("text_primary"));
    QQuickItem* tag = tag_of(rows[1]);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(text_of(tag), QStringLiteral("not applied"));
    EXPECT_EQ(color_of(tag), test::role("warning_text"));
    EXPECT_EQ(color_of(icon_of(rows[1])), test::role("warning"));
    const QRectF pattern = DialogScene::scene_rect(DialogScene::inside(rows[1], QStringLiteral("patternText")));
    const QRectF mark = DialogScene::scene_rect(tag);
    const QRectF remove = DialogScene::scene_rect(DialogScene::inside(rows[1], QStringLiteral("removeButton")));
    // In a marked row the layout runs pattern, 8, tag, 8, Remove.
    EXPECT_EQ(mark.left(), pattern.right() + 8);
    EXPECT_EQ(remove.left(), mark.right() + 8);
    // The tag keeps its implicit width rounded up, so the pattern text is what gives up space in a
    // narrow row.
    EXPECT_EQ(mark.width(), std::ceil(tag->implicitWidth())) << "the tag stays whole";

    s.click(DialogScene::inside(rows[1], QStringLiteral("removeButton")));
    // Remove raises the line exactly as written, even though the line does not apply.
    EXPECT_EQ(s.calls(), QStringList{QStringLiteral("remove_pattern([bad)")});
    const auto text = test::static_text;
    const QStringList nodes = s.accessible_nodes();
    const QStringList in_rows = {text("*.bak"), text("Remove"), text("[bad"), text("not applied"), text("Remove")};
    // std::search requires the five nodes to be contiguous, so the tag must be read right after
    // its own pattern and before its Remove, wherever the rows fall among the other nodes.
    EXPECT_NE(std::search(nodes.begin(), nodes.end(), in_rows.begin(), in_rows.end()), nodes.end()) << nodes.join(", ").toStdString();

    // The same model object changes its rows here; no new model is set. settle lets the existing
    // delegates pick up the change before they are read.
    model->replace_rows({{"*.bak", false, true}, {"[bad", false, true}});
    s.settle();
    EXPECT_EQ(tag_of(items("UserPatternRowView")[1]), nullptr);
    EXPECT_EQ(color_of(icon_of(items("UserPatternRowView")[1])), test::role("text_primary"));
}

TEST_F(IgnoreListDialog, UserRowAndNoteLayOutTheirCells) {
    set_user({"Saved/**"});
    QQuickItem* row = item("UserPatternRowView");
    const QRectF r = DialogScene::scene_rect(row);
    const QRectF icon = DialogScene::scene_rect(DialogScene::inside(row, QStringLiteral("EyeOffIcon")));
    const QRectF text = DialogScene::scene_rect(DialogScene::inside(row, QStringLiteral("patternText")));
    QQuickItem* remove = DialogScene::inside(row, QStringLiteral("removeButton"));
    const QRectF button = DialogScene::scene_rect(remove);
    const double b = button.width();
    // The icon is 14×32 at (10,3). The text starts at 32 = 10 + 14 + 8 and ends 8 before Remove,
    // whose right edge is 514 = 520 − 6. For example, b = 70 gives text 404 wide and the button at
    // 444.
    EXPECT_EQ(icon, QRectF(r.left() + 10, r.top() + 3, 14, 32));
    EXPECT_EQ(text, QRectF(r.left() + 32, r.top() + 3, 474 - b, 32));
    EXPECT_EQ(button, QRectF(r.left() + 514 - b, r.top() + 3, b, 32));
    QQuickItem* label = DialogScene::inside(remove, QStringLiteral("buttonLabel"));
    // Remove is a plain footer-style button: its label width rounded up, plus 22.
    EXPECT_EQ(b, std::ceil(label->implicitWidth()) + 22);
    EXPECT_EQ(text_of(label), QStringLiteral("Remove"));

    set_user({});
    QQuickItem* note = item("UserPatternsEmptyNote");
    const QRectF n = DialogScene::scene_rect(note);
    EXPECT_EQ(DialogScene::scene_rect(DialogScene::inside(note, QStringLiteral("InfoIcon"))),
              QRectF(n.left() + 10, n.top() + 3, 15, 32));
    // The note text starts at 33 = 10 + 15 + 8 and is 487 = 520 − 33 wide.
    EXPECT_EQ(DialogScene::scene_rect(item("noteText")), QRectF(n.left() + 33, n.top() + 3, 487, 32));
}

// The colours are resolved once per scheme, so each comparison below is a direct QColor equality.
struct RowColours {
    bool dark;
    QColor background, text_primary, subtle, muted, danger_text, surface, control;
};

TEST_F(IgnoreListDialog, RowsTakeTheSchemesColours) {
    const RowColours schemes[] = {
        {false, test::role("app_background"), test::role("text_primary"), test::role("text_subtle"),
         test::role("text_muted"), test::role("danger_text"), test::role("surface"), test::role("control")},
        {true, test::role("app_background", true), test::role("text_primary", true), test::role("text_subtle", true),
         test::role("text_muted", true), test::role("danger_text", true), test::role("surface", true),
         test::role("control", true)},
    };
    // A count of 0 with one row makes both the row and the note exist. Expanding the built-ins
    // makes a built-in row exist as well.
    set_user({"Saved/**"}, 0);  // a row and the note at once
    s.set("builtin_patterns_expanded", true);
    for (const RowColours& c : schemes) {
        // settle lets the items repaint after the scheme switch. TearDown restores the light
        // scheme afterwards.
        test::SchemeGuard::set(c.dark);
        s.settle();
        QQuickItem* row = item("UserPatternRowView");
        QQuickItem* remove = DialogScene::inside(row, QStringLiteral("removeButton"));
        QQuickItem* face = DialogScene::inside(remove, QStringLiteral("buttonFace"));
        EXPECT_EQ(color_of(row), c.background);
        EXPECT_EQ(color_of(DialogScene::inside(row, QStringLiteral("patternText"))), c.text_primary);
        EXPECT_EQ(color_of(DialogScene::inside(row, QStringLiteral("EyeOffIcon"))), c.text_primary);
        EXPECT_EQ(color_of(DialogScene::inside(remove, QStringLiteral("buttonLabel"))), c.danger_text);
        // The pointer moves away first so the Remove face is read at rest (surface), then over the
        // button (control). The label stays danger_text in both states.
        s.hover(QPoint(2, 2));
        EXPECT_EQ(color_of(face), c.surface);
        s.hover(DialogScene::centre(remove));
        EXPECT_EQ(color_of(face), c.control);
        EXPECT_EQ(color_of(DialogScene::inside(remove, QStringLiteral("buttonLabel"))), c.danger_text);

        EXPECT_EQ(color_of(item("UserPatternsEmptyNote")), c.background);
        EXPECT_EQ(color_of(item("noteText")), c.subtle);
        EXPECT_EQ(color_of(DialogScene::inside(item("UserPatternsEmptyNote"), QStringLiteral("InfoIcon"))), c.subtle);

        QQuickItem* builtin = item("BuiltinPatternRowView");
        EXPECT_EQ(color_of(builtin), c.background);
        EXPECT_EQ(color_of(DialogScene::inside(builtin, QStringLiteral("patternText"))), c.muted);
        EXPECT_EQ(color_of(DialogScene::inside(builtin, QStringLiteral("builtinTag"))), c.subtle);
        EXPECT_EQ(color_of(DialogScene::inside(builtin, QStringLiteral("ShieldCheckIcon"))), c.subtle);
        EXPECT_EQ(color_of(item("builtinLabel")), c.muted);
        EXPECT_EQ(color_of(item("ChevronIcon")), c.muted);

        const QRectF r = DialogScene::scene_rect(builtin);
        // A screen pixel 2 below the built-in row's top, at its centre, confirms the fill is
        // actually drawn in the background colour.
        const QColor shown = s.grab().pixelColor(static_cast<int>(r.center().x()), static_cast<int>(r.top()) + 2);
        EXPECT_TRUE(test::near(shown, c.background)) << shown.name().toStdString();
    }
}

// A click anywhere on the header row flips the window's flag; the list of built-in rows follows it.
TEST_F(IgnoreListDialog, BuiltinHeaderTogglesTheBuiltinList) {
    // The number in the label is the built-in model's row count. The dash is a literal em dash.
    EXPECT_EQ(text_of(item("builtinLabel")), QStringLiteral("Built-in (9) — always active"));
    const QRectF header = rect("builtinHeader");
    EXPECT_EQ(rect("builtinLabel").left(), header.left() + 24);
    // The chevron is a 14 px column 4 in from the left, as tall as the 34 px header. The label
    // starts at 24.
    EXPECT_EQ(rect("ChevronIcon"), QRectF(header.left() + 4, header.top(), 14, 34));
    EXPECT_FALSE(item("ChevronIcon")->property("expanded").toBool());
    EXPECT_EQ(item("BuiltinPatternList"), nullptr);

    // Three places are clicked: the chevron, the label, and a point 3 px inside the right end at
    // mid height (17 = 34/2), on empty header space. Each click must flip the state.
    const QPoint places[] = {DialogScene::centre(item("ChevronIcon")), DialogScene::centre(item("builtinLabel")),
                             (header.topRight() + QPointF(-3, 17)).toPoint()};
    bool expanded = false;
    for (QPoint at : places) {
        s.click(at);
        expanded = !expanded;
        // The state lives on the stub's builtin_patterns_expanded, written from QML. No callback
        // carries it, as the check on calls after the loop confirms.
        EXPECT_EQ(s.stub()->property("builtin_patterns_expanded").toBool(), expanded);
        EXPECT_EQ(item("ChevronIcon")->property("expanded").toBool(), expanded);
        EXPECT_EQ(item("BuiltinPatternList") != nullptr, expanded);
    }
    ASSERT_NE(item("BuiltinPatternList"), nullptr);
    EXPECT_EQ(s.calls(), QStringList{}) << "no callback reaches the controller";

    // Nine rows, 30 high and 6 apart, directly below the header; 318 in all.
    QQuickItem* list = item("BuiltinPatternList");
    // 318 = 9·30 + 8·6, so the rows sit at y = 36·i.
    EXPECT_EQ(in_list(list), QRectF(0, in_list(item("builtinHeader")).bottom() + 6, 520, 318));
    const QList<QQuickItem*> rows = items("BuiltinPatternRowView");
    ASSERT_EQ(rows.size(), 9);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->position(), QPointF(0, 36.0 * static_cast<double>(i)));
        EXPECT_EQ(rows[i]->size(), QSizeF(520, 30));
        EXPECT_EQ(text_of(DialogScene::inside(rows[i], QStringLiteral("patternText"))), kBuiltins[i]);
    }

    // The count follows the model.
    s.set_model("builtin_patterns", test::pattern_model({"*.log", "*.tmp", "*.dmp"}, true));
    // Swapping in a three-row model updates both the count in the label and the number of rows.
    EXPECT_EQ(text_of(item("builtinLabel")), QStringLiteral("Built-in (3) — always active"));
    EXPECT_EQ(items("BuiltinPatternRowView").size(), 3);
}

// The chevron is drawn in the muted colour, pointing right while collapsed and down while expanded.
TEST_F(IgnoreListDialog, ChevronPointsTheWayOfTheList) {
    const auto draw = [&] {
        const QRect r = rect("ChevronIcon").toRect();
        return s.grab().copy(r);
    };
    // The image is grabbed while collapsed, then again after expanding. The two must differ, which
    // shows the chevron turned.
    const QImage right = draw();
    s.set("builtin_patterns_expanded", true);
    const QImage down = draw();
    EXPECT_NE(right, down);
    for (const QImage& image : {right, down}) {
        int muted = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Counts the pixels test::near matches to text_muted, with 24 as its extra argument.
            // More than four in each image shows the chevron is drawn in that colour in both
            // directions.
            for (int x = 0; x < image.width(); ++x) muted += test::near(image.pixelColor(x, y), test::role("text_muted"), 24);
        }
        EXPECT_GT(muted, 4);
    }
}

// Rows below the scroll view are cut off with all they hold, their icons too:
// expanding the list changes no pixel outside the view, in the first frame
// and in one drawn after an unrelated change.
TEST_F(IgnoreListDialog, RowsBeyondTheViewDrawNothingOutsideIt) {
    // toAlignedRect rounds outward to whole pixels, so every partly covered pixel counts as inside
    // the view.
    const QRect view = rect("patternScroll").toAlignedRect();
    // Paints every pixel inside the view black. The image is taken by value, so only the copy
    // changes, and the comparisons that follow cover only what lies outside the view.
    const auto outside_view = [&](QImage image) {
        for (int y = view.top(); y <= view.bottom(); ++y) {
            for (int x = view.left(); x <= view.right(); ++x) image.setPixelColor(x, y, Qt::black);
        }
        return image;
    };
    const QImage collapsed = outside_view(s.grab());
    s.set("builtin_patterns_expanded", true);
    const QList<QQuickItem*> rows = items("BuiltinPatternRowView");
    ASSERT_FALSE(rows.isEmpty());
    // This is a precondition: if no row lay wholly below the view, the pixel comparison would
    // prove nothing.
    ASSERT_GT(DialogScene::scene_rect(rows.last()).top(), view.bottom() + 30.0) << "a row lies wholly below the view";
    EXPECT_EQ(outside_view(s.grab()), collapsed);
    // Appending a space to the hint forces a fresh frame without touching the list, to catch rows
    // that reappear on a later draw.
    item("hintText")->setProperty("text", item("hintText")->property("text").toString() + QStringLiteral(" "));
    EXPECT_EQ(outside_view(s.grab()), collapsed);
}

TEST_F(IgnoreListDialog, BuiltinRowPlacesIconPatternAndTag) {
    // The wide pattern is 60·3 + 5 = 185 characters, enough to overflow any 520 px row; the short
    // one must fit.
    const QString wide = QStringLiteral("**/").repeated(60) + QStringLiteral("*.log");
    s.set_model("builtin_patterns", test::pattern_model({"*.log", wide}, true));
    s.set("builtin_patterns_expanded", true);
    for (QQuickItem* row : items("BuiltinPatternRowView")) {
        const QRectF r = DialogScene::scene_rect(row);
        const QRectF icon = DialogScene::scene_rect(DialogScene::inside(row, QStringLiteral("ShieldCheckIcon")));
        QQuickItem* pattern = DialogScene::inside(row, QStringLiteral("patternText"));
        QQuickItem* tag = DialogScene::inside(row, QStringLiteral("builtinTag"));
        // The icon is 14×22 at (10,4), centred in the 30 px row. The pattern starts 8 after it, at
        // 32.
        EXPECT_EQ(icon, QRectF(r.left() + 10, r.top() + 4, 14, 22));
        EXPECT_EQ(DialogScene::scene_rect(pattern).left(), r.left() + 32);
        EXPECT_EQ(DialogScene::scene_rect(tag).right(), r.right() - 10);
        EXPECT_EQ(DialogScene::scene_rect(tag).left(), DialogScene::scene_rect(pattern).right() + 8);
        EXPECT_EQ(tag->width(), std::ceil(tag->implicitWidth())) << "the tag stays whole";
        EXPECT_EQ(text_of(tag), QStringLiteral("built-in"));
        // Only the wide pattern is cut; the tag keeps its full width either way.
        EXPECT_EQ(pattern->property("truncated").toBool(), text_of(pattern) == wide);
    }
}

TEST_F(IgnoreListDialog, CardRowsAndFooter) {
    const QRectF card = rect("card");
    const QRectF header = rect("headerRow");
    const QRectF explanation = rect("explanation");
    const QRectF scroll = rect("scrollArea");
    const QRectF hint = rect("restoreHint");
    const QRectF footer = rect("footerRow");
    EXPECT_EQ(explanation, QRectF(card.left() + 20, header.bottom() + 14, 520, explanation.height()));
    // The scroll area gets what is left: 480 card − 40 margins − 56 (four 14 gaps:
    // header→explanation→scroll→hint→footer) − the header, explanation and hint heights − the 32
    // px footer.
    EXPECT_EQ(scroll, QRectF(card.left() + 20, explanation.bottom() + 14, 520,
                             480 - 40 - 56 - header.height() - explanation.height() - hint.height() - 32));
    EXPECT_EQ(hint, QRectF(card.left() + 20, scroll.bottom() + 14, 520, hint.height()));
    EXPECT_EQ(footer.top(), hint.bottom() + 14);
    EXPECT_EQ(hint.height(), std::ceil(item("hintText")->property("contentHeight").toReal()) + 20);
    EXPECT_EQ(DialogScene::scene_rect(DialogScene::inside(item("restoreHint"), QStringLiteral("InfoIcon"))),
              QRectF(hint.left() + 10, hint.top() + 10, 15, hint.height() - 20));
    // The hint text starts at 33 = 10 + 15 + 8 and is 477 = 520 − 33 − 10 wide.
    EXPECT_EQ(rect("hintText"), QRectF(hint.left() + 33, hint.top() + 10, 477, hint.height() - 20));
    EXPECT_EQ(color_of(DialogScene::inside(item("restoreHint"), QStringLiteral("InfoIcon"))), test::role("accent"));

    // Open stands left of Close, 8 apart; a glyph makes it 43 wider than its label.
    const QRectF open = rect("openButton");
    // Of the items named closeButton, the last one is taken.
    const QRectF close = DialogScene::scene_rect(items("closeButton").last());
    EXPECT_EQ(close.left(), open.right() + 8);
    EXPECT_EQ(open.width(),
              std::ceil(DialogScene::inside(item("openButton"), QStringLiteral("buttonLabel"))->implicitWidth()) + 43);
}

TEST_F(IgnoreListDialog, FooterButtonsRaiseAndOpenFollowsHover) {
    QQuickItem* open = item("openButton");
    QQuickItem* face = DialogScene::inside(open, QStringLiteral("buttonFace"));
    QQuickItem* glyph = DialogScene::inside(open, QStringLiteral("FolderOpenIcon"));
    ASSERT_NE(glyph, nullptr);
    // At rest the Open button shows a surface face with a text_muted glyph. Hovering turns the
    // face to control and the glyph to accent.
    EXPECT_EQ(color_of(face), test::role("surface"));
    EXPECT_EQ(color_of(glyph), test::role("text_muted"));
    s.hover(DialogScene::centre(open));
    EXPECT_EQ(color_of(face), test::role("control"));
    EXPECT_EQ(color_of(glyph), test::role("accent"));

    QQuickItem* close = items("closeButton").last();
    s.hover(DialogScene::centre(close));
    // The hovered Close face is accent.
    EXPECT_EQ(color_of(DialogScene::inside(close, QStringLiteral("buttonFace"))), test::role("accent"));

    s.click(open);
    // Open raises its call and leaves the dialog open. Calls are not cleared between the clicks,
    // so the second check expects both calls in order.
    EXPECT_EQ(s.calls(), QStringList{"open_ignore_file"});
    EXPECT_NE(item("IgnoreListDialog"), nullptr);
    s.click(close);
    EXPECT_EQ(s.calls(), (QStringList{"open_ignore_file", "close_ignore_list"}));
}

// A short list fills the viewport exactly; a long one makes the content taller and scrolls, while the hint and
// the footer stay put. Each new dialog starts at the top.
TEST_F(IgnoreListDialog, LongListsScrollInsideTheViewport) {
    QQuickItem* scroll = item("patternScroll");
    const QRectF viewport = rect("scrollArea");
    // A short list does not shrink the content below the viewport; the content is exactly the
    // viewport's height.
    EXPECT_EQ(scroll->property("contentHeight").toReal(), viewport.height());
    const QRectF hint = rect("restoreHint");
    const QRectF footer = rect("footerRow");

    std::vector<QString> many;
    for (int i = 0; i < 30; ++i) many.push_back(QStringLiteral("Saved/Slot%1/**").arg(i));
    set_user(many);
    s.set("builtin_patterns_expanded", true);
    QQuickItem* list = item("listColumn");
    // The column's minimumHeight ends at the bottom of the built-in list, and the scroll content
    // takes exactly that height.
    const double needed = list->property("minimumHeight").toReal();
    EXPECT_EQ(needed, in_list(item("BuiltinPatternList")).bottom());
    EXPECT_GT(needed, viewport.height());
    EXPECT_EQ(scroll->property("contentHeight").toReal(), needed);
    EXPECT_EQ(list->height(), needed);
    EXPECT_EQ(rect("restoreHint"), hint);
    EXPECT_EQ(rect("footerRow"), footer);
    EXPECT_EQ(rect("scrollArea"), viewport);

    QObject* flickable = scroll->property("contentItem").value<QObject*>();
    ASSERT_NE(flickable, nullptr);
    // Scrolling by 200 must move the caption up by the same 200. That shows the caption is part of
    // the scrolled content, not fixed above it.
    flickable->setProperty("contentY", 200);
    s.settle();
    EXPECT_EQ(rect("caption").top(), viewport.top() - 200) << "the caption scrolls with the rows";

    // Closing and reopening builds a new dialog, so the flickable is fetched again. Its contentY
    // must start at 0.
    s.set("open", false);
    s.set("open", true);
    flickable = item("patternScroll")->property("contentItem").value<QObject*>();
    EXPECT_EQ(flickable->property("contentY").toReal(), 0);
}

// A long list makes rows only near what the scroll view shows, each at its own
// place, while the column keeps the height of every row. Scrolling brings the
// rows there; rows the model drops in place (as the controller removes a
// pattern) close their gap and the view stays where it was.
TEST_F(IgnoreListDialog, ALongListMakesOnlyTheRowsNearTheView) {
    std::vector<QString> patterns;
    for (int i = 0; i < 3000; ++i) patterns.push_back(QStringLiteral("Saved/Slot%1/**").arg(i));
    auto model = test::pattern_model(patterns, false);
    s.set_model("user_patterns", model);
    s.set("user_pattern_count", static_cast<int>(patterns.size()));
    QObject* flickable = item("patternScroll")->property("contentItem").value<QObject*>();
    ASSERT_NE(flickable, nullptr);
    // The top of row 0 within the column. Row i then starts at first + 44·i.
    const double first = in_list(item("caption")).bottom() + 6;
    const double viewport = rect("scrollArea").height();

    // Each row shown is at its index's place with its pattern; every row in view is shown.
    const auto check_rows = [&](const char* when) {
        SCOPED_TRACE(when);
        std::set<int> shown;
        for (QQuickItem* row : items("UserPatternRowView")) {
            // Invisible rows are kept in a pool for reuse and are not counted as shown.
            if (!row->isVisible()) continue;  // kept for reuse
            const int index = row->property("index").toInt();
            ASSERT_GE(index, 0);
            ASSERT_LT(index, static_cast<int>(patterns.size()));
            EXPECT_EQ(in_list(row), QRectF(0, first + 44.0 * index, 520, 38)) << index;
            EXPECT_EQ(text_of(DialogScene::inside(row, QStringLiteral("patternText"))), patterns[index]) << index;
            shown.insert(index);
        }
        // Fewer than 100 of the 3000 rows may be shown at once.
        EXPECT_LT(shown.size(), 100u) << "rows are made near the view only";
        const double top = flickable->property("contentY").toReal();
        // The from and to indices cover every row overlapping the viewport. For example, with top
        // = first + 44·1500 − 10, from = (44·1500 − 10)/44 = 1499 after truncation, so row 1499,
        // partly in view, must be shown.
        const int from = std::max(0, static_cast<int>((top - first) / 44));
        const int to = std::min(static_cast<int>(patterns.size()) - 1, static_cast<int>((top + viewport - first) / 44));
        for (int i = from; i <= to; ++i) EXPECT_TRUE(shown.contains(i)) << i;
        EXPECT_EQ(item("listColumn")->property("minimumHeight").toReal(),
                  in_list(item("builtinHeader")).bottom())
            << "the column holds every row";
        // The built-in header sits after all 3000 rows at the 44 px pitch, so unmade rows still
        // count toward the column's height.
        EXPECT_EQ(in_list(item("builtinHeader")).top(), first + 44.0 * static_cast<double>(patterns.size()));
    };
    check_rows("at the top");

    // This places row 1500 10 px below the viewport's top.
    flickable->setProperty("contentY", first + 44.0 * 1500 - 10);
    s.settle();
    check_rows("scrolled to the middle");
    // A jump far up and back makes no rows on the way: every row made, shown or kept for reuse, counts.
    flickable->setProperty("contentY", 44.0 * 40);
    s.settle();
    check_rows("jumped up");
    // This counts pooled rows as well, so a jump that made rows on the way would exceed the limit.
    EXPECT_LT(items("UserPatternRowView").size(), 150);
    flickable->setProperty("contentY", first + 44.0 * 1500 - 10);
    s.settle();
    check_rows("back in the middle");
    EXPECT_LT(items("UserPatternRowView").size(), 150);

    // A row above the view and the first row in view go.
    const double top = flickable->property("contentY").toReal();
    // 1501 is erased before 20 so that removing 20 does not shift the index of the other row.
    for (int gone : {1501, 20}) patterns.erase(patterns.begin() + gone);
    std::vector<IgnorePatternRow> rows;
    for (const QString& p : patterns) rows.push_back({p, false});
    model->replace_rows(std::move(rows));
    s.set("user_pattern_count", static_cast<int>(patterns.size()));
    // The scroll position must survive rows dropped in place.
    EXPECT_EQ(flickable->property("contentY").toReal(), top);
    check_rows("after two rows went");

    // A list changed otherwise (the file edited by hand meanwhile) is shown anew, in the same place.
    patterns.insert(patterns.begin(), QStringLiteral("Added/by/hand/**"));
    rows.clear();
    for (const QString& p : patterns) rows.push_back({p, false});
    model->replace_rows(std::move(rows));
    s.set("user_pattern_count", static_cast<int>(patterns.size()));
    EXPECT_EQ(flickable->property("contentY").toReal(), top);
    check_rows("after the list was reset");
    // A completely new model object replaces the old one here, rather than the old model's rows
    // being replaced.
    model = test::pattern_model(patterns, false);
    s.set_model("user_patterns", model);
    EXPECT_EQ(flickable->property("contentY").toReal(), top);
    check_rows("after another model came");

    // Remove on a row in view raises its own pattern.
    QQuickItem* in_view = nullptr;
    for (QQuickItem* row : items("UserPatternRowView"))
        if (row->isVisible() && row->property("index").toInt() == 1503) in_view = row;
    ASSERT_NE(in_view, nullptr);
    s.click(DialogScene::inside(in_view, QStringLiteral("removeButton")));
    // patterns[1503] is read from the current list, after the removals and the insertion.
    EXPECT_EQ(s.calls(), QStringList{QStringLiteral("remove_pattern(%1)").arg(patterns[1503])});
}

TEST_F(IgnoreListDialog, AssistiveToolsReadTheTextsInOrder) {
    const auto text = test::static_text;
    QStringList expected = {text("Ignore List"), text(kExplanation), text("YOUR ENTRIES"), text(kNote),
                            text("Built-in (9) — always active"), text(kHint), text("Open .quorvantisignore"),
                            text("Close")};
    // With no user patterns the note is read; with the built-ins collapsed, no built-in row is
    // read.
    EXPECT_EQ(s.accessible_nodes(), expected);

    std::vector<QString> many;
    // These patterns look like markup, so they must be read literally, each followed by its
    // Remove.
    for (int i = 0; i < 30; ++i) many.push_back(QStringLiteral("<b>%1</b>").arg(i));
    set_user(many);
    s.set_model("builtin_patterns", test::pattern_model({"*.log"}, true));
    s.set("builtin_patterns_expanded", true);
    expected = QStringList{text("Ignore List"), text(kExplanation), text("YOUR ENTRIES")};
    for (const QString& p : many) expected << test::static_text(p.toUtf8().constData()) << text("Remove");
    expected << text("Built-in (1) — always active") << text("*.log") << text("built-in") << text(kHint)
             << text("Open .quorvantisignore") << text("Close");
    EXPECT_EQ(s.accessible_nodes(), expected) << "the scroll view and its bars are not announced";
}

// A removed pattern leaves the tree with its row, which is kept for reuse: in a
// short list, and at the end of a long one scrolled to its end, where no row
// comes into reach to take its place.
void removal_leaves_the_tree(DialogScene& s, int count) {
    const auto text = test::static_text;
    std::vector<QString> patterns;
    for (int i = 0; i < count; ++i) patterns.push_back(QStringLiteral("Mods/pattern_%1.pak").arg(i));
    auto model = test::pattern_model(patterns, false);
    s.set_model("user_patterns", model);
    s.set("user_pattern_count", count);
    QObject* flickable = s.item(QStringLiteral("patternScroll"))->property("contentItem").value<QObject*>();
    ASSERT_NE(flickable, nullptr);
    // 1e9 is far past the end, so the view scrolls as far down as it goes.
    flickable->setProperty("contentY", 1e9);  // as far down as it goes
    // The third row from the end, which is in view once the list is scrolled to its end.
    const int removed = count - 3;
    const QString removed_text = text(patterns[static_cast<std::size_t>(removed)].toUtf8().constData());
    const QStringList before = s.accessible_nodes();
    ASSERT_TRUE(before.contains(removed_text));

    // As the controller removes one: the model loses that row in place.
    std::vector<IgnorePatternRow> rows = model->rows();
    rows.erase(rows.begin() + removed);
    model->replace_rows(std::move(rows));
    s.set("user_pattern_count", count - 1);
    QStringList expected = before;
    // Removes two nodes, the pattern and its Remove.
    expected.remove(expected.indexOf(removed_text), 2);  // its pattern and its Remove
    QStringList after = s.accessible_nodes();
    // A row that came into reach above is read too, wherever its reused row stood.
    for (qsizetype i = 0; i < after.size();) {
        // Drops any pair that was not read before, i.e. a newly reached row. A lingering node for
        // the removed pattern is kept, so the comparison fails if it stays in the tree.
        if (!before.contains(after[i]) && after[i] != removed_text) after.remove(i, 2);  // its pattern and Remove
        else ++i;
    }
    EXPECT_EQ(after, expected);
}

// Six rows fit without scrolling, so no row comes into reach to take the removed one's place.
TEST_F(IgnoreListDialog, ARemovedRowLeavesTheAccessibilityTree) { removal_leaves_the_tree(s, 6); }
// Ten thousand rows scrolled to the end exercise the case where rows are made only near the view
// and reused.
TEST_F(IgnoreListDialog, ARemovedRowOfALongListLeavesTheAccessibilityTree) { removal_leaves_the_tree(s, 10000); }

}  // namespace
}  // namespace qv
