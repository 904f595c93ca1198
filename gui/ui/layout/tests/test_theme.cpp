// Theme: the scheme is the platform's report, else the application palette,
// and every binding to a colour is recomputed when either changes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMetaProperty>
#include <QPalette>

#include <set>
#include <string>
#include <vector>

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
    ReportedScheme reported;
    const char* window;
    bool dark;
};

class SchemeRule : public testing::TestWithParam<SchemeCase> {};

// The platform's report decides; with none, the palette's window colour does.
TEST_P(SchemeRule, ReportFirstThenPalette) {
    EXPECT_EQ(is_dark_scheme(GetParam().reported, palette_with_window(GetParam().window)), GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemeRule,
    testing::Values(
        // A widget style that keeps its light palette in a dark scheme (Windows' own) still gives dark.
        SchemeCase{"reported_dark_under_a_light_palette", ReportedScheme::Dark, "#F0F0F0", true},
        SchemeCase{"reported_dark", ReportedScheme::Dark, "#1E1E1E", true},
        SchemeCase{"reported_light_under_a_dark_palette", ReportedScheme::Light, "#1C1C1C", false},
        SchemeCase{"reported_light", ReportedScheme::Light, "#FAFAFA", false},
        SchemeCase{"dark_toolkit_background", ReportedScheme::Unknown, "#1C1C1C", true},
        SchemeCase{"light_toolkit_background", ReportedScheme::Unknown, "#FAFAFA", false},
        SchemeCase{"just_below_middle_grey", ReportedScheme::Unknown, "#7F7F7F", true},
        SchemeCase{"just_above_middle_grey", ReportedScheme::Unknown, "#808080", false},
        SchemeCase{"dark_navy", ReportedScheme::Unknown, "#17253A", true}),
    [](const auto& row) { return row.param.name; });

struct ColorCase {
    std::string name;
    const char* field;
    QRgb dark;
    QRgb light;
};

// The palette, frozen: every colour role with its dark and light value. The
// window tests assert roles; this is the one place their values are written.
const std::vector<ColorCase>& palette_table() {
    static const std::vector<ColorCase> table = {
        {"accent", "accent", 0xFF60A5FA, 0xFF2563EB},
        {"accent_subtle", "accent_subtle", 0xFF17253A, 0xFFEEF3FF},
        {"accent_hover", "accent_hover", 0xFF93C5FD, 0xFF1D4ED8},
        {"bars", "app_background", 0xFF17171A, 0xFFF6F7F9},
        {"cards", "surface", 0xFF1E1E21, 0xFFFFFFFF},
        {"control", "control", 0xFF28282D, 0xFFF0F1F3},
        {"border", "border", 0xFF2F2F35, 0xFFE3E6EA},
        {"primary_text_is_translucent_black_in_light", "text_primary", 0xFFFFFFFF, 0xE6000000},
        {"muted_text", "text_muted", 0xFFA1A1A8, 0xFF5C6470},
        {"subtle_text", "text_subtle", 0xFF71717A, 0xFF8A929E},
        {"success", "success", 0xFF34D399, 0xFF15803D},
        {"success_bg", "success_bg", 0xFF123026, 0xFFE8F6ED},
        {"success_text", "success_text", 0xFF6EE7B7, 0xFF166534},
        {"warning", "warning", 0xFFFBBF24, 0xFFB45309},
        {"warning_bg", "warning_bg", 0xFF3A2C12, 0xFFFDF3E3},
        {"warning_text", "warning_text", 0xFFFCD34D, 0xFF92400E},
        {"danger", "danger", 0xFFF87171, 0xFFDC2626},
        {"danger_bg", "danger_bg", 0xFF3A1A1D, 0xFFFDECEC},
        {"danger_text", "danger_text", 0xFFFCA5A5, 0xFFB91C1C},
        {"danger_pressed_same_in_both", "danger_pressed", 0xFFB91C1C, 0xFFB91C1C},
        {"window_fill", "background", 0xFF1C1C1C, 0xFFFAFAFA},
        {"caption_keeps_its_grey", "caption_text", 0xFF8A929E, 0xFF8A929E},
        {"disabled_label", "disabled_label", 0xFFA1A1A8, 0xFFA1A1A8},
        {"on_accent", "on_accent", 0xFFFFFFFF, 0xFFFFFFFF},
        {"destructive", "destructive", 0xFFDC2626, 0xFFDC2626},
        {"destructive_pressed", "destructive_pressed", 0xFFB91C1C, 0xFFB91C1C},
        {"update_action", "update_action", 0xFF2563EB, 0xFF2563EB},
        {"update_action_hover", "update_action_hover", 0xFF1D4ED8, 0xFF1D4ED8},
        {"scrim", "scrim", 0x99000000, 0x550F172A},
        {"progress_track", "progress_track", 0xFF2A2A2F, 0xFFE8EAEE},
    };
    return table;
}

class ThemeColors : public testing::TestWithParam<ColorCase> {};

// Each role's value in each scheme, both as QML reads it and as the window tests look it up.
TEST_P(ThemeColors, DarkAndLightValues) {
    const ColorCase& c = GetParam();
    PaletteGuard palette("#1C1C1C");
    Theme theme;
    EXPECT_EQ(theme.property(c.field).value<QColor>().rgba(), c.dark);
    EXPECT_EQ(Theme::in_scheme(c.field, true).rgba(), c.dark);
    palette.set("#FAFAFA");
    EXPECT_EQ(theme.property(c.field).value<QColor>().rgba(), c.light);
    EXPECT_EQ(Theme::in_scheme(c.field, false).rgba(), c.light);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThemeColors, testing::ValuesIn(palette_table()),
                         [](const auto& row) { return row.param.name; });

// A role added to Theme without a frozen value fails here; an unknown name looks up as no colour.
TEST(ThemePalette, EveryColourRoleIsInTheFrozenTable) {
    std::set<std::string> frozen;
    for (const ColorCase& c : palette_table()) frozen.insert(c.field);
    const QMetaObject& meta = Theme::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.metaType() != QMetaType::fromType<QColor>()) continue;
        EXPECT_TRUE(frozen.contains(property.name())) << property.name();
    }
    EXPECT_FALSE(Theme::in_scheme("no_such_role", false).isValid());
}

struct MetricCase {
    const char* field;
    int px;
};

// The shared sizes, frozen: the views' geometry tests measure what these give.
TEST(ThemeMetrics, SizesInPixels) {
    const std::vector<MetricCase> metrics = {
        {"font_caption", 11}, {"font_detail", 12},   {"font_body", 13},      {"font_title", 14},   {"radius_control", 6},
        {"radius_box", 8},    {"radius_card", 10},   {"button_padding", 11}, {"card_padding", 16}, {"bar_padding", 20},
    };
    Theme theme;
    for (const MetricCase& m : metrics) EXPECT_EQ(theme.property(m.field).toInt(), m.px) << m.field;
}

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
