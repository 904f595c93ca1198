// Icons render offscreen in their colour, centre their glyph in the frame, keep
// a 2-pixel stroke at every size and ask a stack for exactly their size.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <cstdlib>
#include <string>
#include <vector>

#include "qml_scene.h"
#include "ui/layout/theme.h"

namespace qv {
namespace {

using test::QmlScene;

// Pixels that show `color` at full strength (anti-aliased edges excluded).
int pixels_of(const QImage& image, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - color.red()) < 24 && std::abs(p.green() - color.green()) < 24 &&
                std::abs(p.blue() - color.blue()) < 24)
                ++n;
        }
    }
    return n;
}

struct GlyphCase {
    std::string name;
    const char* component;
    const char* settings;  // what the host sets
    QColor expected;
};

std::vector<GlyphCase> glyph_cases() {
    const char* red = "size: 40; color: \"#FF0000\"";
    const QColor r("#FF0000");
    std::vector<GlyphCase> out;
    for (const char* glyph :
         {"CircleCheckIcon", "CircleXIcon", "CircleAlertIcon", "TriangleAlertIcon", "InfoIcon", "ShieldCheckIcon",
          "ShieldAlertIcon", "PlayIcon", "PlusIcon", "CloseIcon", "RefreshIcon", "EyeOffIcon", "CopyIcon",
          "FolderOpenIcon", "ListIcon", "SearchIcon", "SettingsIcon", "FolderSearchIcon", "LocateIcon", "GaugeIcon",
          "ClockIcon", "FilesIcon", "ArrowRightIcon"}) {
        out.push_back({glyph, glyph, red, r});
    }
    out.push_back({"LogoMark", "LogoMark", "color: \"#FF0000\"", r});
    // The conditional icons bring their own size and, where it is a theme field, their colour (light scheme here).
    out.push_back({"BaselineStateIconCertified", "BaselineStateIconCertified", "", Theme::in_scheme("success", false)});
    out.push_back({"BaselineStateIconNotFound", "BaselineStateIconNotFound", "", Theme::in_scheme("warning", false)});
    out.push_back({"BaselineStateIconSaveFailed", "BaselineStateIconSaveFailed", "", Theme::in_scheme("danger", false)});
    out.push_back({"BaselineStateIconNoFolder", "BaselineStateIconNoFolder", "", Theme::in_scheme("text_subtle", false)});
    out.push_back({"EmptyStateIconReverify", "EmptyStateIconReverify", "", Theme::in_scheme("text_muted", false)});
    out.push_back({"EmptyStateIconNoResults", "EmptyStateIconNoResults", "", Theme::in_scheme("text_subtle", false)});
    out.push_back({"EmptyStateIconClean", "EmptyStateIconClean", "", Theme::in_scheme("success", false)});
    for (const char* hosted : {"ResultIconPass", "ResultIconWarning", "ResultIconFailed", "StatusIconSuccess",
                               "StatusIconError", "StatusIconWarning", "StatusIconInfo"}) {
        out.push_back({hosted, hosted, "color: \"#00FF00\"", QColor("#00FF00")});
    }
    out.push_back({"MainActionIconVerify", "MainActionIconVerify", "", Theme::in_scheme("on_accent", false)});
    out.push_back({"MainActionIconCreate", "MainActionIconCreate", "", Theme::in_scheme("on_accent", false)});
    return out;
}

class GlyphRendering : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphRendering, DrawsInItsColour) {
    QPalette light;
    light.setColor(QPalette::Window, QColor("#FAFAFA"));
    QGuiApplication::setPalette(light);
    const GlyphCase& c = GetParam();
    const QByteArray qml = QByteArray("import QtQuick\nimport Quorvantis\nItem { width: 48; height: 48\n") +
                           c.component + " { anchors.fill: parent; " + c.settings + " } }";
    QmlScene s(qml, 48, 48);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    EXPECT_GE(pixels_of(s.grab(), c.expected), 12);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphRendering, testing::ValuesIn(glyph_cases()),
                         [](const auto& row) { return row.param.name; });

struct PlacementCase {
    std::string name;
    double frame_width;
    double frame_height;
    double size;
    QRectF glyph;
};

class GlyphPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(GlyphPlacement, CentredSquareOfItsSize) {
    const PlacementCase& c = GetParam();
    QmlScene s(QString(R"(
        import QtQuick
        import Quorvantis
        Item { SettingsIcon { objectName: "icon"; width: %1; height: %2; size: %3 } })")
                   .arg(c.frame_width)
                   .arg(c.frame_height)
                   .arg(c.size)
                   .toUtf8(),
               64, 64);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    const QQuickItem* glyph = s.item("iconGlyph");
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(QRectF(glyph->x(), glyph->y(), glyph->width(), glyph->height()), c.glyph);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphPlacement,
                         testing::Values(PlacementCase{"settings_button_frame", 30, 30, 16, {7, 7, 16, 16}},
                                         PlacementCase{"tall_cell", 16, 40, 16, {0, 12, 16, 16}},
                                         PlacementCase{"frame_narrower_than_size", 10, 10, 16, {-3, -3, 16, 16}}),
                         [](const auto& row) { return row.param.name; });

// The stroke stays 2 pixels wide whatever the size; the dots are round dots.
// At size 26 one view-box unit is one pixel, at 50 two.
TEST(GlyphStroke, TwoPixelsAtEverySizeAndVisibleDots) {
    for (const int size : {26, 50}) {
        SCOPED_TRACE(size);
        QmlScene s(QString(R"(
            import QtQuick
            import Quorvantis
            Item { width: 64; height: 64
                   PlusIcon { width: %1; height: %1; size: %1; color: "#FF0000" } })")
                       .arg(size)
                       .toUtf8(),
                   64, 64);
        ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
        const QImage image = s.grab();
        const double unit = (size - 2) / 24.0;
        // A column through the left arm of the plus (view-box x 7) crosses only the horizontal bar.
        const int column = static_cast<int>(1 + 7 * unit);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) covered += image.pixelColor(column, y).red() > 32 ? 1 : 0;
        EXPECT_EQ(covered, 2);
    }
    QmlScene s(R"(
        import QtQuick
        import Quorvantis
        InfoIcon { width: 26; height: 26; size: 26; color: "#00FF00" })",
               32, 32);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    // The dot of the i at view-box (12, 8): one pixel in, one unit per pixel.
    EXPECT_GT(s.grab().pixelColor(13, 9).green(), 200);
}

// Under the software renderer a glyph is painted rather than drawn as a Shape:
// the same outline, fit and stroke give the same pixels as the Shape draws
// where it works (here, wholly in view at 100 %).
class PaintedGlyph : public testing::TestWithParam<std::string> {};

TEST_P(PaintedGlyph, DrawsWhatItsShapeDraws) {
    QmlScene s(QString(R"(
        import QtQuick
        import QtQuick.Shapes
        import Quorvantis
        Rectangle {
            width: 96; height: 48; color: "black"
            %1 { id: icon; objectName: "icon"; visible: false }
            Shape {
                x: 4; y: 4; width: 40; height: 40
                transform: Translate { x: 1; y: 1 }
                ShapePath {
                    readonly property real unit: 38 / 24
                    scale: Qt.size(unit, unit)
                    fillColor: "transparent"; strokeColor: "white"; strokeWidth: 2
                    capStyle: ShapePath.RoundCap; joinStyle: ShapePath.MiterJoin; miterLimit: 4
                    PathSvg { path: icon.outline }
                }
            }
            GlyphPainting { x: 52; y: 4; width: 40; height: 40; color: "white"; outline: icon.outline }
        })")
                   .arg(QString::fromStdString(GetParam()))
                   .toUtf8(),
               96, 48);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    const QImage image = s.grab();
    int ink = 0, apart = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const int shape = qGray(image.pixel(x, y)), painted = qGray(image.pixel(x + 48, y));
            ink += shape > 128 ? 1 : 0;
            // Anti-aliased edges may differ a little; a line in another place differs fully.
            apart += std::abs(shape - painted) > 160 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 40);
    EXPECT_LE(apart, ink / 50) << ink << " pixels of ink";
}

INSTANTIATE_TEST_SUITE_P(Glyphs, PaintedGlyph,
                         testing::Values("CircleCheckIcon", "CircleXIcon", "CircleAlertIcon", "TriangleAlertIcon",
                                         "InfoIcon", "ShieldCheckIcon", "ShieldAlertIcon", "PlayIcon", "PlusIcon",
                                         "CloseIcon", "RefreshIcon", "EyeOffIcon", "CopyIcon", "FolderOpenIcon",
                                         "ListIcon", "SearchIcon", "SettingsIcon", "FolderSearchIcon", "LocateIcon",
                                         "GaugeIcon", "ClockIcon", "FilesIcon", "ArrowRightIcon", "ChevronIcon"),
                         [](const auto& row) { return row.param; });

// In a row an icon is exactly its size wide and as high as the row.
TEST(IconInStack, ExactlyItsSizeWide) {
    QmlScene s(R"(
        import QtQuick
        import Quorvantis
        StackBox { direction: StackBox.Row; width: 200; height: 20; topPadding: 2; spacing: 8
                   ShieldCheckIcon { objectName: "icon"; size: 16 }
                   Item { objectName: "text" } })",
               200, 20);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    const QQuickItem* icon = s.item("icon");
    EXPECT_EQ(QRectF(icon->x(), icon->y(), icon->width(), icon->height()), QRectF(0, 2, 16, 18));
    EXPECT_EQ(s.item("text")->x(), 24);
}

}  // namespace
}  // namespace qv
