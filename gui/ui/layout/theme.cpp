#include "ui/layout/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QStyleHints>
#endif

namespace qv {

bool is_dark_palette(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

// The one place that depends on the Qt version: Qt 6.5 brought the reported scheme.
ReportedScheme reported_scheme() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (!qApp) return ReportedScheme::Unknown;
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark: return ReportedScheme::Dark;
    case Qt::ColorScheme::Light: return ReportedScheme::Light;
    default: return ReportedScheme::Unknown;
    }
#else
    return ReportedScheme::Unknown;
#endif
}

bool is_dark_scheme(ReportedScheme reported, const QPalette& palette) {
    if (reported == ReportedScheme::Unknown) return is_dark_palette(palette);
    return reported == ReportedScheme::Dark;
}

Theme::Theme(QObject* parent)
    : QObject(parent), dark_(is_dark_scheme(reported_scheme(), QGuiApplication::palette())) {
    if (!qApp) return;
    // The application announces a new palette with an event sent to itself.
    qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // A new scheme (Windows: the apps' light or dark mode in its settings) may leave the palette as it was.
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &Theme::reread);
#endif
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) reread();
    return QObject::eventFilter(watched, event);
}

void Theme::reread() {
    const bool dark = is_dark_scheme(reported_scheme(), QGuiApplication::palette());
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
