// What the Ignore List costs with a long ignore file: the real window and
// controller, offscreen, a game folder whose .quorvantisignore holds N
// patterns. For each N, in a fresh process: the time until the open dialog is
// drawn and the memory it then holds, the same for three Removes (the first
// row, a row in the middle after scrolling there, the last row), for twenty
// more in a row and for one after the file was edited by hand (the list is then
// shown anew), for long jumps of the list (from the middle nearly to the top
// and back, and the scroll bar's handle dragged from the bottom to the top
// with the pointer, the slowest step of the drag shown too), and the memory
// once the dialog is closed.
//
//   qv_ignore_list_bench [N ...]          (default: 3000 10000)
//
// Times are wall clock from the callback to the frame that shows its effect;
// memory is the resident set (VmRSS), "trimmed" after malloc_trim(0), which
// tells memory still held apart from memory the allocator kept.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "offscreen_app.h"
#include "src/app_state.h"
#include "src/folder_selection.h"
#include "src/handlers.h"

namespace {

double rss_mib(const char* key = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted(key);
    while (std::getline(status, line))
        if (line.starts_with(wanted)) return std::strtod(line.c_str() + wanted.size(), nullptr) / 1024.0;
    return 0;
}

QString pattern(int i) { return QStringLiteral("Game/Content/Paks/~mods/Mod_%1/**/*.pak").arg(i, 5, 10, QChar('0')); }

// Lets every posted event and deferred deletion run, then draws a frame.
void draw(QQuickWindow& window) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    (void)window.grabWindow();
}

QQuickItem* find(QQuickItem* parent, const QString& name) {
    for (QQuickItem* child : parent->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* find_class(QQuickItem* parent, const char* class_name) {
    for (QQuickItem* child : parent->childItems()) {
        if (child->inherits(class_name)) return child;
        if (QQuickItem* found = find_class(child, class_name)) return found;
    }
    return nullptr;
}

int count(QQuickItem* parent, const QString& name) {
    int n = 0;
    for (QQuickItem* child : parent->childItems()) n += (child->objectName() == name) + count(child, name);
    return n;
}

int run_one(int n) {
    // The software renderer, as the window tests use, unless another was chosen.
    if (std::getenv("QT_QUICK_BACKEND") == nullptr) ::setenv("QT_QUICK_BACKEND", "software", 1);
    OffscreenApp application("qv_ignore_list_bench");

    QTemporaryDir dir;
    {
        std::ofstream file((dir.path() + QStringLiteral("/.quorvantisignore")).toStdString(), std::ios::binary);
        for (int i = 0; i < n; ++i) file << pattern(i).toStdString() << '\n';
    }
    QQmlEngine engine;
    auto made = qv::AppWindow::create(engine);
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().toStdString().c_str());
        return 1;
    }
    qv::AppWindow& window = **made;
    auto state = std::make_shared<qv::AppState>();
    auto installed = qv::install_handlers(window, state);
    qv::apply_game_folder(window, dir.path());
    window.window()->resize(1100, 760);
    window.show();
    QQuickWindow& quick = *window.window();
    draw(quick);
    draw(quick);
    const double idle = rss_mib();

    QElapsedTimer timer;
    timer.start();
    window.raise_open_ignore_list();
    draw(quick);
    const double open_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double open_rss = rss_mib();
    const int rows_made = count(quick.contentItem(), QStringLiteral("UserPatternRowView"));

    struct Removal {
        const char* where;
        double seconds;
        double rss;
    };
    std::vector<Removal> removals;
    auto remove = [&](const char* where, const QString& which) {
        timer.restart();
        window.raise_remove_pattern(which);
        draw(quick);
        removals.push_back({where, static_cast<double>(timer.nsecsElapsed()) / 1e9, rss_mib()});
    };
    remove("first", pattern(0));
    if (QQuickItem* scroll = find(quick.contentItem(), QStringLiteral("patternScroll"))) {
        if (auto* flickable = scroll->property("contentItem").value<QObject*>()) {
            const double height = flickable->property("contentHeight").toReal();
            flickable->setProperty("contentY", height / 2);
            draw(quick);
        }
    }
    remove("middle", pattern(n / 2));
    remove("last", pattern(n - 1));
    // Twenty more in a row, in view: memory must not climb with each one.
    timer.restart();
    for (int i = 1; i <= 20; ++i) {
        window.raise_remove_pattern(pattern(n / 2 + i));
        draw(quick);
    }
    removals.push_back({"20 more", static_cast<double>(timer.nsecsElapsed()) / 1e9, rss_mib()});
    // The file edited by hand meanwhile (a line added at its top): the list is shown anew.
    {
        std::ifstream in((dir.path() + QStringLiteral("/.quorvantisignore")).toStdString(), std::ios::binary);
        const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out((dir.path() + QStringLiteral("/.quorvantisignore")).toStdString(), std::ios::binary);
        out << "Added/by/hand/**\n" << rest;
    }
    remove("edited", pattern(n / 2 + 30));
    const bool removed_all = window.get_user_pattern_count() == n - 23;

    // Long jumps: from the middle nearly to the top, and back down.
    struct Jump {
        const char* what;
        double seconds;
        double slowest;  // of the steps of a drag
        double rss;
    };
    std::vector<Jump> jumps;
    QObject* flickable = nullptr;
    if (QQuickItem* scroll = find(quick.contentItem(), QStringLiteral("patternScroll")))
        flickable = scroll->property("contentItem").value<QObject*>();
    if (flickable != nullptr) {
        const double height = flickable->property("contentHeight").toReal();
        for (const auto& [what, to] : {std::pair{"jump up", height * 0.02}, std::pair{"jump down", height / 2}}) {
            timer.restart();
            flickable->setProperty("contentY", to);
            draw(quick);
            const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            jumps.push_back({what, seconds, seconds, rss_mib()});
        }
    }
    // The scroll bar's handle dragged with the pointer from the bottom to the top, 24 px a step.
    if (QQuickItem* bar = find_class(find(quick.contentItem(), QStringLiteral("patternScroll")), "QQuickScrollBar")) {
        flickable->setProperty("contentY", flickable->property("contentHeight").toReal() -
                                               flickable->property("height").toReal());
        draw(quick);
        const QRectF track = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        // Where the handle is drawn: never smaller than the style's least.
        const double size = bar->property("visualSize").toReal();
        const double position = bar->property("visualPosition").toReal();
        const int x = static_cast<int>(track.center().x());
        int y = static_cast<int>(track.top() + track.height() * (position + size / 2));
        double slowest = 0;
        timer.restart();
        QElapsedTimer step;
        QTest::mousePress(&quick, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        while (y > track.top()) {
            y -= 24;
            step.restart();
            QTest::mouseMove(&quick, QPoint(x, y));
            draw(quick);
            slowest = std::max(slowest, static_cast<double>(step.nsecsElapsed()) / 1e9);
        }
        QTest::mouseRelease(&quick, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        draw(quick);
        jumps.push_back({"drag up", static_cast<double>(timer.nsecsElapsed()) / 1e9, slowest, rss_mib()});
        // A press on the track near the bottom, far below the handle, and near the top again.
        for (const auto& [what, at] : {std::pair{"press down", 0.95}, std::pair{"press up", 0.05}}) {
            const QPoint point(x, static_cast<int>(track.top() + track.height() * at));
            timer.restart();
            QTest::mouseClick(&quick, Qt::LeftButton, Qt::NoModifier, point);
            draw(quick);
            const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            jumps.push_back({what, seconds, seconds, rss_mib()});
        }
    }

    timer.restart();
    window.raise_close_ignore_list();
    draw(quick);
    const double close_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    engine.collectGarbage();
    draw(quick);
    const double closed = rss_mib();
    ::malloc_trim(0);
    const double trimmed = rss_mib();

    std::printf("%d patterns%s\n", n, removed_all ? "" : "  (REMOVE DID NOT TAKE EFFECT)");
    std::printf("  idle window          %7.1f MiB\n", idle);
    std::printf("  open                 %7.3f s   %7.1f MiB (+%.1f)   %d pattern rows made\n", open_s, open_rss,
                open_rss - idle, rows_made);
    for (const Removal& r : removals)
        std::printf("  remove (%-7s)     %7.3f s   %7.1f MiB (+%.1f)\n", r.where, r.seconds, r.rss, r.rss - idle);
    for (const Jump& j : jumps)
        std::printf("  %-20s %7.3f s   %7.1f MiB (+%.1f)   slowest step %.3f s\n", j.what, j.seconds, j.rss,
                    j.rss - idle, j.slowest);
    std::printf("  close                %7.3f s   %7.1f MiB (+%.1f); trimmed %.1f MiB (+%.1f)\n", close_s, closed,
                closed - idle, trimmed, trimmed - idle);
    std::printf("  peak                           %7.1f MiB\n", rss_mib("VmHWM:"));
    std::fflush(stdout);
    return removed_all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        if (n < 50) {
            std::fprintf(stderr, "usage: qv_ignore_list_bench [N ...]   (N >= 50 patterns; default 3000 10000)\n");
            return 2;
        }
        sizes.push_back(n);
    }
    if (sizes.empty()) sizes = {3000, 10000};
    int failures = 0;
    for (int n : sizes) {
        // A process of its own per size, so that one size's memory does not hide the next one's.
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) std::_Exit(run_one(n));
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
