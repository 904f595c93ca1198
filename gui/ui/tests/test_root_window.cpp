// The main window as a user meets it, driven through the facade: which parts
// exist in each state, what each control raises, where things are at the
// opening and the minimum size, the colours of both schemes and what the
// window tells assistive technology.
#include <QAccessible>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/layout/theme.h"
#include "window_harness.h"

namespace qv {
namespace {

using test::CallLog;
using test::log_all_calls;
using test::WindowHarness;

// The window's conditional parts, in the order of their conditions. Each lives
// in a Loader named after it plus "Slot"; the last four are the dialogs.
constexpr std::array<const char*, 19> kParts = {
    "BaselineStateIconCertified", "BaselineStateIconNotFound", "BaselineStateIconSaveFailed",
    "BaselineStateIconNoFolder",  "MainActionIconVerify",      "MainActionIconCreate",
    "UpdateBaselineButton",       "CancelButton",              "ProgressPanel",
    "ResultBanner",               "FindingsHeader",            "FindingsTable",
    "FindingsEmptyState",         "UpdateBanner",              "StatusMessage",
    "UpdateBaselineDialog",       "IgnoreFileDialog",          "SettingsDialog",
    "IgnoreListDialog"};

// Slots whose content is another component's: their insides are not the root's items.
bool is_view_slot(const QQuickItem* item) {
    // Only names ending in "Slot" can be view slots, so any other item is walked into at once.
    const QString name = item->objectName();
    if (!name.endsWith(QLatin1String("Slot"))) return false;
    // The scan starts at index 8, "ProgressPanel". The eight parts before it (the four baseline
    // icons, the two main action icons, Update Baseline and Cancel) count as the root's own items.
    // So "CancelButtonSlot" gives false and is walked into, while "ProgressPanelSlot" gives true
    // and its content is skipped.
    for (std::size_t i = 8; i < kParts.size(); ++i) {
        if (name == QLatin1String(kParts[i]) + QLatin1String("Slot")) return true;
    }
    return false;
}

// The second row's path holds markup-like text, so the reveal case can check that the callback
// receives the path exactly as stored, not rendered or stripped.
std::shared_ptr<FindingRowModel> two_rows() {
    return std::make_shared<FindingRowModel>(
        std::vector<FindingRow>{{"a.txt", "Missing", ""}, {"dir/<i>b</i>.pak", "Untracked", "x"}});
}

// Maps the item's own box into window coordinates, so items under different parents can be
// compared and matched against absolute positions.
QRectF scene_rect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Rectangles are compared as these strings so that a failing EXPECT prints both rectangles
// readably, in the same format.
std::string describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The natural width of a label as the layout measures it.
double natural_width(const QQuickItem* text) { return std::ceil(text->implicitWidth()); }

// Depth first, in child order: a child's whole subtree is searched before its later siblings, and
// the first match wins. The parent itself is never matched, and nullptr means no descendant has
// the name.
QQuickItem* child_named(QQuickItem* parent, const QString& name) {
    for (QQuickItem* child : parent->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = child_named(child, name)) return found;
    }
    return nullptr;
}

// A Theme role's colour in the light scheme.
QColor light(const char* role) { return Theme::in_scheme(role, false); }

// Only the palette's Window colour is set. The colour tests expect the window and every Theme role
// to switch schemes from this alone, and the palette is application wide, so it outlives any one
// window.
void use_scheme(bool dark) {
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor("#1C1C1C") : QColor("#FAFAFA"));
    QGuiApplication::setPalette(palette);
}

// Each test gets its own harness `h`. SetUp puts the light scheme in place and stops the test at
// once if the harness reports a load error. TearDown puts the light scheme back, because a test
// that switched to dark would otherwise leave the application palette dark for the next test.
class RootWindow : public ::testing::Test {
protected:
    void SetUp() override {
        use_scheme(false);
        // An ASSERT failing in SetUp skips the test body, so no test runs against a window that
        // failed to load.
        ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString();
    }
    void TearDown() override { use_scheme(false); }
    // The facade that every test drives: setters for inputs, getters for values the window writes
    // back.
    AppWindow& w() { return h.app(); }
    // Returns nullptr while no item has that name, so a test can check that a conditional part is
    // gone after a change.
    QQuickItem* item(const char* name) const { return h.item(QString::fromLatin1(name)); }

    WindowHarness h;
};

// --- Conditional parts ---

struct PartsCase {
    // Shown through SCOPED_TRACE so a failure names its case.
    const char* name;
    // Null means the window is shown with its defaults.
    std::function<void(AppWindow&)> setup;
    // The part names whose slots must be active; every other entry of kParts must be absent.
    std::set<std::string> live;
};

// Each case builds a fresh window, applies its inputs, shows it, then checks all 19 parts. This
// covers out-of-range values, empty models and flags that matter only together with another input.
TEST_F(RootWindow, ConditionsDecideWhichPartsExist) {
    // What a window with no inputs shows: the no-folder baseline icon, the Create main action icon
    // and the empty findings state.
    const std::set<std::string> idle = {"BaselineStateIconNoFolder", "MainActionIconCreate", "FindingsEmptyState"};
    // Removals are applied before additions, starting from idle. For example,
    // with({"BaselineStateIconCertified"}, {"BaselineStateIconNoFolder"}) gives
    // {BaselineStateIconCertified, MainActionIconCreate, FindingsEmptyState}.
    auto with = [&](std::set<std::string> add, std::set<std::string> remove = {}) {
        std::set<std::string> out = idle;
        for (const auto& r : remove) out.erase(r);
        out.insert(add.begin(), add.end());
        return out;
    };
    // Edge cases in the table: state 4 drops the no-folder icon and shows no baseline icon at all,
    // while result kind 9 still shows the banner. An empty row model keeps the empty state,
    // dismissing without a version changes nothing, and a status kind without status text shows no
    // message.
    const PartsCase cases[] = {
        {"Initial", nullptr, idle},
        {"Certified", [](AppWindow& a) { a.set_baseline_state(1); },
         with({"BaselineStateIconCertified"}, {"BaselineStateIconNoFolder"})},
        {"NotFound", [](AppWindow& a) { a.set_baseline_state(2); },
         with({"BaselineStateIconNotFound"}, {"BaselineStateIconNoFolder"})},
        {"SaveFailed", [](AppWindow& a) { a.set_baseline_state(3); },
         with({"BaselineStateIconSaveFailed"}, {"BaselineStateIconNoFolder"})},
        {"StateOutsideTheRange", [](AppWindow& a) { a.set_baseline_state(4); }, with({}, {"BaselineStateIconNoFolder"})},
        {"BaselineAndIdle", [](AppWindow& a) { a.set_has_baseline(true); },
         with({"MainActionIconVerify", "UpdateBaselineButton"}, {"MainActionIconCreate"})},
        {"BaselineAndBusy",
         [](AppWindow& a) {
             // Busy with a baseline: Cancel replaces Update Baseline and the progress panel
             // appears, while the Verify icon stays.
             a.set_has_baseline(true);
             a.set_busy(true);
         },
         with({"MainActionIconVerify", "CancelButton", "ProgressPanel"}, {"MainActionIconCreate"})},
        {"BusyWithoutBaseline", [](AppWindow& a) { a.set_busy(true); }, with({"CancelButton", "ProgressPanel"})},
        {"Result", [](AppWindow& a) { a.set_result_kind(2); }, with({"ResultBanner"})},
        {"ResultOutsideTheRange", [](AppWindow& a) { a.set_result_kind(9); }, with({"ResultBanner"})},
        {"Rows", [](AppWindow& a) { a.set_finding_rows(two_rows()); },
         with({"FindingsHeader", "FindingsTable"}, {"FindingsEmptyState"})},
        {"EmptyRows", [](AppWindow& a) { a.set_finding_rows(std::make_shared<FindingRowModel>()); }, idle},
        {"UpdateOffered", [](AppWindow& a) { a.set_update_version(QStringLiteral("0.3.0")); }, with({"UpdateBanner"})},
        {"UpdateDismissed",
         [](AppWindow& a) {
             // Both inputs are needed to test hiding an offered update. The next case shows that a
             // dismissal with no version is simply idle.
             a.set_update_version(QStringLiteral("0.3.0"));
             a.set_update_dismissed(true);
         },
         idle},
        {"DismissedWithoutVersion", [](AppWindow& a) { a.set_update_dismissed(true); }, idle},
        {"StatusWithoutKind", [](AppWindow& a) { a.set_status_text(QStringLiteral("Ready")); }, with({"StatusMessage"})},
        {"KindWithoutStatus", [](AppWindow& a) { a.set_status_kind(2); }, idle},
        {"UpdateDialog", [](AppWindow& a) { a.set_update_dialog_open(true); }, with({"UpdateBaselineDialog"})},
        {"IgnoreDialog", [](AppWindow& a) { a.set_ignore_dialog_open(true); }, with({"IgnoreFileDialog"})},
        {"Settings", [](AppWindow& a) { a.set_settings_open(true); }, with({"SettingsDialog"})},
        {"IgnoreList", [](AppWindow& a) { a.set_ignore_list_open(true); }, with({"IgnoreListDialog"})},
    };
    // A fresh harness for each case keeps state from leaking between cases. Setup runs before
    // show, so the first layout already reflects the inputs.
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop; the fixture's `h` stays unused in this test.
        WindowHarness fresh;
        ASSERT_TRUE(fresh.error().isEmpty());
        if (c.setup) c.setup(fresh.app());
        ASSERT_TRUE(fresh.show());
        // Three views of the same condition must agree for each part: the Loader's active flag,
        // the count of items bearing the part's name (one or zero) and the Loader's created
        // content.
        for (std::size_t i = 0; i < kParts.size(); ++i) {
            const QString part = QString::fromLatin1(kParts[i]);
            const bool expected = c.live.contains(kParts[i]);
            QQuickItem* slot = fresh.item(part + QStringLiteral("Slot"));
            ASSERT_NE(slot, nullptr) << kParts[i];
            // The Loader slot exists in every state; only its active flag follows the condition.
            EXPECT_EQ(slot->property("active").toBool(), expected) << kParts[i];
            // Exactly one instance while the condition holds, none otherwise: nothing is kept hidden.
            EXPECT_EQ(fresh.items(part).size(), expected ? 1 : 0) << kParts[i];
            // The Loader's item property holds what it created, so it is null while the slot is
            // inactive.
            auto* content = qobject_cast<QQuickItem*>(slot->property("item").value<QObject*>());
            EXPECT_EQ(content != nullptr, expected) << kParts[i];
            if (content) {
                // The created content carries the part's own name, which is how other tests find
                // parts via item(name).
                EXPECT_EQ(content->objectName(), part);
            }
        }
    }
}

// Uses the fixture window. The update button is present once a baseline is set and nothing is
// busy.
TEST_F(RootWindow, APartKeepsItsInstanceWhileItsConditionHoldsAndComesBackFresh) {
    w().set_has_baseline(true);
    ASSERT_TRUE(h.show());
    QQuickItem* first = item("UpdateBaselineButton");
    ASSERT_NE(first, nullptr);
    // A dynamic property marks this exact instance, so a later lookup can tell a kept instance
    // from a re-created one.
    first->setProperty("marked", true);

    // Inputs the condition does not read change nothing about the instance.
    w().set_status_text(QStringLiteral("Loaded"));
    // Baseline state 1 changes the icon and the summary but not the Update Baseline condition,
    // which reads only the baseline flag and busy.
    w().set_baseline_state(1);
    ASSERT_TRUE(h.settle());
    // Same pointer after settling means the Loader did not rebuild the part.
    ASSERT_EQ(item("UpdateBaselineButton"), first);

    // Busy turns the condition false: the button is destroyed, not hidden, and Cancel takes its
    // slot.
    w().set_busy(true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(item("UpdateBaselineButton"), nullptr);
    EXPECT_NE(item("CancelButton"), nullptr);
    w().set_busy(false);
    ASSERT_TRUE(h.settle());
    // A different instance is expected here. The assertion below checks that it lost the mark
    // rather than comparing pointers.
    QQuickItem* second = item("UpdateBaselineButton");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->property("marked").toBool()) << "a part made again starts from its defaults";
    EXPECT_EQ(item("CancelButton"), nullptr);
}

// --- Controls and their callbacks ---

struct ClickCase {
    // Shown through SCOPED_TRACE to name the failing case.
    const char* name;
    // Null means the click happens on a default window.
    std::function<void(AppWindow&)> setup;
    // The objectName of the control to click; several items may share it, as with per-row buttons.
    const char* target;
    // Picks among the items sharing that name, in the order items(name) returns them. For
    // findingReveal with two rows, index 1 is the second row's button.
    int index;
    // The callbacks the click must raise, as strings with their arguments; empty means the control
    // must raise nothing.
    CallLog expected;
};

// Every clickable control is pressed once on a fresh window, enabled and disabled, and the exact
// callback log is compared.
TEST_F(RootWindow, EachControlRaisesItsCallbackAndDisabledOnesRaiseNothing) {
    // Any non-empty folder path enables the folder-dependent controls.
    const auto folder = [](AppWindow& a) { a.set_folder_path(QStringLiteral("/games/one")); };
    const auto busy = [](AppWindow& a) { a.set_busy(true); };
    // From the table: the version button still works while busy but Browse does not. A folder path
    // of a single space already enables the main action, so the path is not trimmed. Copy Report
    // needs a result kind, and a folder alone leaves it disabled. Filter tabs send their index 0
    // to 3.
    const ClickCase cases[] = {
        {"Version", nullptr, "versionButton", 0, {"check_updates()"}},
        {"VersionWhileBusy", busy, "versionButton", 0, {"check_updates()"}},
        {"Settings", nullptr, "settingsButton", 0, {"open_settings()"}},
        {"Browse", nullptr, "browseButton", 0, {"browse_folder()"}},
        {"BrowseWhileBusy", busy, "browseButton", 0, {}},
        {"MainAction", folder, "mainActionButton", 0, {"main_action()"}},
        {"MainActionWithASpaceForFolder", [](AppWindow& a) { a.set_folder_path(QStringLiteral(" ")); },
         "mainActionButton", 0, {"main_action()"}},
        {"MainActionWithoutFolder", nullptr, "mainActionButton", 0, {}},
        {"MainActionWhileBusy",
         [&](AppWindow& a) {
             // Captured by reference from the enclosing lambdas, so this case is folder and busy
             // applied together.
             folder(a);
             busy(a);
         },
         "mainActionButton", 0, {}},
        {"UpdateBaseline", [](AppWindow& a) { a.set_has_baseline(true); }, "UpdateBaselineButton", 0,
         {"prepare_update_baseline()"}},
        {"Cancel", busy, "CancelButton", 0, {"cancel()"}},
        {"FilterAll", nullptr, "filterTabAll", 0, {"filter_changed(0)"}},
        {"FilterMissing", nullptr, "filterTabMissing", 0, {"filter_changed(1)"}},
        {"FilterCorrupted", nullptr, "filterTabCorrupted", 0, {"filter_changed(2)"}},
        {"FilterUntracked", nullptr, "filterTabUntracked", 0, {"filter_changed(3)"}},
        {"CopyReport", [](AppWindow& a) { a.set_result_kind(1); }, "copyReportButton", 0, {"copy_report()"}},
        {"CopyReportWithoutResult", folder, "copyReportButton", 0, {}},
        {"OpenFolder", folder, "openFolderButton", 0, {"open_folder()"}},
        {"OpenFolderWithoutFolder", nullptr, "openFolderButton", 0, {}},
        {"IgnoreList", folder, "ignoreListButton", 0, {"open_ignore_list()"}},
        {"IgnoreListWithoutFolder", nullptr, "ignoreListButton", 0, {}},
        {"RevealSecondRow", [](AppWindow& a) { a.set_finding_rows(two_rows()); }, "findingReveal", 1,
         {"reveal_finding(dir/<i>b</i>.pak)"}},
        {"IgnoreFirstRow", [](AppWindow& a) { a.set_finding_rows(two_rows()); }, "findingIgnore", 0,
         {"ignore_finding(a.txt)"}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness fresh;
        ASSERT_TRUE(fresh.error().isEmpty());
        // A new log for each case, so one case's calls never appear in another's comparison.
        CallLog log;
        // Logging starts before setup. The expected logs contain only the click's callback, which
        // shows that the setters used in setup raise none.
        log_all_calls(fresh.app(), log);
        if (c.setup) c.setup(fresh.app());
        ASSERT_TRUE(fresh.show());
        const QList<QQuickItem*> targets = fresh.items(QString::fromLatin1(c.target));
        // Guards the index: with two finding rows, findingReveal yields two items, so index 1 is
        // valid.
        ASSERT_GT(targets.size(), c.index);
        // A disabled control is still clicked; the test expects its log to stay empty.
        fresh.click(*targets[c.index]);
        EXPECT_EQ(log, c.expected);
    }
}

// Clicking a tab only raises filter_changed; which tab looks selected follows set_findings_filter
// alone.
TEST_F(RootWindow, AFilterTabFollowsTheFilterNotTheClick) {
    ASSERT_TRUE(h.show());
    // Raises filter_changed(2), but the window does not select the tab by itself.
    ASSERT_TRUE(h.click(QStringLiteral("filterTabCorrupted")));
    EXPECT_TRUE(item("filterTabAll")->property("selected").toBool());
    EXPECT_FALSE(item("filterTabCorrupted")->property("selected").toBool());
    // Only the controller's filter value moves the selection, here to Corrupted.
    w().set_findings_filter(2);
    EXPECT_FALSE(item("filterTabAll")->property("selected").toBool());
    EXPECT_TRUE(item("filterTabCorrupted")->property("selected").toBool());
}

// A count of any length reads whole inside its badge, on the selected tab and
// on an idle one, in both schemes: the badge keeps its right edge and radius and
// grows to the left from the round 17 x 17, and the label ends where it begins.
TEST_F(RootWindow, FilterTabBadgesGrowWithTheirCount) {
    // Missing and Untracked are checked side by side: one selected, one idle.
    ASSERT_TRUE(h.show());
    w().set_findings_filter(1);  // "Missing": white digits on the accent badge
    // The second member says whether the badge must stay the round 17 x 17. One and two digits
    // must fit the round badge; from three digits on, only the growth rules below are checked.
    const std::pair<int, bool> counts[] = {{7, true}, {42, true}, {999, false}, {5000, false}, {999999, false}};
    // The palette is switched on the live window; TearDown restores the light scheme afterwards.
    for (const bool dark : {false, true}) {
        use_scheme(dark);
        for (const auto& [count, round] : counts) {
            // The same count goes into both tabs, so the selected badge and the idle badge are
            // measured with identical text.
            w().set_missing_count(count);
            w().set_untracked_count(count);
            ASSERT_TRUE(h.settle());
            // The trace includes tab, count and scheme, because a failure only shows up for some
            // combinations.
            for (const char* name : {"filterTabMissing", "filterTabUntracked"}) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(count) + (dark ? " dark" : " light"));
                QQuickItem* tab = item(name);
                // The badge, its digits and the label are found inside this tab only, so the other
                // tab's items of the same names are never picked up.
                QQuickItem* badge = child_named(tab, QStringLiteral("tabBadge"));
                QQuickItem* digits = child_named(tab, QStringLiteral("tabCount"));
                QQuickItem* label = child_named(tab, QStringLiteral("tabLabel"));
                ASSERT_TRUE(badge && digits && label);
                EXPECT_EQ(digits->property("text").toString(), QString::number(count));
                // The badge's right edge stays 7 px in from the tab's right edge, however wide the
                // count makes it.
                EXPECT_EQ(badge->x() + badge->width(), tab->width() - 7);
                // Vertically centred: for the 30 px high toolbar tabs this is (30 - 17) / 2 = 6.5.
                EXPECT_EQ(badge->y(), (tab->height() - 17) / 2);
                EXPECT_EQ(badge->height(), 17);
                // The radius stays 9 whatever the width, so a wider badge keeps the same rounded
                // ends.
                EXPECT_EQ(badge->property("radius").toDouble(), 9);
                if (round) {
                    EXPECT_EQ(badge->width(), 17);
                }
                // The digit item covers exactly the badge's rectangle, compared in window
                // coordinates.
                EXPECT_EQ(describe(scene_rect(digits)), describe(scene_rect(badge)));
                // Centred digits with at least a pixel of the badge on either side.
                EXPECT_LE(digits->property("contentWidth").toDouble() + 2, badge->width());
                // The label's right edge may touch the badge but never overlap it.
                EXPECT_LE(label->x() + label->width(), badge->x());
                // Filter 1 was set above, so only the Missing tab is selected.
                const bool selected = QByteArray(name) == "filterTabMissing";
                // The selected tab's badge uses accent with on_accent digits; the idle one uses
                // border with text_muted digits.
                EXPECT_EQ(badge->property("color").value<QColor>(),
                          Theme::in_scheme(selected ? "accent" : "border", dark));
                EXPECT_EQ(digits->property("color").value<QColor>(),
                          Theme::in_scheme(selected ? "on_accent" : "text_muted", dark));
            }
        }
    }
}

TEST_F(RootWindow, FolderFieldIsTheFolderPath) {
    ASSERT_TRUE(h.show());
    QQuickItem* field = item("folderField");
    ASSERT_NE(field, nullptr);
    // A controller write shows in the field at once; no settle is needed before reading the text.
    w().set_folder_path(QStringLiteral("/games"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("/games"));

    // The click gives the field focus. End then moves the cursor past "/games", so the typed text
    // is appended.
    h.click(*field);
    QTest::keyClick(w().window(), Qt::Key_End);
    // Each character of "/two" is sent as its own key click; iterating std::string yields just the
    // four characters.
    for (char c : std::string("/two")) QTest::keyClick(w().window(), c);
    // What the user types flows back into the folder path property, so the getter returns the
    // edited text.
    EXPECT_EQ(w().get_folder_path(), QStringLiteral("/games/two"));
    // The controller's writes still reach the field after the user typed.
    w().set_folder_path(QStringLiteral("/other"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("/other"));

    // The clear button shows while the focused field holds text, and empties the folder path.
    ASSERT_TRUE(h.settle());
    // Exists only after settling, because it depends on focus and text together.
    QQuickItem* clear = item("folderFieldClearButton");
    ASSERT_NE(clear, nullptr);
    h.click(*clear);
    // The clear button empties the bound folder path, not just the field's text.
    EXPECT_EQ(w().get_folder_path(), QString());
    ASSERT_TRUE(h.settle());
    // With no text left, the clear button's condition fails and the item is destroyed.
    EXPECT_EQ(item("folderFieldClearButton"), nullptr);

    // While a run is busy the field takes no input.
    w().set_folder_path(QStringLiteral("/games"));
    w().set_busy(true);
    // Disabling is immediate; the click and key below prove no input gets through.
    EXPECT_FALSE(field->isEnabled());
    h.click(*field);
    QTest::keyClick(w().window(), 'x');
    EXPECT_EQ(w().get_folder_path(), QStringLiteral("/games"));
}

TEST_F(RootWindow, FolderFieldHasTheUsualEditingMenu) {
    ASSERT_TRUE(h.show());
    w().set_folder_path(QStringLiteral("/games/one"));
    QQuickItem* field = item("folderField");
    // A point 20 px into the field at half its height, mapped to window coordinates, because QTest
    // sends mouse events to the window.
    const QPointF at = field->mapToScene(QPointF(20, field->height() / 2));
    QTest::mouseClick(w().window(), Qt::RightButton, Qt::NoModifier, at.toPoint());
    ASSERT_TRUE(h.settle());

    // The menu is looked up as a QObject under the root object, not through item(name).
    QObject* menu = w().root()->findChild<QObject*>(QStringLiteral("folderFieldMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("visible").toBool());
    QStringList entries;
    // The menu's count and itemAt are QML members, so entries are reached through the meta-object
    // and itemAt is called by name.
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        ASSERT_NE(entry, nullptr);
        entries << entry->property("text").toString();
    }
    // Exactly these four entries, in this order; an extra or reordered entry fails the test.
    EXPECT_EQ(entries, (QStringList{"Cut", "Copy", "Paste", "Select All"}));
}

// --- Geometry ---

struct Size {
    // Window width in pixels.
    int width;
    // Window height in pixels.
    int height;
};

// Lets gtest print a Size parameter as "1000x780" in failure messages instead of raw bytes.
void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }

// The same fixture, run once per window size.
class RootGeometry : public RootWindow, public ::testing::WithParamInterface<Size> {};

TEST_P(RootGeometry, RegionsFollowTheWindowsStacks) {
    // W and H are the window size this instance checks.
    const auto [W, H] = GetParam();
    // A version gives the version button its text, and a baseline brings in Update Baseline, so
    // both have geometry to check.
    w().set_app_version(QStringLiteral("0.2.0"));
    w().set_has_baseline(true);
    ASSERT_TRUE(h.show());
    // Resized after showing; the ASSERT below fails if the window did not take the requested size.
    w().window()->resize(W, H);
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(w().window()->size(), QSize(W, H));

    // A button is its label's natural width rounded up plus 43 px, capped at 220. A label of 57.3
    // px gives 58 + 43 = 101, while any label wider than 177 px gives 220.
    auto width_of_button = [&](const char* name, const char* label) {
        QQuickItem* text = child_named(item(name), QString::fromLatin1(label));
        return std::min(natural_width(text) + 43, 220.0);
    };
    const double browse = width_of_button("browseButton", "buttonLabel");
    const double main_action = width_of_button("mainActionButton", "mainActionLabel");
    const double update = width_of_button("UpdateBaselineButton", "buttonLabel");
    const double copy = width_of_button("copyReportButton", "buttonLabel");
    const double open = width_of_button("openFolderButton", "buttonLabel");
    const double ignore = width_of_button("ignoreListButton", "buttonLabel");
    // The caption's width comes from its font, so it is measured, not hard-coded.
    const double caption = natural_width(item("findingsCaption"));
    // After the caption, the toolbar's W - 68 is split into five equal slots with five 8 px gaps,
    // the first slot lying before filterTabAll. At W = 1000 with an 80 px caption, tab = (1000 -
    // 68 - 80 - 40) / 5 = 162.4.
    const double tab = (W - 68 - caption - 40) / 5;
    // Heights and tops that depend on fonts are read from the window, so the table checks
    // relations rather than font metrics.
    const QRectF folder_card = scene_rect(item("folderCard"));
    const QRectF action_row = scene_rect(item("actionRow"));
    const QRectF toolbar = scene_rect(item("findingsToolbar"));
    const double row_top = scene_rect(item("folderRow")).y();

    // One item's expected rectangle in window coordinates.
    struct Expected {
        const char* item;
        QRectF rect;
    };
    // At 1000 x 780 this gives the following. Version button x = 1000 - 20 - 30 - 10 - 52 = 888.
    // Content area from y 63 with height 780 - 121 = 659, ending at 722. The two banner lines sit
    // at 722 and 723 and the bottom bar at 724. The findings card ends at 780 - 76 = 704, 18 px
    // above the lines, and the empty state ends 16 px above the card's bottom, at 688.
    const Expected expected[] = {
        {"headerBar", {0, 0, double(W), 62}},
        {"headerLine", {0, 62, double(W), 1}},
        {"headerLogo", {20, 16, 22, 22}},
        {"versionButton", {W - 20.0 - 30 - 10 - 52, 16, 52, 30}},
        {"settingsButton", {W - 20.0 - 30, 16, 30, 30}},
        {"contentArea", {0, 63, double(W), H - 121.0}},
        {"folderCard", {18, 81, W - 36.0, folder_card.height()}},
        {"folderRow", {34, row_top, W - 68.0, 32}},
        {"folderField", {34, row_top, W - 68.0 - 8 - browse, 32}},
        {"browseButton", {W - 34.0 - browse, row_top, browse, 32}},
        {"mainActionButton", {34, action_row.y() + 4, main_action, 32}},
        {"UpdateBaselineButton", {34 + main_action + 8, action_row.y() + 4, update, 32}},
        {"findingsCard", {18, folder_card.bottom() + 14, W - 36.0, H - 76.0 - folder_card.bottom() - 14}},
        {"findingsToolbar", {34, toolbar.y(), W - 68.0, 30}},
        {"findingsCaption", {34, toolbar.y(), caption, 30}},
        {"filterTabAll", {34 + caption + 8 + tab + 8, toolbar.y(), tab, 30}},
        {"filterTabUntracked", {W - 34.0 - tab, toolbar.y(), tab, 30}},
        {"FindingsEmptyStateSlot", {34, toolbar.bottom() + 12, W - 68.0, H - 76.0 - 16 - toolbar.bottom() - 12}},
        {"bannerTopLine", {0, H - 58.0, double(W), 1}},
        {"bannerBottomLine", {0, H - 57.0, double(W), 1}},
        {"bottomBar", {0, H - 56.0, double(W), 56}},
        {"copyReportButton", {20, H - 44.0, copy, 32}},
        {"openFolderButton", {20 + copy + 8, H - 44.0, open, 32}},
        {"ignoreListButton", {20 + copy + 8 + open + 8, H - 44.0, ignore, 32}},
    };
    // Each rectangle is checked separately, so one misplaced item does not hide the others.
    for (const Expected& e : expected) {
        QQuickItem* it = item(e.item);
        ASSERT_NE(it, nullptr) << e.item;
        EXPECT_EQ(describe(scene_rect(it)), describe(e.rect)) << e.item;
    }
    // The folder card keeps its natural height: caption, field row, summary row, action row.
    EXPECT_EQ(folder_card.height(), 32 + std::ceil(item("folderCaption")->implicitHeight()) + 10 + 32 + 10 +
                                        scene_rect(item("summaryRow")).height() + 10 + 36);
}

// Names each instance by its size, for example ".../1000x780", which keeps to gtest's letters,
// digits and underscore rule.
std::string size_name(const ::testing::TestParamInfo<Size>& size) {
    return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
}

// The opening size and the minimum size; the minimum is where rounded-down room and the 220 px
// button cap matter most.
INSTANTIATE_TEST_SUITE_P(OpeningAndMinimum, RootGeometry, ::testing::Values(Size{1000, 780}, Size{900, 620}),
                         size_name);

// Uses the default 1000 x 780 window; the bottom bar and status checks below depend on those
// numbers.
TEST_F(RootWindow, PartsThatComeAndGoTakeTheirRoomOnlyWhileTheyExist) {
    w().set_folder_path(QStringLiteral("/games/one"));
    w().set_has_baseline(true);
    ASSERT_TRUE(h.show());
    // The layout before anything comes or goes, kept as the reference for the checks below.
    const QRectF folder_card = scene_rect(item("folderCard"));
    const QRectF findings_card = scene_rect(item("findingsCard"));
    const QRectF main_action = scene_rect(item("mainActionButton"));

    // A run: Update Baseline gives its place to Cancel, the progress panel pushes the findings card down.
    w().set_busy(true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(describe(scene_rect(item("folderCard"))), describe(folder_card));
    const QRectF progress = scene_rect(item("ProgressPanelSlot"));
    // The progress panel follows the folder card with the usual 14 px gap, and the findings card
    // follows the panel with another 14.
    EXPECT_EQ(progress.y(), folder_card.bottom() + 14);
    EXPECT_EQ(scene_rect(item("findingsCard")).y(), progress.bottom() + 14);
    // The findings card keeps its bottom, so it shrinks by the panel's height plus one gap.
    EXPECT_EQ(scene_rect(item("findingsCard")).bottom(), findings_card.bottom());
    // Cancel sits where Update Baseline was: 8 px right of the main action.
    EXPECT_EQ(scene_rect(item("CancelButton")).x(), main_action.right() + 8);
    w().set_busy(false);
    ASSERT_TRUE(h.settle());
    // After the run the findings card returns to exactly its earlier rectangle.
    EXPECT_EQ(describe(scene_rect(item("findingsCard"))), describe(findings_card));

    // The update banner sits between the two lower lines; the bottom bar stays at the bottom.
    w().set_update_version(QStringLiteral("0.3.0"));
    ASSERT_TRUE(h.settle());
    // Present only while a version is offered and not dismissed.
    const QRectF banner = scene_rect(item("UpdateBannerSlot"));
    EXPECT_GT(banner.height(), 0);
    EXPECT_EQ(scene_rect(item("bannerTopLine")).bottom(), banner.y());
    EXPECT_EQ(scene_rect(item("bannerBottomLine")).y(), banner.bottom());
    // 780 - 56 = 724: the bottom bar stays pinned to the window's bottom whether the banner is
    // there or not.
    EXPECT_EQ(scene_rect(item("bottomBar")).y(), 780 - 56);
    // The card ends 18 px above the top line, which is 1 px above the banner. Without a banner
    // that is 722 - 18 = 704.
    EXPECT_EQ(scene_rect(item("findingsCard")).bottom(), banner.y() - 1 - 18);

    // A label too long for 220 pixels is cut; the button stays 220 wide.
    w().set_main_action_label(QString(60, QLatin1Char('W')));
    ASSERT_TRUE(h.settle());
    // Capped at 220, as in width_of_button.
    EXPECT_EQ(item("mainActionButton")->width(), 220);
    EXPECT_TRUE(item("mainActionLabel")->property("truncated").toBool());

    // A message without an icon keeps its natural width at the right end of the bar.
    w().set_status_text(QStringLiteral("Ready"));
    ASSERT_TRUE(h.settle());
    // 1000 - 20 = 980: the same 20 px right margin the header's buttons keep.
    EXPECT_EQ(scene_rect(item("StatusMessageSlot")).right(), 1000 - 20);
}

// --- Colours ---

struct ColourCase {
    // objectName of the item to read.
    const char* item;
    // The QML property holding the colour.
    const char* property;
    const char* role;  // the Theme role it shows in either scheme
};

// Static colours are read from item properties in both schemes on one window; pixels are checked
// by the screenshot test.
TEST_F(RootWindow, ColoursFollowTheScheme) {
    // Default state: no folder, so the main action shows its disabled fill and label, and filter 0
    // selects the All tab.
    const ColourCase cases[] = {
        {"headerBar", "color", "app_background"},
        {"bottomBar", "color", "app_background"},
        {"headerLine", "color", "border"},
        {"bannerTopLine", "color", "border"},
        {"folderCard", "color", "surface"},
        {"findingsCard", "color", "surface"},
        {"headerTitle", "color", "text_primary"},
        {"headerSubtitle", "color", "text_subtle"},
        {"versionText", "color", "text_subtle"},
        {"folderCaption", "color", "caption_text"},
        {"findingsCaption", "color", "caption_text"},
        {"baselineSummary", "color", "text_muted"},
        {"mainActionBody", "color", "surface"},  // disabled: no folder
        {"mainActionLabel", "color", "disabled_label"},
        {"filterTabAll", "color", "accent_subtle"},
    };
    ASSERT_TRUE(h.show());
    for (const bool dark : {false, true}) {
        // Switched on the live window, then settled so bindings reach their new values before
        // reading.
        use_scheme(dark);
        ASSERT_TRUE(h.settle());
        for (const ColourCase& c : cases) {
            // The same Theme role in both schemes, so each item follows the palette without a
            // reload.
            EXPECT_EQ(item(c.item)->property(c.property).value<QColor>(), Theme::in_scheme(c.role, dark))
                << c.item << " " << c.role << (dark ? " dark" : " light");
        }
        // An idle tab with no hover has a transparent fill in both schemes.
        EXPECT_EQ(item("filterTabMissing")->property("color").value<QColor>(), QColor(Qt::transparent));
        EXPECT_EQ(w().window()->color(), Theme::in_scheme("background", dark));
        // The standard folder field follows the scheme as well: light text on a dark box in the dark one.
        QQuickItem* field = item("folderField");
        // The field's palette is a QObject, so its colours are read as properties.
        const auto* field_palette = field->property("palette").value<QObject*>();
        ASSERT_NE(field_palette, nullptr);
        // Compared by lightness, not by exact colours, since the standard field's own colours are
        // not Theme roles.
        const double text = field->property("color").value<QColor>().lightnessF();
        const double box = field_palette->property("base").value<QColor>().lightnessF();
        // The text is lighter than the box exactly in the dark scheme.
        EXPECT_EQ(text > box, dark) << (dark ? "dark" : "light");
    }
}

// Pixels of a real render, at the default 1000 x 780 size.
TEST_F(RootWindow, ScreenshotsShowTheSchemesColours) {
    ASSERT_TRUE(h.show());
    struct Sample {
        const char* where;
        QPoint at;
        const char* role;  // the opaque Theme colour seen there
    };
    // (600, 62) is on the 1 px line at y 62. (8, 300) lies in the 18 px margin left of the cards,
    // (40, 650) inside the findings card and (700, 778) in the bottom bar.
    const Sample samples[] = {
        {"header bar", {600, 5}, "app_background"},
        {"line under the header", {600, 62}, "border"},
        {"window between the cards", {8, 300}, "background"},
        {"inside the findings card", {40, 650}, "surface"},
        {"bottom bar", {700, 778}, "app_background"},
    };
    for (const bool dark : {false, true}) {
        use_scheme(dark);
        // A rendered image, so the check covers what is painted, not just property values.
        const QImage shot = w().window()->grabWindow();
        for (const Sample& s : samples) {
            // Compared with name(), which is "#rrggbb" and ignores alpha; the sampled spots are
            // expected to be opaque.
            EXPECT_EQ(shot.pixelColor(s.at).name(), Theme::in_scheme(s.role, dark).name())
                << s.where << (dark ? " dark" : " light");
        }
    }
}

struct StateColourCase {
    // Shown through SCOPED_TRACE.
    const char* name;
    // Null leaves the window at its defaults.
    std::function<void(AppWindow&)> setup;
    // objectName looked up in the whole window.
    const char* item;
    const char* child;  // inside `item`, or nullptr for the item itself
    // A QML property name, or "font.weight", which the loop reads from the font instead.
    const char* property;
    QVariant expected;  // light scheme
};

// State-dependent colours, opacity, font weight and text, in the light scheme on fresh windows.
TEST_F(RootWindow, StatesChangeColoursAndOpacity) {
    const auto folder = [](AppWindow& a) { a.set_folder_path(QStringLiteral("/g")); };
    const auto busy = [](AppWindow& a) { a.set_busy(true); };
    // Filter 2 selects Corrupted. A missing count of 3 gives the idle Missing tab a nonzero count,
    // so an idle badge with a count (border) can be told from one with a count of 0 (control, on
    // All).
    const auto corrupted_selected = [](AppWindow& a) {
        a.set_findings_filter(2);
        a.set_missing_count(3);
    };
    // Disabled controls read 0.45 opacity and enabled ones 1.0. A selected tab's label is weight
    // 600 and an idle one 400. A negative count is shown as given, "-2".
    const StateColourCase cases[] = {
        {"SummaryCertified", [](AppWindow& a) { a.set_baseline_state(1); }, "baselineSummary", nullptr, "color",
         light("success_text")},
        {"SummaryNotFound", [](AppWindow& a) { a.set_baseline_state(2); }, "baselineSummary", nullptr, "color",
         light("warning_text")},
        {"SummarySaveFailed", [](AppWindow& a) { a.set_baseline_state(3); }, "baselineSummary", nullptr, "color",
         light("danger_text")},
        {"MainActionEnabledFill", folder, "mainActionBody", nullptr, "color", light("accent")},
        {"MainActionEnabledLabel", folder, "mainActionLabel", nullptr, "color", light("on_accent")},
        {"MainActionEnabledOpacity", folder, "mainActionButton", nullptr, "opacity", 1.0},
        {"MainActionDisabledOpacity", nullptr, "mainActionButton", nullptr, "opacity", 0.45},
        {"BrowseWhileBusyOpacity", busy, "browseButton", nullptr, "opacity", 0.45},
        {"BrowseWhileBusyLabel", busy, "browseButton", "buttonLabel", "color", light("disabled_label")},
        {"BrowseLabel", nullptr, "browseButton", "buttonLabel", "color", light("text_primary")},
        {"CopyReportWithoutResult", nullptr, "copyReportButton", nullptr, "opacity", 0.45},
        {"CopyReportWithResult", [](AppWindow& a) { a.set_result_kind(3); }, "copyReportButton", nullptr, "opacity",
         1.0},
        {"OpenFolderWithFolderLabel", folder, "openFolderButton", "buttonLabel", "color", light("text_primary")},
        {"IgnoreListWithoutFolderLabel", nullptr, "ignoreListButton", "buttonLabel", "color", light("disabled_label")},
        {"SelectedTabLabel", corrupted_selected, "filterTabCorrupted", "tabLabel", "color", light("accent")},
        {"SelectedTabWeight", corrupted_selected, "filterTabCorrupted", "tabLabel", "font.weight", 600},
        {"SelectedTabBadge", corrupted_selected, "filterTabCorrupted", "tabBadge", "color", light("accent")},
        {"SelectedTabCount", corrupted_selected, "filterTabCorrupted", "tabCount", "color", light("on_accent")},
        {"IdleTabLabel", corrupted_selected, "filterTabAll", "tabLabel", "color", light("text_muted")},
        {"IdleTabWeight", corrupted_selected, "filterTabAll", "tabLabel", "font.weight", 400},
        {"IdleTabBadgeWithCount", corrupted_selected, "filterTabMissing", "tabBadge", "color", light("border")},
        {"IdleTabBadgeWithoutCount", corrupted_selected, "filterTabAll", "tabBadge", "color", light("control")},
        {"NegativeCountShownAsItIs", [](AppWindow& a) { a.set_untracked_count(-2); }, "filterTabUntracked",
         "tabCount", "text", QStringLiteral("-2")},
    };
    for (const StateColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness fresh;
        ASSERT_TRUE(fresh.error().isEmpty());
        if (c.setup) c.setup(fresh.app());
        ASSERT_TRUE(fresh.show());
        QQuickItem* target = fresh.item(QString::fromLatin1(c.item));
        ASSERT_NE(target, nullptr);
        // The child replaces the target; a missing child is caught by the next ASSERT.
        if (c.child) target = child_named(target, QString::fromLatin1(c.child));
        ASSERT_NE(target, nullptr);
        QVariant value;
        // "font.weight" is not a property QObject::property can read, so the font is fetched and
        // its weight stored as an int.
        if (QByteArray(c.property) == "font.weight") {
            value = target->property("font").value<QFont>().weight();
        } else {
            value = target->property(c.property);
        }
        // The comparison is picked by the expected value's type: colours as QColor and doubles
        // within EXPECT_DOUBLE_EQ's tolerance. Anything else, such as the weight 600 or the text
        // "-2", is compared as text.
        if (c.expected.typeId() == QMetaType::QColor) {
            EXPECT_EQ(value.value<QColor>(), c.expected.value<QColor>());
        } else if (c.expected.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble());
        } else {
            EXPECT_EQ(value.toString(), c.expected.toString());
        }
    }
}

struct HoverCase {
    // Shown through SCOPED_TRACE.
    const char* name;
    // Null leaves the window at its defaults.
    std::function<void(AppWindow&)> setup;
    const char* hovered;  // the item the pointer rests on
    const char* shows;    // the item whose colour is read: a child of `hovered`, or "glyph" for its icon
    // Compared exactly with the colour property of `shows`, or of `hovered` when shows is null.
    QColor expected;      // light scheme
};

// Each case moves the pointer onto one control of a fresh window and reads one colour.
TEST_F(RootWindow, HoverTintsOnlyWhatIsEnabled) {
    const auto busy = [](AppWindow& a) { a.set_busy(true); };
    // While busy, Browse keeps its surface fill and muted glyph under the pointer, and the
    // disabled Copy Report glyph stays muted. An idle tab turns to control, while the selected tab
    // keeps accent_subtle.
    const HoverCase cases[] = {
        {"CancelFill", busy, "CancelButton", "buttonBody", light("control")},
        {"CancelGlyph", busy, "CancelButton", "glyph", light("danger")},
        {"UpdateBaselineGlyph", [](AppWindow& a) { a.set_has_baseline(true); }, "UpdateBaselineButton", "glyph",
         light("accent")},
        {"BrowseFill", nullptr, "browseButton", "buttonBody", light("control")},
        {"BrowseGlyph", nullptr, "browseButton", "glyph", light("accent")},
        {"BrowseWhileBusyFill", busy, "browseButton", "buttonBody", light("surface")},
        {"BrowseWhileBusyGlyph", busy, "browseButton", "glyph", light("text_muted")},
        {"DisabledCopyReportGlyph", nullptr, "copyReportButton", "glyph", light("text_muted")},
        {"VersionText", nullptr, "versionButton", "versionText", light("accent")},
        {"Gear", nullptr, "settingsButton", "settingsGear", light("accent")},
        {"IdleTab", nullptr, "filterTabMissing", nullptr, light("control")},
        {"SelectedTab", nullptr, "filterTabAll", nullptr, light("accent_subtle")},
    };
    for (const HoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness fresh;
        ASSERT_TRUE(fresh.error().isEmpty());
        if (c.setup) c.setup(fresh.app());
        ASSERT_TRUE(fresh.show());
        QQuickItem* hovered = fresh.item(QString::fromLatin1(c.hovered));
        ASSERT_NE(hovered, nullptr);
        QQuickItem* shows = hovered;
        // "glyph" means the first child of the button's iconHolder. QList::value returns nullptr
        // when it has no child, which the ASSERT below catches.
        if (c.shows && QByteArray(c.shows) == "glyph") {
            shows = child_named(hovered, QStringLiteral("iconHolder"))->childItems().value(0);
        } else if (c.shows) {
            shows = child_named(hovered, QString::fromLatin1(c.shows));
        }
        ASSERT_NE(shows, nullptr);
        // The pointer comes in from a corner of the window, as a user's would.
        QTest::mouseMove(fresh.quick_window(), QPoint(1, 1));
        // Then to the control's centre, mapped to window coordinates.
        QTest::mouseMove(fresh.quick_window(),
                         hovered->mapToScene(QPointF(hovered->width() / 2, hovered->height() / 2)).toPoint());
        // Settled so the hover state reaches the colour bindings before reading.
        ASSERT_TRUE(fresh.settle());
        EXPECT_EQ(shows->property("color").value<QColor>(), c.expected);
    }
}

// --- Accessibility ---

// "role:name" of every accessible item of the root's own tree, in tree order.
void accessible_items(QQuickItem* parent, QStringList& out) {
    // Tree order: an item's own entry comes before its children's. View slots contribute their own
    // entry, if any, but their contents are skipped.
    for (QQuickItem* child : parent->childItems()) {
        // Items without an accessible interface add nothing; only their children are searched.
        if (QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(child)) {
            // The role is printed as its int value, to match the expected strings the test builds
            // the same way.
            out << QStringLiteral("%1:%2").arg(int(a11y->role())).arg(a11y->text(QAccessible::Name));
        }
        if (!is_view_slot(child)) accessible_items(child, out);
    }
}

// The list is exact and ordered, so an extra, missing or reordered accessible item fails.
TEST_F(RootWindow, AccessibleItemsAreExactlyTheListedTexts) {
    w().set_app_version(QStringLiteral("0.2.0"));
    w().set_has_baseline(true);
    // Markup and a middle dot must reach the accessible name unchanged.
    w().set_baseline_summary(QStringLiteral("Baseline Certified (<b>2</b> files · 0 KB)"));
    // The Missing tab's count is exposed as its own text, "1234".
    w().set_missing_count(1234);
    ASSERT_TRUE(h.show());
    // Builds "role:name" for static text, the same format accessible_items produces.
    const auto text = [](const char* name) { return QStringLiteral("%1:%2").arg(int(QAccessible::StaticText)).arg(QString::fromUtf8(name)); };
    // The folder field has an empty name. Update Baseline appears because a baseline is set. Each
    // tab lists its label and then its count.
    const QStringList expected = {
        text("Quorvantis"),
        text("Fast Offline Game Integrity Verifier"),
        text("v0.2.0"),
        text("GAME FOLDER"),
        QStringLiteral("%1:").arg(int(QAccessible::EditableText)),
        text("Browse"),
        text("Baseline Certified (<b>2</b> files · 0 KB)"),
        text("Verify Game"),
        text("Update Baseline"),
        text("FINDINGS"),
        text("All"),
        text("0"),
        text("Missing"),
        text("1234"),
        text("Corrupted"),
        text("0"),
        text("Untracked"),
        text("0"),
        text("Copy Report"),
        text("Open Folder"),
        text("Ignore List"),
    };
    QStringList found;
    // Starts at the content item, so the window itself is not listed.
    accessible_items(w().window()->contentItem(), found);
    EXPECT_EQ(found, expected);

    // The folder field answers its value (what is typed now), its placeholder, and that it is editable.
    // (Qt 6.4's bridge has no enabled state for items; the field itself is disabled while busy.)
    w().set_folder_path(QStringLiteral("/games/<one>"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(item("folderField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("/games/<one>"));
    // The placeholder is exposed as the description.
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("Click Browse or paste a game folder path..."));
    // The field reports that it can be edited.
    EXPECT_FALSE(field->state().readOnly);
}

// Everything the root shows is shown as plain text, markup included.
TEST_F(RootWindow, TextsAreNeverMarkup) {
    // Each of these inputs is markup, so rendering it as rich text would change what is shown.
    w().set_baseline_summary(QStringLiteral("<b>bold</b>"));
    w().set_main_action_label(QStringLiteral("<i>x</i>"));
    w().set_app_version(QStringLiteral("<u>1</u>"));
    ASSERT_TRUE(h.show());
    int texts = 0;
    // A std::function, so the lambda can call itself recursively.
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* parent) {
        for (QQuickItem* child : parent->childItems()) {
            // Counts and checks each Text item the walk reaches.
            if (child->inherits("QQuickText")) {
                ++texts;
                EXPECT_EQ(child->property("textFormat").toInt(), 0 /* Text.PlainText */)
                    << qPrintable(child->objectName());
            }
            // Walks neither into view slots nor into text fields; the folder field is the one text
            // field the root shows.
            if (!is_view_slot(child) && !child->inherits("QQuickTextField")) visit(child);
        }
    };
    visit(w().window()->contentItem());
    // A floor, so a walk that reached almost nothing cannot pass trivially.
    EXPECT_GE(texts, 18);
    // The markup is kept verbatim in the text property.
    EXPECT_EQ(item("baselineSummary")->property("text").toString(), QStringLiteral("<b>bold</b>"));
    // The version is shown with a "v" in front and its markup kept as is.
    EXPECT_EQ(item("versionText")->property("text").toString(), QStringLiteral("v<u>1</u>"));
}

// --- The window under an open dialog ---

struct DialogFlag {
    // The part name, as used in kParts and item(name).
    const char* dialog;
    // The facade setter that opens the dialog with true and closes it with false.
    void (AppWindow::*open)(const bool&);
};

// The four dialogs, also the last four entries of kParts. Both the keyboard test and the warnings
// test walk this table.
const DialogFlag kDialogFlags[] = {
    {"UpdateBaselineDialog", &AppWindow::set_update_dialog_open},
    {"IgnoreFileDialog", &AppWindow::set_ignore_dialog_open},
    {"SettingsDialog", &AppWindow::set_settings_open},
    {"IgnoreListDialog", &AppWindow::set_ignore_list_open},
};

// Keys typed as a user would, through the window.
void type_keys(QWindow* window, std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    // Each key is clicked through the window with its modifiers, so it goes to whichever item has
    // the focus.
    for (const auto& [key, modifiers] : keys) QTest::keyClick(window, key, modifiers);
}

// One window for all four dialogs. Each iteration resets the path and focus, so they do not depend
// on each other.
TEST_F(RootWindow, AnOpenDialogKeepsEveryKeyFromTheWindowUnderneath) {
    ASSERT_TRUE(h.show());
    CallLog log;
    // Logging lasts for the whole loop; the log is cleared once each dialog is open.
    log_all_calls(w(), log);
    QQuickItem* field = item("folderField");
    for (const DialogFlag& d : kDialogFlags) {
        // Reset each time, since the previous iteration ends by typing a "z".
        w().set_folder_path(QStringLiteral("/games"));
        h.click(*field);  // the field has the focus as the dialog opens
        ASSERT_TRUE(field->hasActiveFocus());
        (w().*d.open)(true);
        ASSERT_TRUE(h.settle());
        ASSERT_NE(item(d.dialog), nullptr);
        // From here on the log holds only what the typed keys raised.
        log.clear();

        // Printable keys, Tab and Backtab, select all with Backspace, Delete, Escape, Return and
        // Space: each could edit the field, move focus or close a dialog.
        type_keys(w().window(), {{Qt::Key_X, Qt::NoModifier},
                                 {Qt::Key_Tab, Qt::NoModifier},
                                 {Qt::Key_Y, Qt::NoModifier},
                                 {Qt::Key_A, Qt::ControlModifier},
                                 {Qt::Key_Backspace, Qt::NoModifier},
                                 {Qt::Key_Tab, Qt::NoModifier},
                                 {Qt::Key_Space, Qt::NoModifier},
                                 {Qt::Key_Backtab, Qt::ShiftModifier},
                                 {Qt::Key_Delete, Qt::NoModifier},
                                 {Qt::Key_Escape, Qt::NoModifier},
                                 {Qt::Key_Return, Qt::NoModifier}});
        ASSERT_TRUE(h.settle());
        // No key reached the folder field underneath.
        EXPECT_EQ(w().get_folder_path().toStdString(), "/games") << d.dialog;
        EXPECT_NE(item(d.dialog), nullptr) << d.dialog << ": no key closes it";
        // Only the Settings check box takes keys (Space and Return toggle it).
        for (const std::string& call : log) {
            // A check box call is mapped to "SettingsDialog", so it passes only while Settings is
            // open. Any other call is compared as itself and can never equal a dialog name.
            EXPECT_EQ(call.rfind("auto_association_toggled(", 0) == 0 ? "SettingsDialog" : call, std::string(d.dialog))
                << d.dialog << " raised " << call;
        }

        // Closed again, the keyboard is back where it was.
        (w().*d.open)(false);
        ASSERT_TRUE(h.settle());
        // Closing the dialog gives the focus back to the field that had it.
        EXPECT_TRUE(field->hasActiveFocus()) << d.dialog;
        QTest::keyClick(w().window(), Qt::Key_Z);
        // The typed "z" lands at the end, showing the field took focus back with its cursor after
        // "/games".
        EXPECT_EQ(w().get_folder_path().toStdString(), "/gamesz") << d.dialog;
    }
}

// Settings is opened while the folder field has the focus, as in the previous test.
TEST_F(RootWindow, SettingsCheckBoxKeepsItsKeysOverTheWindow) {
    w().set_folder_path(QStringLiteral("/games"));
    ASSERT_TRUE(h.show());
    h.click(*item("folderField"));
    CallLog log;
    log_all_calls(w(), log);
    w().set_settings_open(true);
    ASSERT_TRUE(h.settle());
    // One Tab moves the focus from the window into the dialog.
    type_keys(w().window(), {{Qt::Key_Tab, Qt::NoModifier}});
    ASSERT_TRUE(item("autoAssociationCheck")->hasActiveFocus()) << "Tab reaches the dialog's check box";
    type_keys(w().window(), {{Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}});
    // Space checks the box and Return unchecks it, each raising its own callback with the new
    // value.
    EXPECT_EQ(log, (CallLog{"auto_association_toggled(true)", "auto_association_toggled(false)"}));
    // Tab and Shift+Tab stay in the dialog: its one control keeps the focus and its focus frame.
    type_keys(w().window(), {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}});
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(item("autoAssociationCheck")->hasActiveFocus());
    // The focus frame exists only while the check box has the keyboard focus.
    EXPECT_NE(item("checkFocusFrame"), nullptr);
    // None of these keys reached the folder field underneath.
    EXPECT_EQ(w().get_folder_path().toStdString(), "/games");
}

// --- QML warnings (binding loops, failed assignments) ---

std::vector<std::string>* g_warnings = nullptr;
// Saved on install and put back by WarningLog's destructor.
QtMessageHandler g_previous_handler = nullptr;

void record_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings and above whose text mentions ".qml" or "QML" are kept; debug and info
    // messages never are.
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg &&
        (message.contains(QLatin1String(".qml")) || message.contains(QLatin1String("QML"))))
        g_warnings->push_back(message.toStdString());
    // Every message is still passed on to the previous handler, kept or not.
    if (g_previous_handler) g_previous_handler(type, context, message);
}

// Every QML warning while it lives is one line of `lines`.
class WarningLog {
public:
    WarningLog() {
        // g_warnings and the saved handler are single globals, so only one WarningLog should be
        // alive at a time.
        g_warnings = &lines;
        // The recording handler is installed here; the previous one is saved so the destructor can
        // restore it.
        g_previous_handler = qInstallMessageHandler(record_warning);
    }
    ~WarningLog() {
        // Restores the saved handler before clearing g_warnings, so no message arrives while the
        // pointer is already null.
        qInstallMessageHandler(g_previous_handler);
        g_warnings = nullptr;
    }
    // Each kept message, in the order it arrived.
    std::vector<std::string> lines;
};

// A plain TEST, so the harness is built after the warning log is installed, and warnings raised
// while loading are recorded too.
TEST(RootWindowWarnings, NoneAtStartUpDuringAVerifyOrInAnyDialogInEitherScheme) {
    for (const bool dark : {false, true}) {
        use_scheme(dark);
        // A new log for each scheme, so a failure can be attributed to the scheme that raised it.
        WarningLog warnings;
        {
            // The inner scope destroys the window before the lines are checked, so warnings from
            // teardown count too.
            WindowHarness h;
            ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString();
            AppWindow& w = h.app();
            ASSERT_TRUE(h.show());
            w.set_folder_path(QStringLiteral("/games/one"));
            w.set_has_baseline(true);
            // A verify in progress: busy, with progress, text and current file.
            w.set_busy(true);
            w.set_progress(40.0f);
            w.set_progress_text(QStringLiteral("4 / 10 files (40.0%)"));
            w.set_current_file(QStringLiteral("Data/a.pak"));
            ASSERT_TRUE(h.settle());
            // Then a finished run with a result, rows, a status message and an offered update, so
            // nearly every part is created.
            w.set_busy(false);
            w.set_result_kind(3);
            w.set_result_title(QStringLiteral("FAIL"));
            w.set_finding_rows(two_rows());
            w.set_finding_count(2);
            w.set_status_text(QStringLiteral("Done"));
            w.set_update_version(QStringLiteral("0.3.0"));
            w.set_update_notes(QStringLiteral("Faster"));
            ASSERT_TRUE(h.settle());
            // Each dialog is opened and closed on top of the fully populated window.
            for (const DialogFlag& d : kDialogFlags) {
                (w.*d.open)(true);
                ASSERT_TRUE(h.settle());
                ASSERT_NE(h.item(QString::fromLatin1(d.dialog)), nullptr);
                (w.*d.open)(false);
                ASSERT_TRUE(h.settle());
            }
            // Switching the scheme while everything is up re-evaluates the colour bindings, so
            // their warnings show up here too.
            use_scheme(!dark);  // a switch while the window is up
            ASSERT_TRUE(h.settle());
        }
        // Any recorded line fails the test, and gtest prints the lines.
        EXPECT_EQ(warnings.lines, std::vector<std::string>{}) << (dark ? "dark" : "light");
    }
    // This test has no fixture TearDown, so it restores the light scheme itself.
    use_scheme(false);
}

// --- Crisp lines: bordered cards stand on whole pixels ---

TEST_F(RootWindow, CardsStandOnWholePixels) {
    w().set_folder_path(QStringLiteral("/games/one"));
    w().set_has_baseline(true);
    ASSERT_TRUE(h.show());
    // Position and size both integral. A fractional tab width such as 162.4 would fail this, but
    // tabs are not among the checked cards.
    auto on_whole_pixels = [](const QRectF& r) {
        return r.x() == std::round(r.x()) && r.y() == std::round(r.y()) && r.width() == std::round(r.width()) &&
               r.height() == std::round(r.height());
    };
    struct Scene {
        const char* name;
        // Applied once to the shared window, before the three sizes.
        std::function<void(AppWindow&)> setup;
        // objectNames of the bordered items to check.
        std::vector<const char*> cards;
    };
    // The scenes run in order on one window. The second turns busy off and opens the update
    // baseline dialog with a critical warning, whose "card" and warning panel are checked.
    const Scene scenes[] = {
        {"a run is shown",
         [](AppWindow& a) {
             a.set_busy(true);
             a.set_current_file(QStringLiteral("Data/a.pak"));
         },
         {"folderCard", "ProgressPanel", "findingsCard"}},
        {"update baseline with a critical warning",
         [](AppWindow& a) {
             a.set_busy(false);
             a.set_preview_missing_critical(2);
             a.set_preview_critical_examples(QStringLiteral("Game.exe, Engine.dll"));
             a.set_preview_missing(3);
             a.set_update_dialog_open(true);
         },
         {"card", "CriticalMissingWarning"}},
    };
    for (const Scene& scene : scenes) {
        // The scene's inputs stay in place while the loop below resizes the window.
        scene.setup(w());
        // Odd and even sizes: shared room splits a pixel at one of them.
        for (const QSize size : {QSize(1000, 780), QSize(1001, 781), QSize(947, 653)}) {
            // Every size is above the 900 x 620 minimum, so the window takes it.
            w().window()->resize(size);
            ASSERT_TRUE(h.settle());
            for (const char* card : scene.cards) {
                QQuickItem* it = item(card);
                ASSERT_NE(it, nullptr) << scene.name << ": " << card;
                // Checked in window coordinates, so a fractional offset inherited from a parent
                // also fails.
                EXPECT_TRUE(on_whole_pixels(scene_rect(it)))
                    << scene.name << " at " << size.width() << "x" << size.height() << ": " << card << " at "
                    << describe(scene_rect(it));
            }
        }
    }
}

}  // namespace
}  // namespace qv
