#pragma once
// A live AppWindow for tests: its own engine, the real QML, item lookup by
// objectName and synthesized clicks. Needs the QApplication of test_main.cpp.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/app_window.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qv::test {

// The callbacks as the window raised them, "name(arg, ...)" per call.
using CallLog = std::vector<std::string>;

template <typename T>
QString text_of(const T& value) {
    return QVariant::fromValue(value).toString();
}

template <typename... A>
void log_calls(AppWindow& w, const char* name, void (AppWindow::*on)(std::function<void(A...)>), CallLog& log) {
    (w.*on)([&log, name](A... args) {
        const QStringList texts{text_of(args)...};
        log.push_back(QStringLiteral("%1(%2)").arg(QLatin1String(name), texts.join(", ")).toStdString());
    });
}

// Installs a handler on every callback that records into `log`.
inline void log_all_calls(AppWindow& w, CallLog& log) {
#define QV_LOG(name, params, args) log_calls(w, #name, &AppWindow::on_##name, log);
    QV_APPWINDOW_CALLBACKS(QV_LOG)
#undef QV_LOG
}

class WindowHarness {
public:
    WindowHarness() {
        auto made = AppWindow::create(engine_);
        if (made) {
            window_ = std::move(*made);
        } else {
            error_ = made.error();
        }
    }

    // Empty when the window was made; otherwise why not.
    const QString& error() const { return error_; }
    AppWindow& app() { return *window_; }
    QQuickWindow* quick_window() const { return window_->window(); }
    QQmlEngine& engine() { return engine_; }

    // Every item with this objectName, in tree order (delegates and loaded items included).
    QList<QQuickItem*> items(const QString& name) const { return items_below(quick_window()->contentItem(), name); }
    // The same below `root`.
    static QList<QQuickItem*> items_below(QQuickItem* root, const QString& name) {
        QList<QQuickItem*> found;
        collect(root, name, found);
        return found;
    }

    // The first item with this objectName, or nullptr.
    QQuickItem* item(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Shows the window and waits until it is exposed and laid out.
    bool show() {
        window_->show();
        return QTest::qWaitForWindowExposed(quick_window()) && settle();
    }

    // Waits for pending polish (layouts, bindings that move items).
    bool settle() {
        QCoreApplication::processEvents();
        return QQuickTest::qWaitForPolish(quick_window());
    }

    // A left click at the item's centre, as a user would make it.
    void click(const QQuickItem& target) {
        const QPointF centre = target.mapToScene(QPointF(target.width() / 2, target.height() / 2));
        QTest::mouseClick(quick_window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Clicks the index-th visible item of that name; false when there is none.
    bool click(const QString& name, int index = 0) {
        QList<QQuickItem*> found = items(name);
        found.removeIf([](const QQuickItem* item) { return !item->isVisible(); });
        if (index < 0 || index >= found.size()) return false;
        click(*found[index]);
        return true;
    }

private:
    static void collect(QQuickItem* parent, const QString& name, QList<QQuickItem*>& found) {
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == name) found.append(child);
            collect(child, name, found);
        }
    }

    QQmlEngine engine_;  // declared first: it must outlive the window
    std::unique_ptr<AppWindow> window_;
    QString error_;
};

}  // namespace qv::test
