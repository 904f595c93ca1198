/*
 * Keeps the SVG text and its parsed path side by side, reparsing only when the text changes, and
 * asks for a repaint on any change of outline, colour or size. paint maps the path into the item
 * with a transform on the path alone.
 */
#include "ui/layout/glyph_painting.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "ui/layout/svg_path.h"

namespace qv {

GlyphPainting::GlyphPainting(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // A new size refits the outline.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GlyphPainting::setOutline(const QString& outline) {
    if (outline == outline_) return;
    outline_ = outline;
    path_ = path_from_svg(outline_);
    update();
    emit outlineChanged();
}

void GlyphPainting::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
    emit colorChanged();
}

void GlyphPainting::paint(QPainter* painter) {
    // One view-box unit is the item's shorter side less 2, divided by 24: a 26 × 20 item gives (20
    // - 2) / 24 = 0.75. An item 2 px or smaller gives 0, and nothing is painted.
    const qreal unit = std::max(std::min(width(), height()) - 2, 0.0) / 24;
    if (path_.isEmpty() || unit <= 0) return;
    // The path is scaled, not the painter, so the stroke stays 2 px at every size.
    QTransform fit;
    fit.translate(1, 1);
    fit.scale(unit, unit);
    QPen pen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(4);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->strokePath(fit.map(path_), pen);
}

}  // namespace qv
