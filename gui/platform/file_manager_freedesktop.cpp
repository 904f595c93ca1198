/*
 * Asks the session bus's FileManager1 service to show the file selected; when there is no bus or
 * the call gets no ordinary reply, it opens the file's containing folder through the fallback
 * opener instead.
 */
#include "platform/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

#include "platform/opener.h"

namespace qv {
namespace {

// Long enough for a file manager to be started by bus activation.
constexpr int SHOW_ITEMS_TIMEOUT_MS = 5000;

bool show_items(const QString& file) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, and the id passed here is empty.
    call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, SHOW_ITEMS_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

OpResult FreedesktopFileManager::reveal_file(const QString& file) {
    // Made absolute first, so the URI and the fallback folder both name the same file.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (show_items(absolute)) {
        return {};
    }
    return fallback_->open_path(QFileInfo(absolute).absolutePath());
}

}  // namespace qv
