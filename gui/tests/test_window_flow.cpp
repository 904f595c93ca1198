// The main road through the real window (offscreen): choose a folder, create
// a baseline, verify it, read the findings, filter them, cancel, update, and
// the failures on the way.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <QTest>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app_fixture.h"
#include "core/scan.h"
#include "platform/fakes/fakes.h"
#include "refused_threads.h"
#include "src/baseline.h"
#include "src/operations.h"
#include "src/services/runtime.h"
#include "src/worker.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::AppFixture;
using test::HeldThreads;
using test::read_bytes;

// Converts a path to the QString form the window's properties hold, so expectations can be built
// from the same paths the tests write to.
QString text(const fs::path& path) { return text_from_path(path); }

// Returns the rows of the window's finding-row model as a vector. When get_finding_rows gives no
// model, it returns an empty vector, so callers can compare sizes or contents without a null
// check.
std::vector<FindingRow> rows(AppWindow& window) {
    auto model = window.get_finding_rows();
    return model ? model->rows() : std::vector<FindingRow>{};
}

// Extends AppFixture with two setup steps that several tests share: a certified game in the
// fixture's `dir`, and typing a path into the folder field the way a user would.
class WindowFlow : public AppFixture {
protected:
    // Four files, one of them a DLL, and a baseline of them.
    void make_certified_game() {
        // The four files are only a few bytes each, so the sizes the window shows in kilobytes
        // later come out as 0 KB, as in "Baseline Certified (4 files · 0 KB)".
        dir.write("bin/game.exe", "program");
        dir.write("bin/steam_api64.dll", "library");
        dir.write("data/a.pak", "aaaaa");
        dir.write("data/b.pak", "bbbbb");
        open_folder(dir.path());
        // The folder has no baseline yet, so the main action is a create. A failing ASSERT here
        // returns only from this helper, and the caller's own checks then fail on the missing
        // baseline.
        ASSERT_TRUE(main_action_and_wait());
        ASSERT_TRUE(window().get_has_baseline());
    }

    // Replaces the folder field's text by typing `path`, key by key, as a user would.
    void type_folder(const QString& path) {
        // The field is looked up by its objectName in the shown scene, so the window must already
        // be shown when this is called.
        QQuickItem* field = harness_->item(QStringLiteral("folderField"));
        ASSERT_NE(field, nullptr);
        // Clicking gives the field keyboard focus. Ctrl+A then selects whatever it holds, so the
        // first typed key replaces the old text instead of being appended to it.
        harness_->click(*field);
        QTest::keyClick(harness_->quick_window(), Qt::Key_A, Qt::ControlModifier);
        // Each character is sent as its Latin-1 key code, one click at a time, so the field
        // receives the same key events a keyboard would send.
        for (const QChar ch : path) QTest::keyClick(harness_->quick_window(), ch.toLatin1());
        // Typing only changes the field's text. The folder is applied later, by the main-action
        // press, which the tests below depend on.
        ASSERT_EQ(window().get_folder_path(), path);
    }
};

// Walks the whole path with real clicks: Browse answered through `picked`, then the same button
// pressed twice. The first press creates a baseline and the second verifies it.
TEST_F(WindowFlow, UserCreatesThenVerifiesByClicking) {
    dir.write("bin/game.exe", "program");
    dir.write("data/a.pak", "aaaaa");
    // `picked` is the answer the folder picker gives to raise_browse_folder.
    picked = dir.path();
    window().raise_browse_folder();
    // The status names the canonical form of the folder, so the expectation is canonicalized as
    // well.
    EXPECT_EQ(window().get_status_text(), "Loaded: " + text(fs::canonical(dir.path())));
    EXPECT_EQ(window().get_status_kind(), 1);
    EXPECT_EQ(window().get_main_action_label(), "Create Baseline");
    EXPECT_EQ(window().get_baseline_state(), 2);

    // The presses below are mouse clicks on the QML scene, so the window has to be shown first.
    ASSERT_TRUE(harness_->show());
    QQuickItem* main_action = harness_->item(QStringLiteral("mainActionButton"));
    ASSERT_NE(main_action, nullptr);
    harness_->click(*main_action);
    // wait_idle returns once the background run has ended and its outcome has reached the window.
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(window().get_status_text(), "Baseline created successfully!");
    // Two files of 7 and 5 bytes make 12 bytes, which the summary shows as 0 KB next to the count
    // of 2.
    EXPECT_EQ(window().get_baseline_summary(), "Baseline Certified (2 files · 0 KB)");
    EXPECT_EQ(window().get_baseline_state(), 1);
    EXPECT_EQ(window().get_main_action_label(), "Verify Game");
    EXPECT_EQ(window().get_result_kind(), 0);

    // settle lets the scene finish handling the first click and its property changes before the
    // second click is sent.
    ASSERT_TRUE(harness_->settle());
    harness_->click(*main_action);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(window().get_result_kind(), 1);
    EXPECT_EQ(window().get_result_title(), "PASS — All files clean");
    EXPECT_EQ(window().get_result_detail(), "All 2 files match the baseline");
    EXPECT_EQ(window().get_progress_text(), "2 / 2 files (100.0%)");  // the last item always reports
    // The current-file field keeps the last file the run reported, here data/a.pak.
    EXPECT_EQ(window().get_current_file(), "data/a.pak");
    // After a clean verify the status is cleared, and the scene builds no FindingRowView delegate.
    EXPECT_EQ(window().get_status_text(), "");
    EXPECT_TRUE(harness_->items(QStringLiteral("FindingRowView")).isEmpty());
}

// Lines of the ignore file that a run could not apply are told after the run,
// and a create keeps its own text before that; once every line applies, a
// verify's status is clear again.
TEST_F(WindowFlow, IgnoreLinesThatDoNotApplyAreToldAfterTheRun) {
    dir.write("bin/game.exe", "program");
    dir.write("data/a.pak", "aaaaa");
    dir.write("data/b.tmp2", "temporary");
    dir.write(".quorvantisignore", "# notes\n[unclosed\ndata/*.tmp2\n{a,{b}}\n");
    open_folder(dir.path());
    ASSERT_TRUE(main_action_and_wait());
    EXPECT_EQ(window().get_status_text(),
              "Baseline created successfully! 2 lines of .quorvantisignore were not applied; the Ignore List marks them.");
    EXPECT_EQ(window().get_status_kind(), 3);
    EXPECT_EQ(test::read_baseline(dir.path()).file_count, 2u) << "the line that applies keeps data/b.tmp2 out";

    // A baseline exists now, so this run is a verify. Only the unclosed bracket fails to apply, so
    // the message switches to the singular "1 line ... marks it".
    dir.write(".quorvantisignore", "data/*.tmp2\n[unclosed\n");
    ASSERT_TRUE(main_action_and_wait());
    EXPECT_EQ(window().get_result_title(), "PASS — All files clean");
    EXPECT_EQ(window().get_status_text(), "1 line of .quorvantisignore was not applied; the Ignore List marks it.");
    EXPECT_EQ(window().get_status_kind(), 3);

    // Once every line applies, the verify clears the status text and sets the kind back to 0.
    dir.write(".quorvantisignore", "data/*.tmp2\n");
    ASSERT_TRUE(main_action_and_wait());
    EXPECT_EQ(window().get_status_text(), "");
    EXPECT_EQ(window().get_status_kind(), 0);

    // A file over the size cap is not read at all: the run says so, and what its lines kept out is found.
    dir.write(".quorvantisignore", "data/*.tmp2\n" + std::string(IGNORE_FILE_MAX_BYTES, '#'));
    const QString too_large = ".quorvantisignore is larger than 4 MiB: none of its lines were applied.";
    ASSERT_TRUE(main_action_and_wait());
    // Because none of the lines were applied, data/b.tmp2 is no longer ignored. It becomes the
    // single finding, marked Untracked.
    const auto found = rows(window());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, "data/b.tmp2");
    EXPECT_EQ(found[0].kind_label, "Untracked");
    EXPECT_EQ(window().get_status_text(), too_large);
    EXPECT_EQ(window().get_status_kind(), 3);
    // So does the preview of Update Baseline, whose counts then hold that file.
    window().raise_prepare_update_baseline();
    // The preview finishes asynchronously. qWaitFor keeps processing events for up to 60 seconds
    // until the loading flag drops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window().get_preview_loading(); }, 60000));
    // The oversized ignore file excludes nothing, so the preview counts data/b.tmp2 as the one
    // file to add.
    EXPECT_EQ(window().get_preview_added(), 1);
    EXPECT_EQ(window().get_status_text(), too_large);
    EXPECT_EQ(window().get_status_kind(), 3);
    // Closing the preview, deleting the baseline and opening the folder again turns the main
    // action back into a create. This checks that the create's own text comes before the size
    // notice.
    window().raise_close_update_baseline();
    fs::remove(dir.path() / ".qvantis");
    open_folder(dir.path());
    ASSERT_TRUE(main_action_and_wait());
    EXPECT_EQ(window().get_status_text(), "Baseline created successfully! " + too_large);
}

// A path typed into the folder field and the main action clicked, as a new user
// would: the typed folder is applied first. When it calls for the action the
// button showed, that action runs; otherwise the press starts nothing and the
// button turns to the other action, which the next press runs. So a press of
// "Verify Game" never writes a baseline (also over one that cannot be read).
TEST_F(WindowFlow, ATypedFolderIsAppliedAndOnlyTheActionShownRuns) {
    // Before is the folder Browse applied ahead of the typing. Typed is the state of the typed
    // folder: certified, never given a baseline, or holding a baseline that does not load.
    enum class Before { Nothing, FolderWithoutBaseline, CertifiedFolder };
    enum class Typed { Certified, WithoutBaseline, Damaged };
    struct Case {
        const char* name;
        Before before;  // what Browse applied before the typing (nothing: the button's first caption)
        Typed typed;
        const char* pressed;  // the caption the first press met
    };
    // The caption in each case follows from `before`. Nothing and CertifiedFolder meet "Verify
    // Game"; FolderWithoutBaseline meets "Create Baseline".
    const Case cases[] = {
        {"certified_at_start_up", Before::Nothing, Typed::Certified, "Verify Game"},
        {"without_baseline_at_start_up", Before::Nothing, Typed::WithoutBaseline, "Verify Game"},
        {"without_baseline_after_a_certified_folder", Before::CertifiedFolder, Typed::WithoutBaseline, "Verify Game"},
        {"damaged_after_a_certified_folder", Before::CertifiedFolder, Typed::Damaged, "Verify Game"},
        {"certified_after_a_folder_without_baseline", Before::FolderWithoutBaseline, Typed::Certified,
         "Create Baseline"},
        {"without_baseline_after_a_folder_without_baseline", Before::FolderWithoutBaseline, Typed::WithoutBaseline,
         "Create Baseline"},
    };
    // The window reads its time from this lambda, so time moves only when the test advances `now`.
    // The hold after a press that changed the action lasts until the test moves past
    // MAIN_ACTION_HOLD.
    std::chrono::steady_clock::time_point now{};
    use_clock([&now] { return now; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case jumps an hour ahead, so no hold left over from the previous case's presses is
        // still in force.
        now += std::chrono::hours(1);
        test::TempDir game;
        game.write("bin/game.exe", "program");
        game.write("data/a.pak", "aaaaa");
        test::TempDir other;
        other.write("x.pak", "x");
        // The Certified and Damaged cases first give `game` a real baseline through a create run
        // by the fixture's window.
        if (c.typed != Typed::WithoutBaseline) {
            open_folder(game.path());
            ASSERT_TRUE(main_action_and_wait());
        }
        // `other` gets a baseline so that choosing it through Browse leaves the button reading
        // "Verify Game".
        if (c.before == Before::CertifiedFolder) {
            open_folder(other.path());
            ASSERT_TRUE(main_action_and_wait());
        }
        // Damaged replaces the real baseline with bytes that do not load. For the action shown,
        // the folder then counts as having no baseline, which the check on "Create Baseline" below
        // confirms.
        if (c.typed == Typed::Damaged) game.write(".qvantis", "QNTS\x07 not a real baseline");
        // This change makes a verify report a Hash Mismatch, which tells a verify apart from a new
        // create in the checks at the end.
        game.write("data/a.pak", "aaXaa");  // changed since the baseline
        // The folder listing and the baseline bytes are recorded so the test can show that a press
        // which starts nothing writes nothing.
        const auto entries_before = test::entries(game.path());
        const std::vector<std::uint8_t> game_baseline =
            c.typed == Typed::WithoutBaseline ? std::vector<std::uint8_t>{} : read_bytes(game.path() / ".qvantis");

        start_window();
        ASSERT_TRUE(harness_->show());
        if (c.before != Before::Nothing) {
            picked = other.path();
            ASSERT_TRUE(harness_->click(QStringLiteral("browseButton")));
        }
        ASSERT_EQ(window().get_main_action_label(), c.pressed);
        type_folder(text(game.path()));
        // HeldThreads holds back every background run the window starts. held() counts those runs,
        // and run_all lets them go.
        HeldThreads threads;
        ASSERT_TRUE(harness_->click(QStringLiteral("mainActionButton")));

        // The first press runs only when the typed folder's action matches the caption. Example:
        // damaged_after_a_certified_folder gives (false == true), which is false, so that press
        // only applies the folder.
        const bool runs_at_once = (c.typed == Typed::Certified) == (QString(c.pressed) == "Verify Game");
        EXPECT_EQ(window().get_folder_path(), text(game.path()));
        EXPECT_EQ(window().get_main_action_label(), c.typed == Typed::Certified ? "Verify Game" : "Create Baseline");
        // When the first press only applied the folder, the folder and its baseline bytes must be
        // untouched. The clock is then moved past the hold, so the second press counts.
        if (!runs_at_once) {
            EXPECT_EQ(threads.held(), 0u) << "the press that applied the folder starts nothing";
            EXPECT_FALSE(window().get_busy());
            EXPECT_EQ(test::entries(game.path()), entries_before);
            if (c.typed != Typed::WithoutBaseline) {
                EXPECT_EQ(read_bytes(game.path() / ".qvantis"), game_baseline);
            }
            // A later press does what the button now says.
            now += MAIN_ACTION_HOLD;
            ASSERT_TRUE(harness_->settle());
            ASSERT_TRUE(harness_->click(QStringLiteral("mainActionButton")));
        }
        // On both paths, exactly one run is now held: either from the first press or from the
        // second.
        ASSERT_EQ(threads.held(), 1u);
        threads.run_all();
        ASSERT_TRUE(wait_idle());
        // A certified folder is verified: its baseline bytes stay the same, and the change to
        // a.pak is reported. Every other case creates a two-file baseline, replacing the damaged
        // one where there was one.
        if (c.typed == Typed::Certified) {
            EXPECT_EQ(read_bytes(game.path() / ".qvantis"), game_baseline);
            EXPECT_EQ(window().get_result_title(), "CORRUPTED — Anomalies detected");
            EXPECT_EQ(rows(window()),
                      (std::vector<FindingRow>{{"data/a.pak", "Hash Mismatch", "Content corrupted or modified"}}));
        } else {
            EXPECT_EQ(window().get_status_text(), "Baseline created successfully!");
            EXPECT_EQ(test::read_baseline(game.path()).file_count, 2u);
        }
        EXPECT_EQ(window().get_main_action_label(), "Verify Game");
        // `other` still holds its one-file baseline, so nothing was written to the folder that was
        // shown before the typed one.
        if (c.before == Before::CertifiedFolder) {
            EXPECT_EQ(test::read_baseline(other.path()).file_count, 1u);
        }
    }
}

// A double-click on "Verify Game" beside a typed folder without a baseline: the
// first press applies the folder and turns the button to "Create Baseline"; the
// second, however late within a double-click, writes nothing, and the status of
// the folder before is gone. A deliberate press a moment later creates.
TEST_F(WindowFlow, ADoubleClickThatChangesTheActionNeverCertifies) {
    // The window reads this clock, so every gap below is exact time on the window's clock rather
    // than real waiting.
    std::chrono::steady_clock::time_point now{};
    use_clock([&now] { return now; });
    test::TempDir other;
    other.write("x.pak", "x");
    // `other` is certified once, so each later Browse to it makes the button read "Verify Game"
    // and gives the status something to clear.
    open_folder(other.path());
    ASSERT_TRUE(main_action_and_wait());
    ASSERT_EQ(window().get_status_text(), "Baseline created successfully!");
    ASSERT_TRUE(harness_->show());
    // Gap 0 uses the window's own double-click. Every other gap is added to the clock between two
    // single clicks, and none of them may start a create.
    const std::vector<int> gaps_ms{0, 50, 200, 500, 900, 999};
    for (const int gap : gaps_ms) {
        SCOPED_TRACE(gap);
        // Jumping an hour clears any hold left from the previous gap's final create.
        now += std::chrono::hours(1);
        test::TempDir game;
        game.write("data/a.pak", "aaaaa");
        picked = other.path();
        ASSERT_TRUE(harness_->click(QStringLiteral("browseButton")));
        ASSERT_EQ(window().get_main_action_label(), "Verify Game");
        type_folder(text(game.path()));
        HeldThreads threads;
        QQuickItem* button = harness_->item(QStringLiteral("mainActionButton"));
        ASSERT_NE(button, nullptr);
        if (gap == 0) {
            // The window's own double-click: press, release, press, release.
            const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            QTest::mouseDClick(harness_->quick_window(), Qt::LeftButton, Qt::NoModifier, centre);
        } else {
            harness_->click(*button);
            EXPECT_EQ(window().get_main_action_label(), "Create Baseline");
            EXPECT_EQ(window().get_status_text(), "") << "the status spoke of the folder before";
            now += std::chrono::milliseconds(gap);
            ASSERT_TRUE(harness_->settle());
            harness_->click(*button);
        }
        // Whatever the gap, the second press starts no run, and `game` still holds only its data
        // folder.
        EXPECT_EQ(window().get_main_action_label(), "Create Baseline");
        EXPECT_EQ(threads.held(), 0u);
        EXPECT_FALSE(window().get_busy());
        EXPECT_EQ(test::entries(game.path()), std::vector<std::string>{"data"}) << "no baseline was written";
        EXPECT_EQ(window().get_status_text(), "");
        EXPECT_EQ(window().get_baseline_summary(), "No Baseline Snapshot Found");

        // A deliberate press once the hold is over creates.
        now += MAIN_ACTION_HOLD;
        ASSERT_TRUE(harness_->settle());
        harness_->click(*button);
        ASSERT_EQ(threads.held(), 1u);
        threads.run_all();
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(window().get_status_text(), "Baseline created successfully!");
        EXPECT_EQ(test::read_baseline(game.path()).file_count, 1u);
    }
}

// Typed paths that name no folder: nothing is attempted and the status says why.
// Blanks around a pasted path go only where no folder has the exact name, and a
// baseline file stands for its folder, as on the command line.
TEST_F(WindowFlow, ATypedPathThatIsNoFolderStartsNothing) {
    // `typed` builds the text from the temporary root, because the root's path is only known at
    // run time.
    struct Case {
        const char* name;
        std::function<QString(const fs::path& games)> typed;
        QString status;             // empty: the folder is applied and its main action runs
        std::string applied = {};   // the folder then shown, below `games`
        bool verified = false;      // it had a baseline, so the second press verified it
    };
    // In the status, "%1" is replaced with the exact typed text, blanks included, by arg(typed)
    // below.
    const Case cases[] = {
        {"missing_folder", [](const fs::path& g) { return text(g / "no-such-game"); }, "Folder not found: %1"},
        {"missing_folder_with_blanks", [](const fs::path& g) { return "  " + text(g / "no-such-game") + " "; },
         "Folder not found: %1"},
        {"file", [](const fs::path& g) { return text(g / "game/data/a.pak"); }, "Not a folder: %1"},
        {"file_below_a_file", [](const fs::path& g) { return text(g / "game/data/a.pak/x"); }, "Folder not found: %1"},
        {"file_with_blanks", [](const fs::path& g) { return " " + text(g / "game/data/a.pak") + " "; },
         "Not a folder: %1"},
        {"blanks_around_a_folder", [](const fs::path& g) { return "  " + text(g / "game") + "  "; }, "", "game"},
#ifndef _WIN32
        // Windows names end in no blank.
        {"trailing_blank_of_a_folder_so_named", [](const fs::path& g) { return text(g / "spaced") + " "; }, "",
         "spaced "},
#endif
        {"baseline_file", [](const fs::path& g) { return text(g / "certified/.qvantis"); }, "", "certified", true},
        {"baseline_file_with_blanks", [](const fs::path& g) { return " " + text(g / "certified/.qvantis"); }, "",
         "certified", true},
    };
    // The folders "spaced" and "spaced " (not made on Windows) differ only by a trailing blank.
    // "certified" is given a baseline before the loop.
    test::TempDir games;
    games.write("game/data/a.pak", "aaaaa");
    games.write("spaced/data/a.pak", "aaaaa");
#ifndef _WIN32
    games.write("spaced /data/a.pak", "aaaaa");
#endif
    games.write("certified/data/a.pak", "aaaaa");
    // The window creates certified's baseline here, so the baseline-file cases find a folder that
    // already has one.
    open_folder(games.path() / "certified");
    ASSERT_TRUE(main_action_and_wait());
    ASSERT_TRUE(harness_->show());
    std::chrono::steady_clock::time_point now{};
    use_clock([&now] { return now; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from Browse to game, which has no baseline. The button reads "Create
        // Baseline", and the summary is recorded to show that a refused path leaves it alone.
        picked = games.path() / "game";
        ASSERT_TRUE(harness_->click(QStringLiteral("browseButton")));
        const QString summary = window().get_baseline_summary();
        const QString typed = c.typed(games.path());
        type_folder(typed);
        HeldThreads threads;
        ASSERT_TRUE(harness_->click(QStringLiteral("mainActionButton")));
        // A non-empty status means the path is refused. No run is held, and the folder shown
        // before stays applied.
        if (!c.status.isEmpty()) {
            EXPECT_EQ(threads.held(), 0u);
            EXPECT_FALSE(window().get_busy());
            EXPECT_EQ(window().get_status_text(), c.status.arg(typed));
            EXPECT_EQ(window().get_status_kind(), 2);
            EXPECT_EQ(window().get_folder_path(), typed) << "the typed text stays, to be corrected";
            EXPECT_EQ(window().get_baseline_summary(), summary);
            // "Create Baseline" stays because game, chosen before the typing, is still the applied
            // folder.
            EXPECT_EQ(window().get_main_action_label(), "Create Baseline");
            EXPECT_FALSE(fs::exists(games.path() / "game/.qvantis"));
            continue;
        }
        if (c.verified) {
            // The button read "Create Baseline": the press applied the certified folder and started nothing.
            EXPECT_EQ(threads.held(), 0u);
            EXPECT_EQ(window().get_main_action_label(), "Verify Game");
            now += MAIN_ACTION_HOLD;
            ASSERT_TRUE(harness_->settle());
            ASSERT_TRUE(harness_->click(QStringLiteral("mainActionButton")));
        }
        ASSERT_EQ(threads.held(), 1u);
        threads.run_all();
        ASSERT_TRUE(wait_idle());
        // The shown folder is compared in canonical form, since a typed baseline file resolves to
        // its parent folder.
        const fs::path applied = games.path() / c.applied;
        EXPECT_EQ(fs::canonical(path_from_text(window().get_folder_path())), fs::canonical(applied));
        if (c.verified) {
            EXPECT_EQ(window().get_result_title(), "PASS — All files clean");
        } else {
            EXPECT_EQ(window().get_status_text(), "Baseline created successfully!");
            EXPECT_EQ(test::read_baseline(applied).file_count, 1u);
            // Removing the new baseline lets the next case's Browse to game read "Create Baseline"
            // again.
            fs::remove(applied / ".qvantis");
        }
    }
    // "spaced" never received a baseline: the typed trailing blank was kept and resolved to
    // "spaced ", not trimmed to "spaced".
    EXPECT_EQ(test::entries(games.path() / "spaced"), (std::vector<std::string>{"data"}));
}

// A baseline made behind the window's back (a second copy of the program) after
// the folder was shown without one: the press that still reads "Create
// Baseline" never replaces it, before the run or just before its write. The
// folder is shown afresh with that baseline, so a change made since is found.
// A baseline that cannot be loaded is still replaced.
TEST_F(WindowFlow, ACreateNeverReplacesABaselineMadeMeanwhile) {
    struct Case {
        const char* name;
        bool during_run;  // written while the create reads the folder, else before the press
        bool damaged;
    };
    const Case cases[] = {
        {"made_before_the_press", false, false},
        {"made_while_the_run_reads", true, false},
        {"damaged_one_made_while_the_run_reads", true, true},
    };
    ASSERT_TRUE(harness_->show());
    std::chrono::steady_clock::time_point now{};
    use_clock([&now] { return now; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir game;
        game.write("bin/game.exe", "program");
        game.write("data/a.pak", "aaaaa");
        picked = game.path();
        ASSERT_TRUE(harness_->click(QStringLiteral("browseButton")));
        ASSERT_EQ(window().get_main_action_label(), "Create Baseline");

        // Acts as a second copy of the program. It either writes bytes that do not load, or
        // creates a real baseline directly through perform_folder_operation, outside the window.
        const auto second_copy = [&] {
            if (c.damaged) {
                game.write(".qvantis", "QNTS\x07 not a real baseline");
                return;
            }
            test::RecordingSink sink;
            OperationRequest request;
            request.folder = game.path();
            request.game_name = "game";
            request.mode = OperationMode::Create;
            ASSERT_TRUE(std::holds_alternative<Created>(perform_folder_operation(request, sink)));
        };
        HeldThreads threads;
        if (!c.during_run) second_copy();
        // When the baseline was made before the press, the press finds it and starts nothing. When
        // it is made during the run, the run is already held, so the baseline appears before the
        // run can write.
        ASSERT_TRUE(harness_->click(QStringLiteral("mainActionButton")));
        EXPECT_EQ(threads.held(), c.during_run ? 1u : 0u);
        if (c.during_run) second_copy();
        game.write("data/a.pak", "aaXaa");  // changed after the second copy certified it
        // These are the second copy's baseline bytes. The window's outcome must leave them exactly
        // as they are.
        const auto made = read_bytes(game.path() / ".qvantis");
        if (c.during_run) {
            threads.run_all();
            ASSERT_TRUE(wait_idle());
        }
        // A baseline that does not load is replaced by the create, which counts game's two files.
        if (c.damaged) {
            EXPECT_EQ(window().get_status_text(), "Baseline created successfully!");
            EXPECT_EQ(test::read_baseline(game.path()).file_count, 2u);
            continue;
        }
        EXPECT_FALSE(window().get_busy());
        EXPECT_EQ(read_bytes(game.path() / ".qvantis"), made);
        EXPECT_EQ(test::read_baseline(game.path()).game_name, "game");
        EXPECT_EQ(window().get_status_text(), "A baseline already exists for this folder; it was not replaced.");
        EXPECT_EQ(window().get_status_kind(), 3);
        EXPECT_EQ(window().get_baseline_summary(), "Baseline Certified (2 files · 0 KB)");
        EXPECT_EQ(window().get_main_action_label(), "Verify Game");
        // The listing shows the refused create added nothing else to the folder.
        EXPECT_EQ(test::entries(game.path()), (std::vector<std::string>{".qvantis", "bin", "data"}));

        // The folder was shown afresh with the second copy's baseline, which turned the action
        // into a verify. The clock passes the hold so this press runs it and finds the change to
        // a.pak.
        now += MAIN_ACTION_HOLD;
        ASSERT_TRUE(harness_->settle());
        ASSERT_TRUE(harness_->click(QStringLiteral("mainActionButton")));
        threads.run_all();
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(rows(window()),
                  (std::vector<FindingRow>{{"data/a.pak", "Hash Mismatch", "Content corrupted or modified"}}));
    }
}

// The controller itself refuses a main action while a run is busy, whatever
// the folder field holds: nothing is applied and no second run starts.
TEST_F(WindowFlow, NoMainActionWhileARunIsBusy) {
    // The certified folder is one of the typed texts below. Its baseline bytes are recorded to
    // show they are never touched.
    test::TempDir certified;
    certified.write("x.pak", "x");
    open_folder(certified.path());
    ASSERT_TRUE(main_action_and_wait());
    const auto certified_baseline = read_bytes(certified.path() / ".qvantis");
    dir.write("a.pak", "a");
    open_folder(dir.path());

    // This first main action starts a create on `dir`, which is then held busy.
    HeldThreads threads;
    window().raise_main_action();
    ASSERT_EQ(threads.held(), 1u);
    // The texts are the running folder itself, a certified folder and a missing path. None of them
    // may start a second run or change the summary or the status.
    for (const QString& typed : {text(dir.path()), text(certified.path()), text(dir.path() / "missing")}) {
        window().set_folder_path(typed);
        window().raise_main_action();
        EXPECT_EQ(threads.held(), 1u) << typed.toStdString();
        EXPECT_TRUE(window().get_busy());
        EXPECT_EQ(window().get_baseline_summary(), "No Baseline Snapshot Found");
        EXPECT_EQ(window().get_status_text(), "");
    }
    // The field is set back to the running folder before the run is released, so the outcome
    // arrives while the field names the folder the run works on.
    window().set_folder_path(text(dir.path()));
    threads.run_all();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(window().get_status_text(), "Baseline created successfully!");
    EXPECT_EQ(read_bytes(certified.path() / ".qvantis"), certified_baseline);
}

TEST_F(WindowFlow, VerifyFindings) {
    struct Case {
        const char* name;
        std::function<void(const test::TempDir&)> change;
        std::vector<FindingRow> rows;
        int result_kind;
        QString title;
        QString detail;
        std::array<int, 4> counts;  // all, missing, corrupted, untracked
    };
    const QString fail = "CORRUPTED — Anomalies detected";
    // Each case changes one thing after a create of the four-file game. The detail counts findings
    // against the baseline's 4 files, as in "2 of 4" for the two new files.
    const Case cases[] = {
        {"changed_byte", [](const test::TempDir& d) { d.write("data/a.pak", "aaXaa"); },
         {{"data/a.pak", "Hash Mismatch", "Content corrupted or modified"}}, 3, fail, "1 of 4 files need attention",
         {1, 0, 1, 0}},
        {"resized", [](const test::TempDir& d) { d.write("data/b.pak", "bbbbbbb"); },
         {{"data/b.pak", "Size Mismatch", "Disk: 7 B vs Manifest: 5 B"}}, 3, fail, "1 of 4 files need attention",
         {1, 0, 1, 0}},
        {"deleted_dll", [](const test::TempDir& d) { fs::remove(d.path() / "bin/steam_api64.dll"); },
         {{"bin/steam_api64.dll", "Missing", "Likely quarantined by Windows Defender or antivirus"}}, 3, fail,
         "1 of 4 files need attention", {1, 1, 0, 0}},
        {"new_files", [](const test::TempDir& d) { d.write("mods/extra.pak", "x"); d.write("notes.txt", "y"); },
         {{"mods/extra.pak", "Untracked", "Untracked mod or injected library (game may remain bootable)"},
          {"notes.txt", "Untracked", ""}},
         2, "WARNING — Untracked files found", "2 of 4 files need attention", {2, 0, 0, 2}},
        {"ignored_records_and_files",
         [](const test::TempDir& d) {
             d.write(".quorvantisignore", "data/**\n");
             d.write("data/a.pak", "changed!");
             d.write("data/new.pak", "n");
         },
         {}, 1, "PASS — All files clean", "All 2 files match the baseline", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir game;
        game.write("bin/game.exe", "program");
        game.write("bin/steam_api64.dll", "library");
        game.write("data/a.pak", "aaaaa");
        game.write("data/b.pak", "bbbbb");
        open_folder(game.path());
        ASSERT_TRUE(main_action_and_wait());
        // The first main action created the baseline, so the second one after the change is a
        // verify.
        c.change(game);
        ASSERT_TRUE(main_action_and_wait());
        EXPECT_EQ(rows(window()), c.rows);
        EXPECT_EQ(window().get_result_kind(), c.result_kind);
        EXPECT_EQ(window().get_result_title(), c.title);
        EXPECT_EQ(window().get_result_detail(), c.detail);
        EXPECT_EQ((std::array<int, 4>{window().get_finding_count(), window().get_missing_count(),
                                      window().get_corrupted_count(), window().get_untracked_count()}),
                  c.counts);
        // The shared state keeps one finding per row shown, because the default tab filters
        // nothing.
        EXPECT_EQ(state_->findings.size(), c.rows.size());
        ASSERT_TRUE(state_->last_report.has_value());
    }
}

TEST_F(WindowFlow, FilterTabsRebuildRowsButNotCounts) {
    make_certified_game();
    fs::remove(dir.path() / "bin/steam_api64.dll");
    dir.write("data/a.pak", "aaXaa");
    dir.write("extra.txt", "x");
    // Under tab 1 only the missing DLL is listed, as the checks after the run show.
    window().raise_filter_changed(1);
    ASSERT_TRUE(main_action_and_wait());  // a result arriving under a tab keeps the tab
    EXPECT_EQ(window().get_findings_filter(), 1);
    ASSERT_EQ(rows(window()).size(), 1u);
    EXPECT_EQ(rows(window())[0].path, "bin/steam_api64.dll");

    // Tab 0 and an out-of-range 9 both list all three findings. Tab 2 lists the corrupted a.pak
    // and tab 3 the untracked extra.txt.
    const std::pair<int, std::vector<QString>> tabs[] = {
        {0, {"bin/steam_api64.dll", "data/a.pak", "extra.txt"}},
        {2, {"data/a.pak"}},
        {3, {"extra.txt"}},
        {9, {"bin/steam_api64.dll", "data/a.pak", "extra.txt"}},
    };
    for (const auto& [tab, paths] : tabs) {
        window().raise_filter_changed(tab);
        std::vector<QString> shown;
        for (const FindingRow& row : rows(window())) shown.push_back(row.path);
        EXPECT_EQ(shown, paths) << tab;
        // The counts stay the totals of the whole result, whichever tab is chosen.
        EXPECT_EQ(window().get_finding_count(), 3);
        EXPECT_EQ(window().get_missing_count(), 1);
    }
}

TEST_F(WindowFlow, DamagedBaselineFailsTheVerifyAndKeepsOldFindings) {
    make_certified_game();
    // extra.txt gives the verify one Untracked finding, which must still be there after the failed
    // verify below.
    dir.write("extra.txt", "x");
    ASSERT_TRUE(main_action_and_wait());
    const auto before = rows(window());
    ASSERT_EQ(before.size(), 1u);

    // The baseline is replaced with bytes that cannot be loaded, so the next verify fails while
    // loading them.
    dir.write(".qvantis", "QNTS\x07 not a real baseline");
    // start_verify runs a verify on the folder directly, using the shared state_.
    start_verify(window(), state_, text(dir.path()));
    ASSERT_TRUE(wait_idle());
    // The same error text is shown as both the status and the result title.
    const QString expected = "Verification error: Failed to load baseline: Unsupported manifest version: 7";
    EXPECT_EQ(window().get_status_text(), expected);
    EXPECT_EQ(window().get_status_kind(), 2);
    EXPECT_EQ(window().get_result_title(), expected);
    EXPECT_EQ(window().get_result_kind(), 3);
    // The rows and counts of the previous verify stay, rather than being cleared by the failure.
    EXPECT_EQ(rows(window()), before);
    EXPECT_EQ(window().get_finding_count(), 1);
}

TEST_F(WindowFlow, FailedSaveShowsWhyAndKeepsTheFolderAsItWas) {
    dir.write("data/a.pak", "a");
    // A directory named .qvantis sits where the baseline file would be written, so saving it
    // fails.
    dir.write(".qvantis/occupied", "a folder where the baseline would go");
    open_folder(dir.path());
    // The directory does not load as a baseline, so the main action is a create.
    ASSERT_EQ(window().get_main_action_label(), "Create Baseline");
    ASSERT_TRUE(main_action_and_wait());
#ifdef _WIN32
    // Windows refuses to replace a folder as an access it denies.
    EXPECT_EQ(window().get_baseline_summary(), "Save Failed: Write permission denied");
    EXPECT_EQ(window().get_status_text(),
              "Failed to Save baseline (.qvantis). Ensure the folder is not read-only and run as Administrator.");
#else
    EXPECT_EQ(window().get_baseline_summary(), "Save Failed: I/O Error");
    EXPECT_EQ(window().get_status_text(),
              "Failed to Save baseline (.qvantis). Details: Failed to save baseline: I/O error: Is a directory (os "
              "error 21)");
#endif
    EXPECT_EQ(window().get_baseline_state(), 3);
    EXPECT_EQ(window().get_status_kind(), 2);
    EXPECT_EQ(window().get_result_title(), "Save Failed — baseline unchanged");
    EXPECT_EQ(window().get_result_kind(), 3);
    // has_baseline stays false, and the blocking directory is still there, with no file beside it.
    EXPECT_FALSE(window().get_has_baseline());
    EXPECT_EQ(test::entries(dir.path()), (std::vector<std::string>{".qvantis", "data"}));
}

// A failure stands beside the neutral empty state, never beside "Every file matches the baseline".
TEST_F(WindowFlow, AFailedRunNeverShowsTheCleanState) {
    // Returns the empty-state title text, or an empty QString when there is no title item,
    // together with whether the clean icon exists in the scene.
    auto empty_state = [&] {
        EXPECT_TRUE(harness_->settle());
        QQuickItem* title = harness_->item(QStringLiteral("emptyStateTitle"));
        return std::pair(title ? title->property("text").toString() : QString(),
                         harness_->item(QStringLiteral("EmptyStateIconClean")) != nullptr);
    };
    ASSERT_TRUE(harness_->show());
    // A folder where the baseline would go: the create fails.
    test::TempDir blocked;
    blocked.write(".qvantis/occupied", "x");
    open_folder(blocked.path());
    ASSERT_TRUE(main_action_and_wait());
    ASSERT_EQ(window().get_result_kind(), 3);
    EXPECT_EQ(empty_state(), std::pair(QStringLiteral("No results yet"), false)) << "after a failed create";

    // make_certified_game reuses the fixture's `dir`. The verify after it is clean and shows the
    // clean empty state.
    make_certified_game();
    ASSERT_TRUE(main_action_and_wait());
    EXPECT_EQ(empty_state(), std::pair(QStringLiteral("Every file matches the baseline"), true));
    dir.write(".qvantis", "QNTS\x07 not a real baseline");
    ASSERT_TRUE(main_action_and_wait());
    ASSERT_EQ(window().get_result_kind(), 3);
    EXPECT_EQ(empty_state(), std::pair(QStringLiteral("No results yet"), false)) << "after a failed verify";
}

TEST_F(WindowFlow, SaveFailureWording) {
    struct Case {
        const char* verb;
        RunError error;
        QString summary;
        QString status;
    };
#ifdef _WIN32
    // These are the platform's codes for a denied write and a read-only target. Both lead to
    // "Write permission denied" when the error comes from writing.
    const int denied = ERROR_ACCESS_DENIED, read_only = ERROR_WRITE_PROTECT;
#else
    const int denied = EACCES, read_only = EROFS;
#endif
    // What the wording follows is whether the error came from a write or a read. A written error
    // with either code gets the Administrator advice. A reading error, even with the denied code,
    // gets "I/O Error" and its own text as Details.
    const Case cases[] = {
        {"Save", RunError::written(os_error(denied)), "Save Failed: Write permission denied",
         "Failed to Save baseline (.qvantis). Ensure the folder is not read-only and run as Administrator."},
        {"Update", RunError::written(os_error(read_only)), "Update Failed: Write permission denied",
         "Failed to Update baseline (.qvantis). Ensure the folder is not read-only and run as Administrator."},
        {"Update",
         RunError::reading(custom_error(not_found_code(), "a.pak disappeared while the baseline was being updated")),
         "Update Failed: I/O Error",
         "Failed to Update baseline (.qvantis). Details: a.pak disappeared while the baseline was being updated"},
        // A game file that cannot be read is no refused write.
        {"Save", RunError::reading(custom_error(denied, "IO error for operation on /g/a.pak: Permission denied (os error 13)")),
         "Save Failed: I/O Error",
         "Failed to Save baseline (.qvantis). Details: IO error for operation on /g/a.pak: Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        // has_baseline is set first to show that reporting a failure leaves it true.
        window().set_has_baseline(true);
        // The failure is reported directly, without any run, so only the wording is tested.
        report_save_failure(window(), c.verb, c.error);
        EXPECT_EQ(window().get_baseline_summary(), c.summary) << c.error.text();
        EXPECT_EQ(window().get_status_text(), c.status) << c.error.text();
        EXPECT_EQ(window().get_result_title(), QString(c.verb) + " Failed — baseline unchanged");
        EXPECT_TRUE(window().get_has_baseline());
    }
}

TEST_F(WindowFlow, CancelKeepsThePreviousBaselineAndEndsBusy) {
    struct Case {
        const char* name;
        bool certified;  // the folder shows a baseline, so the main action verifies
        bool update;     // confirm Update Baseline instead of the main action
        QString status;
    };
    const Case cases[] = {
        {"create", false, false, "Operation cancelled by user"},
        {"verify", true, false, "Operation cancelled by user"},
        {"update", true, true, "Update cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir game;
        game.write("data/a.pak", "aaaaa");
        game.write("data/b.pak", "bbbbb");
        const Manifest previous{"Old", 1, 10, 2, 52428800,
                                {{"data/a.pak", 5, FileHash::size_only()}, {"data/b.pak", 5, FileHash::size_only()}}};
        // Without a baseline that loads the main action creates one; a damaged one is what it would replace.
        if (c.certified)
            game.write(".qvantis", manifest_to_bytes(previous).value());
        else
            game.write(".qvantis", "QNTS\x07 not a real baseline");
        open_folder(game.path());
        // The baseline bytes and the summary are recorded so the cancel can be shown to leave both
        // unchanged.
        const auto before = read_bytes(game.path() / ".qvantis");
        const QString summary = window().get_baseline_summary();

        HeldThreads threads;
        if (c.update)
            window().raise_update_baseline();
        else
            window().raise_main_action();
        ASSERT_EQ(threads.held(), 1u);
        EXPECT_TRUE(window().get_busy());
        // Cancel is requested while the run is still held, before it has done any work.
        window().raise_cancel();
        EXPECT_TRUE(window().get_busy());  // until the run itself ends
        threads.run_all();
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(window().get_status_text(), c.status);
        EXPECT_EQ(window().get_status_kind(), 3);
        EXPECT_EQ(window().get_baseline_summary(), summary);
        EXPECT_EQ(read_bytes(game.path() / ".qvantis"), before);
        // The folder listing shows nothing was added beside the baseline by the cancelled run.
        EXPECT_EQ(test::entries(game.path()), (std::vector<std::string>{".qvantis", "data"}));
    }
}

TEST_F(WindowFlow, UpdateRecertifiesThenVerifies) {
    make_certified_game();
    // After the update, the baseline holds game.exe, the DLL, a.pak and new.pak. That is 4 files:
    // the original four, minus b.pak, plus new.pak.
    dir.write("data/new.pak", "new");
    fs::remove(dir.path() / "data/b.pak");
    window().raise_update_baseline();
    // The status is set when the update is raised, before its run ends, and kind 4 is checked at
    // the same moment.
    EXPECT_EQ(window().get_status_text(), "Updating baseline...");
    EXPECT_EQ(window().get_status_kind(), 4);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(window().get_result_title(), "PASS — All files clean");
    EXPECT_EQ(window().get_result_detail(), "All 4 files match the baseline");
    EXPECT_EQ(window().get_baseline_summary(), "Baseline Certified (4 files · 0 KB)");
    EXPECT_EQ(window().get_status_text(), "");

    // With the preview flag set, raising the update is ignored. Busy staying false shows no run
    // started.
    window().set_preview_loading(true);
    window().raise_update_baseline();  // ignored while the preview computes
    EXPECT_FALSE(window().get_busy());
}

TEST_F(WindowFlow, RefusedThreadEndsTheOperationAtOnce) {
    // The flag says whether the folder is certified. Without a baseline the main action creates
    // and fails with the save wording; with one it verifies and fails with the verification
    // wording.
    const std::pair<bool, QString> cases[] = {
        {false, "Failed to Save baseline (.qvantis). Details: " + to_qstring(test::refused_thread_text())},
        {true, "Verification error: " + to_qstring(test::refused_thread_text())},
    };
    for (const auto& [certified, status] : cases) {
        test::TempDir game;
        game.write("a.pak", "a");
        // A loadable baseline that lists no files is enough to turn the main action into a verify.
        if (certified) game.write(".qvantis", manifest_to_bytes(Manifest{"G", 1, 0, 0, 52428800, {}}).value());
        open_folder(game.path());
        HeldThreads threads;
        // refuse_all makes starting a background run fail, and the window must leave the busy
        // state at once.
        threads.refuse_all();
        window().raise_main_action();
        EXPECT_FALSE(window().get_busy()) << status.toStdString();
        EXPECT_EQ(window().get_status_text(), status);
    }
}

TEST_F(WindowFlow, LateMessagesAndForeignThreadsChangeNothing) {
    make_certified_game();
    {
        // A handler raised off the UI thread does nothing.
        HeldThreads threads;
        // The handler is raised on a separate std::thread and joined before the checks.
        std::thread([this] { window().raise_main_action(); }).join();
        EXPECT_EQ(threads.held(), 0u);
        EXPECT_FALSE(window().get_busy());

        // A run whose window is gone before its outcome arrives.
        window().raise_main_action();
        ASSERT_EQ(threads.held(), 1u);
        // Resetting the harness removes the window before the held run's outcome arrives.
        // processEvents then delivers whatever was queued, and no report may be stored.
        harness_.reset();
        threads.run_all();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(state_->last_report.has_value());
    // The copy is taken before on_cancel. Its stop_requested reading true afterwards shows the
    // copy sees the same request.
    const StopSource cancel = state_->cancel;
    ASSERT_TRUE(cancel.stop_possible());
    on_cancel(*state_);  // Cancel needs no window
    EXPECT_TRUE(cancel.stop_requested());
}

TEST_F(WindowFlow, ChoosingAFolderResetsTheViews) {
    // The refusal below rings the platform's bell; nothing else here does.
    const std::shared_ptr<Bell> real_bell = platform_services().bell;
    const auto bell = std::make_shared<fake::Bell>();
    platform_services().bell = bell;
    make_certified_game();
    dir.write("extra.txt", "x");
    ASSERT_TRUE(main_action_and_wait());
    // Tab 3 shows the single Untracked finding from extra.txt.
    window().raise_filter_changed(3);
    ASSERT_EQ(window().get_finding_count(), 1);

    test::TempDir other;
    other.write("x.pak", "x");
    picked = other.path();
    window().raise_browse_folder();
    EXPECT_EQ(window().get_folder_path(), text(fs::canonical(other.path())));
    EXPECT_EQ(window().get_status_text(), "Loaded: " + text(fs::canonical(other.path())));
    EXPECT_EQ(window().get_main_action_label(), "Create Baseline");
    EXPECT_FALSE(window().get_has_baseline());
    EXPECT_EQ(window().get_baseline_summary(), "No Baseline Snapshot Found");
    EXPECT_EQ(window().get_result_kind(), 0);
    EXPECT_EQ(window().get_result_title(), "");
    EXPECT_EQ(window().get_findings_filter(), 0);
    EXPECT_EQ(window().get_finding_count(), 0);
    EXPECT_EQ(window().get_untracked_count(), 0);
    EXPECT_TRUE(rows(window()).empty());
    EXPECT_EQ(window().get_progress_text(), "0 / 0 files");
    EXPECT_EQ(window().get_elapsed_text(), "00:00");
    EXPECT_EQ(window().get_current_file(), "");
    EXPECT_EQ(state_->findings.size(), 1u);  // the last verify's findings stay

    // A cancelled picker changes nothing.
    picked.reset();
    window().raise_browse_folder();
    EXPECT_EQ(window().get_folder_path(), text(fs::canonical(other.path())));
    EXPECT_EQ(window().get_status_kind(), 1);

    // No picker while a run is busy.
    HeldThreads threads;
    window().raise_main_action();
    // picker_calls counts how often the picker was opened. Its unchanged value shows the refusal
    // happened before the picker was asked.
    const int calls = picker_calls;
    window().raise_browse_folder();
    EXPECT_EQ(picker_calls, calls);
    EXPECT_EQ(window().get_status_text(), "Cannot change folder while an operation is running. Cancel it first.");
    EXPECT_EQ(window().get_status_kind(), 2);
    EXPECT_EQ(window().get_folder_path(), text(fs::canonical(other.path())));
    // Exactly one ring comes from the refused Browse.
    EXPECT_EQ(bell->rings, 1);
    // The held run is released and awaited, so the test ends with the window idle.
    threads.run_all();
    ASSERT_TRUE(wait_idle());
    platform_services().bell = real_bell;
}

}  // namespace
}  // namespace qv
