#pragma once
// The real window for the services' tests (window_harness.h) and a count of the
// changes of its properties, each read from the property's own notify signal.
#include <QMetaProperty>
#include <QSignalSpy>

#include <map>
#include <memory>
#include <string>

#include "window_harness.h"

namespace qv::test {

class PropertyChanges {
public:
    explicit PropertyChanges(AppWindow& window) {
        const QMetaObject* meta = window.root()->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                spies_[property.name()] = std::make_unique<QSignalSpy>(window.root(), property.notifySignal());
        }
    }
    // How often `name` changed since this was made.
    qsizetype of(const std::string& name) const {
        auto it = spies_.find(name);
        return it == spies_.end() ? -1 : it->second->count();
    }
    // How many changes there were in all.
    qsizetype total() const {
        qsizetype sum = 0;
        for (const auto& [name, spy] : spies_) sum += spy->count();
        return sum;
    }

private:
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies_;
};

}  // namespace qv::test
