// Draws the window icon at build time: a white shield with a check mark on a
// rounded blue square, 256 x 256, written as a PNG to the path given; with a
// second path, also as the Windows executable's icon file (.ico) in the sizes
// Explorer shows. Needs no display: it paints into an image.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>
#include <iterator>
#include <vector>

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

// An icon file of PNG images (Windows reads PNG entries since Vista): a 6-byte
// header, a 16-byte entry per image, then the images.
QByteArray icon_file(const QImage& image) {
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    constexpr int kCount = static_cast<int>(std::size(sizes));
    std::vector<QByteArray> pngs;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
        pngs.push_back(png);
    }
    QByteArray out;
    auto u16 = [&out](int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](qsizetype v) { u16(int(v & 0xFFFF)), u16(int((v >> 16) & 0xFFFF)); };
    u16(0), u16(1), u16(kCount);  // reserved, type 1 = icon, count
    qsizetype offset = 6 + 16 * kCount;
    for (int i = 0; i < kCount; ++i) {
        const int size = sizes[i] == 256 ? 0 : sizes[i];  // 0 stands for 256
        out.append(char(size)).append(char(size)).append(char(0)).append(char(0));
        u16(1), u16(32);  // colour planes, bits per pixel
        u32(pngs[i].size()), u32(offset);
        offset += pngs[i].size();
    }
    for (const QByteArray& png : pngs) out.append(png);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <output.png> [<output.ico>]\n", argv[0]);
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
    if (argc == 3) {
        QFile ico(QString::fromLocal8Bit(argv[2]));
        const QByteArray bytes = icon_file(image);
        if (!ico.open(QIODevice::WriteOnly) || ico.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            return 1;
        }
    }
    return 0;
}
