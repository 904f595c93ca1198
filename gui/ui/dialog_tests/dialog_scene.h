#pragma once
// One in-window dialog in a live offscreen scene, hosted the way the window
// hosts it: a loader over the whole window, active while `open` holds, bound to
// a stand-in for the window root that has the properties the dialogs show and
// the callbacks they raise. Every raised callback is recorded as text.
#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qml_scene.h"
#include "ui/layout/theme.h"
#include "ui/list_models.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qv::test {

inline constexpr int kWindowWidth = 900;
inline constexpr int kWindowHeight = 640;

// What lies under the scrim, so that its blend can be checked.
inline constexpr QRgb kUnderneath = 0xFFFFFFFF;

// What each dialog reads from the stand-in, and where its callbacks go, as the window binds them.
inline QByteArray dialog_bindings(const char* dialog) {
    const QByteArray name(dialog);
    if (name == "UpdateBaselineDialog")
        return R"qml(
        preview_loading: stub.preview_loading
        preview_added: stub.preview_added
        preview_modified: stub.preview_modified
        preview_missing: stub.preview_missing
        preview_missing_critical: stub.preview_missing_critical
        preview_critical_examples: stub.preview_critical_examples
        onClose_update_baseline: stub.close_update_baseline()
        onUpdate_baseline: stub.update_baseline())qml";
    if (name == "IgnoreFileDialog")
        return R"qml(
        ignore_target_path: stub.ignore_target_path
        ignore_target_critical: stub.ignore_target_critical
        onClose_ignore_file: stub.close_ignore_file()
        onAdd_ignore_pattern: stub.add_ignore_pattern())qml";
    if (name == "SettingsDialog")
        return R"qml(
        association_state: stub.association_state
        association_text: stub.association_text
        auto_association: stub.auto_association
        onClose_settings: stub.close_settings()
        onRegister_this_copy: stub.register_this_copy()
        onRemove_association: stub.remove_association()
        onAuto_association_toggled: checked => stub.auto_association_toggled(checked))qml";
    if (name == "IgnoreListDialog")
        return R"qml(
        user_patterns: stub.user_patterns
        user_pattern_count: stub.user_pattern_count
        builtin_patterns: stub.builtin_patterns
        builtin_patterns_expanded: stub.builtin_patterns_expanded
        onOpen_ignore_file: stub.open_ignore_file()
        onClose_ignore_list: stub.close_ignore_list()
        onRemove_pattern: pattern => stub.remove_pattern(pattern)
        onBuiltin_patterns_expanded_requested: expanded => stub.builtin_patterns_expanded = expanded)qml";
    return {};
}

inline QByteArray dialog_scene_qml(const char* dialog) {
    return QByteArray(R"qml(
import QtQuick
import Quorvantis
Item {
    id: stub
    width: )qml") + QByteArray::number(kWindowWidth) + "; height: " + QByteArray::number(kWindowHeight) + R"qml(
    property bool open: true
    property bool preview_loading: false
    property int preview_added: 0
    property int preview_modified: 0
    property int preview_missing: 0
    property int preview_missing_critical: 0
    property string preview_critical_examples: ""
    property string ignore_target_path: ""
    property bool ignore_target_critical: false
    property int association_state: 0
    property string association_text: ""
    property bool auto_association: false
    property QtObject user_patterns: null
    property int user_pattern_count: 0
    property QtObject builtin_patterns: null
    property bool builtin_patterns_expanded: false

    property var calls: []
    function record(call) { calls = calls.concat([call]) }
    signal close_update_baseline()
    signal update_baseline()
    signal close_ignore_file()
    signal add_ignore_pattern()
    signal close_settings()
    signal register_this_copy()
    signal remove_association()
    signal auto_association_toggled(bool checked)
    signal remove_pattern(string pattern)
    signal close_ignore_list()
    signal open_ignore_file()
    onClose_update_baseline: record("close_update_baseline")
    onUpdate_baseline: record("update_baseline")
    onClose_ignore_file: record("close_ignore_file")
    onAdd_ignore_pattern: record("add_ignore_pattern")
    onClose_settings: record("close_settings")
    onRegister_this_copy: record("register_this_copy")
    onRemove_association: record("remove_association")
    onAuto_association_toggled: checked => record("auto_association_toggled(" + checked + ")")
    onRemove_pattern: pattern => record("remove_pattern(" + pattern + ")")
    onClose_ignore_list: record("close_ignore_list")
    onOpen_ignore_file: record("open_ignore_file")

    Rectangle { anchors.fill: parent; color: "#FFFFFF" }
    Loader {
        objectName: "slot"
        anchors.fill: parent
        active: stub.open
        sourceComponent: )qml" + dialog + " {" + dialog_bindings(dialog) + R"qml( }
    }
}
)qml";
}

// Sets the application palette (and with it the colour scheme) and restores it.
class SchemeGuard {
public:
    explicit SchemeGuard(bool dark) : saved_(QGuiApplication::palette()) { set(dark); }
    ~SchemeGuard() { QGuiApplication::setPalette(saved_); }
    static void set(bool dark) {
        QPalette p;
        p.setColor(QPalette::Window, QColor(dark ? "#1C1C1C" : "#FAFAFA"));
        QGuiApplication::setPalette(p);
    }

private:
    QPalette saved_;
};

inline std::shared_ptr<IgnorePatternRowModel> pattern_model(const std::vector<QString>& patterns, bool builtin) {
    std::vector<IgnorePatternRow> rows;
    for (const QString& p : patterns) rows.push_back({p, builtin});
    return std::make_shared<IgnorePatternRowModel>(std::move(rows));
}

inline QString accessible_node(QAccessible::Role role, const QString& name) {
    return QStringLiteral("0x%1: %2").arg(static_cast<int>(role), 0, 16).arg(name);
}
inline QString static_text(const char* name) { return accessible_node(QAccessible::StaticText, QString::fromUtf8(name)); }

class DialogScene {
public:
    explicit DialogScene(const char* dialog) : scene_(dialog_scene_qml(dialog), kWindowWidth, kWindowHeight) {}

    const QString& error() const { return scene_.error(); }
    QQuickItem* stub() const { return scene_.root(); }
    QQuickWindow& window() { return scene_.window(); }
    bool settle() { return scene_.settle(); }

    void set(const char* property, const QVariant& value) {
        stub()->setProperty(property, value);
        settle();
    }
    // Models stay alive for the scene.
    void set_model(const char* property, std::shared_ptr<IgnorePatternRowModel> model) {
        models_.push_back(model);
        set(property, QVariant::fromValue<QObject*>(model.get()));
    }

    QStringList calls() const { return stub()->property("calls").toStringList(); }
    void clear_calls() { stub()->setProperty("calls", QStringList()); }

    // Every item with this objectName below the stand-in root, in tree order.
    QList<QQuickItem*> items(const QString& name) const {
        QList<QQuickItem*> found;
        collect(stub(), name, found);
        return found;
    }
    QQuickItem* item(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The first item of that name inside `within`.
    static QQuickItem* inside(QQuickItem* within, const QString& name) {
        QList<QQuickItem*> found;
        collect(within, name, found);
        return found.isEmpty() ? nullptr : found.first();
    }

    static QRectF scene_rect(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    static QPoint centre(const QQuickItem* item) { return scene_rect(item).center().toPoint(); }

    void click(QPoint at) {
        QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    void click(const QQuickItem* item) { click(centre(item)); }
    // Press at one point, release at another.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(&window(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&window(), to);
        QTest::mouseRelease(&window(), Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    void hover(QPoint at) {
        QTest::mouseMove(&window(), at);
        settle();
    }
    void key(Qt::Key key) {
        QTest::keyClick(&window(), key);
        settle();
    }

    QImage grab() { return scene_.grab(); }

    // Every node of the window's accessibility tree, depth first, as "role: name"
    // with the role's value in hex (0x29 static text, 0x2c check box).
    QStringList accessible_nodes() {
        activate_accessibility();
        QStringList out;
        walk(QAccessible::queryAccessibleInterface(&window()), out, true);
        return out;
    }

    // The first node of the window's accessibility tree with this role, as a screen reader finds it.
    QAccessibleInterface* accessible_with_role(QAccessible::Role role) {
        activate_accessibility();
        return find_role(QAccessible::queryAccessibleInterface(&window()), role);
    }

private:
    // As when a screen reader starts: the controls then take their accessible roles.
    void activate_accessibility() {
        QAccessible::setActive(true);
        settle();
    }
    static QAccessibleInterface* find_role(QAccessibleInterface* node, QAccessible::Role role) {
        if (!node) return nullptr;
        if (node->role() == role) return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = find_role(node->child(i), role)) return found;
        }
        return nullptr;
    }
    static void collect(QQuickItem* parent, const QString& name, QList<QQuickItem*>& found) {
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == name) found.append(child);
            collect(child, name, found);
        }
    }
    static void walk(QAccessibleInterface* node, QStringList& out, bool is_window) {
        if (!node) return;
        if (!is_window) out.append(accessible_node(node->role(), node->text(QAccessible::Name)));
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), out, false);
    }

    std::vector<std::shared_ptr<IgnorePatternRowModel>> models_;
    QmlScene scene_;
};

// A Theme role's colour in one scheme: what a part showing that role must be.
inline QColor role(const char* name, bool dark = false) { return Theme::in_scheme(name, dark); }

// Colours compared with a small tolerance: grabs blend antialiased edges and alpha.
inline bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `over` with alpha drawn over an opaque `under`.
inline QColor blend(QColor over, QColor under) {
    const double a = over.alphaF();
    auto mix = [a](int o, int u) { return static_cast<int>(std::lround(o * a + u * (1 - a))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

}  // namespace qv::test
