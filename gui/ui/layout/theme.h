#pragma once
// Theme: the window's named colours, each with a dark and a light value, and
// the sizes its views share, as a QML singleton. The dark value applies
// exactly while the platform's colour scheme is dark; a change of scheme
// recolours every binding at once.
//
// The scheme is the one the platform reports to Qt (QStyleHints, Qt 6.5 on).
// Where nothing is reported (Qt 6.4, or a platform such as offscreen that has
// no scheme) the palette is what the platform reports: dark when its window
// colour is dark (HSL lightness below one half). The report wins over the
// palette because a widget style may keep a light palette in a dark scheme
// (Windows' own style does).
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

#include <string_view>

// Every colour role once: name, dark value, light value (0xRRGGBBAA).
#define QV_THEME_COLORS(X) \
    X(accent, 0x60A5FAFF, 0x2563EBFF) \
    X(accent_subtle, 0x17253AFF, 0xEEF3FFFF) \
    X(accent_hover, 0x93C5FDFF, 0x1D4ED8FF) \
    X(app_background, 0x17171AFF, 0xF6F7F9FF) \
    X(surface, 0x1E1E21FF, 0xFFFFFFFF) \
    X(control, 0x28282DFF, 0xF0F1F3FF) \
    X(border, 0x2F2F35FF, 0xE3E6EAFF) \
    X(text_primary, 0xFFFFFFFF, 0x000000E6) \
    X(text_muted, 0xA1A1A8FF, 0x5C6470FF) \
    X(text_subtle, 0x71717AFF, 0x8A929EFF) \
    X(success, 0x34D399FF, 0x15803DFF) \
    X(success_bg, 0x123026FF, 0xE8F6EDFF) \
    X(success_text, 0x6EE7B7FF, 0x166534FF) \
    X(warning, 0xFBBF24FF, 0xB45309FF) \
    X(warning_bg, 0x3A2C12FF, 0xFDF3E3FF) \
    X(warning_text, 0xFCD34DFF, 0x92400EFF) \
    X(danger, 0xF87171FF, 0xDC2626FF) \
    X(danger_bg, 0x3A1A1DFF, 0xFDECECFF) \
    X(danger_text, 0xFCA5A5FF, 0xB91C1CFF) \
    X(danger_pressed, 0xB91C1CFF, 0xB91C1CFF) \
    X(background, 0x1C1C1CFF, 0xFAFAFAFF) \
    X(caption_text, 0x8A929EFF, 0x8A929EFF) \
    X(disabled_label, 0xA1A1A8FF, 0xA1A1A8FF) \
    X(on_accent, 0xFFFFFFFF, 0xFFFFFFFF) \
    X(destructive, 0xDC2626FF, 0xDC2626FF) \
    X(destructive_pressed, 0xB91C1CFF, 0xB91C1CFF) \
    X(update_action, 0x2563EBFF, 0x2563EBFF) \
    X(update_action_hover, 0x1D4ED8FF, 0x1D4ED8FF) \
    X(scrim, 0x00000099, 0x0F172A55) \
    X(progress_track, 0x2A2A2FFF, 0xE8EAEEFF)

namespace qv {

// True when this palette stands for a dark colour scheme.
bool is_dark_palette(const QPalette& palette);

// The colour scheme as the platform reports it.
enum class ReportedScheme { Unknown, Light, Dark };

// What the platform reports now; always Unknown with a Qt before 6.5.
ReportedScheme reported_scheme();

// The scheme rule: the report where there is one, else the palette.
bool is_dark_scheme(ReportedScheme reported, const QPalette& palette);

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY schemeChanged)

    Q_PROPERTY(QColor accent READ accent NOTIFY schemeChanged)
    Q_PROPERTY(QColor accent_subtle READ accent_subtle NOTIFY schemeChanged)
    Q_PROPERTY(QColor accent_hover READ accent_hover NOTIFY schemeChanged)
    Q_PROPERTY(QColor app_background READ app_background NOTIFY schemeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY schemeChanged)
    Q_PROPERTY(QColor control READ control NOTIFY schemeChanged)
    Q_PROPERTY(QColor border READ border NOTIFY schemeChanged)
    Q_PROPERTY(QColor text_primary READ text_primary NOTIFY schemeChanged)
    Q_PROPERTY(QColor text_muted READ text_muted NOTIFY schemeChanged)
    Q_PROPERTY(QColor text_subtle READ text_subtle NOTIFY schemeChanged)
    Q_PROPERTY(QColor success READ success NOTIFY schemeChanged)
    Q_PROPERTY(QColor success_bg READ success_bg NOTIFY schemeChanged)
    Q_PROPERTY(QColor success_text READ success_text NOTIFY schemeChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY schemeChanged)
    Q_PROPERTY(QColor warning_bg READ warning_bg NOTIFY schemeChanged)
    Q_PROPERTY(QColor warning_text READ warning_text NOTIFY schemeChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY schemeChanged)
    Q_PROPERTY(QColor danger_bg READ danger_bg NOTIFY schemeChanged)
    Q_PROPERTY(QColor danger_text READ danger_text NOTIFY schemeChanged)
    Q_PROPERTY(QColor danger_pressed READ danger_pressed NOTIFY schemeChanged)
    // The window's own fill, where no view covers it.
    Q_PROPERTY(QColor background READ background NOTIFY schemeChanged)

    // Colours shared by several views that are the same in both schemes.
    Q_PROPERTY(QColor caption_text READ caption_text CONSTANT)                // SectionCaption texts
    Q_PROPERTY(QColor disabled_label READ disabled_label CONSTANT)            // label of a disabled button
    Q_PROPERTY(QColor on_accent READ on_accent CONSTANT)                      // main action label, selected tab count
    Q_PROPERTY(QColor destructive READ destructive CONSTANT)                  // destructive confirm buttons
    Q_PROPERTY(QColor destructive_pressed READ destructive_pressed CONSTANT)  // ... while pressed
    Q_PROPERTY(QColor update_action READ update_action CONSTANT)              // the update banner's Get Update
    Q_PROPERTY(QColor update_action_hover READ update_action_hover CONSTANT)  // ... under the pointer

    // Colours of single parts that follow the scheme.
    Q_PROPERTY(QColor scrim READ scrim NOTIFY schemeChanged)                    // over the window behind a dialog
    Q_PROPERTY(QColor progress_track READ progress_track NOTIFY schemeChanged)  // the progress bar's empty track

    // Sizes shared by many views, in pixels; the same in both schemes.
    Q_PROPERTY(int font_caption READ font_caption CONSTANT)      // captions, column heads, release notes
    Q_PROPERTY(int font_detail READ font_detail CONSTANT)        // secondary lines and hints
    Q_PROPERTY(int font_body READ font_body CONSTANT)            // body text and button labels
    Q_PROPERTY(int font_title READ font_title CONSTANT)          // titles inside a card
    Q_PROPERTY(int radius_control READ radius_control CONSTANT)  // buttons, tabs, the findings header
    Q_PROPERTY(int radius_box READ radius_box CONSTANT)          // tinted boxes inside a card
    Q_PROPERTY(int radius_card READ radius_card CONSTANT)        // cards
    Q_PROPERTY(int button_padding READ button_padding CONSTANT)  // either side of a button's content
    Q_PROPERTY(int card_padding READ card_padding CONSTANT)      // around a card's content
    Q_PROPERTY(int bar_padding READ bar_padding CONSTANT)        // left and right of the window's bars

public:
    explicit Theme(QObject* parent = nullptr);

    bool dark() const { return dark_; }

#define QV_THEME_GETTER(name, dark_rgba, light_rgba) \
    QColor name() const { return pick(dark_rgba, light_rgba); }
    QV_THEME_COLORS(QV_THEME_GETTER)
#undef QV_THEME_GETTER

    // A role's value in one scheme, whichever is in force; an invalid colour for an unknown role.
    static QColor in_scheme(std::string_view role, bool dark);

#define QV_THEME_METRIC(name, px) \
    static constexpr int name() { return px; }
    QV_THEME_METRIC(font_caption, 11)
    QV_THEME_METRIC(font_detail, 12)
    QV_THEME_METRIC(font_body, 13)
    QV_THEME_METRIC(font_title, 14)
    QV_THEME_METRIC(radius_control, 6)
    QV_THEME_METRIC(radius_box, 8)
    QV_THEME_METRIC(radius_card, 10)
    QV_THEME_METRIC(button_padding, 11)
    QV_THEME_METRIC(card_padding, 16)
    QV_THEME_METRIC(bar_padding, 20)
#undef QV_THEME_METRIC

signals:
    void schemeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Colours are written 0xRRGGBBAA.
    QColor pick(quint32 dark_rgba, quint32 light_rgba) const;
    void reread();

    bool dark_ = false;
};

}  // namespace qv
