#pragma once
// A stand-in for the window facade: the properties the services touch, with
// every write recorded in order.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/window_states.h"

namespace qv::test {

class FakeWindow : public QObject {
public:
    std::vector<std::pair<std::string, QVariant>> writes;

    QVariant value(const std::string& name) const {
        auto it = values_.find(name);
        return it == values_.end() ? QVariant() : it->second;
    }
    QString status_text() const { return value("status_text").toString(); }
    int status_kind() const { return value("status_kind").toInt(); }
    // The values written to one property, oldest first.
    std::vector<QVariant> history(const std::string& name) const {
        std::vector<QVariant> out;
        for (const auto& [n, v] : writes) {
            if (n == name) out.push_back(v);
        }
        return out;
    }

#define QV_FAKE_PROPERTY(type, name)                                       \
    void set_##name(const type& v) {                                       \
        writes.emplace_back(#name, QVariant::fromValue(v));                \
        values_[#name] = QVariant::fromValue(v);                           \
    }                                                                      \
    type get_##name() const { return value(#name).template value<type>(); }
    QV_FAKE_PROPERTY(QString, folder_path)
    QV_FAKE_PROPERTY(int, status_kind)
    QV_FAKE_PROPERTY(QString, status_text)
    QV_FAKE_PROPERTY(bool, auto_association)
    QV_FAKE_PROPERTY(int, association_state)
    QV_FAKE_PROPERTY(QString, association_text)
    QV_FAKE_PROPERTY(bool, settings_open)
    QV_FAKE_PROPERTY(QString, update_version)
    QV_FAKE_PROPERTY(QString, update_notes)
    QV_FAKE_PROPERTY(bool, update_dismissed)
    QV_FAKE_PROPERTY(QString, download_status)
#undef QV_FAKE_PROPERTY
    void set_status_kind(StatusKind kind) { set_status_kind(static_cast<int>(kind)); }

private:
    std::map<std::string, QVariant> values_;
};

// Like the controller's weak handle: the window, but only on the thread that
// made the handle and only while the window exists.
class FakeWeakWindow {
public:
    FakeWeakWindow() = default;
    explicit FakeWeakWindow(FakeWindow& window) : window_(&window), thread_(std::this_thread::get_id()) {}
    FakeWindow* upgrade() const { return std::this_thread::get_id() == thread_ ? window_.data() : nullptr; }

private:
    QPointer<FakeWindow> window_;
    std::thread::id thread_;
};

}  // namespace qv::test
