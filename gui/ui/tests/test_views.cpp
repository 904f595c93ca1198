// The views shown inside the main window, each in a small offscreen scene
// whose root stands in for AppWindow: which nested parts exist per state, what
// they say, where they sit at the widths the window gives them, their colours
// in both schemes, the callbacks their controls raise and what a screen
// reader is told.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QPalette>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accessible_tree.h"
#include "ui/layout/tests/qml_scene.h"
#include "ui/layout/theme.h"
#include "ui/list_models.h"

namespace qv {
namespace {

using test::QmlScene;
using Settings = std::vector<std::pair<const char*, QVariant>>;

// The scene's size. The geometry tests derive their numbers from it: the card views get 1000 - 68
// = 932, the progress panel gets 1000 - 36 = 964, and the table and the empty state take the full
// 780 of height.
constexpr int kWidth = 1000;
constexpr int kHeight = 780;

// What the views read of the root and the callbacks they raise; every raised
// callback is appended to `calls` as "name(argument)".
QByteArray scene(const QString& body) {
    // The placeholders are filled in order: %1 is the width, %2 the height and %3 the hosted body.
    // Each handler appends "name(argument)" with no separator, so two raised callbacks would read
    // as one longer string. Comparing `calls` with a single expected call therefore also checks
    // that it was raised only once. An empty string means nothing was raised.
    return QStringLiteral(R"qml(
        import QtQuick
        import Quorvantis
        Item {
            id: app
            objectName: "app"
            property real progress: 0
            property string progress_text: "0 / 0 files"
            property string rate_text: ""
            property string elapsed_text: "00:00"
            property string current_file: ""
            property int result_kind: 0
            property string result_title: ""
            property string result_detail: ""
            property bool needs_reverify: false
            property int findings_filter: 0
            property int finding_count: 0
            property QtObject finding_rows: null
            property string status_text: ""
            property int status_kind: 0
            property string update_version: ""
            property bool update_dismissed: false
            property string update_notes: ""
            property string download_status: ""
            property string calls: ""
            signal reveal_finding(string path)
            signal ignore_finding(string path)
            signal update_later()
            signal open_download_page()
            onReveal_finding: path => calls += "reveal_finding(" + path + ")"
            onIgnore_finding: path => calls += "ignore_finding(" + path + ")"
            onUpdate_later: calls += "update_later()"
            onOpen_download_page: calls += "open_download_page()"
            width: %1
            height: %2
            %3
        })qml")
        .arg(kWidth)
        .arg(kHeight)
        .arg(body)
        .toUtf8();
}

// A view bound to the stand-in root as the window binds it: the properties it
// shows and the callbacks it raises.
QString bound(const QString& view) {
    // The table is built once, on first use. FindingsHeader binds nothing, so it becomes
    // "FindingsHeader {  }". A handler such as onReveal_finding passes its path on to the root's
    // signal, and the root's own handler records it in `calls`.
    static const std::map<QString, QString> bindings = {
        {"ResultBanner",
         "result_kind: app.result_kind; result_title: app.result_title; result_detail: app.result_detail"},
        {"ProgressPanel",
         "progress: app.progress; progress_text: app.progress_text; rate_text: app.rate_text; "
         "elapsed_text: app.elapsed_text; current_file: app.current_file"},
        {"UpdateBanner",
         "update_version: app.update_version; update_notes: app.update_notes; download_status: app.download_status; "
         "onUpdate_later: app.update_later(); onOpen_download_page: app.open_download_page()"},
        {"StatusMessage", "status_kind: app.status_kind; status_text: app.status_text"},
        {"FindingsHeader", ""},
        {"FindingsTable",
         "finding_rows: app.finding_rows; onReveal_finding: path => app.reveal_finding(path); "
         "onIgnore_finding: path => app.ignore_finding(path)"},
        {"FindingsEmptyState",
         "result_kind: app.result_kind; finding_count: app.finding_count; findings_filter: app.findings_filter; "
         "needs_reverify: app.needs_reverify"},
    };
    // at() throws std::out_of_range for a view that is not in the table. For "StatusMessage" the
    // result is "StatusMessage { status_kind: app.status_kind; status_text: app.status_text }",
    // which is used inline as a Loader's sourceComponent.
    return view + " { " + bindings.at(view) + " }";
}

// Where the window puts each view: a column at `x` and `width` in which the
// view takes its own height (a stretching filler below it takes the rest), or
// the whole height when `fill` is set.
QString hosted(const QString& view, const QString& x, const QString& width, bool fill = false) {
    // The multi-argument arg() fills %1 to %4 in order: the bound view, x, width, and then either
    // nothing (when fill is set) or a filler Item. Every host carries objectName "host", which the
    // geometry tests measure against.
    return QStringLiteral(R"(
        StackBox {
            objectName: "host"
            x: %2
            width: %3
            height: app.height
            Loader { objectName: "viewSlot"; sourceComponent: %1 }
            %4
        })")
        .arg(bound(view), x, width, fill ? QString() : QStringLiteral("Item { objectName: \"filler\" }"));
}
// Views of the findings card: 16 inside the card, 18 + 16 from the window's edge.
QString in_card(const QString& view, bool fill = false) { return hosted(view, "34", "app.width - 68", fill); }
// The progress panel: a card of the content column, 18 from the window's edge.
QString in_content(const QString& view) { return hosted(view, "18", "app.width - 36"); }
// The update banner: a row of the window's own column.
QString full_width(const QString& view) { return hosted(view, "0", "app.width"); }
// The status line: the last cell of the bottom bar, after a stretching spacer;
// the cell is the bar's height less 24 high.
QString in_bottom_bar() {
    // These are the numbers the status-line test uses. The row has 1000 - 20 - 20 = 960 inside its
    // padding, and spacing 8 separates the spacer from the view's slot. With y 12 and height 32,
    // the bar the cell sits in is 56 high.
    return QStringLiteral(R"(
        StackBox {
            objectName: "host"
            direction: StackBox.Row
            y: 12
            width: app.width
            height: 32
            leftPadding: 20
            rightPadding: 20
            spacing: 8
            Item { objectName: "barSpacer" }
            Loader { objectName: "viewSlot"; sourceComponent: %1 }
        })").arg(bound("StatusMessage"));
}

// Rows "Game/Data/file_<i>.pak", all Missing.
std::vector<FindingRow> numbered_rows(int n) {
    // Each row has its path, the kind "Missing" and an empty detail. For example, n = 3 gives
    // file_0 to file_2, and n = 0 gives an empty list.
    std::vector<FindingRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back({QStringLiteral("Game/Data/file_%1.pak").arg(i), "Missing", ""});
    return rows;
}

// Failed table rows print their case name.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The
// requires-clause limits it to types with a `name`, which all the case structs here have. A
// failing case is therefore reported by its name rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Only Window and WindowText differ between the two schemes. SetUp and TearDown both install the
// light palette, so a dark case cannot carry its scheme into the next test. Tests that need dark
// either set it before building their scene or switch it on a live one.
QPalette scheme_palette(bool dark) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(dark ? "#1C1C1C" : "#FAFAFA"));
    palette.setColor(QPalette::WindowText, QColor(dark ? "#FFFFFF" : "#000000"));
    return palette;
}

// QML warnings (binding errors, failed assignments) fail the test that caused them.
std::vector<QString>* g_qml_warnings = nullptr;
// This is the handler that was in force when SetUp ran. Every message is passed on to it, and
// TearDown puts it back.
QtMessageHandler g_previous_handler = nullptr;

// Records a message only while a test has pointed g_qml_warnings at its list, only for warnings
// and worse, and only when the message mentions a .qml location. Debug and info output never fails
// a test. Forwarding after recording keeps the usual log output.
void record_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_qml_warnings && type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String(".qml")))
        g_qml_warnings->push_back(message);
    if (g_previous_handler) g_previous_handler(type, context, message);
}

class Views : public testing::Test {
protected:
    // g_qml_warnings is set before the handler is installed, so every message the handler sees
    // during the test has a list to go to.
    void SetUp() override {
        QGuiApplication::setPalette(scheme_palette(false));
        g_qml_warnings = &warnings_;
        g_previous_handler = qInstallMessageHandler(record_warning);
    }
    // The scene is destroyed first, while the handler is still recording, so warnings raised while
    // the views are torn down also fail this test. Each collected warning becomes its own
    // non-fatal failure, reported after the handler and palette have been restored.
    void TearDown() override {
        scene_.reset();
        qInstallMessageHandler(g_previous_handler);
        g_qml_warnings = nullptr;
        QGuiApplication::setPalette(scheme_palette(false));
        for (const QString& w : warnings_) ADD_FAILURE() << "QML: " << w.toStdString();
    }

    // Builds the scene; false (with the errors reported) when it cannot be made.
    bool make(const QString& body) {
        // A second call builds the new scene before the old one is released. Items found in the
        // earlier scene are gone after this. A non-empty error() means the QML did not load.
        scene_ = std::make_unique<QmlScene>(scene(body), kWidth, kHeight);
        if (!scene_->error().isEmpty()) {
            ADD_FAILURE() << scene_->error().toStdString();
            return false;
        }
        return true;
    }

    QmlScene& s() { return *scene_; }
    QQuickItem* app() { return s().root(); }

    // A name that is not found records a non-fatal failure naming it and still returns nullptr.
    // Checks that expect a part to be absent therefore use s().item instead, as NestedParts and
    // PartsSwapInsideTheSameViewInstance do.
    QQuickItem* item(const char* name) {
        QQuickItem* found = s().item(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The first item named `name` below `parent`.
    static QQuickItem* in(QQuickItem* parent, const char* name) {
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == QLatin1String(name)) return child;
            if (QQuickItem* found = in(child, name)) return found;
        }
        return nullptr;
    }
    // The same walk as in(), but it keeps every match, including matches nested inside another
    // match, in the order they are met.
    static void collect(QQuickItem* parent, const char* name, std::vector<QQuickItem*>& out) {
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == QLatin1String(name)) out.push_back(child);
            collect(child, name, out);
        }
    }
    // The findings row that shows row `index` of the list, or nullptr.
    QQuickItem* row(int index) {
        std::vector<QQuickItem*> rows;
        collect(app(), "FindingRowView", rows);
        for (QQuickItem* r : rows) {
            if (r->property("index").toInt() == index) return r;
        }
        return nullptr;
    }

    // The settings go onto the root's properties one by one, in order, and the scene settles once
    // afterwards. The ASSERT inside this void helper ends only the helper, not the calling test,
    // though its failure is still recorded.
    void apply(const Settings& settings) {
        for (const auto& [name, value] : settings) app()->setProperty(name, value);
        ASSERT_TRUE(s().settle());
    }

    // Assigns a new findings list, as the controller does; the scene's root owns it.
    void set_rows(std::vector<FindingRow> rows) {
        // Every call makes a new model object parented to the root, so earlier models live until
        // the scene goes. Replacing the object, even with equal records, is what
        // NewListMakesAllRowsAgain expects to rebuild every row.
        auto* model = new FindingRowModel(std::move(rows), app());
        app()->setProperty("finding_rows", QVariant::fromValue<QObject*>(model));
        ASSERT_TRUE(s().settle());
    }
    // Everything recorded since the scene was made. For example, one click on Reveal in row 4
    // gives "reveal_finding(Game/Data/file_4.pak)".
    QString calls() { return app()->property("calls").toString(); }

    // Clicks at the target's centre, mapped into scene coordinates and rounded to whole pixels,
    // always with the left button.
    void click(const QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&s().window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        s().settle();
    }
    // Qt drops a move to where the pointer already is (an earlier test may have
    // left it there), so the pointer comes from a corner first.
    void hover(const QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseMove(&s().window(), QPoint(0, 0));
        QTest::mouseMove(&s().window(), centre.toPoint());
        s().settle();
    }

    // The item's rectangle in the coordinates of `relative_to`.
    static QRectF rect_in(const QQuickItem* item, const QQuickItem* relative_to) {
        return item->mapRectToItem(relative_to, QRectF(0, 0, item->width(), item->height()));
    }

    // Empty until make(). TearDown releases it before removing the message handler.
    std::unique_ptr<QmlScene> scene_;
    // Filled by record_warning through g_qml_warnings, and turned into failures at TearDown.
    std::vector<QString> warnings_;
};

// --- Nested parts: exactly the parts whose conditions hold exist ---

const std::vector<QString> kNestedParts = {
    "CurrentFileLine",       "ResultIconPass",          "ResultIconWarning",     "ResultIconFailed",
    "ResultDetailLine",      "EmptyStateIconReverify",  "EmptyStateIconNoResults", "EmptyStateIconClean",
    "UpdateNotesLine",       "DownloadStatusLine",      "StatusIconSuccess",     "StatusIconError",
    "StatusIconWarning",     "StatusIconInfo"};

// `live` lists the parts from kNestedParts that must exist. Every other name in kNestedParts must
// be absent from the scene.
struct PartsCase {
    std::string name;
    QString body;
    Settings settings;
    std::set<QString> live;
};

// Each view's body is built once and shared by its cases. Kinds outside the known range, 7 for the
// result and 5 for the status, show no icon at all. The empty-state cases set the order of the
// rules: needs_reverify beats any result. A failed result with no findings shows the no-results
// icon, even under a filter. A failed result with findings (finding_count 2) under a filter shows
// the clean check.
std::vector<PartsCase> parts_cases() {
    const QString progress = in_content("ProgressPanel");
    const QString banner = in_card("ResultBanner");
    const QString empty = in_card("FindingsEmptyState", true);
    const QString update = full_width("UpdateBanner");
    const QString status = in_bottom_bar();
    return {
        {"progress_without_current_file", progress, {}, {}},
        {"progress_with_current_file", progress, {{"current_file", "Data/a.pak"}}, {"CurrentFileLine"}},
        {"result_pass_with_detail", banner, {{"result_kind", 1}, {"result_detail", "All 3 files match"}},
         {"ResultIconPass", "ResultDetailLine"}},
        {"result_warning_without_detail", banner, {{"result_kind", 2}}, {"ResultIconWarning"}},
        {"result_failed", banner, {{"result_kind", 3}, {"result_detail", "x"}}, {"ResultIconFailed", "ResultDetailLine"}},
        {"result_kind_outside_range_has_no_icon", banner, {{"result_kind", 7}}, {}},
        {"empty_before_any_result", empty, {}, {"EmptyStateIconNoResults"}},
        {"empty_after_clean_result", empty, {{"result_kind", 1}}, {"EmptyStateIconClean"}},
        {"empty_reverify_wins_over_result", empty, {{"result_kind", 3}, {"needs_reverify", true}},
         {"EmptyStateIconReverify"}},
        // A failed run leaves a failure without findings: never the clean check.
        {"empty_after_failed_run", empty, {{"result_kind", 3}}, {"EmptyStateIconNoResults"}},
        {"empty_after_failed_run_under_a_filter", empty, {{"result_kind", 3}, {"findings_filter", 2}},
         {"EmptyStateIconNoResults"}},
        {"empty_category_of_a_failed_verdict", empty,
         {{"result_kind", 3}, {"finding_count", 2}, {"findings_filter", 1}}, {"EmptyStateIconClean"}},
        {"update_title_only", update, {{"update_version", "0.3.0"}}, {}},
        {"update_with_notes_and_status", update,
         {{"update_version", "0.3.0"}, {"update_notes", "Faster"}, {"download_status", "Opening download page…"}},
         {"UpdateNotesLine", "DownloadStatusLine"}},
        {"status_kind_0", status, {{"status_text", "x"}, {"status_kind", 0}}, {}},
        {"status_kind_1", status, {{"status_text", "x"}, {"status_kind", 1}}, {"StatusIconSuccess"}},
        {"status_kind_2", status, {{"status_text", "x"}, {"status_kind", 2}}, {"StatusIconError"}},
        {"status_kind_3", status, {{"status_text", "x"}, {"status_kind", 3}}, {"StatusIconWarning"}},
        {"status_kind_4", status, {{"status_text", "x"}, {"status_kind", 4}}, {"StatusIconInfo"}},
        {"status_kind_outside_range", status, {{"status_text", "x"}, {"status_kind", 5}}, {}},
    };
}

// Combines the fixture's scene helpers with a PartsCase parameter.
class NestedParts : public Views, public testing::WithParamInterface<PartsCase> {};

// Presence is judged by lookup alone, through s().item, so a missing part is not a failure in
// itself. The whole set is compared at once, so an extra part and a missing part both show up in
// one message.
TEST_P(NestedParts, ExactlyThePartsWhoseConditionsHold) {
    const PartsCase& c = GetParam();
    ASSERT_TRUE(make(c.body));
    apply(c.settings);
    std::set<QString> live;
    for (const QString& part : kNestedParts) {
        if (s().item(part)) live.insert(part);
    }
    EXPECT_EQ(live, c.live);
}

// The lambda gives each instance its case name as a suffix. GoogleTest needs these names to be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NestedParts, testing::ValuesIn(parts_cases()),
                         [](const auto& row) { return row.param.name; });

// A live view keeps itself when its inputs change; only its own parts come and go.
TEST_F(Views, PartsSwapInsideTheSameViewInstance) {
    ASSERT_TRUE(make(in_bottom_bar()));
    apply({{"status_text", "Failed"}, {"status_kind", 2}});
    // The pointer is kept only to compare identity after the state changes.
    const QQuickItem* line = item("StatusMessage");
    ASSERT_NE(s().item("StatusIconError"), nullptr);
    // Moving from kind 2 to kind 4 must keep the same StatusMessage object while its error icon is
    // swapped for the info icon.
    apply({{"status_kind", 4}});
    EXPECT_EQ(s().item("StatusMessage"), line);
    EXPECT_EQ(s().item("StatusIconError"), nullptr);
    EXPECT_NE(s().item("StatusIconInfo"), nullptr);

    // A new scene replaces the first one, and `line` is not used after this point.
    ASSERT_TRUE(make(in_card("ResultBanner")));
    apply({{"result_kind", 2}, {"result_detail", "d"}});
    const QQuickItem* banner = item("ResultBanner");
    // Clearing the detail must also remove the detail line from the same banner object.
    apply({{"result_kind", 1}, {"result_detail", ""}});
    EXPECT_EQ(s().item("ResultBanner"), banner);
    EXPECT_EQ(s().item("ResultIconWarning"), nullptr);
    EXPECT_NE(s().item("ResultIconPass"), nullptr);
    EXPECT_EQ(s().item("ResultDetailLine"), nullptr);
}

// --- Texts: what each view says, always as plain text ---

struct TextsCase {
    std::string name;
    QString body;
    Settings settings;
    std::vector<std::pair<const char*, QString>> shown;  // objectName, text
};

// The inputs carry markup such as <b>x</b> and & on purpose. Each must come back character for
// character, which happens only with plain text. While download_status is set, the Get Update
// button reads "Opening…". The banner title wraps the version in a fixed sentence.
std::vector<TextsCase> texts_cases() {
    const QString empty = in_card("FindingsEmptyState", true);
    const QString update = full_width("UpdateBanner");
    return {
        {"progress_panel",
         in_content("ProgressPanel"),
         {{"progress_text", "12 / 40 files (30.0%)"}, {"rate_text", "85.2 MB/s"}, {"elapsed_text", "01:05"},
          {"current_file", "Data/<b>x</b>.pak"}},
         {{"progressCaption", "PROGRESS"},
          {"progressCountText", "12 / 40 files (30.0%)"},
          {"progressRateText", "85.2 MB/s"},
          {"progressElapsedText", "01:05"},
          {"CurrentFileLine", "Data/<b>x</b>.pak"}}},
        {"result_banner",
         in_card("ResultBanner"),
         {{"result_kind", 1}, {"result_title", "PASS — All files clean"}, {"result_detail", "All 3 files match"}},
         {{"resultTitle", "PASS — All files clean"}, {"ResultDetailLine", "All 3 files match"}}},
        {"findings_header",
         in_card("FindingsHeader"),
         {},
         {{"findingsHeaderPath", "PATH"},
          {"findingsHeaderType", "TYPE"},
          {"findingsHeaderDetails", "DETAILS"},
          {"findingsHeaderActions", "ACTIONS"}}},
        {"empty_before_any_result",
         empty,
         {},
         {{"emptyStateTitle", "No results yet"},
          {"emptyStateHint", "Run a verification to compare this folder against its baseline."}}},
        {"empty_needs_reverify",
         empty,
         {{"needs_reverify", true}, {"findings_filter", 2}},
         {{"emptyStateTitle", "No findings left to show"},
          {"emptyStateHint", "Run Verify to re-check the folder against the baseline."}}},
        {"empty_clean_under_all",
         empty,
         {{"result_kind", 1}},
         {{"emptyStateTitle", "Every file matches the baseline"},
          {"emptyStateHint", "Switch filters above, or copy the report for the full picture."}}},
        {"empty_after_failed_run",
         empty,
         {{"result_kind", 3}},
         {{"emptyStateTitle", "No results yet"},
          {"emptyStateHint", "Run a verification to compare this folder against its baseline."}}},
        {"empty_category",
         empty,
         {{"result_kind", 3}, {"finding_count", 2}, {"findings_filter", 1}},
         {{"emptyStateTitle", "Nothing in this category"},
          {"emptyStateHint", "Switch filters above, or copy the report for the full picture."}}},
        {"update_offered",
         update,
         {{"update_version", "0.3.0-<i>rc</i>"}, {"update_notes", "Faster & <b>safer</b>"}},
         {{"updateBannerTitle", "Quorvantis v0.3.0-<i>rc</i> is available"},
          {"UpdateNotesLine", "Faster & <b>safer</b>"},
          {"updateLaterButton", "Later"},
          {"getUpdateButton", "Get Update"}}},
        {"update_opening_page",
         update,
         {{"update_version", "0.3.0"}, {"download_status", "Opening download page…"}},
         {{"DownloadStatusLine", "Opening download page…"},
          {"updateLaterButton", "Later"},
          {"getUpdateButton", "Opening…"}}},
        {"status_line", in_bottom_bar(), {{"status_text", "Loaded: /games/<b>A</b>"}, {"status_kind", 1}},
         {{"statusText", "Loaded: /games/<b>A</b>"}}},
    };
}

class Texts : public Views, public testing::WithParamInterface<TextsCase> {};

TEST_P(Texts, ShowTheirTextsAsPlainText) {
    const TextsCase& c = GetParam();
    ASSERT_TRUE(make(c.body));
    apply(c.settings);
    for (const auto& [name, expected] : c.shown) {
        QQuickItem* shown = item(name);
        ASSERT_NE(shown, nullptr);
        // A button shows its label.
        if (!shown->inherits("QQuickText")) shown = in(shown, "bannerButtonLabel");
        ASSERT_NE(shown, nullptr) << name;
        EXPECT_EQ(shown->property("text").toString(), expected) << name;
    }
    // Beyond the listed texts, every Text item anywhere in the scene, shown or not, must be plain
    // text, so markup in file names or notes is never rendered.
    std::vector<QQuickItem*> texts;
    // A std::function rather than a plain lambda, so the walk can call itself.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
        for (QQuickItem* child : parent->childItems()) {
            if (child->inherits("QQuickText")) texts.push_back(child);
            walk(child);
        }
    };
    walk(app());
    for (const QQuickItem* text : texts) {
        EXPECT_EQ(text->property("textFormat").toInt(), Qt::PlainText) << text->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Texts, testing::ValuesIn(texts_cases()),
                         [](const auto& row) { return row.param.name; });

// --- Geometry at the widths the window gives the views (card views: window - 68) ---

double natural_width(const QQuickItem* text) { return std::ceil(text->implicitWidth()); }
// Both helpers round the implicit size up to a whole pixel, so a text 57.3 wide is expected at 58.
// This is the size the layout tests expect the views to give a text.
double natural_height(const QQuickItem* text) { return std::ceil(text->implicitHeight()); }

// Each coordinate is compared within 1e-6 and reported with `what`, so a mismatch names the part
// and the edge that is off.
void expect_rect(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << what;
}

TEST_F(Views, FindingRowsStandFortyHighFourApartAcrossTheCard) {
    // A fresh scene is made for each window width. The table fills the card: 1000 - 68 = 932 or
    // 900 - 68 = 832 wide, and 780 high. Rows stand 40 high at y = 44 * i, so three rows give a
    // content height of 3 * 40 + 2 * 4 = 128.
    for (const int window : {1000, 900}) {
        SCOPED_TRACE(window);
        ASSERT_TRUE(make(in_card("FindingsTable", true)));
        // The width changes before the rows are assigned, so the rows are laid out at the new
        // width from the start.
        app()->setWidth(window);
        set_rows(numbered_rows(3));
        expect_rect(rect_in(item("FindingsTable"), item("host")), {0, 0, window - 68.0, kHeight}, "table");
        for (int i = 0; i < 3; ++i) {
            const QQuickItem* r = row(i);
            ASSERT_NE(r, nullptr);
            expect_rect({r->x(), r->y(), r->width(), r->height()}, {0, 44.0 * i, window - 68.0, 40}, "row");
        }
        EXPECT_EQ(item("findingsList")->property("contentHeight").toReal(), 128);
    }
}

// Fixed cells of 3, 118 and 190; path and detail share the rest 5 : 4 from
// their natural widths; the two buttons share the actions cell equally.
TEST_F(Views, FindingRowCellsAndButtons) {
    ASSERT_TRUE(make(in_card("FindingsTable", true)));
    set_rows({{"Game/a.pak", "Hash Mismatch", "Content corrupted or modified"},
              {"Game/Content/Paks/a_rather_longer_path.pak", "Hash Mismatch", "Content corrupted or modified"}});
    QQuickItem* r = row(0);
    ASSERT_NE(r, nullptr);
    auto at = [&](const char* name) { return rect_in(in(r, name), r); };
    const double path_natural = natural_width(in(r, "findingPath"));
    const double detail_natural = natural_width(in(r, "findingDetail"));
    // 383 is the space the row keeps for itself: padding of 12 at each end, four gaps of 12, and
    // the fixed 3, 118 and 190 cells. With natural widths of 60 and 180, spare is 932 - 383 - 240
    // = 309, and the path gets 60 + 309 * 5 / 9 ≈ 231.7.
    const double spare = 932 - 383 - path_natural - detail_natural;
    const double path_width = path_natural + spare * 5 / 9;
    // The stripe cell starts at the 12 padding. The stripe inside it is 22 high, centred in the
    // 40-high row at y 9. The path starts at 27 = 12 + 3 + 12. The actions cell ends at 920, 12
    // short of 932.
    expect_rect(at("findingKindStripeCell"), {12, 0, 3, 40}, "stripe cell");
    expect_rect(at("findingKindStripe"), {12, 9, 3, 22}, "stripe");
    expect_rect(at("findingPath"), {27, 0, path_width, 40}, "path");
    expect_rect(at("findingKind"), {27 + path_width + 12, 0, 118, 40}, "kind");
    expect_rect(at("findingDetail"), {27 + path_width + 142, 0, detail_natural + spare * 4 / 9, 40}, "detail");
    expect_rect(at("findingActions"), {730, 0, 190, 40}, "actions");

    QQuickItem* reveal = in(r, "findingReveal");
    QQuickItem* ignore = in(r, "findingIgnore");
    // 41 is what a row button adds to its label: 11 before the 13-wide glyph, 6 after it, and 11
    // after the label. This matches the glyph at 11 and the label at 30 below.
    const double reveal_natural = natural_width(in(reveal, "rowButtonLabel")) + 41;
    const double ignore_natural = natural_width(in(ignore, "rowButtonLabel")) + 41;
    // The 6 gap between the two buttons is taken out first. Whatever is left after both natural
    // widths is split evenly between the buttons.
    const double share = (190 - 6 - reveal_natural - ignore_natural) / 2;
    // The buttons are 32 high, centred in the 40-high row at y 4. The 13-square glyph sits at y
    // 9.5, centred in 32.
    expect_rect(at("findingReveal"), {730, 4, reveal_natural + share, 32}, "reveal");
    expect_rect(rect_in(ignore, r), {730 + reveal_natural + share + 6, 4, ignore_natural + share, 32}, "ignore");
    expect_rect(rect_in(in(reveal, "rowButtonGlyph"), reveal), {11, 9.5, 13, 13}, "reveal glyph");
    expect_rect(rect_in(in(reveal, "rowButtonLabel"), reveal), {30, 0, reveal_natural + share - 41, 32}, "label");

    // Each row solves its own layout from its own texts.
    EXPECT_GT(rect_in(in(row(1), "findingKind"), row(1)).x(), at("findingKind").x());
}

TEST_F(Views, FindingsHeaderColumns) {
    ASSERT_TRUE(make(in_card("FindingsHeader")));
    QQuickItem* header = item("FindingsHeader");
    expect_rect(rect_in(header, item("host")), {0, 0, 932, 30}, "strip");
    auto at = [&](const char* name) { return rect_in(item(name), header); };
    const double path_natural = natural_width(item("findingsHeaderPath"));
    const double details_natural = natural_width(item("findingsHeaderDetails"));
    // The header's fixed space is 24 for two paddings of 12, 36 for three gaps of 12, then the
    // fixed 118 and 190. There is no stripe cell, so PATH starts at 12 while the row paths start
    // at 27. ACTIONS still lines up with the rows' actions cell at 730.
    const double spare = 932 - 24 - 36 - 118 - 190 - path_natural - details_natural;
    const double path_width = path_natural + spare * 5 / 9;
    expect_rect(at("findingsHeaderPath"), {12, 0, path_width, 30}, "PATH");
    expect_rect(at("findingsHeaderType"), {24 + path_width, 0, 118, 30}, "TYPE");
    expect_rect(at("findingsHeaderDetails"), {154 + path_width, 0, details_natural + spare * 4 / 9, 30}, "DETAILS");
    expect_rect(at("findingsHeaderActions"), {730, 0, 190, 30}, "ACTIONS");
}

TEST_F(Views, ResultBannerHeightIconAndTextColumn) {
    ASSERT_TRUE(make(in_card("ResultBanner")));
    apply({{"result_kind", 3}, {"result_title", "FAIL — Could not read the baseline"}});
    QQuickItem* banner = item("ResultBanner");
    const double title_height = natural_height(item("resultTitle"));
    // There is 12 of padding above and below the title, with a minimum height of 46. A title 17
    // high gives max(46, 41) = 46.
    double height = std::max(46.0, title_height + 24);
    expect_rect(rect_in(banner, item("host")), {0, 0, 932, height}, "banner");
    // The 20-wide icon at 12 spans the padded height. The text column follows 10 after it, at 42,
    // and is only as wide as the title's natural width.
    expect_rect(rect_in(item("ResultIconFailed"), banner), {12, 12, 20, height - 24}, "icon");
    const QRectF column = rect_in(item("resultTextColumn"), banner);
    expect_rect(column, {42, 12, natural_width(item("resultTitle")), height - 24}, "column");
    expect_rect(rect_in(item("resultTitle"), banner), column, "title fills the column");

    apply({{"result_detail", "2 missing, 1 corrupted"}});
    // A detail adds a gap of 1 plus its own height under the title.
    height = std::max(46.0, title_height + 1 + natural_height(item("ResultDetailLine")) + 24);
    EXPECT_EQ(banner->height(), height);

    // Without an icon the column starts at the padding; a long detail is cut, and a long title too
    // (the filler after the column keeps its spacing).
    apply({{"result_kind", 7}, {"result_detail", QString(300, QLatin1Char('x'))}});
    // With no icon the column starts at 12 and may grow to 932 - 24 - 10 = 898, the 10 being the
    // spacing kept before the filler after it. A 300-character detail is cut there; the short
    // title is not.
    EXPECT_EQ(rect_in(item("resultTextColumn"), banner).x(), 12);
    EXPECT_EQ(item("resultTextColumn")->width(), 932 - 24 - 10);
    EXPECT_TRUE(item("ResultDetailLine")->property("truncated").toBool());
    EXPECT_FALSE(item("resultTitle")->property("truncated").toBool());
    // A long title is cut at the same 898 and does not widen the banner.
    apply({{"result_title", QString(300, QLatin1Char('x'))}});
    EXPECT_EQ(banner->width(), 932);
    EXPECT_EQ(item("resultTextColumn")->width(), 932 - 24 - 10);
    EXPECT_TRUE(item("resultTitle")->property("truncated").toBool());
    EXPECT_EQ(item("resultTitle")->width(), 932 - 24 - 10);
}

TEST_F(Views, ProgressPanelRowsBarAndCentredFill) {
    ASSERT_TRUE(make(in_content("ProgressPanel")));
    apply({{"rate_text", "85.2 MB/s"}, {"elapsed_text", "01:05"}, {"current_file", "Data/a.pak"}});
    QQuickItem* panel = item("ProgressPanel");
    QQuickItem* top = item("progressTopRow");
    QQuickItem* bottom = item("progressBottomRow");
    const double top_height = top->property("preferredHeight").toReal();
    const double bottom_height = bottom->property("preferredHeight").toReal();
    // 50 is the panel's fixed vertical space: 14 padding above, an 8 gap, the 6-high bar, another
    // 8 gap, and 14 padding below. Setting the window to exactly this height leaves nothing for
    // the filler under the panel.
    const double natural = top_height + bottom_height + 50;
    app()->setHeight(natural);
    ASSERT_TRUE(s().settle());
    // The panel is inset 18 in the 1000-wide window, so it is 964 wide. Its rows are inset 16, so
    // they are 932 wide.
    expect_rect(rect_in(panel, app()), {18, 0, 964, natural}, "panel");
    expect_rect(rect_in(top, panel), {16, 14, 932, top_height}, "top row");
    expect_rect(rect_in(item("progressTrack"), panel), {16, 14 + top_height + 8, 932, 6}, "bar");
    expect_rect(rect_in(bottom, panel), {16, 28 + top_height + 8, 932, bottom_height}, "bottom row");
    // Caption at the left; gauge, rate, clock and elapsed time packed at the right, 10 apart.
    const QRectF elapsed = rect_in(item("progressElapsedText"), top);
    EXPECT_EQ(rect_in(item("progressCaption"), top).x(), 0);
    EXPECT_EQ(elapsed.right(), 932);
    // The clock icon is 14 wide and sits 10 before the elapsed text, hence x - 24. It is as tall
    // as the row.
    EXPECT_EQ(rect_in(item("progressClockIcon"), top), QRectF(elapsed.x() - 24, 0, 14, top_height));
    // Icon and count at the left, the current file at the right end.
    EXPECT_EQ(rect_in(item("progressFilesIcon"), bottom), QRectF(0, 0, 14, bottom_height));
    // The count follows the 14-wide files icon after an 8 gap.
    EXPECT_EQ(rect_in(item("progressCountText"), bottom).x(), 22);
    EXPECT_EQ(rect_in(item("CurrentFileLine"), bottom).right(), 932);

    // 100 spare in the column: the panel and the stretching cell below take 50 each,
    // the panel's two rows 25 each; the bar stays 6 high.
    app()->setHeight(natural + 100);
    ASSERT_TRUE(s().settle());
    EXPECT_EQ(panel->height(), natural + 50);
    EXPECT_EQ(top->height(), top_height + 25);
    EXPECT_EQ(bottom->height(), bottom_height + 25);
    EXPECT_EQ(item("progressTrack")->height(), 6);

    // A path too long for the row is cut; the count keeps its full width.
    apply({{"current_file", QString(400, QLatin1Char('d'))}});
    EXPECT_TRUE(item("CurrentFileLine")->property("truncated").toBool());
    EXPECT_EQ(item("progressCountText")->width(), natural_width(item("progressCountText")));
    EXPECT_EQ(rect_in(item("CurrentFileLine"), bottom).right(), 932);
}

// The fill grows from the middle of the track towards both ends.
TEST_F(Views, ProgressFillIsCentred) {
    ASSERT_TRUE(make(in_content("ProgressPanel")));
    // progress is a percentage of the 932-wide track: width = 932 * progress / 100 and x = (932 -
    // width) / 2. For example, 30 gives a fill 279.6 wide at 326.2, and 0 gives a zero-wide fill
    // at the midpoint, 466.
    for (const auto& [progress, x, width] :
         std::vector<std::tuple<double, double, double>>{{0, 466, 0}, {30, 326.2, 279.6}, {50, 233, 466},
                                                         {60, 186.4, 559.2}, {100, 0, 932}}) {
        SCOPED_TRACE(progress);
        apply({{"progress", progress}});
        const QQuickItem* fill = item("progressFill");
        EXPECT_NEAR(fill->x(), x, 1e-4);
        EXPECT_NEAR(fill->width(), width, 1e-4);
        EXPECT_EQ(fill->height(), 6);
    }
}

TEST_F(Views, UpdateBannerRowCentredOrFitted) {
    ASSERT_TRUE(make(full_width("UpdateBanner")));
    apply({{"update_version", "0.3.0"}});
    QQuickItem* banner = item("UpdateBanner");
    QQuickItem* row = item("updateBannerRow");
    const double title_height = natural_height(item("updateBannerTitle"));
    // There is 10 of padding above and below. The row is at least 32 high, the buttons' height, so
    // a short title gives a 52-high banner.
    EXPECT_EQ(banner->height(), std::max(32.0, title_height) + 20);
    EXPECT_EQ(banner->width(), kWidth);
    // Narrower than the window: every cell at its natural width, the group centred.
    const double natural = row->property("preferredWidth").toReal() - 34;
    EXPECT_EQ(rect_in(item("updateBannerArrow"), banner),
              QRectF(20 + (966 - natural) / 2, 10, 18, banner->height() - 20));
    EXPECT_EQ(item("updateBannerSpacer")->width(), 0);
    const QRectF later = rect_in(item("updateLaterButton"), banner);
    const QRectF get = rect_in(item("getUpdateButton"), banner);
    EXPECT_EQ(later.y(), 10);
    EXPECT_EQ(later.height(), 32);
    // Later and Get Update stand 10 apart. The group's right end mirrors the arrow's offset from
    // the left.
    EXPECT_EQ(get.x(), later.right() + 10);
    EXPECT_EQ(get.right(), kWidth - 14 - (966 - natural) / 2);
    // A banner button's label is inset 11 on each side, so a button is its label's natural width
    // plus 22.
    EXPECT_EQ(rect_in(in(item("getUpdateButton"), "bannerButtonLabel"), item("getUpdateButton")),
              QRectF(11, 0, get.width() - 22, 32));

    // Notes 2 below the title; notes wider than the window: fitted from the left, notes cut, buttons kept at
    // their natural widths (the notes column takes the whole shortfall).
    for (const int length : {150, 400}) {
        // The sentence is 39 characters long. Repeating it length / 39 + 1 times and cutting to
        // `length` gives exactly 150 or 400 characters, both wider than the window.
        apply({{"update_notes", QStringLiteral("Faster verification of large archives. ").repeated(length / 39 + 1).left(length)}});
        EXPECT_EQ(rect_in(item("UpdateNotesLine"), item("updateBannerTitleColumn")).y(),
                  item("updateBannerTitle")->height() + 2);
        // Once the cells no longer fit, the group starts at the left padding instead of being
        // centred.
        EXPECT_EQ(rect_in(item("updateBannerArrow"), banner).x(), 20) << length;
        EXPECT_TRUE(item("UpdateNotesLine")->property("truncated").toBool()) << length;
        EXPECT_EQ(rect_in(item("getUpdateButton"), banner).right(), kWidth - 14) << length;
        EXPECT_EQ(rect_in(item("getUpdateButton"), banner).y(), 10);
        for (const char* name : {"updateLaterButton", "getUpdateButton"}) {
            QQuickItem* label = in(item(name), "bannerButtonLabel");
            EXPECT_EQ(item(name)->width(), natural_width(label) + 22) << name << " " << length;
            EXPECT_FALSE(label->property("truncated").toBool()) << name << " " << length;
        }
        EXPECT_EQ(rect_in(item("updateLaterButton"), banner).x(),
                  rect_in(item("updateBannerTitleColumn"), banner).right() + 20)
            << "the spacer is 0 wide: the notes column ends 20 before Later";
    }
}

TEST_F(Views, StatusLineSharesTheBarOnlyWithAnIcon) {
    ASSERT_TRUE(make(in_bottom_bar()));
    apply({{"status_text", "Report copied to clipboard!"}, {"status_kind", 0}});
    QQuickItem* bar = item("host");
    const double text_width = natural_width(item("statusText"));
    // No icon: natural width, flush with the bar's right padding.
    expect_rect(rect_in(item("StatusMessage"), bar), {kWidth - 20 - text_width, 0, text_width, 32}, "kind 0");
    expect_rect(rect_in(item("statusText"), item("StatusMessage")), {0, 0, text_width, 32}, "kind 0 text");

    // An icon: the spacer and the message share the free width.
    apply({{"status_kind", 1}});
    // free is what the row leaves after 40 of padding, 8 of spacing, and the message's natural
    // width: a 16-wide icon, a 6 gap and the text. The spacer and the message each take half of
    // it. With a 200-wide text, free = 1000 - 48 - 222 = 730, and the message is 222 + 365 = 587
    // wide.
    const double free = kWidth - 40 - 8 - (16 + 6 + text_width);
    expect_rect(rect_in(item("StatusMessage"), bar), {20 + free / 2 + 8, 0, 22 + text_width + free / 2, 32}, "kind 1");
    expect_rect(rect_in(item("StatusIconSuccess"), item("StatusMessage")), {0, 0, 16, 32}, "icon");
    EXPECT_EQ(rect_in(item("statusText"), item("StatusMessage")).x(), 22);

    // A 300-character message is cut, and the message still ends at the bar's right padding.
    apply({{"status_text", QString(300, QLatin1Char('s'))}});
    EXPECT_TRUE(item("statusText")->property("truncated").toBool());
    EXPECT_EQ(rect_in(item("StatusMessage"), bar).right(), kWidth - 20);
}

TEST_F(Views, EmptyStateGroupStandsInTheMiddle) {
    ASSERT_TRUE(make(in_card("FindingsEmptyState", true)));
    QQuickItem* empty = item("FindingsEmptyState");
    // The empty state fills the whole 932 by 780 card.
    expect_rect(rect_in(empty, item("host")), {0, 0, 932, kHeight}, "empty state");
    const QRectF icons = rect_in(item("emptyStateIconRow"), empty);
    const QRectF title = rect_in(item("emptyStateTitle"), empty);
    const QRectF hint = rect_in(item("emptyStateHint"), empty);
    EXPECT_EQ(icons.height(), 26);
    // The 22-wide icon is centred in the 932-wide row: (932 - 22) / 2 = 455.
    expect_rect(rect_in(item("EmptyStateIconNoResults"), item("emptyStateIconRow")), {455, 0, 22, 26}, "icon");
    EXPECT_EQ(title, QRectF(0, icons.bottom() + 8, 932, natural_height(item("emptyStateTitle"))));
    EXPECT_EQ(hint, QRectF(0, title.bottom() + 8, 932, natural_height(item("emptyStateHint"))));
    // Equal spacers above and below keep the group of icon, title and hint in the vertical middle.
    EXPECT_EQ(item("emptyStateTopSpacer")->height(), item("emptyStateBottomSpacer")->height());
}

// --- Colours in both schemes ---

struct Paint {
    const char* item;      // objectName; the first one in tree order
    const char* property;  // a colour property of that item
    const char* role;      // the Theme role it shows, or kTransparent
};

// paint_colour compares this by content through std::string_view, not by pointer.
constexpr const char* kTransparent = "transparent";

// What a Paint expects in one scheme.
QColor paint_colour(const Paint& p, bool dark) {
    // kTransparent is never passed to Theme; it stands for a fully transparent colour. Every other
    // role is resolved by Theme::in_scheme for the requested scheme.
    return std::string_view(p.role) == kTransparent ? QColor(Qt::transparent) : Theme::in_scheme(p.role, dark);
}

// `dark` chooses the palette installed before the scene is built. `rows`, when not empty, are
// assigned after the settings.
struct ColoursCase {
    std::string name;
    QString body;
    Settings settings;
    std::vector<FindingRow> rows;
    bool dark;
    std::vector<Paint> paints;
};

std::vector<ColoursCase> colours_cases() {
    const QString banner = in_card("ResultBanner");
    const QString status = in_bottom_bar();
    const QString table = in_card("FindingsTable", true);
    const QString update = full_width("UpdateBanner");
    const QString progress = in_content("ProgressPanel");
    const QString empty = in_card("FindingsEmptyState", true);
    // Builds a one-row table whose row has the given kind, and checks that row's stripe and kind
    // text.
    auto row_case = [&](std::string name, QString kind, bool dark, const char* tint, const char* text) {
        return ColoursCase{std::move(name), table, {}, {{"a", kind, "d"}}, dark,
                           {{"findingKindStripe", "color", tint}, {"findingKind", "color", text}}};
    };
    // Only the exact kinds "Untracked" and "Size Mismatch" are amber. "untracked", and "Size
    // Mismatch " with a trailing blank, fall to red like Missing and Hash Mismatch. Result kind 9
    // is painted like a failure. While download_status is set, both update buttons show
    // disabled_label text, and Get Update's fill turns from update_action to accent.
    return {
        {"result_pass_light", banner, {{"result_kind", 1}, {"result_detail", "d"}}, {}, false,
         {{"ResultBanner", "color", "success_bg"}, {"resultTitle", "color", "success_text"},
          {"ResultIconPass", "color", "success"}, {"ResultDetailLine", "color", "text_muted"}}},
        {"result_warning_dark", banner, {{"result_kind", 2}}, {}, true,
         {{"ResultBanner", "color", "warning_bg"}, {"resultTitle", "color", "warning_text"},
          {"ResultIconWarning", "color", "warning"}}},
        {"result_failed_dark", banner, {{"result_kind", 3}, {"result_detail", "d"}}, {}, true,
         {{"ResultBanner", "color", "danger_bg"}, {"resultTitle", "color", "danger_text"},
          {"ResultIconFailed", "color", "danger"}, {"ResultDetailLine", "color", "text_muted"}}},
        {"result_unknown_kind_is_red", banner, {{"result_kind", 9}}, {}, false,
         {{"ResultBanner", "color", "danger_bg"}, {"resultTitle", "color", "danger_text"}}},
        {"status_none", status, {{"status_text", "t"}, {"status_kind", 0}}, {}, false,
         {{"statusText", "color", "text_muted"}}},
        {"status_success", status, {{"status_text", "t"}, {"status_kind", 1}}, {}, false,
         {{"statusText", "color", "success_text"}, {"StatusIconSuccess", "color", "success_text"}}},
        {"status_error_dark", status, {{"status_text", "t"}, {"status_kind", 2}}, {}, true,
         {{"statusText", "color", "danger_text"}, {"StatusIconError", "color", "danger_text"}}},
        {"status_warning", status, {{"status_text", "t"}, {"status_kind", 3}}, {}, false,
         {{"statusText", "color", "warning_text"}, {"StatusIconWarning", "color", "warning_text"}}},
        {"status_info_dark", status, {{"status_text", "t"}, {"status_kind", 4}}, {}, true,
         {{"statusText", "color", "accent"}, {"StatusIconInfo", "color", "accent"}}},
        row_case("row_untracked_amber", "Untracked", false, "warning", "warning_text"),
        row_case("row_size_mismatch_amber_dark", "Size Mismatch", true, "warning", "warning_text"),
        row_case("row_missing_red", "Missing", false, "danger", "danger_text"),
        row_case("row_hash_mismatch_red_dark", "Hash Mismatch", true, "danger", "danger_text"),
        row_case("row_lower_case_untracked_red", "untracked", false, "danger", "danger_text"),
        row_case("row_trailing_blank_red", "Size Mismatch ", false, "danger", "danger_text"),
        {"row_texts_light", table, {}, {{"a", "Missing", "d"}}, false,
         {{"FindingRowView", "color", "app_background"}, {"findingPath", "color", "text_primary"},
          {"findingDetail", "color", "text_muted"}, {"rowButtonLabel", "color", "text_muted"},
          {"rowButtonFace", "color", kTransparent}, {"LocateIcon", "color", "text_muted"}}},
        {"progress_light", progress, {{"current_file", "f"}}, {}, false,
         {{"ProgressPanel", "color", "surface"}, {"progressTrack", "color", "progress_track"},
          {"progressFill", "color", "accent"}, {"progressCaption", "color", "caption_text"},
          {"progressRateText", "color", "accent"}, {"progressElapsedText", "color", "text_muted"},
          {"progressGaugeIcon", "color", "accent"}, {"progressClockIcon", "color", "text_subtle"},
          {"CurrentFileLine", "color", "text_subtle"}}},
        {"progress_dark", progress, {}, {}, true,
         {{"ProgressPanel", "color", "surface"}, {"progressTrack", "color", "progress_track"},
          {"progressFill", "color", "accent"}, {"progressCaption", "color", "caption_text"},
          {"progressCountText", "color", "text_muted"}, {"progressFilesIcon", "color", "text_subtle"}}},
        {"header_dark", in_card("FindingsHeader"), {}, {}, true,
         {{"FindingsHeader", "color", "app_background"}, {"findingsHeaderPath", "color", "text_subtle"}}},
        {"empty_light", empty, {{"result_kind", 1}}, {}, false,
         {{"emptyStateTitle", "color", "text_muted"}, {"emptyStateHint", "color", "text_subtle"},
          {"EmptyStateIconClean", "color", "success"}}},
        {"update_enabled_dark", update, {{"update_version", "1"}, {"update_notes", "n"}}, {}, true,
         {{"UpdateBanner", "color", "accent_subtle"}, {"updateBannerArrow", "color", "accent"},
          {"updateBannerTitle", "color", "text_primary"}, {"UpdateNotesLine", "color", "text_muted"}}},
        {"update_buttons_enabled_light", update, {{"update_version", "1"}}, {}, false,
         {{"updateLaterButton", "fill", "surface"}, {"updateLaterButton", "labelColor", "text_primary"},
          {"getUpdateButton", "fill", "update_action"}, {"getUpdateButton", "labelColor", "on_accent"}}},
        {"update_buttons_disabled_dark", update, {{"update_version", "1"}, {"download_status", "o"}}, {}, true,
         {{"updateLaterButton", "fill", "surface"}, {"updateLaterButton", "labelColor", "disabled_label"},
          {"getUpdateButton", "fill", "accent"}, {"getUpdateButton", "labelColor", "disabled_label"},
          {"DownloadStatusLine", "color", "text_muted"}}},
    };
}

class Colours : public Views, public testing::WithParamInterface<ColoursCase> {};

TEST_P(Colours, FollowStateAndScheme) {
    const ColoursCase& c = GetParam();
    // The palette goes in before make(), so the views are built in the case's scheme. TearDown
    // restores the light palette.
    QGuiApplication::setPalette(scheme_palette(c.dark));
    ASSERT_TRUE(make(c.body));
    apply(c.settings);
    if (!c.rows.empty()) set_rows(c.rows);
    for (const Paint& p : c.paints) {
        const QQuickItem* painted = item(p.item);
        ASSERT_NE(painted, nullptr);
        // Colours are compared exactly, so each must match the Theme colour in every channel,
        // alpha included.
        EXPECT_EQ(painted->property(p.property).value<QColor>(), paint_colour(p, c.dark))
            << p.item << "." << p.property << " " << p.role;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Colours, testing::ValuesIn(colours_cases()),
                         [](const auto& row) { return row.param.name; });

// A few pixels of the rendered views, and a scheme switch that repaints a live
// view without re-creating it.
TEST_F(Views, RenderedPixelsFollowTheScheme) {
    struct Sample {
        const char* item;
        QPointF at;        // in the item's coordinates
        const char* role;  // the opaque Theme colour seen there
    };
    // Each point lies where only the named surface shows: the banner far to the right of a
    // one-letter title, the track near its left end away from the centred half-width fill, and the
    // fill well inside its own width.
    const std::vector<Sample> samples = {
        {"ResultBanner", {900, 10}, "warning_bg"},    {"progressTrack", {4, 3}, "progress_track"},
        {"progressFill", {200, 3}, "accent"},         {"UpdateBanner", {4, 4}, "accent_subtle"},
        {"bannerButtonFace", {4, 16}, "surface"},
    };
    // All three views sit in one column with a filler last, without hosts or objectNames on the
    // Loaders.
    ASSERT_TRUE(make(QStringLiteral(R"(
        StackBox {
            width: app.width
            height: app.height
            Loader { sourceComponent: %1 }
            Loader { sourceComponent: %2 }
            Loader { sourceComponent: %3 }
            Item {}
        })").arg(bound("ResultBanner"), bound("ProgressPanel"), bound("UpdateBanner"))));
    apply({{"result_kind", 2}, {"result_title", "t"}, {"progress", 50}, {"update_version", "1"}});
    const QQuickItem* banner = item("ResultBanner");
    // The scheme changes on the live scene, with no make() in between. Each grab must show the new
    // colours.
    for (const bool dark : {false, true}) {
        QGuiApplication::setPalette(scheme_palette(dark));
        const QImage image = s().grab();
        for (const Sample& sample : samples) {
            const QPoint at = item(sample.item)->mapToScene(sample.at).toPoint();
            EXPECT_EQ(image.pixelColor(at), Theme::in_scheme(sample.role, dark)) << sample.item << " dark " << dark;
        }
    }
    // The banner found at the start is still the one in the scene, so the scheme switch repainted
    // it rather than rebuilding it.
    EXPECT_EQ(item("ResultBanner"), banner);
}

// --- Controls: which callback a click raises, with which argument ---

struct ClickCase {
    std::string name;
    QString body;
    Settings settings;
    std::vector<FindingRow> rows;
    const char* target;  // objectName; inside row `row` when that is not -1
    // -1 looks the target up anywhere in the scene. Any other value looks only inside that row.
    int row;
    Qt::MouseButton button;
    // The expected `calls` after the click; empty when nothing may be raised.
    QString calls;
};

std::vector<ClickCase> click_cases() {
    const QString table = in_card("FindingsTable", true);
    const QString update = full_width("UpdateBanner");
    const Settings offered = {{"update_version", "0.3.0"}};
    const Settings opening = {{"update_version", "0.3.0"}, {"download_status", "Opening download page…"}};
    const QString long_path = QStringLiteral("Game/") + QString(300, QLatin1Char('p')) + QStringLiteral(".pak");
    // Row 4 of 6 is file_4. The 300-character path is shown elided but must reach the callback
    // whole. A right click, a click on row text or on the banner title, and a click on either
    // update button while download_status is set all raise nothing.
    return {
        {"reveal_fifth_row", table, {}, numbered_rows(6), "findingReveal", 4, Qt::LeftButton,
         "reveal_finding(Game/Data/file_4.pak)"},
        {"ignore_fifth_row", table, {}, numbered_rows(6), "findingIgnore", 4, Qt::LeftButton,
         "ignore_finding(Game/Data/file_4.pak)"},
        {"reveal_passes_the_whole_elided_path", table, {}, {{long_path, "Untracked", ""}}, "findingReveal", 0,
         Qt::LeftButton, "reveal_finding(" + long_path + ")"},
        {"right_button_does_nothing", table, {}, numbered_rows(1), "findingIgnore", 0, Qt::RightButton, ""},
        {"row_text_is_no_control", table, {}, numbered_rows(1), "findingPath", 0, Qt::LeftButton, ""},
        {"later", update, offered, {}, "updateLaterButton", -1, Qt::LeftButton, "update_later()"},
        {"get_update", update, offered, {}, "getUpdateButton", -1, Qt::LeftButton, "open_download_page()"},
        {"later_disabled_while_opening", update, opening, {}, "updateLaterButton", -1, Qt::LeftButton, ""},
        {"get_update_disabled_while_opening", update, opening, {}, "getUpdateButton", -1, Qt::LeftButton, ""},
        {"banner_title_is_no_control", update, offered, {}, "updateBannerTitle", -1, Qt::LeftButton, ""},
    };
}

class Clicks : public Views, public testing::WithParamInterface<ClickCase> {};

TEST_P(Clicks, RaiseTheirCallbackOnce) {
    const ClickCase& c = GetParam();
    ASSERT_TRUE(make(c.body));
    apply(c.settings);
    if (!c.rows.empty()) set_rows(c.rows);
    // A missing row or a missing target leaves nullptr, which stops the case at the next line.
    QQuickItem* target = c.row < 0 ? item(c.target) : (row(c.row) ? in(row(c.row), c.target) : nullptr);
    ASSERT_NE(target, nullptr);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // The click goes through the window at the target's centre with the case's button, unlike
    // click(), which always uses the left button.
    QTest::mouseClick(&s().window(), c.button, Qt::NoModifier, centre.toPoint());
    ASSERT_TRUE(s().settle());
    EXPECT_EQ(calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, Clicks, testing::ValuesIn(click_cases()),
                         [](const auto& row) { return row.param.name; });

// Hovering an enabled button changes only its own face and glyph; a disabled
// one keeps its resting look. Leaving restores the resting look.
struct HoverCase {
    std::string name;
    QString body;
    Settings settings;
    bool dark;
    // The objectName of the button the pointer rests on.
    const char* target;
    std::vector<Paint> hovered;
    std::vector<Paint> resting;
};

// Each hovered list also names a neighbour that must not change: hovering Reveal leaves EyeOffIcon
// muted, and hovering Later leaves Get Update at update_action. In ignore_dark, the rowButtonFace
// checked stays transparent while Ignore is hovered, so the face found by that name is not the
// hovered button's face.
std::vector<HoverCase> hover_cases() {
    const QString table = in_card("FindingsTable", true);
    const QString update = full_width("UpdateBanner");
    return {
        {"reveal", table, {}, false, "findingReveal",
         {{"LocateIcon", "color", "text_primary"}, {"EyeOffIcon", "color", "text_muted"},
          {"rowButtonFace", "color", "control"}, {"rowButtonLabel", "color", "text_muted"}},
         {{"LocateIcon", "color", "text_muted"}, {"rowButtonFace", "color", kTransparent}}},
        {"ignore_dark", table, {}, true, "findingIgnore",
         {{"EyeOffIcon", "color", "text_primary"}, {"LocateIcon", "color", "text_muted"},
          {"rowButtonFace", "color", kTransparent}},
         {{"EyeOffIcon", "color", "text_muted"}}},
        {"later", update, {{"update_version", "1"}}, false, "updateLaterButton",
         {{"updateLaterButton", "fill", "control"}, {"getUpdateButton", "fill", "update_action"}},
         {{"updateLaterButton", "fill", "surface"}}},
        {"get_update", update, {{"update_version", "1"}}, false, "getUpdateButton",
         {{"getUpdateButton", "fill", "update_action_hover"}}, {{"getUpdateButton", "fill", "update_action"}}},
        {"later_disabled", update, {{"update_version", "1"}, {"download_status", "o"}}, false, "updateLaterButton",
         {{"updateLaterButton", "fill", "surface"}}, {{"updateLaterButton", "fill", "surface"}}},
        {"get_update_disabled_dark", update, {{"update_version", "1"}, {"download_status", "o"}}, true,
         "getUpdateButton", {{"getUpdateButton", "fill", "accent"}}, {{"getUpdateButton", "fill", "accent"}}},
    };
}

class Hover : public Views, public testing::WithParamInterface<HoverCase> {};

TEST_P(Hover, ChangesOnlyTheHoveredEnabledButton) {
    const HoverCase& c = GetParam();
    QGuiApplication::setPalette(scheme_palette(c.dark));
    ASSERT_TRUE(make(c.body));
    apply(c.settings);
    // Rows are assigned in every case; only the table cases show them.
    set_rows({{"Game/a.pak", "Missing", ""}});
    auto expect_paints = [&](const std::vector<Paint>& paints, const char* when) {
        for (const Paint& p : paints) {
            EXPECT_EQ(item(p.item)->property(p.property).value<QColor>(), paint_colour(p, c.dark))
                << when << " " << p.item << "." << p.property << " " << p.role;
        }
    };
    hover(item(c.target));
    expect_paints(c.hovered, "hovered");
    // Moving to two pixels in from the far corner takes the pointer off the target before the
    // resting paints are read.
    QTest::mouseMove(&s().window(), QPoint(kWidth - 2, kHeight - 2));
    ASSERT_TRUE(s().settle());
    expect_paints(c.resting, "resting");
}

INSTANTIATE_TEST_SUITE_P(Cases, Hover, testing::ValuesIn(hover_cases()),
                         [](const auto& row) { return row.param.name; });

TEST_F(Views, ClickableAreasShowThePointingHand) {
    // Both bodies go into one scene, each in its own host.
    ASSERT_TRUE(make(in_card("FindingsTable", true) + full_width("UpdateBanner")));
    apply({{"update_version", "1"}});
    set_rows({{"Game/a.pak", "Missing", ""}});
    std::vector<QQuickItem*> areas;
    collect(app(), "rowButtonArea", areas);
    collect(app(), "bannerButtonArea", areas);
    // One row gives Reveal and Ignore, and the banner gives Later and Get Update: four areas in
    // all.
    ASSERT_EQ(areas.size(), 4u);
    for (const QQuickItem* area : areas) {
        EXPECT_EQ(area->cursor().shape(), Qt::PointingHandCursor);
        // The areas show the pointing hand but stay out of the Tab chain.
        EXPECT_FALSE(area->activeFocusOnTab());
    }
}

// --- Accessibility: exactly the listed texts, with their current labels ---

struct AccessibleCase {
    std::string name;
    QString body;
    Settings settings;
    std::vector<FindingRow> rows;
    std::vector<QString> labels;  // every accessible node under the scene, in tree order; all are texts
};

// The order follows the accessible tree. The progress panel reads its caption, rate and elapsed
// time from its top row before the count and file from its bottom row, and its icons add nothing.
// A row with an empty detail still has a node with an empty name, and the row buttons appear as
// their texts. While download_status is set, Get Update reads "Opening…".
std::vector<AccessibleCase> accessible_cases() {
    return {
        {"findings_header", in_card("FindingsHeader"), {}, {}, {"PATH", "TYPE", "DETAILS", "ACTIONS"}},
        {"empty_state", in_card("FindingsEmptyState", true), {{"result_kind", 1}, {"findings_filter", 3}}, {},
         {"Nothing in this category", "Switch filters above, or copy the report for the full picture."}},
        {"progress_panel", in_content("ProgressPanel"),
         {{"progress_text", "1 / 2 files (50.0%)"}, {"rate_text", "9.0 MB/s"}, {"elapsed_text", "00:07"},
          {"current_file", "Data/a.pak"}},
         {},
         {"PROGRESS", "9.0 MB/s", "00:07", "1 / 2 files (50.0%)", "Data/a.pak"}},
        {"result_banner", in_card("ResultBanner"), {{"result_kind", 2}, {"result_title", "WARNING"}, {"result_detail", "d"}},
         {}, {"WARNING", "d"}},
        {"update_banner", full_width("UpdateBanner"),
         {{"update_version", "0.3.0"}, {"update_notes", "n"}, {"download_status", "o"}}, {},
         {"Quorvantis v0.3.0 is available", "n", "o", "Later", "Opening…"}},
        {"status_line", in_bottom_bar(), {{"status_text", "Report copied to clipboard!"}, {"status_kind", 1}}, {},
         {"Report copied to clipboard!"}},
        {"findings_rows", in_card("FindingsTable", true), {},
         {{"Game/a.pak", "Size Mismatch", "Disk: 10 B vs Manifest: 12 B"}, {"Game/b.pak", "Untracked", ""}},
         {"Game/a.pak", "Size Mismatch", "Disk: 10 B vs Manifest: 12 B", "Reveal", "Ignore", "Game/b.pak", "Untracked",
          "", "Reveal", "Ignore"}},
    };
}

// Walks depth-first. A node that test::passed_through accepts is left out, but its children are
// still visited, so they take its place in the order. A null child is skipped together with its
// subtree.
void collect_accessible(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& out) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) continue;
        if (!test::passed_through(*child)) out.push_back(child);
        collect_accessible(child, out);
    }
}

class Accessibility : public Views, public testing::WithParamInterface<AccessibleCase> {};

TEST_P(Accessibility, ExactlyTheListedTexts) {
    const AccessibleCase& c = GetParam();
    ASSERT_TRUE(make(c.body));
    apply(c.settings);
    if (!c.rows.empty()) set_rows(c.rows);
    // The walk starts at the scene's window, so every accessible node in the scene counts, not
    // only those of the view under test.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&s().window());
    ASSERT_NE(window, nullptr);
    std::vector<QAccessibleInterface*> nodes;
    collect_accessible(window, nodes);
    std::vector<QString> labels;
    for (QAccessibleInterface* node : nodes) {
        // Every node must be static text. A control exposed with another role fails here, named by
        // its label.
        EXPECT_EQ(node->role(), QAccessible::StaticText) << node->text(QAccessible::Name).toStdString();
        labels.push_back(node->text(QAccessible::Name));
    }
    EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(Cases, Accessibility, testing::ValuesIn(accessible_cases()),
                         [](const auto& row) { return row.param.name; });

// The label follows what the text shows now.
TEST_F(Views, AccessibleLabelsFollowTheirTexts) {
    ASSERT_TRUE(make(in_card("FindingsEmptyState", true)));
    // The interface is taken once, before the state changes, and must report the new title without
    // being queried again.
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(item("emptyStateTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(QAccessible::Name), "No results yet");
    apply({{"needs_reverify", true}});
    EXPECT_EQ(title->text(QAccessible::Name), "No findings left to show");
}

// --- The findings list scrolls ---

TEST_F(Views, ManyRowsScroll) {
    ASSERT_TRUE(make(in_card("FindingsTable", true)));
    set_rows(numbered_rows(100));
    QQuickItem* list = item("findingsList");
    // 100 rows of 40 with 99 gaps of 4: 4000 + 396 = 4396.
    EXPECT_EQ(list->property("contentHeight").toReal(), 4396);
    EXPECT_EQ(list->property("contentY").toReal(), 0);
    EXPECT_EQ(row(99), nullptr);  // made when it comes into view

    // The wheel scrolls the list down.
    const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    // A vertical angle delta of -120 is one wheel notch towards the end of the list.
    QWheelEvent wheel(centre, centre, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&s().window(), &wheel);
    // Waits up to 30 seconds for the list to stop moving before reading its offset.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 30000));
    EXPECT_GT(list->property("contentY").toReal(), 0);

    // At the end of the list the last row stands at its place.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(s().settle());
    // At the end of the list, the view's bottom edge meets the bottom of the content.
    EXPECT_EQ(list->property("contentY").toReal(), 4396 - list->height());
    ASSERT_NE(row(99), nullptr);
    // 44 * 99 = 4356, the same pitch as the first rows.
    EXPECT_EQ(row(99)->y(), 44 * 99);

    // Reveal on a row brought into view by scrolling.
    click(in(row(99), "findingReveal"));
    EXPECT_EQ(calls(), "reveal_finding(Game/Data/file_99.pak)");
}

// A new list, even with equal records, replaces every row.
TEST_F(Views, NewListMakesAllRowsAgain) {
    ASSERT_TRUE(make(in_card("FindingsTable", true)));
    set_rows(numbered_rows(3));
    const QQuickItem* first = row(0);
    // Equal records in a new model still replace the row, so the pointer kept from the first list
    // must differ.
    set_rows(numbered_rows(3));
    ASSERT_NE(row(0), nullptr);
    EXPECT_NE(row(0), first);
    // An empty list leaves no rows at all.
    set_rows({});
    EXPECT_EQ(row(0), nullptr);
}

}  // namespace
}  // namespace qv
