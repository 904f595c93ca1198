/*
 * Tests the file-association handlers against an in-memory association store and a window harness.
 * Reading the stored command happens through on_open_settings. Registering and removing are
 * checked for the status line, the refreshed association state and how many change notifications
 * the store receives. The launch-time refresh is checked for when it writes and what it logs.
 * expect_reads_back then runs a register, query and remove round trip against the platform's real
 * store: a scratch registry key on Windows, desktop files in a scratch data folder elsewhere.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "association.h"
#include "window_changes.h"
#include "platform/fakes/fakes.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/win32/registry_association.h"
#else
#include "platform/linux/association_store_xdg.h"
#endif
#include "support.h"

namespace qv {
namespace {

using test::WindowHarness;

// One executable path in two string forms: stored commands are built from std::string, while
// AssociationContext takes a QString.
const std::string EXE_UTF8 = "/opt/Quorvantis/quorvantis";
const QString EXE = QString::fromStdString(EXE_UTF8);
const QString NOT_REGISTERED = "Not registered. Double-clicking a .qvantis file will not open Quorvantis.";
const QString REGISTERED_HERE = "Registered to this copy of Quorvantis.";

// One stored command, or none, and the running executable, with the association_state number and
// text the window should show afterwards. By the cases below, 0 is not registered, 1 is this copy
// and 2 is another location.
struct QueryCase {
    const char* name;
    std::optional<StoredCommand> stored;
    QString executable;
    int state;
    QString text;
};

class QueryAssociation : public ::testing::TestWithParam<QueryCase> {};

#ifdef _WIN32
// Windows file names ignore letter case: the same copy.
const QueryCase OTHER_LETTER_CASE{"other_letter_case",
                                  StoredCommand{"\"/opt/quorvantis/quorvantis\" %f", "/opt/quorvantis/quorvantis"}, EXE,
                                  1, REGISTERED_HERE};
#else
// Outside Windows, the lower-case spelling names another file, so it reads as registered elsewhere
// (state 2), and the text quotes the stored path.
const QueryCase OTHER_LETTER_CASE{
    "other_letter_case", StoredCommand{"\"/opt/quorvantis/quorvantis\" %f", "/opt/quorvantis/quorvantis"}, EXE, 2,
    "Registered to a different location: /opt/quorvantis/quorvantis. Double-click will open that copy."};
#endif

// One on_open_settings call both reads the store and opens the settings panel, so all three
// properties are checked after it.
TEST_P(QueryAssociation, ReadsTheStoredCommand) {
    const QueryCase& c = GetParam();
    fake::AssociationStore store;
    store.stored = c.stored;
    const AssociationContext context{store, c.executable};
    WindowHarness harness;
    AppWindow& window = harness.app();
    on_open_settings(window, context);
    EXPECT_EQ(window.get_association_state(), c.state);
    EXPECT_EQ(window.get_association_text(), c.text);
    EXPECT_TRUE(window.get_settings_open());
}

// A command of only blanks counts as nothing stored. An unknown executable ("") matches no stored
// path, so even a command naming EXE reads as not registered. Each case's name becomes its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryAssociation,
    ::testing::Values(
        QueryCase{"nothing_stored", std::nullopt, EXE, 0, NOT_REGISTERED},
        QueryCase{"blank_command", StoredCommand{"  \t", std::nullopt}, EXE, 0, NOT_REGISTERED},
        QueryCase{"this_program", StoredCommand{"\"" + EXE_UTF8 + "\" %f", EXE_UTF8}, EXE, 1, REGISTERED_HERE},
        QueryCase{"executable_unknown", StoredCommand{"\"" + EXE_UTF8 + "\" %f", EXE_UTF8}, "", 0, NOT_REGISTERED},
        QueryCase{"moved_copy", StoredCommand{"\"/old/place/quorvantis\" %f", "/old/place/quorvantis"}, EXE, 2,
                  "Registered to a different location: /old/place/quorvantis. Double-click will open that copy."},
        OTHER_LETTER_CASE),
    [](const auto& row) { return std::string(row.param.name); });

// Three rounds on one window. A success gives status kind 1, refreshes the state to 1 and sends
// one notification. A refused write gives kind 2, with the store's reason after the fixed prefix.
// An empty executable path is refused before the store is touched.
TEST(AssociationHandlers, RegisterReportsAndRefreshes) {
    fake::AssociationStore store;
    WindowHarness harness;
    AppWindow& window = harness.app();
    on_register_association(window, AssociationContext{store, EXE});
    EXPECT_EQ(window.get_status_kind(), 1);
    EXPECT_EQ(window.get_status_text(),
              "Registered .qvantis with this copy of Quorvantis. Choose it as the default app in Windows Settings if you "
              "want double-click to launch it.");
    EXPECT_EQ(window.get_association_state(), 1);
    EXPECT_EQ(store.notifications, 1);

    // From here on, the store's next write fails with this text.
    store.fail_write = "could not write x: No space left on device (os error 28)";
    on_register_association(window, AssociationContext{store, EXE});
    EXPECT_EQ(window.get_status_kind(), 2);
    EXPECT_EQ(window.get_status_text(), "Could not register .qvantis: could not write x: No space left on device (os error 28)");
    EXPECT_EQ(store.notifications, 1) << "a failed registration sends no notification";

    // A new store starts its write count at zero, so 0 afterwards proves no write was tried.
    fake::AssociationStore fresh;
    on_register_association(window, AssociationContext{fresh, ""});
    EXPECT_EQ(window.get_status_text(), "Could not register .qvantis: Could not determine the running executable path.");
    EXPECT_EQ(fresh.writes, 0);
}

// The notification count reaches 2 after one success and one failure, so removal notifies whatever
// its outcome. On success, the state drops to 0 (not registered).
TEST(AssociationHandlers, RemoveReportsAndAlwaysNotifies) {
    fake::AssociationStore store;
    WindowHarness harness;
    AppWindow& window = harness.app();
    on_remove_association(window, AssociationContext{store, EXE});
    EXPECT_EQ(window.get_status_kind(), 1);
    EXPECT_EQ(window.get_status_text(), "Removed Quorvantis's .qvantis registration.");
    EXPECT_EQ(window.get_association_state(), 0);

    store.fail_remove = "could not remove y";
    on_remove_association(window, AssociationContext{store, EXE});
    EXPECT_EQ(window.get_status_kind(), 2);
    EXPECT_EQ(window.get_status_text(), "Could not remove the .qvantis association: could not remove y");
    EXPECT_EQ(store.notifications, 2);

    // on_close_settings only clears settings_open; nothing else is checked here.
    on_close_settings(window);
    EXPECT_FALSE(window.get_settings_open());
}

// Whether the automatic update is switched on, what the store holds and whether its write fails,
// with the expected count of attempted writes and the exact diagnostics text.
struct LaunchCase {
    const char* name;
    bool enabled;
    std::optional<StoredCommand> stored;
    std::optional<std::string> fail_write;
    int writes;
    std::string diagnostics;
};

class LaunchRule : public ::testing::TestWithParam<LaunchCase> {};

// The launch refresh reports to the diagnostics stream only, never to a window. A refused write
// becomes one line ending in a line feed.
TEST_P(LaunchRule, RegistersOnlyWhenAskedAndNeeded) {
    const LaunchCase& c = GetParam();
    fake::AssociationStore store;
    store.stored = c.stored;
    store.fail_write = c.fail_write;
    std::ostringstream diagnostics;
    refresh_association_at_launch(c.enabled, AssociationContext{store, EXE}, diagnostics);
    EXPECT_EQ(store.writes, c.writes);
    EXPECT_EQ(diagnostics.str(), c.diagnostics);
}

// A command naming another executable is overwritten (one write). A command already naming EXE is
// left alone (no write). In write_refused, the failed attempt still counts as one write.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchRule,
    ::testing::Values(
        LaunchCase{"switched_off", false, std::nullopt, std::nullopt, 0, ""},
        LaunchCase{"nothing_registered", true, std::nullopt, std::nullopt, 1, ""},
        LaunchCase{"already_here", true, StoredCommand{"\"" + EXE_UTF8 + "\" %f", EXE_UTF8}, std::nullopt, 0, ""},
        LaunchCase{"registered_elsewhere", true, StoredCommand{"/usr/bin/other %f", "/usr/bin/other"}, std::nullopt, 1, ""},
        LaunchCase{"write_refused", true, std::nullopt, "could not write z", 1, "Quorvantis association refresh: could not write z\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// Registers `here` in the real store and reads it back: as this program (also under `same_copy`, another spelling
// of it), as elsewhere from `elsewhere`, and as not registered once removed.
void expect_reads_back(AssociationStore& store, const QString& here, const QString& same_copy,
                       const QString& elsewhere) {
    // ASSERT leaves only this helper on failure, so the caller's clean-up after the call still
    // runs.
    ASSERT_TRUE(register_association(AssociationContext{store, here}));
    EXPECT_EQ(query_association(AssociationContext{store, here}).kind, AssociationState::RegisteredHere);
    // same_copy must read as this copy too: the upper-case spelling on Windows, the identical
    // string elsewhere.
    EXPECT_EQ(query_association(AssociationContext{store, same_copy}).kind, AssociationState::RegisteredHere);

    // The text names `here`, the registered path, not the executable that asked.
    const AssociationState other = query_association(AssociationContext{store, elsewhere});
    EXPECT_EQ(other.kind, AssociationState::RegisteredElsewhere);
    EXPECT_EQ(association_status_text(other),
              "Registered to a different location: " + here + ". Double-click will open that copy.");

    ASSERT_TRUE(remove_association(AssociationContext{store, here}));
    EXPECT_EQ(query_association(AssociationContext{store, here}).kind, AssociationState::NotRegistered);
}

#ifdef _WIN32
// Under a scratch key of HKEY_CURRENT_USER: a path with blanks and non-ASCII letters, and its upper-case spelling.
TEST(AssociationInTheRegistry, ReadsBackWhatItRegistered) {
    // The process id in the key keeps parallel test processes apart. The whole tree is deleted
    // once the round trip ends.
    const std::wstring scratch = L"Software\\QuorvantisTests\\Classes-" + std::to_wstring(GetCurrentProcessId());
    win32::RegistryAssociationStore store(scratch);
    // Blanks and non-ASCII letters check that the path survives being written to the registry and
    // read back.
    const QString here = QString::fromUtf8("C:\\Program Files\\Spiele \u03a9 \u30b2\u30fc\u30e0\\quorvantis.exe");
    expect_reads_back(store, here, here.toUpper(), QStringLiteral("C:\\Games\\quorvantis.exe"));
    RegDeleteTreeW(HKEY_CURRENT_USER, scratch.c_str());
}
#else
// Desktop files under a scratch data folder: an executable path with quotes, a dollar, a percent and a backslash.
TEST(AssociationWithDesktopFiles, ReadsBackWhatItRegistered) {
    // Both database tools are replaced by recorders, so registering runs no real system tool.
    test::RecordingTools tools({"update-mime-database", "update-desktop-database"});
    test::TempFolder data;
    XdgAssociationStore store(data.path());
    // Quotes, a dollar, a percent sign and a backslash each have a meaning in a desktop file's
    // command line, so they must be written so that they read back as the same path. EXE serves as
    // the other location.
    const QString awkward = "/opt/My \"Games\"/$HOME/50%/back\\slash/quorvantis";
    expect_reads_back(store, awkward, awkward, EXE);
    EXPECT_EQ(tools.calls(4).size(), 4u) << "both databases refreshed after registering and after removing";
}
#endif

}  // namespace
}  // namespace qv
