// The frame all four dialogs share: a card centred in the window at its
// designed size, growing only for content that needs more, a scrim whose
// clicks run the dialog's backdrop rule, a card that swallows its own clicks,
// no keys, and the frame's colours in both schemes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dialog_scene.h"

namespace qv {
namespace {

using test::DialogScene;

struct FrameCase {
    std::string name;
    const char* dialog;
    int card_width;
    int card_height;
    const char* backdrop_call;
    const char* title;
};

const FrameCase kFrames[] = {
    {"update_baseline", "UpdateBaselineDialog", 460, 300, "close_update_baseline", "Update Baseline"},
    {"ignore_file", "IgnoreFileDialog", 460, 270, "close_ignore_file", "Ignore File"},
    {"settings", "SettingsDialog", 520, 390, "close_settings", "Settings"},
    {"ignore_list", "IgnoreListDialog", 560, 480, "close_ignore_list", "Ignore List"},
};

class Frame : public testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override { ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString(); }
    QQuickItem* card() const { return s.item(QStringLiteral("card")); }
    DialogScene s{GetParam().dialog};
};

TEST_P(Frame, CardKeepsItsSizeCentredInTheWindow) {
    const FrameCase& c = GetParam();
    ASSERT_NE(s.item(QString::fromLatin1(c.dialog)), nullptr);
    struct Size {
        int width, height;
    };
    // The last size is smaller than every card: the card keeps its size and overhangs.
    for (Size size : {Size{test::kWindowWidth, test::kWindowHeight}, Size{1201, 777}, Size{400, 300}}) {
        s.window().resize(size.width, size.height);
        s.stub()->setSize(QSizeF(size.width, size.height));
        s.settle();
        // Centred on whole pixels, so that its border stays crisp at odd window sizes.
        const QRectF expected(std::floor((size.width - c.card_width) / 2.0), std::floor((size.height - c.card_height) / 2.0),
                              c.card_width, c.card_height);
        EXPECT_EQ(DialogScene::scene_rect(card()), expected) << size.width << "x" << size.height;
    }

    // Content 20 in from the sides and the top; the footer's 32 px row ends 20 above the bottom and its last
    // button at the right edge of the content.
    const QRectF card_rect = DialogScene::scene_rect(card());
    const QRectF column = DialogScene::scene_rect(s.item(QStringLiteral("contentColumn")));
    EXPECT_EQ(column, QRectF(card_rect.x() + 20, card_rect.y(), c.card_width - 40, c.card_height));
    const QRectF header = DialogScene::scene_rect(s.item(QStringLiteral("headerRow")));
    EXPECT_EQ(header.top(), card_rect.top() + 20);
    const QRectF footer = DialogScene::scene_rect(s.item(QStringLiteral("footerRow")));
    EXPECT_EQ(footer, QRectF(card_rect.x() + 20, card_rect.bottom() - 52, c.card_width - 40, 32));
    const QRectF close = DialogScene::scene_rect(s.items(QStringLiteral("footerRow")).first()->childItems().last());
    EXPECT_EQ(close.right(), footer.right());
    EXPECT_EQ(close.height(), 32);

    QQuickItem* title = s.item(QStringLiteral("title"));
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title));
    EXPECT_EQ(DialogScene::scene_rect(title).left(), header.left() + 28);  // 18 px icon cell, then 10
}

TEST_P(Frame, OnlyAClickPressedOnTheScrimRunsTheBackdropRule) {
    const QRectF r = DialogScene::scene_rect(card());
    const QPoint scrim(5, 5);
    const QPoint inside_card = (r.topLeft() + QPointF(6, 6)).toPoint();
    const QPoint card_centre = r.center().toPoint();

    struct Gesture {
        const char* name;
        std::function<void()> run;
        bool raises;
    };
    const Gesture gestures[] = {
        {"click on empty card space", [&] { s.click(inside_card); }, false},
        {"click on the title", [&] { s.click(s.item(QStringLiteral("title"))); }, false},
        {"press in the card, release on the scrim", [&] { s.drag(inside_card, scrim); }, false},
        {"press on the scrim, release on the card", [&] { s.drag(scrim, card_centre); }, true},
        {"click on the scrim", [&] { s.click(scrim); }, true},
    };
    for (const Gesture& g : gestures) {
        s.clear_calls();
        g.run();
        EXPECT_EQ(s.calls(), g.raises ? QStringList{QString::fromLatin1(GetParam().backdrop_call)} : QStringList{})
            << g.name;
    }
}

TEST_P(Frame, NoKeyClosesOrConfirms) {
    s.click((DialogScene::scene_rect(card()).topLeft() + QPointF(6, 6)).toPoint());
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Tab}) s.key(key);
    EXPECT_EQ(s.calls(), QStringList{});
    EXPECT_NE(s.item(QString::fromLatin1(GetParam().dialog)), nullptr);
}

// Scrim over white, card fill and card border, sampled from the screen in each scheme.
TEST_P(Frame, ColoursFollowTheScheme) {
    struct Scheme {
        bool dark;
        QColor scrim, surface, border;
    };
    const Scheme schemes[] = {
        {false, test::role("scrim"), test::role("surface"), test::role("border")},
        {true, test::role("scrim", true), test::role("surface", true), test::role("border", true)},
    };
    for (const Scheme& scheme : schemes) {
        test::SchemeGuard guard(scheme.dark);
        const QImage image = s.grab();
        const QRectF r = DialogScene::scene_rect(card());
        const int mid = static_cast<int>(r.center().x());
        EXPECT_TRUE(test::near(image.pixelColor(5, 5), test::blend(scheme.scrim, QColor::fromRgb(test::kUnderneath))))
            << "scrim " << image.pixelColor(5, 5).name().toStdString() << " dark " << scheme.dark;
        EXPECT_TRUE(test::near(image.pixelColor(mid, static_cast<int>(r.top()) + 8), scheme.surface))
            << "card " << scheme.dark;
        EXPECT_TRUE(test::near(image.pixelColor(mid, static_cast<int>(r.top())), scheme.border))
            << "border " << image.pixelColor(mid, static_cast<int>(r.top())).name().toStdString();
    }
}

TEST_P(Frame, EveryOpeningBuildsAFreshDialogAndClosingLeavesNothing) {
    QQuickItem* first = s.item(QString::fromLatin1(GetParam().dialog));
    ASSERT_NE(first, nullptr);
    s.set("open", false);
    EXPECT_EQ(s.item(QString::fromLatin1(GetParam().dialog)), nullptr);
    EXPECT_EQ(s.item(QStringLiteral("card")), nullptr);
    s.set("open", true);
    EXPECT_NE(s.item(QString::fromLatin1(GetParam().dialog)), nullptr);
}

// Content that needs more than the designed height (taller lines than the design was measured with, more lines
// of examples): the card grows by exactly that, stays centred and keeps the footer 20 above its bottom edge; a
// window shorter than the content caps it, one shorter than the designed height leaves the card at that.
struct GrowCase {
    std::string name;
    const char* dialog;
    int card_width;
    int card_height;  // as designed
    std::vector<std::pair<const char*, QVariant>> state;
    const char* stretch_cell;  // the cell that takes the spare height
};

const GrowCase kGrowing[] = {
    {"update_baseline_critical",
     "UpdateBaselineDialog",
     460,
     300,
     {{"preview_missing", 3}, {"preview_missing_critical", 3}, {"preview_critical_examples", "Binaries/Game.exe"}},
     "explanation"},
    {"update_baseline_critical_three_lines",
     "UpdateBaselineDialog",
     460,
     300,
     {{"preview_missing", 15},
      {"preview_missing_critical", 15},
      {"preview_critical_examples",
       "Binaries/Win64/Game-Win64-Shipping.exe, Binaries/Win64/steam_api64.dll, "
       "Engine/Binaries/ThirdParty/PhysX3/Win64/VS2015/PhysX3_x64.dll, and 12 more"}},
     "explanation"},
    {"ignore_file_critical",
     "IgnoreFileDialog",
     460,
     270,
     {{"ignore_target_path", "Content/Paks/pakchunk0-WindowsNoEditor.pak"}, {"ignore_target_critical", true}},
     "bodySpacer"},
};

class Growing : public testing::TestWithParam<GrowCase> {
protected:
    void SetUp() override { ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString(); }
    void resize(int height) {
        s.window().resize(test::kWindowWidth, height);
        s.stub()->setSize(QSizeF(test::kWindowWidth, height));
        s.settle();
    }
    QRectF rect(const char* name) const { return DialogScene::scene_rect(s.item(QString::fromLatin1(name))); }
    DialogScene s{GetParam().dialog};
};

TEST_P(Growing, CardGrowsByWhatItsCellsNeedUpToTheWindow) {
    const GrowCase& c = GetParam();
    std::vector<std::pair<const char*, QVariant>> before;
    for (const auto& [property, value] : c.state) {
        before.emplace_back(property, s.stub()->property(property));
        s.set(property, value);
    }

    const QRectF card = rect("card");
    const double needed = card.height();
    ASSERT_GT(needed, c.card_height) << "the content fits the designed card";
    // Centred on whole pixels.
    EXPECT_EQ(card, QRectF(std::floor((test::kWindowWidth - c.card_width) / 2.0),
                           std::floor((test::kWindowHeight - needed) / 2.0), c.card_width, needed));
    EXPECT_EQ(rect("footerRow").bottom() + 20, card.bottom());
    QQuickItem* stretch = s.item(QString::fromLatin1(c.stretch_cell));
    EXPECT_EQ(stretch->height(), std::ceil(stretch->implicitHeight())) << "no spare height: the card grew too much";

    struct Window {
        int height;
        double card;
    };
    const int short_by_one = static_cast<int>(std::ceil(needed)) - 1;
    for (Window w : {Window{short_by_one, static_cast<double>(short_by_one)},
                     Window{c.card_height - 10, static_cast<double>(c.card_height)}}) {
        resize(w.height);
        EXPECT_EQ(rect("card"), QRectF((test::kWindowWidth - c.card_width) / 2.0, (w.height - w.card) / 2.0,
                                       c.card_width, w.card))
            << "window height " << w.height;
    }

    // Back to content that fits: the designed height again.
    resize(test::kWindowHeight);
    for (const auto& [property, value] : before) s.set(property, value);
    EXPECT_EQ(rect("card").height(), c.card_height);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Growing, testing::ValuesIn(kGrowing), [](const auto& row) { return row.param.name; });

// Footer buttons keep their natural width up to 220 (label + 22, or + 43 with a glyph) and sit at the right end;
// a longer label is cut with an ellipsis.
TEST(DialogButton, NaturalWidthUpTo220AndElidedBeyond) {
    test::QmlScene scene(R"(
import QtQuick
import Quorvantis
DialogFooter {
    width: 700
    height: 32
    DialogButton { objectName: "long"; text: "Remove every pattern that is no longer present in the folder's ignore file" }
    DialogButton {
        objectName: "glyph"
        text: "Confirm"
        variant: "primary"
        glyph: Component { RefreshIcon { anchors.fill: parent; size: 15 } }
    }
}
)",
                         700, 32);
    ASSERT_TRUE(scene.error().isEmpty()) << scene.error().toStdString();
    QQuickItem* long_button = scene.item(QStringLiteral("long"));
    QQuickItem* glyph_button = scene.item(QStringLiteral("glyph"));
    QQuickItem* long_label = test::DialogScene::inside(long_button, QStringLiteral("buttonLabel"));
    QQuickItem* glyph_label = test::DialogScene::inside(glyph_button, QStringLiteral("buttonLabel"));
    EXPECT_EQ(long_button->width(), 220);
    EXPECT_TRUE(long_label->property("truncated").toBool());
    EXPECT_EQ(long_label->width(), 220 - 22);
    EXPECT_EQ(glyph_button->width(), std::ceil(glyph_label->implicitWidth()) + 43);
    EXPECT_EQ(glyph_label->x(), 11 + 15 + 6);
    EXPECT_EQ(glyph_button->x() + glyph_button->width(), 700);
    EXPECT_EQ(long_button->x() + long_button->width() + 8, glyph_button->x());
    EXPECT_EQ(glyph_button->height(), 32);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Frame, testing::ValuesIn(kFrames), [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace qv
