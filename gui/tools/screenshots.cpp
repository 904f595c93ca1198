// Screenshots of the real window driven by the real controller, for the README.
//
//     qv_screenshots <output folder> <game folder>
//
// For each colour scheme it starts the window as the program does, then takes
// three pictures: nothing chosen yet; a verify in progress (the worker is held
// and one progress message goes through the controller's own handler); and a
// verify that found damage in a synthetic game folder, made at <game folder>
// (which must not exist yet: the picture shows its path) and removed after.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise. The
// Windows build names its pictures windows-*.png. At a display scale other
// than 100 % (Windows' LogPixels) it takes the failed verify alone, the picture
// with the most icons, named for its scale: windows-failed-verify-light-150.png.
//
// Where the platform reports a colour scheme (Windows: the apps' mode in its
// settings, AppsUseLightTheme) the pictures are of that one scheme, as a user
// with that setting sees the window; where it reports none (offscreen) the
// palette stands for the scheme, and the pictures are of both.
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/scan.h"
#include "platform/launch.h"
#include "src/app_state.h"
#include "src/baseline.h"
#include "src/folder_selection.h"
#include "src/handlers.h"
#include "src/operations.h"
#include "src/run_controller.h"
#include "src/worker.h"
#include "ui/app_window.h"
#include "ui/layout/theme.h"

namespace fs = std::filesystem;

namespace {

constexpr int SHOT_WIDTH = 1000;
constexpr int SHOT_HEIGHT = 780;
constexpr int RUN_TIMEOUT_MS = 120000;
constexpr int SETTLE_MS = 400;  // lets layouts, loaders and fades finish before a grab
constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t MIB = 1024 * KIB;

#ifdef _WIN32
const QString SHOT_PREFIX = QStringLiteral("windows-");
#else
const QString SHOT_PREFIX;
#endif

// The game folder, removed also when the tool gives up half-way.
fs::path game_root;

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "qv_screenshots: %s\n", text.c_str());
    std::error_code ignored;
    if (!game_root.empty()) fs::remove_all(game_root, ignored);
    std::exit(1);
}

// Pumps events until `done` holds; false after `timeout_ms`.
bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle() {
    QElapsedTimer timer;
    timer.start();
    pump_until([&] { return timer.elapsed() >= SETTLE_MS; }, SETTLE_MS * 2);
}

// --- The synthetic game folder ---

// Deterministic bytes, so that every run records the same baseline.
class ByteSource {
public:
    explicit ByteSource(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::string bytes(std::uint64_t count) {
        std::string out(count, '\0');
        for (char& c : out) c = static_cast<char>(next() >> 56);
        return out;
    }
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t state_;
};

void check(const std::error_code& ec, const std::string& what) {
    if (ec) fail(what + ": " + ec.message());
}

void write_file(const fs::path& path, const std::string& content) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    check(ec, "cannot make " + path.parent_path().string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) fail("cannot write " + path.string());
}

void set_file_size(const fs::path& path, std::uint64_t size) {
    std::error_code ec;
    fs::resize_file(path, size, ec);
    check(ec, "cannot resize " + path.string());
}

void delete_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::remove(path, ec)) fail("cannot remove " + path.string() + (ec ? ": " + ec.message() : ""));
}

// A big archive costs no disk space: a written head, then a hole up to `size`.
void write_sparse_file(const fs::path& path, ByteSource& source, std::uint64_t size) {
    write_file(path, source.bytes(64 * KIB));
    set_file_size(path, size);
}

// A folder shaped like an installed game: an executable and libraries, big
// archives, many small assets, movies and per-language texts.
void build_game_folder(const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root, ec);
    check(ec, "cannot clear " + root.string());
    ByteSource source(7);
    write_file(root / "StarfallOdyssey.exe", source.bytes(3 * MIB + 211 * KIB));
    write_file(root / "steam_api64.dll", source.bytes(263 * KIB));
    for (const char* name : {"physics_core.dll", "audio_runtime.dll", "render_vk.dll", "net_session.dll"})
        write_file(root / "Engine/Binaries" / name, source.bytes(700 * KIB + source.below(600) * KIB));
    for (const char* name : {"Engine.ini", "Input.ini", "Scalability.ini", "GameUserSettings.ini"})
        write_file(root / "Engine/Config" / name, source.bytes(3 * KIB));

    const std::uint64_t pak_mib[] = {2300, 1870, 2048, 1650, 980, 1420, 2210, 1760, 1130, 890, 1540, 720};
    for (std::size_t i = 0; i < std::size(pak_mib); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data_%02zu.pak", i);
        write_sparse_file(root / "Data/Paks" / name, source, pak_mib[i] * MIB);
    }
    for (const char* set : {"terrain_rock", "terrain_grass", "props_station", "ship_hull", "characters_crew"}) {
        for (int i = 1; i <= 18; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%02d.dds", set, i);
            write_file(root / "Data/Textures" / name, source.bytes(32 * KIB + source.below(128) * KIB));
        }
    }
    for (const char* set : {"ambience_forest", "ambience_station", "music_combat", "music_explore", "voice_crew"}) {
        for (int i = 1; i <= 8; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%02d.bnk", set, i);
            write_file(root / "Data/Audio/Banks" / name, source.bytes(24 * KIB + source.below(64) * KIB));
        }
    }
    for (const char* map : {"orbital_dock", "kepler_reach", "ice_moon", "derelict_ark", "capital_ring", "nebula_rim"}) {
        for (const char* part : {".map", "_lighting.bin", "_navmesh.bin"})
            write_file(root / "Data/Maps" / (std::string(map) + part), source.bytes(40 * KIB));
    }
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "shaders_%03d.bin", i);
        write_file(root / "Data/Shaders" / name, source.bytes(16 * KIB));
    }
    write_sparse_file(root / "Movies/intro.bk2", source, 386 * MIB);
    write_sparse_file(root / "Movies/credits.bk2", source, 212 * MIB);
    for (const char* lang : {"en", "de", "fr", "es", "it", "ja", "ko", "pl", "pt-BR", "zh-Hans"})
        write_file(root / "Localization" / lang / "strings.loc", source.bytes(90 * KIB));
}

// Damage of each kind a verify reports: missing, resized, altered and added
// files; six findings, as many as the window shows without scrolling.
void damage_game_folder(const fs::path& root) {
    delete_file(root / "steam_api64.dll");
    delete_file(root / "Data/Audio/Banks/music_explore_03.bnk");
    set_file_size(root / "Data/Paks/data_07.pak", 1024 * MIB);
    const fs::path altered = root / "Data/Textures/terrain_rock_07.dds";
    std::fstream f(altered, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(4096);
    f.write("\xde\xad\xbe\xef", 4);
    f.close();
    if (!f) fail("cannot alter " + altered.string());
    ByteSource source(11);
    write_file(root / "dxgi.dll", source.bytes(180 * KIB));
    write_file(root / "Mods/skybox_mod.pak", source.bytes(2 * MIB));
}

// --- One colour scheme's three pictures ---

// Without a reported scheme, the window's colours follow the lightness of the palette's window colour.
void use_palette_scheme(bool dark) {
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor("#1C1C1C") : QColor("#FAFAFA"));
    QGuiApplication::setPalette(palette);
}

void save_shot(qv::AppWindow& window, const QDir& out, QString name) {
    const qreal scale = window.window()->devicePixelRatio();
    if (scale != 1.0) {
        if (!name.startsWith(QLatin1String("failed-verify"))) return;
        name.replace(QLatin1String(".png"), QStringLiteral("-%1.png").arg(qRound(scale * 100)));
    }
    settle();
    const QImage shot = window.window()->grabWindow();
    if (shot.isNull()) fail("grabbing " + name.toStdString() + " gave no image");
    const QSize expected = (QSizeF(SHOT_WIDTH, SHOT_HEIGHT) * scale).toSize();
    if (shot.size() != expected)
        fail(QStringLiteral("%1 is %2 x %3, not %4 x %5")
                 .arg(name)
                 .arg(shot.width())
                 .arg(shot.height())
                 .arg(expected.width())
                 .arg(expected.height())
                 .toStdString());
    const QString path = out.filePath(SHOT_PREFIX + name);
    if (!shot.save(path, "PNG")) fail("cannot save " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
}

// Main action, then until the run has ended.
void run_main_action(qv::AppWindow& window, const char* what) {
    window.raise_main_action();
    if (!pump_until([&] { return !window.get_busy(); }, RUN_TIMEOUT_MS))
        fail(std::string(what) + " did not finish");
}

void shoot_scheme(bool dark, const fs::path& game, const QDir& out) {
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    build_game_folder(game);

    // Start-up as the program does it, without the update check, which would reach the network.
    QQmlEngine engine;
    auto created = qv::AppWindow::create(engine);
    if (!created) fail("window: " + created.error().toStdString());
    std::unique_ptr<qv::AppWindow> window = std::move(*created);
    window->set_app_version(qv::to_qstring(qv::APP_VERSION));
    auto state = std::make_shared<qv::AppState>();
    qv::install_handlers(*window, state);

    window->window()->resize(SHOT_WIDTH, SHOT_HEIGHT);
    window->show();
    if (!pump_until([&] { return window->window()->isExposed(); }, RUN_TIMEOUT_MS)) fail("the window was never exposed");
    if (window->window()->color() != qv::Theme::in_scheme("background", dark))
        fail(std::string("the window is not in the ") + (dark ? "dark" : "light") + " scheme");
    save_shot(*window, out, QStringLiteral("no-folder") + suffix);

    // Chosen as Browse would choose it; the baseline comes from a real create run.
    qv::apply_game_folder(*window, qv::text_from_path(qv::canonicalize_simple(game)));
    run_main_action(*window, "creating the baseline");
    if (!window->get_has_baseline())
        fail("the create run left no baseline: " + window->get_status_text().toStdString());

    // A verify whose worker is held: the window shows exactly what the
    // controller makes of one progress message from it.
    std::promise<void> release;
    int held = 0;
    qv::ThreadStarter previous = qv::replace_thread_starter(
        [&held, gate = release.get_future().share()](qv::ThreadBody body) -> qv::IoResult<qv::Thread> {
            ++held;
            return qv::Thread([gate, body = std::move(body)](qv::StopToken stop) {
                // A failure before the release stops the thread at exit instead.
                while (!stop.stop_requested() && gate.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
                }
                body(std::move(stop));
            });
        });
    window->raise_main_action();
    qv::replace_thread_starter(std::move(previous));
    if (held != 1 || !window->get_busy()) fail("the verify did not start");

    auto baseline = qv::load_baseline(game);
    if (!baseline || baseline->files.empty()) fail("the baseline does not load");
    const std::uint64_t total = baseline->files.size();
    const std::uint64_t done = total * 5 / 8;
    qv::apply_progress(qv::ProgressTick{baseline->files[done - 1].path, qv::WeakWindow(*window), done, total,
                                        /*rate_mb_s=*/1184.6, /*elapsed_secs=*/14});
    save_shot(*window, out, QStringLiteral("verify-running") + suffix);

    // Let the held run finish for real (a clean verify), then break the folder and verify again.
    release.set_value();
    if (!pump_until([&] { return !window->get_busy(); }, RUN_TIMEOUT_MS)) fail("the held verify did not finish");

    damage_game_folder(game);
    run_main_action(*window, "verifying the damaged folder");
    if (window->get_result_kind() != static_cast<int>(qv::ResultKind::Fail))
        fail("the damaged folder did not fail: " + window->get_result_title().toStdString());
    save_shot(*window, out, QStringLiteral("failed-verify") + suffix);

    window->hide();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <game folder>\n", argc > 0 ? argv[0] : "qv_screenshots");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software renderer is the one that grabs reliably without a GPU.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qv::set_default_surface_format();
    QApplication app(argc, argv);

    const std::vector<std::string> args = qv::command_line_arguments(argc, argv);
    const QDir out(QString::fromStdString(args[1]));
    if (!QDir().mkpath(out.path())) fail("cannot make " + out.path().toStdString());

    // The folder field shows this path, so it is one a player's game could have.
    const fs::path game = qv::path_from_text(QString::fromStdString(args[2]));
    std::error_code ec;
    if (fs::exists(game, ec) || ec) fail(args[2] + " exists already: the game folder is made anew and removed after");
    game_root = game;

    const qv::ReportedScheme reported = qv::reported_scheme();
    if (reported != qv::ReportedScheme::Unknown) {
        shoot_scheme(reported == qv::ReportedScheme::Dark, game, out);
    } else {
        for (const bool dark : {false, true}) {
            use_palette_scheme(dark);
            shoot_scheme(dark, game, out);
        }
    }
    fs::remove_all(game, ec);
    return 0;
}
