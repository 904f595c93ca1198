// Every icon of the window is drawn whole at the display scales Windows offers
// (125 %, 150 %, 200 %) with the software renderer, as it is at 100 %.
//
// A display scale is fixed when the application starts, so the program draws
// the window in children of its own, one per scale, each listing every icon
// it drew: where its ink lies within the icon's square and how much there is.
// The list at 100 % is the reference for the others.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTextStream>

#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window_harness.h"

namespace qv {
namespace {

using test::WindowHarness;

// Set by the parent: the file a child lists its icons in.
constexpr const char* kReportVariable = "QV_ICON_REPORT";

struct Ink {
    int pixels = 0;
    QRectF bounds;  // in logical pixels from the glyph square's corner
};

// Pixels of `image` within `square` (device pixels) that show `color`, anti-aliased edges excluded.
Ink ink_of(const QImage& image, const QRect& square, QColor color, qreal dpr) {
    Ink ink;
    const QRect area = square.intersected(image.rect());
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - color.red()) > 40 || std::abs(p.green() - color.green()) > 40 ||
                std::abs(p.blue() - color.blue()) > 40)
                continue;
            ++ink.pixels;
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
    }
    if (ink.pixels > 0)
        ink.bounds = QRectF((left - square.left()) / dpr, (top - square.top()) / dpr, (right - left + 1) / dpr,
                            (bottom - top + 1) / dpr);
    return ink;
}

// The part of the scene that `item` may draw in: its ancestors' clips.
QRectF visible_area(const QQuickItem* item) {
    QRectF area(-1e6, -1e6, 2e6, 2e6);
    for (const QQuickItem* it = item->parentItem(); it; it = it->parentItem())
        if (it->clip()) area &= it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    return area;
}

qreal shown_opacity(const QQuickItem* item) {
    qreal opacity = 1;
    for (const QQuickItem* it = item; it; it = it->parentItem()) opacity *= it->isVisible() ? it->opacity() : 0;
    return opacity;
}

// One line per icon that is wholly in view below `root`: its glyph's name, the ink's amount and bounds.
void list_icons(QTextStream& out, const std::string& state, QQuickItem* root, const QImage& image, qreal dpr) {
    const QList<QQuickItem*> boxes = WindowHarness::items_below(root, QStringLiteral("iconBox"));
    int index = 0;
    for (const QQuickItem* box : boxes) {
        const QQuickItem* frame = box->parentItem();
        const qreal size = frame->property("size").toReal();
        const QRectF square = box->mapRectToScene(
            QRectF((box->width() - size) / 2, (box->height() - size) / 2, size, size));
        if (shown_opacity(box) < 0.99 || !visible_area(box).contains(square) ||
            !QRectF(QPointF(0, 0), image.deviceIndependentSize()).contains(square))
            continue;
        const QRect pixels(QPoint(qRound(square.left() * dpr), qRound(square.top() * dpr)),
                           QSize(qRound(size * dpr), qRound(size * dpr)));
        const Ink ink = ink_of(image, pixels, frame->property("color").value<QColor>(), dpr);
        out << QString::fromStdString(state) << ' ' << index++ << ' ' << frame->objectName() << ' ' << ink.pixels
            << ' ' << ink.bounds.left() << ' ' << ink.bounds.top() << ' ' << ink.bounds.right() << ' '
            << ink.bounds.bottom() << '\n';
    }
}

std::shared_ptr<IgnorePatternRowModel> patterns(const std::vector<const char*>& texts, bool builtin) {
    std::vector<IgnorePatternRow> rows;
    for (const char* text : texts) rows.push_back({QString::fromUtf8(text), builtin});
    return std::make_shared<IgnorePatternRowModel>(std::move(rows));
}

struct State {
    std::string name;
    std::function<void(AppWindow&)> set;
    const char* root;  // the part whose icons are listed; the main window's own under a dialog's backdrop are not
};

// Between them, every host of an icon: header, folder panel, main action, bottom bar, result banner, status line,
// findings rows, update banner, progress panel, Cancel and the four dialogs.
const std::vector<State>& states() {
    static const std::vector<State> all{
        {"failed_verify",
         [](AppWindow& w) {
             w.set_folder_path(QStringLiteral("/home/player/Games/Starfall Odyssey"));
             w.set_has_baseline(true);
             w.set_baseline_state(BaselineState::Certified);
             w.set_baseline_summary(QStringLiteral("Baseline Certified (5,120 files · 48.2 GB)"));
             w.set_main_action_label(QStringLiteral("Verify Game"));
             w.set_result_kind(ResultKind::Fail);
             w.set_result_title(QStringLiteral("CORRUPTED — Anomalies detected"));
             w.set_result_detail(QStringLiteral("3 of 5120 files need attention"));
             w.set_finding_rows(std::make_shared<FindingRowModel>(std::vector<FindingRow>{
                 {QStringLiteral("Data/Paks/base.pak"), QStringLiteral("Hash Mismatch"),
                  QStringLiteral("Content corrupted or modified")},
                 {QStringLiteral("bin/Starfall.exe"), QStringLiteral("Missing"),
                  QStringLiteral("Likely quarantined by Windows Defender or antivirus")}}));
             w.set_finding_count(2);
             w.set_missing_count(1);
             w.set_corrupted_count(1);
             w.set_status_kind(StatusKind::Error);
             w.set_status_text(QStringLiteral("Verification found anomalies"));
             w.set_update_version(QStringLiteral("0.3.0"));
         },
         "AppWindow"},
        {"busy",
         [](AppWindow& w) {
             w.set_folder_path(QStringLiteral("/home/player/Games/Starfall Odyssey"));
             w.set_baseline_state(BaselineState::NotFound);
             w.set_baseline_summary(QStringLiteral("No Baseline Snapshot Found"));
             w.set_main_action_label(QStringLiteral("Create Baseline"));
             w.set_busy(true);
             w.set_progress(40.0f);
             w.set_progress_text(QStringLiteral("2048 / 5120 files (40.0%)"));
             w.set_rate_text(QStringLiteral("812.4 MB/s"));
             w.set_elapsed_text(QStringLiteral("00:12"));
             w.set_current_file(QStringLiteral("Data/Paks/base.pak"));
             w.set_status_kind(StatusKind::Info);
             w.set_status_text(QStringLiteral("Updating baseline..."));
         },
         "AppWindow"},
        {"update_dialog",
         [](AppWindow& w) {
             w.set_folder_path(QStringLiteral("/home/player/Games/Starfall Odyssey"));
             w.set_preview_added(2);
             w.set_preview_modified(1);
             w.set_preview_missing(1);
             w.set_preview_missing_critical(1);
             w.set_preview_critical_examples(QStringLiteral("bin/Starfall.exe"));
             w.set_update_dialog_open(true);
         },
         "UpdateBaselineDialog"},
        {"ignore_file_dialog",
         [](AppWindow& w) {
             w.set_folder_path(QStringLiteral("/home/player/Games/Starfall Odyssey"));
             w.set_ignore_target_path(QStringLiteral("bin/Starfall.exe"));
             w.set_ignore_target_critical(true);
             w.set_ignore_dialog_open(true);
         },
         "IgnoreFileDialog"},
        {"ignore_list",
         [](AppWindow& w) {
             w.set_folder_path(QStringLiteral("/home/player/Games/Starfall Odyssey"));
             w.set_user_patterns(patterns({"Mods/**", "bin/dxgi.dll"}, false));
             w.set_user_pattern_count(2);
             w.set_builtin_patterns(patterns({"*.log", "*.tmp", "CrashDumps/**"}, true));
             w.set_builtin_patterns_expanded(true);
             w.set_ignore_list_open(true);
         },
         "IgnoreListDialog"},
        {"settings",
         [](AppWindow& w) {
             w.set_association_state(1);
             w.set_settings_open(true);
         },
         "SettingsDialog"},
    };
    return all;
}

// In a child: draws the window in each state at this process's display scale and lists its icons.
// Run alone (no report asked for), it checks that every icon in view has ink.
TEST(IconsAtDisplayScale, EveryIconInViewHasInk) {
    const QString report_path = qEnvironmentVariable(kReportVariable);
    QFile report(report_path);
    QString listing;
    QTextStream out(&listing);
    for (const State& state : states()) {
        SCOPED_TRACE(state.name);
        WindowHarness h;
        ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString();
        h.app().window()->resize(1000, 780);
        ASSERT_TRUE(h.show());
        state.set(h.app());
        ASSERT_TRUE(h.settle());
        const QImage image = h.quick_window()->grabWindow();
        const qreal dpr = h.quick_window()->devicePixelRatio();
        ASSERT_EQ(image.size(), (QSizeF(h.quick_window()->size()) * dpr).toSize());
        QQuickItem* root = h.item(QString::fromLatin1(state.root));
        if (root == nullptr && QLatin1String(state.root) == QLatin1String("AppWindow"))
            root = h.quick_window()->contentItem();
        ASSERT_NE(root, nullptr) << state.root;
        if (state.root != std::string("AppWindow")) {
            // A dialog's icons only: the window's own lie under its backdrop.
            const QList<QQuickItem*> cards = WindowHarness::items_below(root, QStringLiteral("card"));
            ASSERT_FALSE(cards.isEmpty());
            root = cards.first();
        }
        QString lines;
        QTextStream state_out(&lines);
        list_icons(state_out, state.name, root, image, dpr);
        state_out.flush();
        EXPECT_FALSE(lines.isEmpty()) << "no icon in view";
        for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_GT(line.section(QLatin1Char(' '), 3, 3).toInt(), 0) << line.toStdString() << " at " << dpr;
        out << "dpr " << dpr << '\n' << lines;
    }
    out.flush();
    if (!report_path.isEmpty()) {
        ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate)) << report_path.toStdString();
        report.write(listing.toUtf8());
    }
}

struct Listing {
    qreal dpr = 0;
    std::map<std::pair<std::string, int>, std::pair<std::string, Ink>> icons;  // (state, index) -> (name, ink)
};

// Runs this program in a child at `scale` and reads its list.
Listing draw_at(const QString& scale, const QTemporaryDir& dir, std::string& failure) {
    const QString file = dir.filePath(QStringLiteral("icons-%1.txt").arg(scale));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QString::fromLatin1(kReportVariable), QDir::toNativeSeparators(file));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=IconsAtDisplayScale.EveryIconInViewHasInk")});
    // The test's own time limit ends a hang.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        failure = "the child at scale " + scale.toStdString() + " failed:\n" + child.readAll().toStdString();
        return {};
    }
    Listing listing;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        failure = "no list from the child at scale " + scale.toStdString();
        return {};
    }
    QTextStream text(&in);
    for (QString line = text.readLine(); !line.isNull(); line = text.readLine()) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 2 && f[0] == QLatin1String("dpr")) {
            listing.dpr = f[1].toDouble();
        } else if (f.size() == 8) {
            Ink ink{f[3].toInt(), QRectF(QPointF(f[4].toDouble(), f[5].toDouble()),
                                         QPointF(f[6].toDouble(), f[7].toDouble()))};
            listing.icons[{f[0].toStdString(), f[1].toInt()}] = {f[2].toStdString(), ink};
        }
    }
    return listing;
}

TEST(IconsAtDisplayScale, EveryIconIsWholeAtWindowsDisplayScales) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string failure;
    const Listing reference = draw_at(QStringLiteral("1"), dir, failure);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(reference.dpr, 1.0);
    ASSERT_GT(reference.icons.size(), 40u) << "the states show fewer icons than expected";
    for (const char* scale : {"1.25", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        const Listing scaled = draw_at(QString::fromLatin1(scale), dir, failure);
        ASSERT_TRUE(failure.empty()) << failure;
        const qreal dpr = QByteArray(scale).toDouble();
        ASSERT_EQ(scaled.dpr, dpr) << "the scale did not take effect";
        ASSERT_EQ(scaled.icons.size(), reference.icons.size());
        for (const auto& [key, drawn] : reference.icons) {
            const auto found = scaled.icons.find(key);
            ASSERT_NE(found, scaled.icons.end());
            const auto& [name, ink] = found->second;
            const std::string where = key.first + " #" + std::to_string(key.second) + " " + name;
            ASSERT_EQ(name, drawn.first) << where;
            // As much ink for the area, and where it was: a glyph cut or shifted loses a side.
            EXPECT_GE(ink.pixels, 0.6 * drawn.second.pixels * dpr * dpr) << where;
            constexpr qreal kSlack = 1.5;  // logical pixels: rounding and anti-aliasing at another density
            for (const auto& [edge, ref] : {std::pair{ink.bounds.left(), drawn.second.bounds.left()},
                                           {ink.bounds.top(), drawn.second.bounds.top()},
                                           {ink.bounds.right(), drawn.second.bounds.right()},
                                           {ink.bounds.bottom(), drawn.second.bounds.bottom()}})
                EXPECT_NEAR(edge, ref, kSlack) << where;
        }
    }
}

}  // namespace
}  // namespace qv
