#pragma once
// SVG path data ("M5 12 H19 A2 2 0 0 1 ...") as a QPainterPath, for glyphs
// painted with QPainter. Every command of the path syntax, absolute and
// relative, with implicit repeats; arcs become cubic curves of at most 90°.
// As in a browser, data after a fault is dropped and what came before it is
// kept.
#include <QPainterPath>
#include <QStringView>

namespace qv {

QPainterPath path_from_svg(QStringView data);

}  // namespace qv
