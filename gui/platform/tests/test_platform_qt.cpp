// The backends that need Qt: the clipboard, and the file manager asked over D-Bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <filesystem>
#include <mutex>

#include "platform/linux/clipboard_qt.h"
#include "platform/linux/file_manager_freedesktop.h"
#include "platform/linux/opener_xdg.h"
#include "support.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

TEST(QtClipboard, PutsUnicodeTextOnTheClipboard) {
    QtClipboard clipboard;
    // Non-ASCII characters and line breaks must come back unchanged from Qt's clipboard.
    EXPECT_TRUE(clipboard.set_text("# Report — ✓ ünïcode\n\n- line\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "# Report — ✓ ünïcode\n\n- line\n");
}

// A file manager on a private session bus that records what it is asked to show.
class RecordingFileManager final : public QDBusVirtualObject {
public:
    // Describes ShowItems as taking a string list and a string, the shape this service answers.
    QString introspect(const QString&) const override {
        return R"(<interface name="org.freedesktop.FileManager1"><method name="ShowItems">)"
               R"(<arg type="as" direction="in"/><arg type="s" direction="in"/></method></interface>)";
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false lets any other call go unhandled.
        if (message.member() != QLatin1String("ShowItems")) return false;
        {
            // handleMessage runs on the service thread while the test reads shown on its own
            // thread.
            std::lock_guard lock(mutex);
            shown.push_back(message.arguments());
        }
        // The reply lets the caller's waiting call return.
        connection.send(message.createReply());
        return true;
    }
    std::mutex mutex;
    std::vector<QVariantList> shown;
};

TEST(FreedesktopFileManager, AsksTheFileManagerElseOpensTheHoldingFolder) {
    QProcess daemon;
    // A private session bus, so no file manager on the desktop answers; --print-address=1 prints
    // its address on standard output.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is needed (scripts/deps.sh installs it)";
    // Waits up to 30 seconds for the address line.
    ASSERT_TRUE(daemon.waitForReadyRead(30000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // The code under test connects through this address.
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.toStdString());

    RecordingFileManager file_manager_service;
    QThread service_thread;  // the service answers while the caller waits
    // Moved before registration, so messages for the object are handled on the service thread.
    file_manager_service.moveToThread(&service_thread);
    service_thread.start();
    QDBusConnection service = QDBusConnection::connectToBus(address, "qv-test-file-manager");
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &file_manager_service));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    test::RecordingTools tools({"xdg-open"});
    test::TempFolder folder;
    // A folder with a blank and a non-ASCII file name test the URL encoding.
    const std::filesystem::path file = folder.write("a b/ü.txt", "x");
    FreedesktopFileManager file_manager(std::make_shared<XdgOpener>());

    ASSERT_TRUE(file_manager.reveal_file(file));
    {
        std::lock_guard lock(file_manager_service.mutex);
        ASSERT_EQ(file_manager_service.shown.size(), 1u);
        // The first argument is a one-item list holding the file's fully encoded URL; the second
        // is the empty string.
        EXPECT_EQ(file_manager_service.shown[0].at(0).toStringList(),
                  QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded)});
        EXPECT_EQ(file_manager_service.shown[0].at(1).toString(), "");
    }

    // With no owner for the service name, reveal_file falls back to opening the holding folder
    // with xdg-open.
    service.unregisterService("org.freedesktop.FileManager1");
    ASSERT_TRUE(file_manager.reveal_file(file));
    EXPECT_EQ(tools.calls(1), (std::vector<Args>{{"xdg-open", (folder.path() / "a b").string()}}));

    // Teardown: drop the service connection, stop its thread, then end the bus daemon.
    QDBusConnection::disconnectFromBus("qv-test-file-manager");
    service_thread.quit();
    service_thread.wait();
    daemon.kill();
    daemon.waitForFinished();
}

}  // namespace
}  // namespace qv
