/*
 * Turns SVG path data into a QPainterPath. Reader walks the text token by token. path_from_svg
 * asks it for a command letter and then for that command's numbers. It keeps the current point,
 * the subpath start, the last curve control point and the previous command, which S and T need for
 * reflection. Arcs go to arc_to as cubic pieces. Parsing stops at the first token that does not
 * fit, and the path keeps every segment read before it.
 */
#include "ui/layout/svg_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace qv {
namespace {

class Reader {
public:
    explicit Reader(QStringView data) : data_(data) {}

    void skip_separators() {
        while (at_ < data_.size() && (data_[at_].isSpace() || data_[at_] == u',')) ++at_;
    }
    bool done() {
        skip_separators();
        return at_ >= data_.size();
    }
    // The next command letter, if one comes next.
    std::optional<char16_t> command() {
        skip_separators();
        if (at_ >= data_.size()) return std::nullopt;
        const char16_t c = data_[at_].unicode();
        // A character that is not a command letter is left unread, and path_from_svg then ends the
        // parse.
        if (std::u16string_view(u"MmZzLlHhVvCcSsQqTtAa").find(c) == std::u16string_view::npos) return std::nullopt;
        ++at_;
        return c;
    }
    // A number: sign, digits, fraction, exponent; "6-6" and "0.5.5" are two numbers each.
    std::optional<double> number() {
        skip_separators();
        const qsizetype start = at_;
        const auto digits = [&] {
            const qsizetype from = at_;
            while (at_ < data_.size() && data_[at_] >= u'0' && data_[at_] <= u'9') ++at_;
            return at_ > from;
        };
        if (at_ < data_.size() && (data_[at_] == u'+' || data_[at_] == u'-')) ++at_;
        bool any = digits();
        if (at_ < data_.size() && data_[at_] == u'.') {
            ++at_;
            any = digits() || any;
        }
        // A lone sign or dot is no number. The position goes back, so the caller sees the text
        // unread.
        if (!any) {
            at_ = start;
            return std::nullopt;
        }
        if (at_ < data_.size() && (data_[at_] == u'e' || data_[at_] == u'E')) {
            const qsizetype mark = at_++;
            if (at_ < data_.size() && (data_[at_] == u'+' || data_[at_] == u'-')) ++at_;
            // An exponent marker without digits is given back: "2e" reads 2 and leaves "e" as the
            // next token.
            if (!digits()) at_ = mark;
        }
        bool ok = false;
        const double value = data_.mid(start, at_ - start).toDouble(&ok);
        // A value that is not finite is refused like text that is not a number.
        if (!ok || !std::isfinite(value)) {
            at_ = start;
            return std::nullopt;
        }
        return value;
    }
    // An arc flag is one character, "0" or "1", whatever follows it.
    std::optional<bool> flag() {
        skip_separators();
        if (at_ >= data_.size() || (data_[at_] != u'0' && data_[at_] != u'1')) return std::nullopt;
        // Because a flag is one character, "1110 10" reads the flags 1 and 1, then the numbers 10
        // and 10.
        return data_[at_++] == u'1';
    }
    // Whether a number follows, which repeats the last command.
    bool number_follows() {
        skip_separators();
        if (at_ >= data_.size()) return false;
        const QChar c = data_[at_];
        return c.isDigit() || c == u'+' || c == u'-' || c == u'.';
    }

private:
    QStringView data_;
    qsizetype at_ = 0;
};

// The arc from `from` to `to` of an ellipse with radii rx, ry turned by `degrees`, as cubic curves
// (the endpoint-to-centre conversion of the SVG implementation notes).
void arc_to(QPainterPath& path, QPointF from, double rx, double ry, double degrees, bool large, bool sweep, QPointF to) {
    // Equal end points draw nothing. A zero radius draws a straight line.
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = degrees * std::numbers::pi / 180;
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    // (x1, y1) is half the chord turned back by phi into the ellipse's own axes.
    const double x1 = cos_phi * dx + sin_phi * dy;
    const double y1 = -sin_phi * dx + cos_phi * dy;
    // Radii too small to reach are scaled up until they just do.
    if (const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry); lambda > 1) {
        // Example: rx = ry = 1 from (0,0) to (4,0) gives x1 = -2 and lambda = 4, so both radii
        // double to 2. num is then 0, the centre is the chord's midpoint (2,0), and the arc is a
        // half circle.
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding after the scaling can leave num just below 0, hence the max. den is not 0 because
    // from != to. The sign picks one of the two centres that fit: + when exactly one of large and
    // sweep is set.
    const double coef = (large != sweep ? 1 : -1) * std::sqrt(std::max(0.0, num / den));
    const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (from.x() + to.x()) / 2;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (from.y() + to.y()) / 2;
    const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double delta = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
    // delta is turned to run the way sweep says: positive when it is set, negative otherwise.
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;

    const auto point = [&](double t) {
        return QPointF(cx + rx * cos_phi * std::cos(t) - ry * sin_phi * std::sin(t),
                       cy + rx * sin_phi * std::cos(t) + ry * cos_phi * std::sin(t));
    };
    const auto tangent = [&](double t) {
        return QPointF(-rx * cos_phi * std::sin(t) - ry * sin_phi * std::cos(t),
                       -rx * sin_phi * std::sin(t) + ry * cos_phi * std::cos(t));
    };
    // Each piece covers at most a quarter turn. The 1e-9 stops an exact quarter turn from becoming
    // two pieces through rounding, so delta = pi gives 2 pieces.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / pieces;
    // Control points lie alpha times the tangent away from each end, which approximates an arc of
    // angle step with one cubic.
    const double alpha = 4.0 / 3.0 * std::tan(step / 4);
    double t = start;
    for (int i = 0; i < pieces; ++i, t += step) {
        // The last piece ends exactly at `to`, so rounding in point() leaves no gap before the
        // next segment.
        const QPointF end = i + 1 == pieces ? to : point(t + step);
        path.cubicTo(point(t) + alpha * tangent(t), end - alpha * tangent(t + step), end);
    }
}

}  // namespace

QPainterPath path_from_svg(QStringView data) {
    QPainterPath path;
    Reader in(data);
    QPointF current, start, control;  // control: the last curve's second control point, for S and T
    char16_t last = 0;
    // Data that does not open with M or m, including data that opens with a number, gives an empty
    // path.
    std::optional<char16_t> command = in.command();
    // A path begins with a move.
    if (command != u'M' && command != u'm') return path;
    while (command) {
        const char16_t c = *command;
        // origin is the current point when the command starts, so every pair in one relative
        // segment is offset from that same point. Before the first move current is (0,0), so a
        // leading m acts as absolute.
        const bool relative = c >= u'a';
        const QPointF origin = relative ? current : QPointF();
        const auto pair = [&]() -> std::optional<QPointF> {
            const auto x = in.number();
            if (!x) return std::nullopt;
            const auto y = in.number();
            if (!y) return std::nullopt;
            return origin + QPointF(*x, *y);
        };
        const char16_t upper = relative ? c - (u'a' - u'A') : c;
        bool ok = true;
        switch (upper) {
            case u'M':
                if (auto p = pair()) {
                    path.moveTo(*p);
                    current = start = *p;
                } else {
                    ok = false;
                }
                break;
            case u'Z':
                path.closeSubpath();
                // Later relative commands measure from the subpath's start.
                current = start;
                break;
            case u'L':
                if (auto p = pair()) path.lineTo(current = *p);
                else ok = false;
                break;
            case u'H':
                // H and V read one coordinate and keep the other from the current point.
                if (auto x = in.number()) path.lineTo(current = QPointF(origin.x() + *x, current.y()));
                else ok = false;
                break;
            case u'V':
                if (auto y = in.number()) path.lineTo(current = QPointF(current.x(), origin.y() + *y));
                else ok = false;
                break;
            case u'C': {
                // Each pair is read only if the one before it succeeded, so a short segment fails
                // without reading further.
                const auto c1 = pair(), c2 = c1 ? pair() : std::nullopt, p = c2 ? pair() : std::nullopt;
                if (p) {
                    path.cubicTo(*c1, *c2, *p);
                    control = *c2;
                    current = *p;
                } else {
                    ok = false;
                }
                break;
            }
            case u'S': {
                const auto c2 = pair(), p = c2 ? pair() : std::nullopt;
                if (p) {
                    const bool after_cubic = last == u'C' || last == u'S';
                    // The first control point is the last one reflected through the current point
                    // when the previous command was C or S. Example: current (10,10) and control
                    // (6,8) give (14,12). Otherwise it is the current point.
                    path.cubicTo(after_cubic ? 2 * current - control : current, *c2, *p);
                    control = *c2;
                    current = *p;
                } else {
                    ok = false;
                }
                break;
            }
            case u'Q': {
                const auto c1 = pair(), p = c1 ? pair() : std::nullopt;
                if (p) {
                    path.quadTo(*c1, *p);
                    control = *c1;
                    current = *p;
                } else {
                    ok = false;
                }
                break;
            }
            case u'T':
                if (auto p = pair()) {
                    // The reflected control is stored so that a following T can reflect it again.
                    control = last == u'Q' || last == u'T' ? 2 * current - control : current;
                    path.quadTo(control, *p);
                    current = *p;
                } else {
                    ok = false;
                }
                break;
            case u'A': {
                const auto rx = in.number(), ry = rx ? in.number() : std::nullopt,
                           angle = ry ? in.number() : std::nullopt;
                const auto large = angle ? in.flag() : std::nullopt, sweep = large ? in.flag() : std::nullopt;
                const auto p = sweep ? pair() : std::nullopt;
                if (p) {
                    arc_to(path, current, *rx, *ry, *angle, *large, *sweep, *p);
                    current = *p;
                } else {
                    ok = false;
                }
                break;
            }
            default: ok = false;
        }
        // last is updated only after a segment succeeds.
        if (!ok) break;
        last = upper;
        // More numbers repeat the command; after a move they are lines.
        if (upper != u'Z' && in.number_follows()) {
            // "M1 2 3 4" moves to (1,2) and draws a line to (3,4), while "m1 2 3 4" draws to
            // (4,6). Numbers after Z are not repeats, so command() returns nothing for them and
            // the parse ends.
            if (upper == u'M') command = relative ? u'l' : u'L';
            continue;
        }
        if (in.done()) break;
        command = in.command();
    }
    return path;
}

}  // namespace qv
