#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <mutex>

#include "platform/file_manager.h"
#include "platform/opener.h"
#include "support.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

TEST(XdgOpener, StartsXdgOpenWithOneArgument) {
    test::RecordingTools tools({"xdg-open"});
    XdgOpener opener;
    ASSERT_TRUE(opener.open_url("https://example.org/a b?c=$(id)"));
    ASSERT_TRUE(opener.open_path("-n"));  // relative: from the current folder, never an option
    EXPECT_THAT(tools.calls(2), ::testing::UnorderedElementsAre(
                                    Args{"xdg-open", "https://example.org/a b?c=$(id)"},
                                    Args{"xdg-open", QDir::current().absoluteFilePath("-n").toStdString()}));
}

TEST(XdgOpener, MissingProgramIsAnError) {
    test::TempFolder empty;
    test::ScopedEnv path("PATH", empty.path().string());
    XdgOpener opener;
    EXPECT_EQ(opener.open_url("https://example.org/").error(), "xdg-open was not found on PATH");
}

// A file manager on a private session bus that records what it is asked to show.
class RecordingFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return R"(<interface name="org.freedesktop.FileManager1"><method name="ShowItems">)"
               R"(<arg type="as" direction="in"/><arg type="s" direction="in"/></method></interface>)";
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("ShowItems")) return false;
        {
            std::lock_guard lock(mutex);
            shown.push_back(message.arguments());
        }
        connection.send(message.createReply());
        return true;
    }
    std::mutex mutex;
    std::vector<QVariantList> shown;
};

TEST(FreedesktopFileManager, AsksTheFileManagerElseOpensTheHoldingFolder) {
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is needed (scripts/deps.sh installs it)";
    ASSERT_TRUE(daemon.waitForReadyRead(30000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.toStdString());

    RecordingFileManager file_manager_service;
    QThread service_thread;  // the service answers while the caller waits
    file_manager_service.moveToThread(&service_thread);
    service_thread.start();
    QDBusConnection service = QDBusConnection::connectToBus(address, "qv-test-file-manager");
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &file_manager_service));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    test::RecordingTools tools({"xdg-open"});
    test::TempFolder folder;
    const QString file = QString::fromStdString(folder.write("a b/ü.txt", "x").string());
    FreedesktopFileManager file_manager(std::make_shared<XdgOpener>());

    ASSERT_TRUE(file_manager.reveal_file(file));
    {
        std::lock_guard lock(file_manager_service.mutex);
        ASSERT_EQ(file_manager_service.shown.size(), 1u);
        EXPECT_EQ(file_manager_service.shown[0].at(0).toStringList(),
                  QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
        EXPECT_EQ(file_manager_service.shown[0].at(1).toString(), "");
    }

    service.unregisterService("org.freedesktop.FileManager1");
    ASSERT_TRUE(file_manager.reveal_file(file));
    EXPECT_EQ(tools.calls(1), (std::vector<Args>{{"xdg-open", (folder.path() / "a b").string()}}));

    QDBusConnection::disconnectFromBus("qv-test-file-manager");
    service_thread.quit();
    service_thread.wait();
    daemon.kill();
    daemon.waitForFinished();
}

}  // namespace
}  // namespace qv
