#include "src/startup.h"

#include <QApplication>
#include <QByteArray>
#include <QQmlEngine>
#include <QQuickStyle>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "core/native_text.h"
#include "core/scan.h"
#include "platform/launch.h"
#include "src/app_state.h"
#include "src/baseline.h"
#include "src/folder_selection.h"
#include "src/handlers.h"
#include "src/operations.h"
#include "src/run_controller.h"
#include "src/services/association.h"
#include "src/services/runtime.h"
#include "src/services/settings.h"
#include "src/services/update_check.h"

namespace qv {
namespace {

constexpr std::string_view SMOKE_TEST_SWITCHES[] = {"--test", "--check", "--headless"};

[[noreturn]] void fail(const QString& error) {
    const QByteArray line = QStringLiteral("Error: %1\n").arg(error).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
    // This may come from inside Qt (a fatal message), where running
    // destructors is not safe. A thread of ours (the update check, a run) may
    // be under way; it ends with the process, and a save it left unfinished
    // is only a temporary file, which a later save removes.
    std::_Exit(1);
}

QtMessageHandler previous_handler = nullptr;

// Qt ends on a fatal message (no usable platform plugin, for one) by aborting;
// report it as a start-up error instead.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) fail(message);
    if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

std::optional<StartupFolder> startup_folder(std::span<const std::string> args) {
    if (args.size() < 2) return std::nullopt;
    const std::string& arg = args[1];
    if (arg.starts_with("--")) return std::nullopt;

    const std::filesystem::path path(os::from_utf8(arg));
    const auto status = os::status(path);
    if (!status) return std::nullopt;

    StartupFolder result;
    std::filesystem::path folder;
    if (status->kind == os::FileKind::Directory) {
        folder = path;
    } else {
        const std::string name = os::to_utf8_lossy(path.filename().native());
        result.verify = is_baseline_file_name(name);
        folder = folder_holding(path);
    }
    result.folder = text_from_path(canonicalize_simple(folder));
    return result;
}

bool has_smoke_test_switch(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        for (std::string_view flag : SMOKE_TEST_SWITCHES)
            if (flag == arg) return true;
    }
    return false;
}

// Unset means Qt's own choice, which is the native backend.
void choose_platform_backend() { unset_if_not_unicode("QT_QPA_PLATFORM"); }

int run_app(int argc, char** argv) {
    choose_platform_backend();
    previous_handler = qInstallMessageHandler(message_handler);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    set_default_surface_format();  // anti-aliased icon shapes on GPU backends
    QApplication app(argc, argv);
    // What is left once Qt took out its own options.
    const std::vector<std::string> args = command_line_arguments(argc, argv);
    QQmlEngine engine;
    auto created = AppWindow::create(engine);
    if (!created) fail(created.error());
    std::unique_ptr<AppWindow> window = std::move(*created);

    window->set_app_version(to_qstring(APP_VERSION));
    auto state = std::make_shared<AppState>();
    const bool auto_association = load_settings().auto_update_association;
    window->set_auto_association(auto_association);

    std::optional<QString> queued_verify;
    if (auto start = startup_folder(args)) {
        apply_game_folder(*window, start->folder);
        if (start->verify) queued_verify = start->folder;
    }

    InstalledHandlers installed = install_handlers(*window, state);
    start_update_check(WeakWindow(*window), update_context(installed.latest_update, installed.update_generation),
                       next_update_generation(*installed.update_generation), false);

    // A smoke test ends here, with the update check just started. The window
    // and the threads' posts need the application: the check is stopped and
    // joined before it goes, as every thread is at the window's close.
    if (has_smoke_test_switch(args)) {
        run_controller().stop_all();
        return 0;
    }

    if (auto_association) refresh_association_at_launch(true, association_context());
    if (queued_verify) start_verify(*window, state, *queued_verify);

    window->show();
    const int status = app.exec();
    window->hide();
    run_controller().stop_all();
    return status == 0 ? 0 : 1;
}

}  // namespace qv
