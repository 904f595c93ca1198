#pragma once
// Typed C++ facade over the root window component (AppWindow.qml).
//
// The controller sees only this class: one setter and getter per public
// property and one replaceable handler per public callback. Everything here
// is UI-thread only; worker threads reach it by posting closures (see
// WeakWindow in gui/src).
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

#include "ui/list_models.h"
#include "ui/window_states.h"

class QQmlEngine;
class QQuickWindow;

namespace qv {

// (type, name) of every plain public property, in the order the window declares them.
#define QV_APPWINDOW_PLAIN_PROPERTIES(X)        \
    X(QString, folder_path)                     \
    X(int, findings_filter)                     \
    X(int, association_state)                   \
    X(QString, association_text)                \
    X(bool, auto_association)                   \
    X(int, baseline_state)                      \
    X(QString, baseline_summary)                \
    X(bool, builtin_patterns_expanded)          \
    X(int, finding_count)                       \
    X(int, corrupted_count)                     \
    X(int, missing_count)                       \
    X(int, untracked_count)                     \
    X(QString, current_file)                    \
    X(QString, app_version)                     \
    X(int, preview_added)                       \
    X(int, preview_missing_critical)            \
    X(QString, preview_critical_examples)       \
    X(int, preview_missing)                     \
    X(int, preview_modified)                    \
    X(QString, elapsed_text)                    \
    X(bool, has_baseline)                       \
    X(bool, ignore_list_open)                   \
    X(bool, ignore_dialog_open)                 \
    X(bool, ignore_target_critical)             \
    X(QString, ignore_target_path)              \
    X(int, user_pattern_count)                  \
    X(bool, busy)                               \
    X(QString, main_action_label)               \
    X(float, progress)                          \
    X(QString, progress_text)                   \
    X(int, result_kind)                         \
    X(QString, result_title)                    \
    X(QString, result_detail)                   \
    X(bool, needs_reverify)                     \
    X(bool, settings_open)                      \
    X(QString, status_text)                     \
    X(int, status_kind)                         \
    X(QString, rate_text)                       \
    X(QString, update_version)                  \
    X(bool, update_dismissed)                   \
    X(QString, download_status)                 \
    X(bool, preview_loading)                    \
    X(bool, update_dialog_open)                 \
    X(QString, update_notes)

// (model type, name) of the three list-model properties.
#define QV_APPWINDOW_MODEL_PROPERTIES(X)        \
    X(FindingRowModel, finding_rows)            \
    X(IgnorePatternRowModel, builtin_patterns)  \
    X(IgnorePatternRowModel, user_patterns)

// (name, parameter list, argument names) of the 25 public callbacks, and of
// `url_dropped`, raised with the "file:" URL of a local file or folder dropped on the window.
#define QV_APPWINDOW_CALLBACKS(X)                                   \
    X(auto_association_toggled, (bool checked), (checked))          \
    X(register_this_copy, (), ())                                   \
    X(remove_association, (), ())                                   \
    X(browse_folder, (), ())                                        \
    X(cancel, (), ())                                               \
    X(check_updates, (), ())                                        \
    X(copy_report, (), ())                                          \
    X(filter_changed, (int filter), (filter))                       \
    X(ignore_finding, (const QString& path), (path))                \
    X(close_ignore_file, (), ())                                    \
    X(add_ignore_pattern, (), ())                                   \
    X(remove_pattern, (const QString& pattern), (pattern))          \
    X(close_ignore_list, (), ())                                    \
    X(open_ignore_list, (), ())                                     \
    X(open_ignore_file, (), ())                                     \
    X(open_folder, (), ())                                          \
    X(main_action, (), ())                                          \
    X(reveal_finding, (const QString& path), (path))                \
    X(close_settings, (), ())                                       \
    X(open_settings, (), ())                                        \
    X(open_download_page, (), ())                                   \
    X(prepare_update_baseline, (), ())                              \
    X(close_update_baseline, (), ())                                \
    X(update_baseline, (), ())                                      \
    X(update_later, (), ())                                         \
    X(url_dropped, (const QString& url), (url))

// Asks for 4x multisampled surfaces, so that the window's line glyphs are
// anti-aliased on GPU backends. Call it before the QGuiApplication is made.
void set_default_surface_format();

// The program's icon as the window shows it: a 256 x 256 PNG, empty when it cannot be read.
QByteArray window_icon_png();

class AppWindow : public QObject {
    Q_OBJECT
public:
    // Loads AppWindow.qml into `engine` and wraps its root window, not shown.
    // Also makes the window's font (DejaVu Sans, 14 px) the application's default.
    // The error text describes why the window could not be made (QML errors
    // included). `engine` must outlive the returned window.
    static std::expected<std::unique_ptr<AppWindow>, QString> create(QQmlEngine& engine);
    ~AppWindow() override;

    QQuickWindow* window() const;  // the root item's window (tests, show/hide)
    QObject* root() const;         // the root QML object (tests only)

    void show();
    void hide();

#define QV_DECLARE_PLAIN(type, name) \
    void set_##name(const type& value); \
    type get_##name() const;
    QV_APPWINDOW_PLAIN_PROPERTIES(QV_DECLARE_PLAIN)
#undef QV_DECLARE_PLAIN

    // The four state codes by name; their properties stay ints.
    void set_status_kind(StatusKind kind) { set_status_kind(static_cast<int>(kind)); }
    void set_result_kind(ResultKind kind) { set_result_kind(static_cast<int>(kind)); }
    void set_baseline_state(BaselineState state) { set_baseline_state(static_cast<int>(state)); }
    void set_findings_filter(FindingsFilter filter) { set_findings_filter(static_cast<int>(filter)); }

    // Assigning a model replaces the whole list; assigning the model already
    // shown changes nothing; a null model shows as an empty list.
#define QV_DECLARE_MODEL(type, name) \
    void set_##name(std::shared_ptr<type> model); \
    std::shared_ptr<type> get_##name() const;
    QV_APPWINDOW_MODEL_PROPERTIES(QV_DECLARE_MODEL)
#undef QV_DECLARE_MODEL

    // Installing a handler replaces (and drops) the previous one. A handler may
    // replace its own callback's handler while it runs: the new one takes
    // effect at the next raise.
#define QV_DECLARE_CALLBACK(name, params, args) \
    void on_##name(std::function<void params> handler); \
    void raise_##name params;
    QV_APPWINDOW_CALLBACKS(QV_DECLARE_CALLBACK)
#undef QV_DECLARE_CALLBACK

    // The folder that the folder summary and the main action's choice describe:
    // the controller's note, never shown. The folder field may hold another, typed path.
    void set_applied_folder(const QString& folder);
    const QString& applied_folder() const;

private:
    AppWindow(QObject* root, QQuickWindow* window);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
