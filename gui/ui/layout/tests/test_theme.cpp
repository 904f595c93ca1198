// Theme: the scheme follows the application palette, and every binding to a
// colour is recomputed when the palette changes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include <string>

#include "qml_scene.h"
#include "ui/layout/theme.h"

namespace qv {
namespace {

QPalette palette_with_window(const char* color) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(QString::fromLatin1(color)));
    return p;
}

// Sets the application palette for one test and restores the previous one.
class PaletteGuard {
public:
    explicit PaletteGuard(const char* window_color) : saved_(QGuiApplication::palette()) { set(window_color); }
    ~PaletteGuard() { QGuiApplication::setPalette(saved_); }
    void set(const char* window_color) { QGuiApplication::setPalette(palette_with_window(window_color)); }

private:
    QPalette saved_;
};

struct SchemeCase {
    std::string name;
    const char* window;
    bool dark;
};

class PaletteScheme : public testing::TestWithParam<SchemeCase> {};

TEST_P(PaletteScheme, DarkExactlyWhenTheWindowColourIsDark) {
    EXPECT_EQ(is_dark_palette(palette_with_window(GetParam().window)), GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaletteScheme,
                         testing::Values(SchemeCase{"dark_toolkit_background", "#1C1C1C", true},
                                         SchemeCase{"light_toolkit_background", "#FAFAFA", false},
                                         SchemeCase{"just_below_middle_grey", "#7F7F7F", true},
                                         SchemeCase{"just_above_middle_grey", "#808080", false},
                                         SchemeCase{"dark_navy", "#17253A", true}),
                         [](const auto& row) { return row.param.name; });

struct ColorCase {
    std::string name;
    const char* field;
    QRgb dark;
    QRgb light;
};

class ThemeColors : public testing::TestWithParam<ColorCase> {};

TEST_P(ThemeColors, DarkAndLightValues) {
    const ColorCase& c = GetParam();
    PaletteGuard palette("#1C1C1C");
    Theme theme;
    EXPECT_EQ(theme.property(c.field).value<QColor>().rgba(), c.dark);
    palette.set("#FAFAFA");
    EXPECT_EQ(theme.property(c.field).value<QColor>().rgba(), c.light);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeColors,
    testing::Values(ColorCase{"cards", "surface", 0xFF1E1E21, 0xFFFFFFFF},
                    ColorCase{"bars", "app_background", 0xFF17171A, 0xFFF6F7F9},
                    ColorCase{"accent", "accent", 0xFF60A5FA, 0xFF2563EB},
                    ColorCase{"primary_text_is_translucent_black_in_light", "text_primary", 0xFFFFFFFF, 0xE6000000},
                    ColorCase{"subtle_text", "text_subtle", 0xFF71717A, 0xFF8A929E},
                    ColorCase{"danger_pressed_same_in_both", "danger_pressed", 0xFFB91C1C, 0xFFB91C1C},
                    ColorCase{"warning_text", "warning_text", 0xFFFCD34D, 0xFF92400E},
                    ColorCase{"window_fill", "background", 0xFF1C1C1C, 0xFFFAFAFA},
                    ColorCase{"caption_keeps_its_grey", "caption_text", 0xFF8A929E, 0xFF8A929E}),
    [](const auto& row) { return row.param.name; });

// A QML binding to a Theme colour follows a palette change without any other input.
TEST(ThemeBinding, RecoloursWhenThePaletteChanges) {
    PaletteGuard palette("#FAFAFA");
    test::QmlScene s(R"(
        import QtQuick
        import Quorvantis
        Rectangle { objectName: "card"; width: 10; height: 10; color: Theme.surface
                    property bool dark: Theme.dark })",
                     20, 20);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    QQuickItem* card = s.item("card");
    EXPECT_EQ(card->property("color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_FALSE(card->property("dark").toBool());

    palette.set("#1C1C1C");
    EXPECT_EQ(card->property("color").value<QColor>(), QColor("#1E1E21"));
    EXPECT_TRUE(card->property("dark").toBool());
    EXPECT_EQ(s.grab().pixelColor(5, 5), QColor("#1E1E21"));
}

}  // namespace
}  // namespace qv
