/*
 * Tests revealing a finding inside a game folder, opening that folder, and opening its ignore
 * file. GameFolder builds a temporary tree with optional symbolic links. plan_reveal is checked to
 * select an existing file inside the game, open the nearest existing folder otherwise, and fall
 * back to the game folder for anything that leaves it. ExplorerFixture drives the window handlers
 * with a recording opener and file manager, and checks the status kind and text each outcome
 * leaves. Outside Windows, one test runs the real opener and file manager with a recording
 * xdg-open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <sstream>

#include "core/error.h"
#include "core/scan.h"
#include "explorer.h"
#include "src/app_state.h"
#include "window_changes.h"
#include "platform/fakes/fakes.h"
#ifndef _WIN32
#include "platform/linux/file_manager_freedesktop.h"
#include "platform/linux/opener_xdg.h"
#endif
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::WindowHarness;

// root/game/{data/a.bin, data/sub/}, root/outside/secret, and links where this
// system makes them (`links`): game/linked -> outside, game/data/link.bin ->
// outside/secret, game/inner -> game/data, gamelink -> game
struct GameFolder {
    // Canonical, so paths built here match those plan_reveal returns after resolving links, as
    // game_folder_is_a_link needs.
    test::TempFolder root;
    fs::path game = fs::canonical(root.path()) / "game";
    // Stays false if any link cannot be made. && stops at the first failure, and every case that
    // needs links is then skipped.
    bool links = false;
    GameFolder() {
        using test::LinkTo;
        root.write("game/data/a.bin", "a");
        fs::create_directories(game / "data" / "sub");
        root.write("outside/secret", "s");
        // The relative targets "data" and "game" resolve against the folder that holds each link.
        links = test::make_symlink(game.parent_path() / "outside", game / "linked", LinkTo::Directory) &&
                test::make_symlink(game.parent_path() / "outside" / "secret", game / "data" / "link.bin", LinkTo::File) &&
                test::make_symlink("data", game / "inner", LinkTo::Directory) &&
                test::make_symlink("game", game.parent_path() / "gamelink", LinkTo::Directory);
    }
    // An empty relative path gives the root itself, which game_folder_gone expects. make_preferred
    // turns separators into the platform's own, so the expected text uses backslashes on Windows.
    QString at(const fs::path& relative) const {
        const fs::path base = fs::canonical(root.path());
        fs::path path = relative.empty() ? base : base / relative;
        return text_from_path(path.make_preferred());
    }
};

// One folder and finding, with the kind of reveal expected and the path it should show.
struct RevealCase {
    const char* name;
    const char* folder;   // relative to the temporary root
    const char* finding;
    RevealTarget::Kind kind;
    const char* shown;    // relative to the temporary root
    bool needs_links = false;
};

class PlanReveal : public ::testing::TestWithParam<RevealCase> {};

// Link cases are skipped rather than failed where the system refuses to make links.
TEST_P(PlanReveal, ShowsTheItemOrTheNearestFolderInsideTheGame) {
    const RevealCase& c = GetParam();
    GameFolder g;
    if (c.needs_links && !g.links) GTEST_SKIP() << test::NO_LINKS_HERE;
    const auto target = plan_reveal(g.at(c.folder), c.finding);
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(*target, (RevealTarget{c.kind, g.at(c.shown)}));
}

// Worked cases: "data/gone.bin" opens game/data, the nearest existing folder, and "x/y/z.bin"
// climbs to game. "data/a.bin/c" selects the file a.bin it runs into. A missing game folder opens
// its nearest existing parent, the root. Every way out of the game (parent components, absolute or
// drive paths, backslashes, links to outside) opens the game folder itself. A link that stays
// inside, inner -> data, selects the real file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanReveal,
    ::testing::Values(
        RevealCase{"existing_file", "game", "data/a.bin", RevealTarget::SelectItem, "game/data/a.bin"},
        RevealCase{"folder_opens", "game", "data/sub", RevealTarget::OpenFolder, "game/data/sub"},
        RevealCase{"missing_file", "game", "data/gone.bin", RevealTarget::OpenFolder, "game/data"},
        RevealCase{"missing_folders_too", "game", "x/y/z.bin", RevealTarget::OpenFolder, "game"},
        RevealCase{"folder_with_separator", "game/", "data/a.bin", RevealTarget::SelectItem, "game/data/a.bin"},
        RevealCase{"below_a_file", "game", "data/a.bin/c", RevealTarget::SelectItem, "game/data/a.bin"},
        RevealCase{"game_folder_gone", "gone", "data/a.bin", RevealTarget::OpenFolder, ""},
        RevealCase{"parent_component", "game", "../outside/secret", RevealTarget::OpenFolder, "game"},
        RevealCase{"inner_parent_components", "game", "data/../../outside/secret", RevealTarget::OpenFolder, "game"},
        RevealCase{"absolute_path", "game", "/etc/passwd", RevealTarget::OpenFolder, "game"},
        // What leaves the folder on Windows: a drive, "\\" separators.
        RevealCase{"drive_path", "game", "C:/Windows/win.ini", RevealTarget::OpenFolder, "game"},
        RevealCase{"backslash_parent_components", "game", "data\\..\\..\\outside\\secret", RevealTarget::OpenFolder,
                   "game"},
        RevealCase{"missing_below_a_folder_link_outside", "game", "linked/secret.txt", RevealTarget::OpenFolder, "game",
                   true},
        RevealCase{"existing_below_a_folder_link_outside", "game", "linked/secret", RevealTarget::OpenFolder, "game",
                   true},
        RevealCase{"file_link_outside", "game", "data/link.bin", RevealTarget::OpenFolder, "game", true},
        RevealCase{"link_inside_the_game", "game", "inner/a.bin", RevealTarget::SelectItem, "game/data/a.bin", true},
        RevealCase{"game_folder_is_a_link", "gamelink", "data/a.bin", RevealTarget::SelectItem, "game/data/a.bin",
                   true}),
    [](const auto& row) { return std::string(row.param.name); });

// The system's words for a path that names nothing (Windows speaks of the path, not the file).
std::string nothing_there_text() {
#ifdef _WIN32
    // The literal below is the text expected for error number 2 on other systems.
    return os_error(ERROR_PATH_NOT_FOUND).text();
#else
    return "No such file or directory (os error 2)";
#endif
}

// A relative folder name that names nothing leaves plan_reveal nothing to fall back to, so it
// returns the system's error instead of a target.
TEST(PlanReveal, NothingExistingIsAnError) {
    const auto target = plan_reveal("no-such-relative-folder-qv", "a/b");
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error(), nothing_there_text());
}

// Each test gets a new tree and window, with the folder path already set to the game folder.
struct ExplorerFixture : ::testing::Test {
    GameFolder g;
    WindowHarness harness;
    AppWindow& window = harness.app();
    fake::Opener opener;
    fake::FileManager file_manager;
    std::ostringstream diagnostics;
    ExplorerFixture() { window.set_folder_path(g.at("game")); }
};

// A selected file goes to the file manager, with status kind 4. The status text keeps the finding
// as given, not the resolved path.
TEST_F(ExplorerFixture, RevealReportsWhatItShowed) {
    on_reveal_finding(window, opener, file_manager, "data/a.bin");
    EXPECT_EQ(file_manager.revealed, (std::vector<fs::path>{path_from_text(g.at("game/data/a.bin"))}));
    EXPECT_EQ(window.get_status_kind(), 4);
    EXPECT_EQ(window.get_status_text(), "Revealed in Explorer: data/a.bin");

    on_reveal_finding(window, opener, file_manager, "data/gone.bin");
    // The opener holds only this call, so the first reveal used the file manager alone, and a
    // missing file opens its folder through the opener.
    EXPECT_EQ(opener.calls, (std::vector<fake::Opener::Call>{{fake::Opener::Call::Path, g.at("game/data").toStdString()}}));
    EXPECT_EQ(window.get_status_text(), "Revealed in Explorer: data/gone.bin");

    // A file manager failure becomes status kind 2 with its reason.
    file_manager.fail_with = "no file manager";
    on_reveal_finding(window, opener, file_manager, "data/a.bin");
    EXPECT_EQ(window.get_status_kind(), 2);
    EXPECT_EQ(window.get_status_text(), "Cannot open Explorer: no file manager");

    // A folder that cannot be resolved puts the system's error after "Cannot resolve path: ".
    window.set_folder_path("no-such-relative-folder-qv");
    on_reveal_finding(window, opener, file_manager, "a");
    EXPECT_EQ(window.get_status_text(), "Cannot resolve path: " + to_qstring(nothing_there_text()));
}

// PropertyChanges counts writes after its construction, so clearing the folder path above is not
// counted. Any write by the three handlers would make the total non-zero.
TEST_F(ExplorerFixture, EmptyFolderDoesNothing) {
    window.set_folder_path("");
    const test::PropertyChanges changes(window);
    on_reveal_finding(window, opener, file_manager, "data/a.bin");
    on_open_folder(window, opener, diagnostics);
    on_open_ignore_file(window, opener);
    EXPECT_EQ(changes.total(), 0);
    EXPECT_TRUE(opener.calls.empty());
    EXPECT_TRUE(file_manager.revealed.empty());
}

// The folder text is handed to the opener exactly as typed, without checking that it exists.
// Success leaves the status text empty.
TEST_F(ExplorerFixture, OpenFolderPassesTheTextAndReportsFailures) {
    window.set_folder_path("/typed by hand/game");
    on_open_folder(window, opener, diagnostics);
    EXPECT_EQ(opener.calls, (std::vector<fake::Opener::Call>{{fake::Opener::Call::Path, "/typed by hand/game"}}));
    EXPECT_EQ(window.get_status_text(), "");

    // A failure goes both to the diagnostics stream, as one line, and to the status line with kind
    // 2.
    opener.fail_with = "xdg-open was not found on PATH";
    on_open_folder(window, opener, diagnostics);
    EXPECT_EQ(diagnostics.str(), "Failed to open folder: xdg-open was not found on PATH\n");
    EXPECT_EQ(window.get_status_kind(), 2);
    EXPECT_EQ(window.get_status_text(), "Failed to open folder: xdg-open was not found on PATH");
}

// A missing ignore file gives status kind 3 and a hint, not an error.
TEST_F(ExplorerFixture, OpenIgnoreFileOnlyWhenItIsAFile) {
    const QString missing = "No .quorvantisignore yet. Ignore a finding to create one.";
    on_open_ignore_file(window, opener);
    EXPECT_EQ(window.get_status_kind(), 3);
    EXPECT_EQ(window.get_status_text(), missing);

    fs::create_directories(g.game / ".quorvantisignore");
    // Clearing the text first shows the hint was written again, since it is the same text as
    // before.
    window.set_status_text("");
    on_open_ignore_file(window, opener);
    EXPECT_EQ(window.get_status_text(), missing) << "a folder of that name is no ignore file";
    EXPECT_TRUE(opener.calls.empty());
    fs::remove(g.game / ".quorvantisignore");

    // A link is never followed, also not to a regular file: it would open a file outside the folder.
    if (test::make_symlink(g.root.path() / "outside" / "secret", g.game / ".quorvantisignore", test::LinkTo::File)) {
        window.set_status_text("");
        on_open_ignore_file(window, opener);
        EXPECT_EQ(window.get_status_text(), missing) << "a link is no ignore file";
        EXPECT_TRUE(opener.calls.empty());
        fs::remove(g.game / ".quorvantisignore");
    }

    // Only a regular file named .quorvantisignore is opened, and its path is handed to the opener.
    g.root.write("game/.quorvantisignore", "*.bak\n");
    window.set_status_text("");
    on_open_ignore_file(window, opener);
    // Joined with "/" (the Windows backend hands Explorer its own separators).
    const std::string ignore_file = g.at("game").toStdString() + "/.quorvantisignore";
    EXPECT_EQ(opener.calls, (std::vector<fake::Opener::Call>{{fake::Opener::Call::Path, ignore_file}}));
    EXPECT_EQ(window.get_status_text(), "");

    // One too large for the list to read is still there to open and shorten.
    opener.calls.clear();
    // One byte over IGNORE_FILE_MAX_BYTES. The size limit applies to reading the list, not to
    // opening the file.
    ASSERT_TRUE(test::make_sparse_file(g.game / ".quorvantisignore", IGNORE_FILE_MAX_BYTES + 1));
    on_open_ignore_file(window, opener);
    EXPECT_EQ(opener.calls, (std::vector<fake::Opener::Call>{{fake::Opener::Call::Path, ignore_file}}));
    EXPECT_EQ(window.get_status_text(), "");

    // An opener failure gives status kind 2 and names the file.
    opener.fail_with = "boom";
    on_open_ignore_file(window, opener);
    EXPECT_EQ(window.get_status_kind(), 2);
    EXPECT_EQ(window.get_status_text(), "Cannot open .quorvantisignore: boom");
}

#ifndef _WIN32
// The desktop's programs, replaced by a recording xdg-open; no session bus, so
// revealing falls back to the folder that holds the file. (The Explorer calls
// of Windows are tested with their backend.)
TEST(ExplorerOnTheDesktop, RevealOpensTheHoldingFolderNeverTheFile) {
    // The bus address points at a socket that does not exist, so the file manager's bus call fails
    // and it opens the holding folder instead.
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-test-bus");
    test::RecordingTools tools({"xdg-open"});
    GameFolder g;
    WindowHarness harness;
    AppWindow& window = harness.app();
    window.set_folder_path(g.at("game"));
    // One opener is shared by the file manager and the direct calls, so every launch goes through
    // the one recorded xdg-open.
    auto opener = std::make_shared<XdgOpener>();
    FreedesktopFileManager file_manager(opener);

    on_reveal_finding(window, *opener, file_manager, "data/a.bin");
    // An attempt to leave the game opens the game folder, as in plan_reveal's cases.
    on_reveal_finding(window, *opener, file_manager, "../outside/secret");
    on_open_folder(window, *opener);
    // Three launches are expected: the data folder for the file, and the game folder twice, once
    // for the escape and once for on_open_folder.
    const auto calls = tools.calls(3);
    using Args = std::vector<std::string>;
    // Started detached, so they may log in any order.
    EXPECT_THAT(calls, ::testing::UnorderedElementsAre(Args{"xdg-open", g.at("game/data").toStdString()},
                                                       Args{"xdg-open", g.at("game").toStdString()},
                                                       Args{"xdg-open", g.at("game").toStdString()}));
    // The status text still names the finding as typed, even though only the game folder was
    // opened.
    EXPECT_EQ(window.get_status_text(), "Revealed in Explorer: ../outside/secret");
}
#endif

}  // namespace
}  // namespace qv
