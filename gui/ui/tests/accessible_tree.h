#pragma once
// The accessibility tree as a screen reader announces it.
#include <QAccessible>

namespace qv::test {

// A node a reader passes through to the texts inside: Qt 6.8 makes each list
// delegate one, with no name and the Client role (Qt 6.4 makes none).
inline bool passed_through(QAccessibleInterface& node) {
    return node.role() == QAccessible::Client && node.text(QAccessible::Name).isEmpty();
}

}  // namespace qv::test
