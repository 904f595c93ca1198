// Draws the window icon at build time: a white shield with a check mark on a
// rounded blue square, 256 x 256, written as a PNG to the path given.
// Needs no display: it paints into an image.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace {

constexpr int kSize = 256;
constexpr double kCornerRadius = 56;
// The shield is drawn in a 24 x 24 box scaled by this much around the centre.
constexpr double kUnit = 9;
constexpr double kStroke = 2 * kUnit;
const QColor kBackground(0x25, 0x63, 0xEB);  // the light scheme's accent
const QColor kGlyph(0xFF, 0xFF, 0xFF);

QPointF at(double x, double y) { return {kSize / 2.0 + (x - 12) * kUnit, kSize / 2.0 + (y - 12) * kUnit}; }

QPainterPath shield() {
    QPainterPath path(at(12, 2.5));
    path.cubicTo(at(14.5, 4.2), at(17, 5.2), at(19.5, 5.5));
    path.lineTo(at(19.5, 12));
    path.cubicTo(at(19.5, 16.8), at(16.2, 19.8), at(12, 21.5));
    path.cubicTo(at(7.8, 19.8), at(4.5, 16.8), at(4.5, 12));
    path.lineTo(at(4.5, 5.5));
    path.cubicTo(at(7, 5.2), at(9.5, 4.2), at(12, 2.5));
    path.closeSubpath();
    return path;
}

QPainterPath check_mark() {
    QPainterPath path(at(8.5, 12));
    path.lineTo(at(11, 14.5));
    path.lineTo(at(15.5, 9.5));
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBackground);
        painter.drawRoundedRect(QRectF(0, 0, kSize, kSize), kCornerRadius, kCornerRadius);

        QPen pen(kGlyph, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shield());
        painter.drawPath(check_mark());
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
