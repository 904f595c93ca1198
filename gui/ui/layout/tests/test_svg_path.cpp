// SVG path data read as a browser reads it: each command, absolute and
// relative, its implicit repeats, numbers that run together, and a fault that
// ends the path where it stands.
#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <string>
#include <vector>

#include "ui/layout/svg_path.h"

namespace qv {
namespace {

// "Mx,y", "Lx,y", "Cx,y" (each point of a curve) per element, to four digits.
std::string elements(const QPainterPath& path) {
    std::string out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const char kind = e.isMoveTo() ? 'M' : e.isLineTo() ? 'L' : 'C';
        const auto text = [](double v) { return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'g', 4).toStdString(); };
        out += (out.empty() ? "" : " ") + std::string(1, kind) + text(e.x) + "," + text(e.y);
    }
    return out;
}

struct Case {
    const char* name;
    const char* data;
    const char* expected;
};

class SvgPath : public testing::TestWithParam<Case> {};

TEST_P(SvgPath, ReadsAsABrowserDoes) {
    EXPECT_EQ(elements(path_from_svg(QString::fromLatin1(GetParam().data))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SvgPath,
    testing::Values(
        Case{"lines_absolute", "M5 12 H19 M12 5 V19", "M5,12 L19,12 M12,5 L12,19"},
        Case{"relative_move_repeats_as_lines", "M0 0 m6 9 6 6 6-6", "M6,9 L12,15 L18,9"},
        Case{"absolute_move_repeats_as_lines", "M1 1 2 2", "M1,1 L2,2"},
        Case{"numbers_run_together", "M.5.5L-1-1e1", "M0.5,0.5 L-1,-10"},
        Case{"commas_and_spaces", "M 1,2 , 3 4", "M1,2 L3,4"},
        Case{"close_returns_to_the_start", "M1 1 L4 1 Z l0 3", "M1,1 L4,1 L1,1 M1,1 L1,4"},
        Case{"relative_horizontal_and_vertical", "M2 2 h3 v4 H1", "M2,2 L5,2 L5,6 L1,6"},
        Case{"smooth_cubic_reflects_the_last_control", "M0 0 C0 1 1 2 2 2 S4 1 4 0",
             "M0,0 C0,1 C1,2 C2,2 C3,2 C4,1 C4,0"},
        Case{"smooth_quadratic_reflects", "M0 0 Q1 1 2 0 T4 0",
             "M0,0 C0.6667,0.6667 C1.333,0.6667 C2,0 C2.667,-0.6667 C3.333,-0.6667 C4,0"},
        // A half circle of radius 1 from (0, 0) to (2, 0), clockwise on screen (y points down): it passes above.
        Case{"arc_flags_without_separators", "M0 0 A1 1 0 012 0",
             "M0,0 C0,-0.5523 C0.4477,-1 C1,-1 C1.552,-1 C2,-0.5523 C2,0"},
        Case{"arc_sweep_zero_goes_the_other_way", "M0 0 A1 1 0 0 0 2 0",
             "M0,0 C0,0.5523 C0.4477,1 C1,1 C1.552,1 C2,0.5523 C2,0"},
        Case{"arc_radius_too_small_is_scaled_up", "M0 0 A0.1 0.1 0 0 1 2 0",
             "M0,0 C0,-0.5523 C0.4477,-1 C1,-1 C1.552,-1 C2,-0.5523 C2,0"},
        // Three quarters of a circle: two pieces of 90° each would not do.
        Case{"large_arc_in_quarters", "M0 0 A1 1 0 1 1 1 1",
             "M0,0 C0,-0.5523 C0.4477,-1 C1,-1 C1.552,-1 C2,-0.5523 C2,0 C2,0.5523 C1.552,1 C1,1"},
        Case{"arc_of_radius_zero_is_a_line", "M0 0 A0 1 0 0 1 2 0", "M0,0 L2,0"},
        Case{"a_fault_keeps_what_came_before", "M1 1 L2 2 L3 x L4 4", "M1,1 L2,2"},
        Case{"data_before_a_move_is_a_fault", "L1 1", ""},
        Case{"empty", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qv
