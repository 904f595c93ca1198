#pragma once
// GlyphPainting: an Icon's outline painted with QPainter, for Qt Quick's
// software renderer. There a Shape that lies wholly outside its clip (a row
// scrolled out of a list) is painted with no clip at all, and a layer is drawn
// misplaced at any display scale but 100 %; a painted item is clipped like any
// image and painted at the display's pixel density, in the frame it is asked for.
//
// The outline is SVG path data in a 24 x 24 view box, fitted into the item
// less one stroke width, half a stroke in from its corner, and stroked 2 px
// wide with round caps and mitred joins (limit 4), never filled.
#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

class GlyphPainting : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString outline READ outline WRITE setOutline NOTIFY outlineChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit GlyphPainting(QQuickItem* parent = nullptr);

    QString outline() const { return outline_; }
    void setOutline(const QString& outline);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void outlineChanged();
    void colorChanged();

private:
    QString outline_;
    QPainterPath path_;
    QColor color_{Qt::white};
};

}  // namespace qv
