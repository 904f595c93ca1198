/*
 * Reveals a file in the desktop's file manager by asking org.freedesktop.FileManager1 on the
 * session bus to show it. When there is no bus or no successful reply, it opens the file's folder
 * through the fallback opener instead.
 */
#include "platform/linux/file_manager_freedesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include "core/error.h"

namespace qv {
namespace {

// Long enough for a file manager to be started by bus activation.
constexpr int SHOW_ITEMS_TIMEOUT_MS = 5000;

bool show_items(const std::filesystem::path& file) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString local = QFile::decodeName(QByteArray::fromStdString(file.native()));
    call << QStringList{QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, SHOW_ITEMS_TIMEOUT_MS);
    // An error reply, such as no answering service or no answer within five seconds, counts as
    // failure and sends the caller to the fallback.
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

OpResult FreedesktopFileManager::reveal_file(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) return std::unexpected("could not make " + file.string() + " absolute: " + os_error(ec.value()).text());
    // Normalizing first makes parent_path the real folder: /home/u/./pics/a.png becomes
    // /home/u/pics/a.png, whose folder is /home/u/pics.
    absolute = absolute.lexically_normal();
    if (show_items(absolute)) {
        return {};
    }
    return fallback_->open_path(absolute.parent_path());
}

}  // namespace qv
