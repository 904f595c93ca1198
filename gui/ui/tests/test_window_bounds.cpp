// The longest texts the program shows, in the smallest window and in the one
// it opens with: a failed verify's error on the result banner and the status
// line, a 400-character folder path, findings with long paths and details, a
// long update offer, and each dialog with its longest texts. No text may make
// the window's content wider than the window: every item, and every text as it
// is drawn, stays inside the window, and the window keeps its size.
#include <QQuickItem>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "window_harness.h"

namespace qv {
namespace {

using test::WindowHarness;

constexpr int kWidth = 900;
constexpr int kHeight = 620;

// `part` repeated up to exactly `length` characters.
QString text_of_length(const QString& part, qsizetype length) {
    QString text;
    while (text.size() < length) text += part;
    text.truncate(length);
    return text;
}

// A path of `length` characters of folders named like a game's.
QString long_path(const QString& start, qsizetype length) {
    return text_of_length(start + QStringLiteral("Starfall Odyssey Definitive Edition/Content/Paks/"), length);
}

// The same without a single break, the hardest case for a text that wraps.
QString unbroken(qsizetype length) { return text_of_length(QStringLiteral("Starfall_Odyssey_"), length); }

// A 300-character error, as a verify that met a file held open by another program ends.
const QString kError = QStringLiteral("Verification error: ") +
                       text_of_length(QStringLiteral("IO error for operation on C:\\Games\\Starfall Odyssey\\bin\\"
                                                     "Starfall.exe: Sharing violation. (os error 32) "),
                                      280);

QRectF scene_rect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Where a text item draws: its box, and its content wherever the alignment
// puts it when the content is larger than the box.
QRectF drawn_rect(const QQuickItem* item) {
    QRectF box(0, 0, item->width(), item->height());
    if (!item->inherits("QQuickText")) return item->mapRectToScene(box);
    const qreal content_width = item->property("contentWidth").toReal();
    const qreal content_height = item->property("contentHeight").toReal();
    const int h = item->property("horizontalAlignment").toInt();
    const int v = item->property("verticalAlignment").toInt();
    const qreal x = h & Qt::AlignRight ? box.width() - content_width
                    : h & Qt::AlignHCenter ? (box.width() - content_width) / 2
                                            : 0;
    const qreal y = v & Qt::AlignBottom ? box.height() - content_height
                    : v & Qt::AlignVCenter ? (box.height() - content_height) / 2
                                            : 0;
    return item->mapRectToScene(box.united(QRectF(x, y, content_width, content_height)));
}

std::string name_of(const QQuickItem* item) {
    std::string path;
    for (const QQuickItem* it = item; it; it = it->parentItem()) {
        const QString name = it->objectName().isEmpty() ? QString::fromLatin1(it->metaObject()->className())
                                                        : it->objectName();
        path = name.toStdString() + (path.empty() ? "" : "/" + path);
        if (!it->objectName().isEmpty() && it != item) break;
    }
    return path;
}

std::string describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Every visible item (and text) that shows anything outside `bounds`; what a
// clipping ancestor cuts away is not shown.
void collect_outside(const QQuickItem* item, const QRectF& bounds, const QRectF& clip, std::vector<std::string>& out) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    const QRectF shown = drawn_rect(item).intersected(clip);
    constexpr qreal kSlack = 0.5;  // rounding of text metrics
    if (shown.width() > 0 && shown.height() > 0 &&
        !bounds.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(shown))
        out.push_back(name_of(item) + " at " + describe(shown));
    const QRectF inner = item->clip() ? clip.intersected(scene_rect(item)) : clip;
    for (const QQuickItem* child : item->childItems()) collect_outside(child, bounds, inner, out);
}

std::shared_ptr<FindingRowModel> long_findings() {
    std::vector<FindingRow> rows;
    for (const char* kind : {"Missing", "Size Mismatch", "Hash Mismatch", "Untracked"})
        rows.push_back({long_path(QStringLiteral("Data/"), 1000), QString::fromLatin1(kind),
                        text_of_length(QStringLiteral("Expected 18446744073709551615 bytes, found 0 bytes; "), 300)});
    rows.push_back({unbroken(1000), QStringLiteral("Missing"), unbroken(300)});
    return std::make_shared<FindingRowModel>(std::move(rows));
}

std::shared_ptr<IgnorePatternRowModel> patterns(const std::vector<QString>& texts) {
    std::vector<IgnorePatternRow> rows;
    for (const QString& text : texts) rows.push_back({text});
    return std::make_shared<IgnorePatternRowModel>(std::move(rows));
}

// The main window as it is after a failed verify, with every long text it can hold.
void show_longest_texts(AppWindow& w) {
    w.set_app_version(QStringLiteral("0.2.0"));
    w.set_folder_path(long_path(QStringLiteral("/home/player/Games/"), 400));
    w.set_has_baseline(true);
    w.set_baseline_state(BaselineState::Certified);
    w.set_baseline_summary(QStringLiteral("Baseline Certified (18446744073709551615 files · 16777216.0 TB)"));
    w.set_main_action_label(QStringLiteral("Verify Game"));
    w.set_result_kind(ResultKind::Fail);
    w.set_result_title(kError);
    w.set_result_detail(text_of_length(QStringLiteral("2147483647 of 18446744073709551615 files need attention "), 300));
    w.set_finding_rows(long_findings());
    for (auto set : {&AppWindow::set_finding_count, &AppWindow::set_missing_count, &AppWindow::set_corrupted_count,
                     &AppWindow::set_untracked_count})
        (w.*set)(INT_MAX);
    w.set_status_kind(StatusKind::Error);
    w.set_status_text(kError);
    w.set_update_version(QStringLiteral("1.0.0-") + unbroken(200) + QStringLiteral("+") + unbroken(100));
    w.set_update_notes(text_of_length(QStringLiteral("Fixes the launcher on long paths. "), 1000));
}

// A text that is too long for its place: it is cut, showing this many lines.
struct Cut {
    const char* text;
    int lines;
};

struct State {
    const char* name;
    std::function<void(AppWindow&)> set;
    std::vector<Cut> cut;
};

const std::vector<Cut> kWindowCuts = {{"resultTitle", 1}, {"ResultDetailLine", 1}, {"statusText", 1},
                                      {"updateBannerTitle", 1}, {"findingPath", 1}};

const State kStates[] = {
    {"failed_verify", [](AppWindow& w) { w.set_download_status(QStringLiteral("Opening download page…")); },
     kWindowCuts},
    {"run_in_progress",
     [](AppWindow& w) {
         w.set_busy(true);
         w.set_progress(50.0f);
         w.set_progress_text(QStringLiteral("18446744073709551615 / 18446744073709551615 files (100.0%)"));
         w.set_rate_text(QStringLiteral("17592186044416.0 MB/s"));
         w.set_elapsed_text(QStringLiteral("307445734561825860:15"));
         w.set_current_file(long_path(QStringLiteral("Data/"), 1000));
         // With the update banner too, a run's parts are taller than the smallest window, whatever their texts.
         w.set_update_dismissed(true);
     },
     {{"resultTitle", 1}, {"statusText", 1}, {"CurrentFileLine", 1}}},
    {"update_baseline_dialog",
     [](AppWindow& w) {
         w.set_preview_added(INT_MAX);
         w.set_preview_modified(INT_MAX);
         w.set_preview_missing(INT_MAX);
         w.set_preview_missing_critical(INT_MAX);
         w.set_preview_critical_examples(long_path(QStringLiteral("bin/"), 1000) + QStringLiteral(", ") +
                                         unbroken(1000) + QStringLiteral(", ") +
                                         long_path(QStringLiteral("Engine/"), 1000) +
                                         QStringLiteral(", and 2147483644 more"));
         w.set_update_dialog_open(true);
     },
     {{"examplesLabel", 8}}},
    {"ignore_file_dialog",
     [](AppWindow& w) {
         w.set_ignore_target_path(unbroken(4096));
         w.set_ignore_target_critical(true);
         w.set_ignore_dialog_open(true);
     },
     {{"pathLine", 8}}},
    {"ignore_file_dialog_broken_path",
     [](AppWindow& w) {
         w.set_ignore_target_path(long_path(QStringLiteral("bin/"), 4096));
         w.set_ignore_dialog_open(true);
     },
     {{"pathLine", 8}}},
    {"settings_dialog",
     [](AppWindow& w) {
         w.set_association_state(2);
         w.set_association_text(QStringLiteral("Registered to a different location: \"") + long_path("C:\\", 2000) +
                                QStringLiteral("\" \"%1\". Double-click will open that copy."));
         w.set_settings_open(true);
     },
     {{"associationText", 8}}},
    {"ignore_list_dialog",
     [](AppWindow& w) {
         w.set_user_patterns(patterns({unbroken(2000), long_path(QStringLiteral("Data/"), 2000) + QStringLiteral("*")}));
         w.set_user_pattern_count(2);
         w.set_builtin_patterns(patterns({QStringLiteral(".qvantis"), unbroken(300)}));
         w.set_builtin_patterns_expanded(true);
         w.set_ignore_list_open(true);
     },
     {{"patternText", 1}}},
};

void PrintTo(const State& state, std::ostream* out) { *out << state.name; }

class WindowBounds : public ::testing::TestWithParam<State> {
protected:
    WindowHarness h;
};

TEST_P(WindowBounds, NothingLeavesTheWindow) {
    ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString();
    AppWindow& w = h.app();
    ASSERT_TRUE(h.show());
    show_longest_texts(w);
    GetParam().set(w);
    for (const QSize size : {QSize(kWidth, kHeight), QSize(1000, 780)}) {
        SCOPED_TRACE(size.width());
        w.window()->resize(size);
        ASSERT_TRUE(h.settle());
        ASSERT_EQ(w.window()->size(), size);

        QQuickItem* column = h.item(QStringLiteral("windowColumn"));
        ASSERT_NE(column, nullptr);
        EXPECT_LE(column->property("minimumWidth").toReal(), size.width()) << "the content asks for more room";
        EXPECT_EQ(column->width(), size.width());
        EXPECT_EQ(h.item(QStringLiteral("ResultBanner"))->width(), size.width() - 68);

        std::vector<std::string> outside;
        collect_outside(w.window()->contentItem(), QRectF(QPointF(0, 0), size), QRectF(-1e6, -1e6, 2e6, 2e6),
                        outside);
        EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);

        for (const Cut& cut : GetParam().cut) {
            const QQuickItem* text = h.item(QString::fromLatin1(cut.text));
            ASSERT_NE(text, nullptr) << cut.text;
            EXPECT_TRUE(text->property("truncated").toBool()) << cut.text;
            EXPECT_EQ(text->property("lineCount").toInt(), cut.lines) << cut.text;
        }
    }
}

std::string state_name(const ::testing::TestParamInfo<State>& state) { return state.param.name; }

INSTANTIATE_TEST_SUITE_P(LongestTexts, WindowBounds, ::testing::ValuesIn(kStates), state_name);

}  // namespace
}  // namespace qv
