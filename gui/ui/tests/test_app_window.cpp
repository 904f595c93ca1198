// The window's interface as the controller sees it: properties, models and
// callbacks through the facade, and the interim items that raise the callbacks.
#include <QAccessible>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "window_harness.h"

namespace {

using qv::AppWindow;
using qv::FindingRow;
using qv::FindingRowModel;
using qv::IgnorePatternRow;
using qv::IgnorePatternRowModel;
using qv::test::WindowHarness;

// A value unlike the initial one, per property type.
template <typename T>
T changed_value(const char* name) {
    if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("<b>%1</b> é/ü").arg(QLatin1String(name));
    } else if constexpr (std::is_same_v<T, int>) {
        return -7;
    } else if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else {
        return 42.5f;
    }
}

template <typename T>
QString text_of(const T& value) {
    return QVariant::fromValue(value).toString();
}

// The callbacks as the window raised them, "name(arg, ...)" per call.
using CallLog = std::vector<std::string>;

template <typename... A>
void log_calls(AppWindow& w, const char* name, void (AppWindow::*on)(std::function<void(A...)>),
               CallLog& log) {
    (w.*on)([&log, name](A... args) {
        QStringList texts{text_of(args)...};
        log.push_back(QStringLiteral("%1(%2)").arg(QLatin1String(name), texts.join(", ")).toStdString());
    });
}

void log_all_calls(AppWindow& w, CallLog& log) {
#define QV_LOG(name, params, args) log_calls(w, #name, &AppWindow::on_##name, log);
    QV_APPWINDOW_CALLBACKS(QV_LOG)
#undef QV_LOG
}

// Emits the QML signal behind a callback with sample arguments; answers the log line it should make.
template <typename... A>
std::string emit_signal(AppWindow& w, const char* name, void (AppWindow::*)(A...)) {
    std::tuple<std::remove_cvref_t<A>...> args{changed_value<std::remove_cvref_t<A>>(name)...};
    std::apply(
        [&](auto&... value) {
            const bool invoked = QMetaObject::invokeMethod(
                w.root(), name, Qt::DirectConnection,
                QArgument<std::remove_cvref_t<decltype(value)>>(
                    QMetaType::fromType<std::remove_cvref_t<decltype(value)>>().name(), value)...);
            EXPECT_TRUE(invoked) << name;
        },
        args);
    QStringList texts = std::apply([](auto&... value) { return QStringList{text_of(value)...}; }, args);
    return QStringLiteral("%1(%2)").arg(QLatin1String(name), texts.join(", ")).toStdString();
}

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString(); }
    AppWindow& w() { return h.app(); }
    WindowHarness h;
};

TEST_F(AppWindowTest, StartsHiddenWithTheInitialValues) {
    const std::map<std::string, QVariant> not_default = {
        {"baseline_summary", QStringLiteral("Select a game folder to begin")},
        {"elapsed_text", QStringLiteral("00:00")},
        {"main_action_label", QStringLiteral("Verify Game")},
        {"progress_text", QStringLiteral("0 / 0 files")},
    };
    auto initial = [&](const char* name, QVariant fallback) {
        const auto it = not_default.find(name);
        return it == not_default.end() ? fallback : it->second;
    };
#define QV_CHECK(type, name) \
    EXPECT_EQ(QVariant::fromValue(w().get_##name()), initial(#name, QVariant::fromValue(type{}))) << #name;
    QV_APPWINDOW_PLAIN_PROPERTIES(QV_CHECK)
#undef QV_CHECK
#define QV_CHECK_MODEL(type, name)                                                   \
    ASSERT_NE(w().get_##name(), nullptr) << #name;                                   \
    EXPECT_EQ(w().get_##name()->count(), 0) << #name;                                \
    EXPECT_EQ(w().root()->property(#name).value<QObject*>(), w().get_##name().get()) << #name;
    QV_APPWINDOW_MODEL_PROPERTIES(QV_CHECK_MODEL)
#undef QV_CHECK_MODEL

    QQuickWindow* window = w().window();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Quorvantis — Fast Offline Game Integrity Verifier"));
    EXPECT_EQ(window->minimumSize(), QSize(900, 620));
    EXPECT_EQ(window->size(), QSize(1000, 780));
}

TEST_F(AppWindowTest, EveryPropertyRoundTripsThroughTheWindow) {
#define QV_ROUND_TRIP(type, name)                                                    \
    {                                                                                \
        QSignalSpy changed(w().root(), "2" #name "Changed()");                      \
        const type value = changed_value<type>(#name);                              \
        w().set_##name(value);                                                       \
        w().set_##name(value);                                                       \
        EXPECT_EQ(w().get_##name(), value) << #name;                                 \
        EXPECT_EQ(w().root()->property(#name), QVariant::fromValue(value)) << #name; \
        EXPECT_EQ(changed.count(), 1) << #name " changes once for the same value";   \
    }
    QV_APPWINDOW_PLAIN_PROPERTIES(QV_ROUND_TRIP)
#undef QV_ROUND_TRIP
    // Nothing was added beside the declared properties.
    EXPECT_TRUE(w().root()->dynamicPropertyNames().isEmpty());
}

TEST_F(AppWindowTest, AssigningModelsReplacesTheListAndTheSameModelChangesNothing) {
    ASSERT_TRUE(h.show());
    QSignalSpy changed(w().root(), SIGNAL(finding_rowsChanged()));
    auto rows = std::make_shared<FindingRowModel>(std::vector<FindingRow>{
        {"bin/game.exe", "Missing", "Likely quarantined"}, {"data/a.pak", "Hash Mismatch", ""}});
    std::weak_ptr<FindingRowModel> first_empty = w().get_finding_rows();

    w().set_finding_rows(rows);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(w().get_finding_rows(), rows);
    EXPECT_EQ(h.items("findingRow").size(), 2);

    w().set_finding_rows(rows);
    EXPECT_EQ(changed.count(), 1);

    // An absent model shows as an empty list, never as no list.
    w().set_finding_rows(nullptr);
    ASSERT_NE(w().get_finding_rows(), nullptr);
    EXPECT_EQ(w().get_finding_rows()->count(), 0);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.items("findingRow").size(), 0);

    // Replaced models are let go once the event loop has turned.
    std::weak_ptr<FindingRowModel> dropped = rows;
    rows.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(first_empty.expired());
    EXPECT_TRUE(dropped.expired());

    auto patterns = std::make_shared<IgnorePatternRowModel>(
        std::vector<IgnorePatternRow>{{"*.log", true}, {"Saved/**", false}});
    w().set_user_patterns(patterns);
    w().set_builtin_patterns(patterns);
    EXPECT_EQ(w().root()->property("user_patterns").value<QObject*>(), patterns.get());
    EXPECT_EQ(w().root()->property("builtin_patterns").value<QObject*>(), patterns.get());
}

TEST_F(AppWindowTest, EverySignalReachesItsHandlerWithItsArguments) {
    CallLog log;
    // Without handlers every signal is dropped quietly.
#define QV_EMIT(name, params, args) emit_signal(w(), #name, &AppWindow::raise_##name);
    QV_APPWINDOW_CALLBACKS(QV_EMIT)
#undef QV_EMIT

    log_all_calls(w(), log);
    CallLog expected;
#define QV_EMIT_LOGGED(name, params, args) expected.push_back(emit_signal(w(), #name, &AppWindow::raise_##name));
    QV_APPWINDOW_CALLBACKS(QV_EMIT_LOGGED)
#undef QV_EMIT_LOGGED
    EXPECT_EQ(log, expected);
    EXPECT_EQ(log.size(), 25u);
}

TEST_F(AppWindowTest, HandlerSlotRules) {
    struct Case {
        const char* name;
        // Installs handlers on filter_changed that record into the log.
        std::function<void(AppWindow&, std::vector<std::string>&)> install;
        std::vector<std::string> expected;  // after three raises with 0, 1, 2
    };
    const Case cases[] = {
        {"ReplacedWhileRunningTakesEffectNextRaise",
         [](AppWindow& w, std::vector<std::string>& log) {
             w.on_filter_changed([&w, &log](int f) {
                 log.push_back("first " + std::to_string(f));
                 w.on_filter_changed([&log](int g) { log.push_back("second " + std::to_string(g)); });
             });
         },
         {"first 0", "second 1", "second 2"}},
        {"ClearedWhileRunningStaysCleared",
         [](AppWindow& w, std::vector<std::string>& log) {
             w.on_filter_changed([&w, &log](int f) {
                 log.push_back("only " + std::to_string(f));
                 w.on_filter_changed(nullptr);
             });
         },
         {"only 0"}},
        {"NestedRaiseOfTheRunningCallbackDoesNothing",
         [](AppWindow& w, std::vector<std::string>& log) {
             w.on_filter_changed([&w, &log](int f) {
                 log.push_back("outer " + std::to_string(f));
                 w.raise_filter_changed(f + 10);
             });
         },
         {"outer 0", "outer 1", "outer 2"}},
        {"ReplacedBeforeRaiseDropsTheOldHandler",
         [](AppWindow& w, std::vector<std::string>& log) {
             w.on_filter_changed([&log](int f) { log.push_back("old " + std::to_string(f)); });
             w.on_filter_changed([&log](int f) { log.push_back("new " + std::to_string(f)); });
         },
         {"new 0", "new 1", "new 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness fresh;
        ASSERT_TRUE(fresh.error().isEmpty());
        std::vector<std::string> log;
        c.install(fresh.app(), log);
        for (int filter = 0; filter < 3; ++filter) {
            QMetaObject::invokeMethod(fresh.app().root(), "filter_changed", Q_ARG(int, filter));
        }
        EXPECT_EQ(log, c.expected);
    }
}

TEST(AppWindowClicks, ControlsRaiseTheirCallbacks) {
    const auto with_rows = [](AppWindow& w) {
        w.set_finding_rows(std::make_shared<FindingRowModel>(std::vector<FindingRow>{
            {"a.txt", "Missing", ""}, {"dir/<i>b</i>.pak", "Untracked", "x"}}));
    };
    const auto with_folder = [](AppWindow& w) { w.set_folder_path(QStringLiteral("/games/one")); };
    struct Case {
        const char* name;
        std::function<void(AppWindow&)> setup;
        const char* item;
        int index;  // among the items of that name
        CallLog expected;
    };
    const Case cases[] = {
        {"Browse", nullptr, "browseButton", 0, {"browse_folder()"}},
        {"BrowseWhileBusy", [](AppWindow& w) { w.set_busy(true); }, "browseButton", 0, {"browse_folder()"}},
        {"MainAction", with_folder, "mainActionButton", 0, {"main_action()"}},
        {"MainActionWhileBusy",
         [&](AppWindow& w) {
             with_folder(w);
             w.set_busy(true);
         },
         "mainActionButton", 0, {}},
        {"MainActionWithoutFolder", nullptr, "mainActionButton", 0, {}},
        {"UpdateBaseline", [](AppWindow& w) { w.set_has_baseline(true); }, "updateBaselineButton", 0,
         {"prepare_update_baseline()"}},
        {"Cancel", [](AppWindow& w) { w.set_busy(true); }, "cancelButton", 0, {"cancel()"}},
        {"Version", nullptr, "versionButton", 0, {"check_updates()"}},
        {"Settings", nullptr, "settingsButton", 0, {"open_settings()"}},
        {"FilterMissing", nullptr, "filterTabMissing", 0, {"filter_changed(1)"}},
        {"FilterUntracked", nullptr, "filterTabUntracked", 0, {"filter_changed(3)"}},
        {"CopyReport", nullptr, "copyReportButton", 0, {"copy_report()"}},
        {"OpenFolder", nullptr, "openFolderButton", 0, {"open_folder()"}},
        {"IgnoreList", nullptr, "ignoreListButton", 0, {"open_ignore_list()"}},
        {"RevealSecondRow", with_rows, "revealButton", 1, {"reveal_finding(dir/<i>b</i>.pak)"}},
        {"IgnoreFirstRow", with_rows, "ignoreButton", 0, {"ignore_finding(a.txt)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        ASSERT_TRUE(h.error().isEmpty());
        CallLog log;
        log_all_calls(h.app(), log);
        if (c.setup) c.setup(h.app());
        ASSERT_TRUE(h.show());
        const QList<QQuickItem*> items = h.items(QString::fromLatin1(c.item));
        ASSERT_GT(items.size(), c.index);
        ASSERT_TRUE(items[c.index]->isVisible());
        h.click(*items[c.index]);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(AppWindowTest, FolderFieldEditsChangeTheFolderPath) {
    ASSERT_TRUE(h.show());
    w().set_folder_path(QStringLiteral("/games"));
    QQuickItem* field = h.item(QStringLiteral("folderField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("/games"));
    h.click(*field);
    QTest::keyClick(w().window(), Qt::Key_End);
    for (char c : std::string("/two")) QTest::keyClick(w().window(), c);
    EXPECT_EQ(w().get_folder_path(), QStringLiteral("/games/two"));
    // The controller's writes still reach the field after the user typed.
    w().set_folder_path(QStringLiteral("/other"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("/other"));
}

TEST_F(AppWindowTest, StatusLineShowsOnlyWithText) {
    ASSERT_TRUE(h.show());
    QQuickItem* status = h.item(QStringLiteral("statusLine"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());
    w().set_status_kind(1);
    w().set_status_text(QStringLiteral("Loaded: <b>x</b>"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Loaded: <b>x</b>"));
    w().set_status_kind(2);
    w().set_status_text(QString());
    EXPECT_FALSE(status->isVisible());
}

// Texts and controls are announced by what they show, and shown texts are never markup.
TEST_F(AppWindowTest, ItemsAreAnnouncedByTheirVisibleText) {
    w().set_finding_rows(std::make_shared<FindingRowModel>(
        std::vector<FindingRow>{{"<b>a</b>.txt", "Missing", "gone"}}));
    w().set_status_text(QStringLiteral("Ready"));
    w().set_result_kind(1);
    w().set_result_title(QStringLiteral("All files verified"));
    ASSERT_TRUE(h.show());

    int buttons = 0;
    int texts = 0;
    std::function<void(QQuickItem*, bool)> visit = [&](QQuickItem* item, bool inside_control) {
        if (!item->isVisible()) return;
        const bool is_button = item->inherits("QQuickAbstractButton");
        const bool is_control = item->inherits("QQuickControl") || item->inherits("QQuickTextInput");
        const bool is_text = item->inherits("QQuickText");
        if (is_button || (is_text && !inside_control)) {
            QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(item);
            ASSERT_NE(a11y, nullptr) << item->metaObject()->className() << " " << qPrintable(item->property("text").toString());
            const QString shown = item->property("text").toString();
            EXPECT_EQ(a11y->text(QAccessible::Name), shown) << qPrintable(shown);
            EXPECT_EQ(a11y->role(), is_button ? QAccessible::Button : QAccessible::StaticText)
                << qPrintable(shown);
            if (is_text) {
                EXPECT_EQ(item->property("textFormat").toInt(), 0 /* Text.PlainText */) << qPrintable(shown);
            }
            (is_button ? buttons : texts) += 1;
        }
        for (QQuickItem* child : item->childItems()) visit(child, inside_control || is_control);
    };
    visit(w().window()->contentItem(), false);
    EXPECT_GE(buttons, 13);
    EXPECT_GE(texts, 5);
}

TEST_F(AppWindowTest, DialogSlotsFollowTheirFlags) {
    struct Case {
        const char* slot;
        void (AppWindow::*set)(const bool&);
    };
    const Case cases[] = {
        {"updateDialogSlot", &AppWindow::set_update_dialog_open},
        {"ignoreDialogSlot", &AppWindow::set_ignore_dialog_open},
        {"settingsDialogSlot", &AppWindow::set_settings_open},
        {"ignoreListDialogSlot", &AppWindow::set_ignore_list_open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        QQuickItem* slot = h.item(QString::fromLatin1(c.slot));
        ASSERT_NE(slot, nullptr);
        EXPECT_FALSE(slot->property("active").toBool());
        (w().*c.set)(true);
        EXPECT_TRUE(slot->property("active").toBool());
        (w().*c.set)(false);
        EXPECT_FALSE(slot->property("active").toBool());
    }
}

}  // namespace
