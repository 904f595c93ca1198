/*
 * Rings Qt's bell only when a widget application is running.
 */
#include "platform/linux/bell_qt.h"

#include <QApplication>

namespace qv {

void QtBell::ring() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

}  // namespace qv
