/*
 * Computes the constraints a stack reports and the rectangles of its cells. Every entry point
 * first passes each cell through sanitized, so NaN, negative or inverted values never reach the
 * arithmetic. combined_constraints adds the cells up along the stack's direction and intersects
 * them across it. solve_stack starts each present cell at its clamped preferred length, lets share
 * grow or shrink those lengths to fill the inner length, then places the cells one after another.
 */
#include "ui/layout/stack_solver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qv {
namespace {

// Sizes closer than this are equal; it keeps the sharing loops from chasing
// rounding dust.
constexpr double kEpsilon = 1e-6;

// Clamps v into [lo, hi]. If lo > hi the result is hi, so callers pass bounds that went through
// sanitized, where max is at least min.
double bounded(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

const LayoutConstraints& along(const StackCell& cell, Orientation axis) {
    return axis == Orientation::Horizontal ? cell.horizontal : cell.vertical;
}

double start_padding(const Padding& p, Orientation axis) { return axis == Orientation::Horizontal ? p.left : p.top; }

double both_paddings(const Padding& p, Orientation axis) {
    return axis == Orientation::Horizontal ? p.left + p.right : p.top + p.bottom;
}

Orientation across(Orientation axis) {
    return axis == Orientation::Horizontal ? Orientation::Vertical : Orientation::Horizontal;
}

std::size_t present_count(std::span<const StackCell> cells) {
    return static_cast<std::size_t>(std::ranges::count_if(cells, [](const StackCell& c) { return c.present; }));
}

// Spacing sits only between present cells: three present cells with spacing 4 give 8, and one or
// none give 0.
double gaps(const StackSpec& stack, std::size_t present) {
    return present > 1 ? stack.spacing * static_cast<double>(present - 1) : 0.0;
}

// Moves `amount` (> 0) of length into (grow) or out of (shrink) the cells,
// weighted by stretch, equally when no candidate stretches. A cell that hits
// its bound drops out and the rest is shared again among the others. What no
// cell can take is left over.
void share(std::vector<double>& size, const std::vector<LayoutConstraints>& c, const std::vector<bool>& present,
           double amount, bool grow) {
    auto room = [&](std::size_t i) { return grow ? c[i].max - size[i] : size[i] - c[i].min; };
    // Absent cells and cells already at their bound never join, so they keep their size.
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < size.size(); ++i) {
        if (present[i] && room(i) > kEpsilon) active.push_back(i);
    }
    while (amount > kEpsilon && !active.empty()) {
        // Stretch sets the weights only while some remaining cell stretches. Once every stretching
        // cell has reached its bound, the zero-stretch cells share what is left equally.
        const bool any_stretch = std::ranges::any_of(active, [&](std::size_t i) { return c[i].stretch > 0; });
        auto weight = [&](std::size_t i) { return any_stretch ? c[i].stretch : 1.0; };
        double total = 0;
        for (std::size_t i : active) total += weight(i);

        // Cells whose share would pass their bound take only what fits; the
        // others then get a larger share, so they are settled first.
        std::vector<std::size_t> open;
        double taken = 0;
        double taken_weight = 0;
        for (std::size_t i : active) {
            const double portion = amount * weight(i) / total;
            if (weight(i) > 0 && portion >= room(i)) {
                taken += room(i);
                taken_weight += weight(i);
                size[i] = grow ? c[i].max : c[i].min;
            } else {
                open.push_back(i);
            }
        }
        // No cell hit its bound this round, so the whole amount fits and is handed out by weight
        // in one step. Example, growing by 30: A (stretch 1, room 5) and B (stretch 2, room 100)
        // would get 10 and 20. A's 10 passes its room, so A takes 5, and the next round gives B
        // alone the remaining 25.
        if (taken_weight == 0) {
            for (std::size_t i : active) size[i] += (grow ? 1 : -1) * amount * weight(i) / total;
            return;
        }
        // Each round either returns or drops at least one clamped cell, so the loop ends. If
        // active empties first, the rest of amount is placed nowhere.
        amount -= taken;
        active = std::move(open);
    }
}

}  // namespace

LayoutConstraints sanitized(LayoutConstraints c) {
    const LayoutConstraints defaults;
    if (std::isnan(c.min)) c.min = defaults.min;
    if (std::isnan(c.max)) c.max = defaults.max;
    if (std::isnan(c.preferred)) c.preferred = defaults.preferred;
    if (std::isnan(c.stretch)) c.stretch = defaults.stretch;
    c.min = bounded(c.min, 0, kNoMaximum);
    // min is clamped first so that it can bound max: min 10 with max 4 gives max 10.
    c.max = bounded(c.max, c.min, kNoMaximum);
    c.preferred = bounded(c.preferred, 0, kNoMaximum);
    c.stretch = bounded(c.stretch, 0, kNoMaximum);
    return c;
}

LayoutConstraints cell_constraints(LayoutConstraints own) {
    LayoutConstraints c = sanitized(own);
    c.stretch = std::min(c.stretch, 1.0);
    return c;
}

LayoutConstraints combined_constraints(const StackSpec& stack, std::span<const StackCell> cells, Orientation axis) {
    const double pad = both_paddings(stack.padding, axis);
    LayoutConstraints out;
    if (axis == stack.direction) {
        const double spacing = gaps(stack, present_count(cells));
        double min = 0, preferred = 0, max = 0, stretch = 0;
        for (const StackCell& cell : cells) {
            if (!cell.present) continue;
            const LayoutConstraints c = sanitized(along(cell, axis));
            min += c.min;
            // Each preferred length is held within its cell's bounds before it is added. Example:
            // cells with min 10 and 20, preferred 30 and 0, spacing 4 and paddings 2 + 2 give min
            // 38 and preferred 30 + 20 + 8 = 58.
            preferred += bounded(c.preferred, c.min, c.max);
            max += c.max;
            stretch += c.stretch;
        }
        out.min = min + spacing + pad;
        out.preferred = preferred + spacing + pad;
        out.max = std::max(max + spacing + pad, out.min);
        // The sum is not capped at 1, so a box with two stretching cells reports 2.
        out.stretch = stretch;
        return sanitized(out);
    }

    if (present_count(cells) == 0) {
        out.min = out.preferred = pad;
        out.stretch = 0;
        return sanitized(out);
    }
    double largest_min = 0, smallest_max = kNoMaximum, largest_preferred = 0, smallest_stretch = kNoMaximum;
    for (const StackCell& cell : cells) {
        if (!cell.present) continue;
        const LayoutConstraints c = sanitized(along(cell, axis));
        largest_min = std::max(largest_min, c.min);
        smallest_max = std::min(smallest_max, c.max);
        largest_preferred = std::max(largest_preferred, c.preferred);
        smallest_stretch = std::min(smallest_stretch, c.stretch);
    }
    // When one cell's max is below another's min, the min wins: cells bounded 10..50 and 60..80
    // give an inner max of 60.
    const double inner_max = std::max(smallest_max, largest_min);
    out.min = largest_min + pad;
    out.max = inner_max + pad;
    out.preferred = bounded(largest_preferred, largest_min, inner_max) + pad;
    // The smallest stretch is taken, so one non-stretching cell keeps the whole stack from
    // stretching across.
    out.stretch = smallest_stretch;
    return sanitized(out);
}

std::vector<CellRect> solve_stack(const StackSpec& stack, std::span<const StackCell> cells, double width,
                                  double height) {
    const Orientation axis = stack.direction;
    const Orientation cross = across(axis);
    const std::size_t n = cells.size();

    std::vector<LayoutConstraints> c(n);
    std::vector<bool> present(n);
    std::vector<double> size(n, 0.0);
    double used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        present[i] = cells[i].present;
        c[i] = sanitized(along(cells[i], axis));
        if (!present[i]) continue;
        size[i] = bounded(c[i].preferred, c[i].min, c[i].max);
        used += size[i];
    }

    const double length = axis == Orientation::Horizontal ? width : height;
    const double breadth = axis == Orientation::Horizontal ? height : width;
    // inner may be below the sum of the mins. share then leaves those cells at their mins, and the
    // cells run past the end padding.
    const double inner = length - both_paddings(stack.padding, axis) - gaps(stack, present_count(cells));
    const double spare = inner - used;
    if (spare > 0) share(size, c, present, spare, true);
    if (spare < 0) share(size, c, present, -spare, false);

    const double cross_start = start_padding(stack.padding, cross);
    const double inner_breadth = std::max(0.0, breadth - both_paddings(stack.padding, cross));

    std::vector<CellRect> out(n);
    double pos = start_padding(stack.padding, axis);
    for (std::size_t i = 0; i < n; ++i) {
        double along_pos = pos, along_size = 0, cross_size = 0;
        if (present[i]) {
            along_size = size[i];
            const LayoutConstraints cc = sanitized(along(cells[i], cross));
            // A cell fills the inner breadth unless its own cross bounds forbid it. Either way it
            // starts at the start padding, so a capped cell stays at the start and a cell whose
            // min exceeds the breadth runs past the end.
            cross_size = bounded(inner_breadth, cc.min, cc.max);
            // Only present cells advance pos, so an absent cell adds no spacing and sits where the
            // next cell begins.
            pos += along_size + stack.spacing;
        }
        if (axis == Orientation::Horizontal) {
            out[i] = {along_pos, cross_start, along_size, cross_size};
        } else {
            out[i] = {cross_start, along_pos, cross_size, along_size};
        }
    }
    return out;
}

}  // namespace qv
