// The built program, run as a user or a script would: the smoke-test switches
// build everything, apply the folder argument and exit without a window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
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

// `address_space`: a limit on the program's address space in bytes, 0 for none
// (POSIX only: Windows has no such limit; there the checks of each test show
// that nothing large was read).
Result run_program(const QStringList& args, const QString& platform = QStringLiteral("offscreen"),
                   const std::vector<std::pair<QString, QString>>& environment = {},
                   [[maybe_unused]] std::uint64_t address_space = 0) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    for (const auto& [name, value] : environment) env.insert(name, value);
    process.setProcessEnvironment(env);
#ifndef _WIN32
    if (address_space != 0) {
        process.setChildProcessModifier([address_space] {
            const rlimit limit{address_space, address_space};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    }
#endif
    process.start(QStringLiteral(QV_PROGRAM_PATH), args);
    if (!process.waitForFinished(120000)) {
        const QString why = process.errorString();
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("not finished: ") + why};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("crashed: ") + process.errorString() + QStringLiteral("\n") +
                        QString::fromUtf8(process.readAllStandardError())};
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
        const Result result = run_program(c.args(text_from_path(dir.path())));
        EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.standard_error.toStdString();
        EXPECT_FALSE(result.standard_error.contains(QStringLiteral("Error: "))) << c.name;
        EXPECT_EQ(entries(dir.path()), c.files_after) << c.name;
        if (c.files_after.front() == ".qvantis") {
            EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), legacy) << c.name;
        }
    }
}

// A settings file that is a FIFO would block start-up for ever, one linked to an
// endless device or a sparse giant would grow memory without end: each is
// unreadable, with one line.
TEST(Program, HostileSettingsFileNeitherBlocksNorGrowsStartUp) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
    };
    const Case cases[] = {
    // FIFOs and /dev/zero are POSIX's.
#ifndef _WIN32
        {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
        {"link_to_an_endless_device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
#endif
        {"sparse_giant", [](const fs::path& f) { ASSERT_TRUE(test::make_sparse_file(f, std::uint64_t{1} << 40)); }},
    };
    for (const Case& c : cases) {
        TempDir appdata;
        const fs::path file = appdata.path() / "Quorvantis" / "settings.json";
        fs::create_directories(file.parent_path());
        c.make(file);
        const Result result = run_program({QStringLiteral("--test")}, QStringLiteral("offscreen"),
                                          {{QStringLiteral("APPDATA"), text_from_path(appdata.path())}},
                                          std::uint64_t{4} << 30);
        EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.standard_error.toStdString();
        EXPECT_TRUE(result.standard_error.contains(
            "Quorvantis settings: " + text_from_path(file) + " unreadable, using defaults ("))
            << c.name << ": " << result.standard_error.toStdString();
    }
}

// A sparse giant at either baseline name is refused from its size when the
// folder is applied: start-up neither aborts nor takes its memory.
TEST(Program, GiantBaselineIsRefusedAtStartUp) {
    for (const char* name : {".qvantis", ".quorvantis.bin"}) {
        TempDir dir;
        ASSERT_TRUE(test::make_sparse_file(dir.path() / name, std::uint64_t{1} << 40));
        dir.write("game.exe", "x");
        const Result result = run_program({text_from_path(dir.path()), QStringLiteral("--check")},
                                          QStringLiteral("offscreen"), {}, std::uint64_t{4} << 30);
        EXPECT_EQ(result.exit_code, 0) << name << ": " << result.standard_error.toStdString();
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{name, "game.exe"})) << name;
    }
}

#ifndef _WIN32
// On Windows the program is a desktop one without a console: Qt shows its own
// message box before the error, which waits for a user whoever started it.
TEST(Program, UnusableDisplayBackendIsAStartupError) {
    const Result result = run_program({QStringLiteral("--check")}, QStringLiteral("no-such-backend"));
    EXPECT_EQ(result.exit_code, 1);
    // Qt may warn first; the error starts a line of its own.
    EXPECT_TRUE(result.standard_error.contains(QRegularExpression(QStringLiteral("(^|\n)Error: \\S"))))
        << result.standard_error.toStdString();
}
#endif

}  // namespace
}  // namespace qv
