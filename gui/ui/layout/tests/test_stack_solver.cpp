// The stack solver against the window's own layouts and the sharing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/layout/stack_solver.h"

namespace qv {
namespace {

constexpr auto H = Orientation::Horizontal;
constexpr auto V = Orientation::Vertical;

// Pins min, max and preferred to one value. Stretch defaults to 1, but a cell with max equal to
// min still cannot grow: in header_row the 22-pixel logo keeps a height of 22 inside a content
// height of 30.
LayoutConstraints exactly(double v, double stretch = 1) { return {v, v, v, stretch}; }
// A text: its natural size is both minimum and preferred, and it never takes spare room.
LayoutConstraints natural(double v) { return {v, kNoMaximum, v, 0}; }
// Zero minimum and preferred with no maximum, so the cell's length comes only from how spare room
// is shared. With the default stretch of 1 it competes equally with the other stretching cells.
LayoutConstraints any(double stretch = 1) { return {0, kNoMaximum, 0, stretch}; }
// The arguments come in the order min, preferred, max, but LayoutConstraints stores min, max,
// preferred. The return statement swaps the last two, so tables can read in ascending order.
LayoutConstraints limits(double min, double preferred, double max, double stretch) {
    return {min, max, preferred, stretch};
}

// Horizontal constraints first, then vertical. The third field marks the cell as present.
StackCell cell(LayoutConstraints h, LayoutConstraints v) { return {h, v, true}; }
// The constraints here are placeholders. The cases below show an absent cell gets a zero-size rect
// at the current position and takes no spacing.
StackCell absent() { return {any(), any(), false}; }

// Each table row's test is named after its case.
struct {
    // A template so that one object can name SolveCase, CombineCase and CellCase rows alike.
    // googletest allows only letters, digits and underscores in these names, which is why every
    // case name uses underscores.
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& row) const {
        return row.param.name;
    }
} constexpr case_name;

// Padding runs left, top, right, bottom: in header_row, {20, 16, 20, 16} at 1000×62 puts the first
// cell at (20, 16) and the last one ends at x 980.
StackSpec column(Padding p = {}, double spacing = 0) { return {V, p, spacing}; }
StackSpec row(Padding p = {}, double spacing = 0) { return {H, p, spacing}; }
Padding all(double v) { return {v, v, v, v}; }

// The window column at a given size: header, line, content, line, update
// banner slot, line, bottom bar.
std::vector<StackCell> window_column(bool banner) {
    // The fixed heights add up to 62+1+1+1+56 = 121. The content cell is the only one that
    // stretches, so it takes the height minus 121: at 780 that is 659. With the banner it also
    // loses the banner's 40 (stretch 0), leaving 619.
    return {
        cell(any(), exactly(62)),
        cell(any(), exactly(1)),
        cell(any(), limits(300, 400, kNoMaximum, 1)),
        cell(any(), exactly(1)),
        banner ? cell(any(), limits(40, 40, kNoMaximum, 0)) : absent(),
        cell(any(), exactly(1)),
        cell(any(), exactly(56)),
    };
}

// One expected rect per cell, in order. Absent cells are included, so indices line up with cells.
struct SolveCase {
    std::string name;
    StackSpec stack;
    std::vector<StackCell> cells;
    // width and height are the whole stack; padding is taken from them before anything is shared.
    double width;
    double height;
    std::vector<CellRect> expected;
};

std::vector<SolveCase> solve_cases() {
    // Used as the natural widths of the header's two text cells.
    const double title = 90, subtitle = 180;
    // For example, in the busy content area, padding 36 and two spacings of 14 leave 659-36-28 =
    // 595. The folder panel keeps 200, and the spare 395-100-150 = 145 splits into 72.5 each,
    // giving 172.5 and 222.5. In bottom_bar_status_with_icon, 960-32-340 leaves 588. Minus the
    // status cell's preferred 100, that gives 488, split by stretch 1:1 into 244 and 100+244 =
    // 344. In shortfall_past_a_minimum_goes_to_the_others, an even cut of 20 each would put the
    // first cell below its minimum of 50. So it stops at 50, and the other cell absorbs the
    // remaining 30 of the shortfall.
    return {
        {"window_column_at_opening_size",
         column(),
         window_column(false),
         1000,
         780,
         {{0, 0, 1000, 62},
          {0, 62, 1000, 1},
          {0, 63, 1000, 659},
          {0, 722, 1000, 1},
          {0, 723, 0, 0},
          {0, 723, 1000, 1},
          {0, 724, 1000, 56}}},
        {"window_column_at_minimum_size",
         column(),
         window_column(false),
         900,
         620,
         {{0, 0, 900, 62},
          {0, 62, 900, 1},
          {0, 63, 900, 499},
          {0, 562, 900, 1},
          {0, 563, 0, 0},
          {0, 563, 900, 1},
          {0, 564, 900, 56}}},
        {"window_column_with_update_banner",
         column(),
         window_column(true),
         1000,
         780,
         {{0, 0, 1000, 62},
          {0, 62, 1000, 1},
          {0, 63, 1000, 619},
          {0, 682, 1000, 1},
          {0, 683, 1000, 40},
          {0, 723, 1000, 1},
          {0, 724, 1000, 56}}},
        // Content area: folder panel keeps its natural height, the findings card takes the rest.
        {"content_area_idle",
         column(all(18), 14),
         {cell(any(), limits(200, 200, kNoMaximum, 0)), absent(), cell(any(), limits(150, 150, kNoMaximum, 1))},
         1000,
         659,
         {{18, 18, 964, 200}, {18, 232, 0, 0}, {18, 232, 964, 409}}},
        // While busy the progress panel and the findings card split what is left equally.
        {"content_area_busy_splits_spare_height_equally",
         column(all(18), 14),
         {cell(any(), limits(200, 200, kNoMaximum, 0)), cell(any(), limits(100, 100, kNoMaximum, 1)),
          cell(any(), limits(150, 150, kNoMaximum, 1))},
         1000,
         659,
         {{18, 18, 964, 200}, {18, 232, 964, 172.5}, {18, 418.5, 964, 222.5}}},
        // Caption, spacer and four tabs: everything but the caption is equally wide.
        {"findings_caption_row_tabs_share_equally",
         row({}, 8),
         {cell(natural(70), natural(18)), cell(any(), any()), cell(any(), exactly(30)), cell(any(), exactly(30)),
          cell(any(), exactly(30)), cell(any(), exactly(30))},
         932,
         30,
         {{0, 0, 70, 30},
          {78, 0, 164.4, 30},
          {250.4, 0, 164.4, 30},
          {422.8, 0, 164.4, 30},
          {595.2, 0, 164.4, 30},
          {767.6, 0, 164.4, 30}}},
        // Header: fixed boxes stay at the top padding, texts fill the content height.
        {"header_row",
         row({20, 16, 20, 16}, 10),
         {cell(exactly(22), exactly(22)), cell(natural(title), natural(23)), cell(natural(subtitle), natural(18)),
          cell(any(), any()), cell(exactly(52), exactly(30)), cell(exactly(30), exactly(30))},
         1000,
         62,
         {{20, 16, 22, 22},
          {52, 16, 90, 30},
          {152, 16, 180, 30},
          {342, 16, 536, 30},
          {888, 16, 52, 30},
          {950, 16, 30, 30}}},
        // A status message with an icon stretches like the spacer: it begins halfway along the free part.
        {"bottom_bar_status_with_icon",
         row({20, 12, 20, 12}, 8),
         {cell(limits(50, 120, 220, 0), exactly(32)), cell(limits(50, 120, 220, 0), exactly(32)),
          cell(limits(50, 100, 220, 0), exactly(32)), cell(any(), any()), cell(limits(100, 100, kNoMaximum, 1), natural(20))},
         1000,
         56,
         {{20, 12, 120, 32}, {148, 12, 120, 32}, {276, 12, 100, 32}, {384, 12, 244, 32}, {636, 12, 344, 32}}},
        {"bottom_bar_status_without_icon_sits_at_the_right",
         row({20, 12, 20, 12}, 8),
         {cell(limits(50, 120, 220, 0), exactly(32)), cell(limits(50, 120, 220, 0), exactly(32)),
          cell(limits(50, 100, 220, 0), exactly(32)), cell(any(), any()), cell(natural(100), natural(20))},
         1000,
         56,
         {{20, 12, 120, 32}, {148, 12, 120, 32}, {276, 12, 100, 32}, {384, 12, 488, 32}, {880, 12, 100, 32}}},
        // Absent slots in the action row close up: no length, no spacing.
        {"action_row_absent_buttons_close_up",
         row({0, 4, 0, 0}, 8),
         {cell(limits(55, 120, 220, 0), exactly(32)), absent(), absent(), cell(any(), any())},
         932,
         36,
         {{0, 4, 120, 32}, {128, 4, 0, 0}, {128, 4, 0, 0}, {128, 4, 804, 32}}},
        // Button content row: 15-pixel icon cell and the label; the label takes the shortfall.
        {"button_content_shrinks_label_towards_its_minimum",
         row({11, 0, 11, 0}, 6),
         {cell(exactly(15), any()), cell(limits(12, 200, kNoMaximum, 0), limits(17, 17, kNoMaximum, 0))},
         220,
         32,
         {{11, 0, 15, 32}, {32, 0, 177, 32}}},
        {"equal_sharing_when_nothing_stretches",
         row(),
         {cell(natural(10), any()), cell(natural(30), any())},
         100,
         10,
         {{0, 0, 40, 10}, {40, 0, 60, 10}}},
        {"spare_room_in_proportion_to_stretch",
         row(),
         {cell(any(0.25), any()), cell(any(0.75), any())},
         100,
         10,
         {{0, 0, 25, 10}, {25, 0, 75, 10}}},
        {"stretch_zero_cells_keep_their_size_beside_a_stretching_one",
         row(),
         {cell(natural(10), any()), cell(any(1), any()), cell(natural(20), any())},
         100,
         10,
         {{0, 0, 10, 10}, {10, 0, 70, 10}, {80, 0, 20, 10}}},
        {"a_cell_at_its_maximum_passes_the_rest_on",
         row(),
         {cell(limits(0, 0, 20, 1), any()), cell(any(1), any())},
         100,
         10,
         {{0, 0, 20, 10}, {20, 0, 80, 10}}},
        {"all_stretching_cells_full_then_the_others_share_equally",
         row(),
         {cell(limits(0, 0, 20, 1), any()), cell(natural(10), any()), cell(natural(10), any())},
         100,
         10,
         {{0, 0, 20, 10}, {20, 0, 40, 10}, {60, 0, 40, 10}}},
        {"all_cells_at_maximum_leave_the_end_empty",
         row({5, 0, 5, 0}, 2),
         {cell(exactly(10), any()), cell(exactly(10), any())},
         100,
         10,
         {{5, 0, 10, 10}, {17, 0, 10, 10}}},
        {"shortfall_in_proportion_to_stretch",
         row(),
         {cell(limits(0, 60, kNoMaximum, 1), any()), cell(limits(0, 60, kNoMaximum, 3), any())},
         80,
         10,
         {{0, 0, 50, 10}, {50, 0, 30, 10}}},
        {"shortfall_past_a_minimum_goes_to_the_others",
         row(),
         {cell(limits(50, 60, kNoMaximum, 1), any()), cell(limits(0, 60, kNoMaximum, 1), any())},
         80,
         10,
         {{0, 0, 50, 10}, {50, 0, 30, 10}}},
        {"content_wider_than_the_stack_overflows",
         row(),
         {cell(natural(70), any()), cell(natural(70), any())},
         100,
         10,
         {{0, 0, 70, 10}, {70, 0, 70, 10}}},
        {"cross_axis_bounded_cell_stays_at_the_start_edge",
         column({3, 4, 5, 6}),
         {cell(limits(0, 0, 20, 1), any()), cell(limits(50, 0, kNoMaximum, 1), any()), cell(any(), any())},
         40,
         100,
         {{3, 4, 20, 30}, {3, 34, 50, 30}, {3, 64, 32, 30}}},
        {"negative_minimum_and_missing_maximum_are_harmless",
         row(),
         {cell(limits(-5, -5, NAN, 1), any()), cell(any(1), any())},
         100,
         10,
         {{0, 0, 50, 10}, {50, 0, 50, 10}}},
        {"no_cells", row(all(4), 3), {}, 100, 10, {}},
    };
}

class SolveStack : public testing::TestWithParam<SolveCase> {};

TEST_P(SolveStack, PlacesEveryCell) {
    const SolveCase& c = GetParam();
    const std::vector<CellRect> got = solve_stack(c.stack, c.cells, c.width, c.height);
    // Asserted, not expected, so a size mismatch stops the test before the loop indexes past
    // either vector.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Tags every failure below with the cell index.
        SCOPED_TRACE("cell " + std::to_string(i));
        // The 1e-6 tolerance absorbs rounding in shares such as 822/5 = 164.4 and sums like 250.4.
        EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-6);
        EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-6);
        EXPECT_NEAR(got[i].width, c.expected[i].width, 1e-6);
        EXPECT_NEAR(got[i].height, c.expected[i].height, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SolveStack, testing::ValuesIn(solve_cases()),
                         case_name);

// Between 932 and 982 the row gains 50 pixels. The caption has stretch 0 and keeps 70, so the five
// equal cells each gain 50/5 = 10.
TEST(SolveStackResize, WideningTheWindowWidensEachFilterTabByAFifth) {
    std::vector<StackCell> cells{cell(natural(70), any()), cell(any(), any()), cell(any(), any()),
                                 cell(any(), any()), cell(any(), any()), cell(any(), any())};
    const auto narrow = solve_stack(row({}, 8), cells, 932, 30);
    const auto wide = solve_stack(row({}, 8), cells, 982, 30);
    // Starts at 1 to skip the caption, which does not change.
    for (std::size_t i = 1; i < cells.size(); ++i) EXPECT_NEAR(wide[i].width - narrow[i].width, 10, 1e-6);
}

// When axis equals the stack's orientation, the cells' constraints are summed ("along"). Otherwise
// they are intersected ("across").
struct CombineCase {
    std::string name;
    StackSpec stack;
    std::vector<StackCell> cells;
    Orientation axis;
    LayoutConstraints expected;
};

std::vector<CombineCase> combine_cases() {
    // The header cells below repeat header_row, so solving and combining are checked on the same
    // row.
    const double title = 90, subtitle = 180;
    const std::vector<StackCell> header{cell(exactly(22), exactly(22)),  cell(natural(title), natural(23)),
                                        cell(natural(subtitle), natural(18)), cell(any(), any()),
                                        cell(exactly(52), exactly(30)),  cell(exactly(30), exactly(30))};
    // Along an axis, minima, maxima and stretch add up with spacing and padding. The preferred
    // value of each cell is held to its maximum first: in along_sums, 20 + min(50, 40) + 12 = 72.
    // Across, the result takes the largest minimum and the smallest maximum, raised to at least
    // that minimum, and the smallest stretch, then adds padding. In the header, mins reach 30 and
    // maxima fall to 22, so both become 30, plus 32 gives 62. A sum involving kNoMaximum stays
    // kNoMaximum. An empty stack is just its padding, with no spacing.
    return {
        // The logo's 22 and the 30-high buttons bound the header: exactly 62 high.
        {"header_height_is_fixed", row({20, 16, 20, 16}, 10), header, V, {62, 62, 62, 0}},
        {"header_minimum_width", row({20, 16, 20, 16}, 10), header, H,
         {title + subtitle + 22 + 52 + 30 + 90, kNoMaximum, title + subtitle + 22 + 52 + 30 + 90, 4}},
        // Button content: natural width is 43 + label width.
        {"button_content_width", row({11, 0, 11, 0}, 6),
         {cell(exactly(15), any()), cell(limits(12, 100, kNoMaximum, 0), natural(17))}, H,
         {55, kNoMaximum, 143, 1}},
        {"along_sums_with_spacing_and_padding", column({0, 3, 0, 5}, 4),
         {cell(any(), limits(10, 20, 30, 0.5)), cell(any(), limits(5, 50, 40, 1))}, V,
         {3 + 5 + 4 + 15, 3 + 5 + 4 + 70, 3 + 5 + 4 + 60, 1.5}},
        {"along_skips_absent_cells_and_their_spacing", column({}, 10),
         {cell(any(), natural(10)), absent(), cell(any(), natural(10))}, V,
         {30, kNoMaximum, 30, 0}},
        {"across_takes_largest_minimum_and_smallest_maximum", column({2, 0, 3, 0}, 0),
         {cell(limits(10, 80, 60, 1), any()), cell(limits(20, 5, 90, 0.5), any())}, H,
         {25, 65, 65, 0.5}},
        {"across_maximum_never_below_largest_minimum", column(),
         {cell(limits(10, 0, 15, 1), any()), cell(limits(40, 0, kNoMaximum, 1), any())}, H,
         {40, 40, 40, 1}},
        {"empty_stack_is_its_paddings", row(all(4), 3), {}, H, {8, 8, 8, 0}},
        {"huge_maxima_do_not_overflow", row(), {cell(any(), any()), cell(any(), any())}, H,
         {0, kNoMaximum, 0, 2}},
    };
}

class CombineStack : public testing::TestWithParam<CombineCase> {};

TEST_P(CombineStack, ReportsConstraints) {
    const CombineCase& c = GetParam();
    const LayoutConstraints got = combined_constraints(c.stack, c.cells, c.axis);
    EXPECT_NEAR(got.min, c.expected.min, 1e-6);
    // EXPECT_DOUBLE_EQ compares within a few ulps, so it holds both for finite sums and for an
    // exact kNoMaximum, where an absolute tolerance is not needed.
    EXPECT_DOUBLE_EQ(got.max, c.expected.max);
    EXPECT_NEAR(got.preferred, c.expected.preferred, 1e-6);
    EXPECT_NEAR(got.stretch, c.expected.stretch, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, CombineStack, testing::ValuesIn(combine_cases()),
                         case_name);

// own is what a child reports; expected is that value after cell_constraints bounds it.
struct CellCase {
    std::string name;
    LayoutConstraints own;
    LayoutConstraints expected;
};

class CellConstraints : public testing::TestWithParam<CellCase> {};

TEST_P(CellConstraints, BoundsTheChildsOwn) {
    // EXPECT_EQ relies on LayoutConstraints' operator==, so the values must match exactly, with no
    // tolerance.
    EXPECT_EQ(cell_constraints(GetParam().own), GetParam().expected);
}

// Stretch is capped at 1 and negative stretch becomes 0. Negative or NaN minima and preferred
// values become 0, and a NaN or infinite maximum becomes kNoMaximum. A maximum below the minimum
// is raised to it: {10, 4, …} becomes max 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellConstraints,
    testing::Values(CellCase{"stretch_capped_at_one", {1, 9, 4, 3}, {1, 9, 4, 1}},
                    CellCase{"negative_minimum_and_preferred_raised", {-3, 9, -1, 0.5}, {0, 9, 0, 0.5}},
                    CellCase{"nan_maximum_is_no_maximum", {0, NAN, 0, 1}, {0, kNoMaximum, 0, 1}},
                    CellCase{"infinite_maximum_is_no_maximum", {0, INFINITY, 0, 1}, {0, kNoMaximum, 0, 1}},
                    CellCase{"nan_minimum_is_zero", {NAN, 5, 2, 1}, {0, 5, 2, 1}},
                    CellCase{"maximum_below_minimum_raised", {10, 4, 0, 1}, {10, 10, 0, 1}},
                    CellCase{"negative_stretch_is_zero", {0, 5, 0, -2}, {0, 5, 0, 0}}),
    case_name);

}  // namespace
}  // namespace qv
