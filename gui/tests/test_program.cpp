// The built program, run as a user or a script would: the smoke-test switches
// build everything, apply the folder argument and exit without a window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::read_bytes;
using test::TempDir;

struct Result {
    int exit_code = -1;
    QString standard_error;
};

Result run_program(const QStringList& args, const QString& platform = QStringLiteral("offscreen")) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QV_PROGRAM_PATH), args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

TEST(Program, SmokeSwitchesApplyOnlyAFirstArgumentFolder) {
    const auto legacy = manifest_to_bytes(Manifest{"G", 1, 0, 0, 52428800, {}}).value();
    struct Case {
        const char* name;
        std::function<QStringList(const QString& folder)> args;
        std::vector<std::string> files_after;  // the older baseline moves when the folder is applied
    };
    const Case cases[] = {
        {"folder_then_check", [](const QString& f) { return QStringList{f, "--check"}; }, {".qvantis", "game.exe"}},
        {"baseline_file_then_headless", [](const QString& f) { return QStringList{f + "/.quorvantis.bin", "--headless"}; },
         {".qvantis", "game.exe"}},
        {"check_then_folder", [](const QString& f) { return QStringList{"--check", f}; },
         {".quorvantis.bin", "game.exe"}},
        {"test_alone", [](const QString&) { return QStringList{"--test"}; }, {".quorvantis.bin", "game.exe"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(".quorvantis.bin", legacy);
        dir.write("game.exe", "x");
        const Result result = run_program(c.args(QString::fromStdString(dir.path().string())));
        EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.standard_error.toStdString();
        EXPECT_FALSE(result.standard_error.contains(QStringLiteral("Error: "))) << c.name;
        EXPECT_EQ(entries(dir.path()), c.files_after) << c.name;
        if (c.files_after.front() == ".qvantis") {
            EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), legacy) << c.name;
        }
    }
}

TEST(Program, UnusableDisplayBackendIsAStartupError) {
    const Result result = run_program({QStringLiteral("--check")}, QStringLiteral("no-such-backend"));
    EXPECT_EQ(result.exit_code, 1);
    // Qt may warn first; the error starts a line of its own.
    EXPECT_TRUE(result.standard_error.contains(QRegularExpression(QStringLiteral("(^|\n)Error: \\S"))))
        << result.standard_error.toStdString();
}

}  // namespace
}  // namespace qv
