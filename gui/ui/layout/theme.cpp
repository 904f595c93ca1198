#include "ui/layout/theme.h"

#include <QEvent>
#include <QGuiApplication>

namespace qv {

bool is_dark_palette(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

Theme::Theme(QObject* parent) : QObject(parent), dark_(is_dark_palette(QGuiApplication::palette())) {
    // The application announces a new palette with an event sent to itself.
    if (qApp) qApp->installEventFilter(this);
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) reread();
    return QObject::eventFilter(watched, event);
}

void Theme::reread() {
    const bool dark = is_dark_palette(QGuiApplication::palette());
    if (dark == dark_) return;
    dark_ = dark;
    emit schemeChanged();
}

QColor Theme::pick(quint32 dark_rgba, quint32 light_rgba) const {
    const quint32 v = dark_ ? dark_rgba : light_rgba;
    return QColor(static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>(v & 0xFF));
}

}  // namespace qv
