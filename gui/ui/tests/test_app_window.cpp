// The window's interface as the controller sees it: properties, models and
// callbacks through the facade, and the window's own attributes.
#include <QGuiApplication>
#include <QIcon>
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
using qv::test::CallLog;
using qv::test::log_all_calls;
using qv::test::text_of;
using qv::test::WindowHarness;

// A value unlike the initial one, per property type.
template <typename T>
T changed_value(const char* name) {
    // Each branch gives a value unlike a default-constructed one, so the first set is always a
    // change. The string includes the property name, so no two properties get the same text, and
    // it carries markup and non-ASCII letters.
    if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("<b>%1</b> é/ü").arg(QLatin1String(name));
    } else if constexpr (std::is_same_v<T, int>) {
        return -7;
    } else if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else {
        // Every remaining type is built from the float 42.5.
        return 42.5f;
    }
}

// Emits the QML signal behind a callback with sample arguments; answers the log line it should make.
template <typename... A>
std::string emit_signal(AppWindow& w, const char* name, void (AppWindow::*)(A...)) {
    // Builds one sample value per parameter of the raise_ member, with const and reference
    // stripped so the tuple holds plain values. The member pointer serves only to name the
    // parameter types.
    std::tuple<std::remove_cvref_t<A>...> args{changed_value<std::remove_cvref_t<A>>(name)...};
    std::apply(
        [&](auto&... value) {
            // Calls the root item's QML signal by name, synchronously. Each argument is wrapped
            // under its meta type's name so that the call matches the signal's signature; a
            // mismatch makes invokeMethod return false.
            const bool invoked = QMetaObject::invokeMethod(
                w.root(), name, Qt::DirectConnection,
                QArgument<std::remove_cvref_t<decltype(value)>>(
                    QMetaType::fromType<std::remove_cvref_t<decltype(value)>>().name(), value)...);
            EXPECT_TRUE(invoked) << name;
        },
        args);
    // Formats the same values with text_of, giving the name(a, b) line the logging handler is
    // expected to write.
    QStringList texts = std::apply([](auto&... value) { return QStringList{text_of(value)...}; }, args);
    return QStringLiteral("%1(%2)").arg(QLatin1String(name), texts.join(", ")).toStdString();
}

class AppWindowTest : public ::testing::Test {
protected:
    // Each test stops at once if the harness could not load the window, and reports its error
    // text.
    void SetUp() override { ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString(); }
    AppWindow& w() { return h.app(); }
    WindowHarness h;
};

TEST_F(AppWindowTest, StartsHiddenWithTheInitialValues) {
    // These properties start with a value other than their type's default; every other plain
    // property must start default-constructed.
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
    // Expands the check once per plain property in the list macro, comparing the getter with its
    // expected start value as QVariants.
    QV_APPWINDOW_PLAIN_PROPERTIES(QV_CHECK)
#undef QV_CHECK
#define QV_CHECK_MODEL(type, name)                                                   \
    ASSERT_NE(w().get_##name(), nullptr) << #name;                                   \
    EXPECT_EQ(w().get_##name()->count(), 0) << #name;                                \
    EXPECT_EQ(w().root()->property(#name).value<QObject*>(), w().get_##name().get()) << #name;
    QV_APPWINDOW_MODEL_PROPERTIES(QV_CHECK_MODEL)
#undef QV_CHECK_MODEL

    QQuickWindow* window = w().window();
    // Loading alone leaves the window hidden; the other tests call h.show() to make it visible.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Quorvantis — Fast Offline Game Integrity Verifier"));
    EXPECT_EQ(window->minimumSize(), QSize(900, 620));
    EXPECT_EQ(window->size(), QSize(1000, 780));
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 14);
}

TEST_F(AppWindowTest, WindowIconIsTheProgramsOwn256PixelImage) {
    const QIcon icon = w().window()->icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    // Renders the icon at 256x256 so that fixed pixel positions can be sampled.
    const QImage image = icon.pixmap(QSize(256, 256)).toImage();
    ASSERT_EQ(image.size(), QSize(256, 256));
    // A rounded square: clear corners, a solid field near the edge, a white glyph inside.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(128, 8), QColor(0x25, 0x63, 0xEB));
    EXPECT_EQ(image.pixelColor(128, 43), QColor(Qt::white));  // on the top of the shield
}

TEST_F(AppWindowTest, EveryPropertyRoundTripsThroughTheWindow) {
// The same value is set twice, yet the change signal must fire once, so an equal value must not
// notify again. The leading "2" in the signature string is the form the SIGNAL() macro produces.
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
    // Nothing was added beside the declared properties (Qt keeps its own "_q_" entries there).
    QList<QByteArray> added = w().root()->dynamicPropertyNames();
    added.removeIf([](const QByteArray& name) { return name.startsWith("_q_"); });
    EXPECT_TRUE(added.isEmpty()) << added.join(",").toStdString();
}

TEST_F(AppWindowTest, AssigningModelsReplacesTheListAndTheSameModelChangesNothing) {
    ASSERT_TRUE(h.show());
    QSignalSpy changed(w().root(), SIGNAL(finding_rowsChanged()));
    auto rows = std::make_shared<FindingRowModel>(std::vector<FindingRow>{
        {"bin/game.exe", "Missing", "Likely quarantined"}, {"data/a.pak", "Hash Mismatch", ""}});
    // Keeps a weak pointer to the model the window started with, to check later that replacing it
    // releases it.
    std::weak_ptr<FindingRowModel> first_empty = w().get_finding_rows();

    w().set_finding_rows(rows);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(w().get_finding_rows(), rows);
    EXPECT_TRUE(h.item("FindingsTableSlot")->property("active").toBool());

    // Assigning the same shared pointer again must emit no change.
    w().set_finding_rows(rows);
    EXPECT_EQ(changed.count(), 1);

    // An absent model shows as an empty list, never as no list.
    w().set_finding_rows(nullptr);
    ASSERT_NE(w().get_finding_rows(), nullptr);
    EXPECT_EQ(w().get_finding_rows()->count(), 0);
    ASSERT_TRUE(h.settle());
    EXPECT_FALSE(h.item("FindingsTableSlot")->property("active").toBool());
    EXPECT_TRUE(h.item("FindingsEmptyStateSlot")->property("active").toBool());

    // Replaced models are let go once the event loop has turned.
    std::weak_ptr<FindingRowModel> dropped = rows;
    // After the reset the test holds no strong reference, so expiry shows the window holds none
    // either.
    rows.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(first_empty.expired());
    EXPECT_TRUE(dropped.expired());

    // In each brace-built row builtin is set and applied keeps its default of true.
    auto patterns = std::make_shared<IgnorePatternRowModel>(
        std::vector<IgnorePatternRow>{{"*.log", true}, {"Saved/**", false}});
    w().set_user_patterns(patterns);
    // One model can back both lists at once, and both properties then point at the same object.
    w().set_builtin_patterns(patterns);
    EXPECT_EQ(w().root()->property("user_patterns").value<QObject*>(), patterns.get());
    EXPECT_EQ(w().root()->property("builtin_patterns").value<QObject*>(), patterns.get());
}

// A pattern list brought up to date in place: rows that went, the others kept
// in order, are removed run by run (views keep every other row); anything else
// resets it. The count follows.
TEST(PatternModel, ReplacingRowsRemovesWhatWentAndResetsOnAnythingElse) {
    struct Case {
        const char* name;
        std::vector<QString> before, after;
        std::vector<std::pair<int, int>> removed;  // first, last, as signalled in order
        bool reset;
    };
    // Removals are signalled last run first. In duplicates_all_go, x at 0 fails to match a and
    // becomes run (0,0); a matches; the later x rows find nothing left to match and form (2,3), so
    // (2,3) is signalled before (0,0). In reordered, a is taken as gone but only b matches, so
    // kept is 1 of 2 and the model resets.
    const Case cases[] = {
        {"one_row", {"a", "b", "c"}, {"a", "c"}, {{1, 1}}, false},
        {"runs_last_first", {"a", "b", "c", "d", "e", "f"}, {"a", "d", "f"}, {{4, 4}, {1, 2}}, false},
        {"duplicates_all_go", {"x", "a", "x", "x"}, {"a"}, {{2, 3}, {0, 0}}, false},
        {"all_go", {"a", "b"}, {}, {{0, 1}}, false},
        {"unchanged", {"a", "b"}, {"a", "b"}, {}, false},
        {"reordered", {"a", "b"}, {"b", "a"}, {}, true},
        {"added", {"a"}, {"a", "b"}, {}, true},
        {"other_list", {"a", "b"}, {"c"}, {}, true},
    };
    const auto rows = [](const std::vector<QString>& patterns) {
        std::vector<IgnorePatternRow> out;
        // Every row has builtin false and applied true, so rows differ only by pattern.
        for (const QString& p : patterns) out.push_back({p, false});
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IgnorePatternRowModel model(rows(c.before));
        std::vector<std::pair<int, int>> removed;
        // rowsRemoved is recorded through a lambda so that each first/last pair is kept in the
        // order signalled.
        QObject::connect(&model, &IgnorePatternRowModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
        QSignalSpy resets(&model, &IgnorePatternRowModel::modelReset);
        QSignalSpy counts(&model, &IgnorePatternRowModel::countChanged);
        model.replace_rows(rows(c.after));
        EXPECT_EQ(model.rows(), rows(c.after));
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(resets.count(), c.reset ? 1 : 0);
        // countChanged fires once whenever the list changed, whether by removals or by a reset,
        // and not at all for an unchanged list.
        EXPECT_EQ(counts.count(), c.before == c.after ? 0 : 1);
    }
}

TEST_F(AppWindowTest, EverySignalReachesItsHandlerWithItsArguments) {
    CallLog log;
    // Without handlers every signal is dropped quietly.
#define QV_EMIT(name, params, args) emit_signal(w(), #name, &AppWindow::raise_##name);
    QV_APPWINDOW_CALLBACKS(QV_EMIT)
#undef QV_EMIT

    log_all_calls(w(), log);
    CallLog expected;
// Emits every signal again in the list macro's order and collects the line each should log, so log
// must match entry by entry and in order.
#define QV_EMIT_LOGGED(name, params, args) expected.push_back(emit_signal(w(), #name, &AppWindow::raise_##name));
    QV_APPWINDOW_CALLBACKS(QV_EMIT_LOGGED)
#undef QV_EMIT_LOGGED
    EXPECT_EQ(log, expected);
    EXPECT_EQ(log.size(), 26u);  // the window's 25 and url_dropped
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
                 // Replacing the handler from inside itself lets the current call finish; the new
                 // handler serves the next raise.
                 w.on_filter_changed([&log](int g) { log.push_back("second " + std::to_string(g)); });
             });
         },
         {"first 0", "second 1", "second 2"}},
        {"ClearedWhileRunningStaysCleared",
         [](AppWindow& w, std::vector<std::string>& log) {
             w.on_filter_changed([&w, &log](int f) {
                 log.push_back("only " + std::to_string(f));
                 // Clearing from inside leaves later raises with no handler, so they log nothing.
                 w.on_filter_changed(nullptr);
             });
         },
         {"only 0"}},
        {"NestedRaiseOfTheRunningCallbackDoesNothing",
         [](AppWindow& w, std::vector<std::string>& log) {
             w.on_filter_changed([&w, &log](int f) {
                 log.push_back("outer " + std::to_string(f));
                 // This nested raise must not run the handler again, so no value of f + 10 ever
                 // reaches the log.
                 w.raise_filter_changed(f + 10);
             });
         },
         {"outer 0", "outer 1", "outer 2"}},
        {"ReplacedBeforeRaiseDropsTheOldHandler",
         [](AppWindow& w, std::vector<std::string>& log) {
             w.on_filter_changed([&log](int f) { log.push_back("old " + std::to_string(f)); });
             // Only the handler set last before a raise is called.
             w.on_filter_changed([&log](int f) { log.push_back("new " + std::to_string(f)); });
         },
         {"new 0", "new 1", "new 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, so handlers left by one case cannot fire in another.
        WindowHarness fresh;
        ASSERT_TRUE(fresh.error().isEmpty());
        std::vector<std::string> log;
        c.install(fresh.app(), log);
        for (int filter = 0; filter < 3; ++filter) {
            // Emits the QML signal directly, the way the view would, rather than calling
            // raise_filter_changed.
            QMetaObject::invokeMethod(fresh.app().root(), "filter_changed", Q_ARG(int, filter));
        }
        EXPECT_EQ(log, c.expected);
    }
}

}  // namespace
