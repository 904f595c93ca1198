#pragma once
// The window's box layout: stacks (rows and columns) of cells that always fill
// their whole inner length. Spare room goes to the cells in proportion to their
// stretch factors (equally when none stretches), a shortfall is taken from them
// the same way, and across the axis every cell starts at the start padding.
//
// Pure arithmetic, no Qt: the QML side (StackBox) gathers the constraints and
// applies the rectangles. Sizes are logical pixels, computed in double.
#include <limits>
#include <span>
#include <vector>

namespace qv {

// "No maximum": the largest finite 32-bit float, as the toolkit's constraints
// are 32-bit floats.
inline constexpr double kNoMaximum = std::numeric_limits<float>::max();

enum class Orientation { Horizontal = 0, Vertical = 1 };

// One axis of an item's layout constraints. The defaults are an item that
// asks for nothing: any size from 0 up, preferring 0, taking spare room.
struct LayoutConstraints {
    double min = 0;
    double max = kNoMaximum;
    double preferred = 0;
    double stretch = 1;
    bool operator==(const LayoutConstraints&) const = default;
};

// The bounds every consumer relies on: min and preferred at least 0, max at
// least min and at most kNoMaximum, stretch at least 0; a value that is not a
// number becomes the default. Stretch is not capped here.
LayoutConstraints sanitized(LayoutConstraints c);

// What a child contributes as a cell of a stack: sanitized, with its stretch
// capped at 1. A nested stack that is a direct cell skips this and passes its
// combined constraints as they are.
LayoutConstraints cell_constraints(LayoutConstraints own);

struct Padding {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct StackSpec {
    Orientation direction = Orientation::Vertical;
    Padding padding;
    double spacing = 0;
};

// One child of a stack. An absent cell (a conditional part that does not exist
// now) keeps its place in the list but takes no length and no spacing.
struct StackCell {
    LayoutConstraints horizontal;
    LayoutConstraints vertical;
    bool present = true;
};

struct CellRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CellRect&) const = default;
};

// The constraints the stack reports for `axis` to whatever holds it.
LayoutConstraints combined_constraints(const StackSpec& stack, std::span<const StackCell> cells, Orientation axis);

// One rectangle per cell, in cell order, relative to the stack's own origin.
// An absent cell gets a zero-length rectangle where the next cell begins.
std::vector<CellRect> solve_stack(const StackSpec& stack, std::span<const StackCell> cells, double width,
                                  double height);

}  // namespace qv
