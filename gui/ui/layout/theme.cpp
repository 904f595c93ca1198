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

namespace {

QColor from_rgba(quint32 v) {
    return QColor(static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>(v & 0xFF));
}

}  // namespace

QColor Theme::pick(quint32 dark_rgba, quint32 light_rgba) const { return from_rgba(dark_ ? dark_rgba : light_rgba); }

QColor Theme::in_scheme(std::string_view role, bool dark) {
#define QV_THEME_LOOKUP(name, dark_rgba, light_rgba) \
    if (role == #name) return from_rgba(dark ? (dark_rgba) : (light_rgba));
    QV_THEME_COLORS(QV_THEME_LOOKUP)
#undef QV_THEME_LOOKUP
    return {};
}

}  // namespace qv
