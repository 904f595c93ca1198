#include "platform/linux/clipboard_qt.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

OpResult QtClipboard::set_text(const std::string& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return std::unexpected(std::string(CLIPBOARD_NOT_PLACED));
    const QString unicode = QString::fromStdString(text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(unicode);
    // Qt reports no failure; the clipboard reads back what it holds.
    if (clipboard->text() != unicode) return std::unexpected(std::string(CLIPBOARD_NOT_PLACED));
    return {};
}

}  // namespace qv
